/*
 * Drives dnBRAW_Manager_Callback directly, without the SDK calling it. A TrimJob hands back a
 * TrimJobRecord as its user data and counts its references, so tests can see that trim progress
 * and completion reach the record, the log and the job's count. Other tests check that the
 * callback answers no interfaces, keeps no reference count, and only logs a failed process call
 * that comes without a job.
 */
#include "Callback.h"

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace corvanta::test;

namespace
{
// Progress goes to a plain function pointer with no context, so the last value is kept in a
// global; -1 means never called.
float g_lastProgress = -1.0f;
int recordProgress(float percent)
{
    g_lastProgress = percent;
    return 0;
}

// A trim job as the SDK hands it to the callbacks: it carries the trim record and counts its releases.
class TrimJob : public IBlackmagicRawJob
{
public:
    // Starts at one reference, like a newly created COM object; Release never deletes it, since it
    // lives on the stack.
    explicit TrimJob(TrimJobRecord* record) : m_record(record) {}
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override { return --m_references; }
    HRESULT Submit() override { return S_OK; }
    HRESULT Abort() override { return S_OK; }
    HRESULT SetUserData(void* userData) override
    {
        m_record = static_cast<TrimJobRecord*>(userData);
        return S_OK;
    }
    HRESULT GetUserData(void** userData) override
    {
        *userData = m_record;
        return S_OK;
    }

    ULONG m_references = 1;

private:
    TrimJobRecord* m_record;
};
} // namespace

class CallbackTest : public EngineTest
{
};

TEST_F(CallbackTest, TrimNotificationsReachTheTrimRecord)
{
    TrimJobRecord record;
    record.progress = &recordProgress;
    TrimJob job(&record);
    dnBRAW_Manager_Callback callback;
    // 0.5 from the SDK reaches the record as 50 percent; the job's count is unchanged and the
    // result stays 1 while the trim runs.
    callback.TrimProgress(&job, 0.5f);
    EXPECT_FLOAT_EQ(g_lastProgress, 50.0f);
    EXPECT_EQ(job.m_references, 1u);
    EXPECT_EQ(record.result, 1);
    // Completion with S_OK sets the result to 0 and releases the job once, bringing its count from
    // 1 to 0.
    callback.TrimComplete(&job, S_OK);
    EXPECT_EQ(record.result, 0);
    EXPECT_EQ(job.m_references, 0u);
    EXPECT_TRUE(logHas("Callback TrimProgress called with progress "));
    EXPECT_TRUE(logHas("Callback TrimComplete called"));
}

TEST_F(CallbackTest, NoInterfacesAndNoReferenceCount)
{
    dnBRAW_Manager_Callback callback;
    void* object = &callback;
    // QueryInterface gives E_NOTIMPL and AddRef and Release return 0.
    EXPECT_EQ(callback.QueryInterface(IID_IBlackmagicRawCallback, &object), E_NOTIMPL);
    EXPECT_EQ(callback.AddRef(), 0u);
    EXPECT_EQ(callback.Release(), 0u);
    callback.DecodeComplete(nullptr, S_OK);
    EXPECT_TRUE(logHas("Callback DecodeComplete called"));
}

TEST_F(CallbackTest, ProcessErrorWithoutRecordIsOnlyLogged)
{
    dnBRAW_Manager_Callback callback;
    callback.ProcessComplete(nullptr, E_FAIL, nullptr);
    EXPECT_TRUE(logHas("Result Error at beginning of ProcessComplete : "));
}
