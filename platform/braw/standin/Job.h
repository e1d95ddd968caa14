#pragma once
// Base of the read, decode-and-process and trim jobs: user data, one submission, and the work a
// worker runs before it calls the engine's callback.
#include "braw/BlackmagicRawAPI.h"
#include "braw/standin/ComObject.h"
#include "braw/standin/LiveObjects.h"

#include <atomic>
#include <memory>

namespace corvanta::braw
{
class CodecCore;

class Job : public ComObject<Job, IBlackmagicRawJob>
{
public:
    explicit Job(std::shared_ptr<CodecCore> codec);
    virtual ~Job() = default;

    HRESULT Submit() override;
    HRESULT Abort() override;
    HRESULT SetUserData(void* userData) override;
    HRESULT GetUserData(void** userData) override;

    void* findInterface(REFIID iid);
    // Runs on a worker; calls the matching completion of callback (which may be null).
    virtual void run(IBlackmagicRawCallback* callback) = 0;

protected:
    // Checks and snapshots what the job needs before it is queued; a failure refuses the submission.
    virtual HRESULT prepare() = 0;

private:
    std::shared_ptr<CodecCore> m_codec;
    std::atomic<void*> m_userData{nullptr};
    std::atomic<bool> m_submitted{false};
    LiveObject<ObjectKind::Job> m_live;
};
} // namespace corvanta::braw
