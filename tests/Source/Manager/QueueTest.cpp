/*
 * Tests the manager's frame queue. It covers asynchronous decoding through AddProcessFrameAsync,
 * lookup and hand-back through FindInQueue, synchronous decoding through ProcessFrameSync, and
 * flushing by queue ID. It also covers what happens to requests when a read, decode, job creation,
 * submission, settings clone or Join fails. Requests handed back by FindInQueue belong to the
 * test, which wraps them in unique_ptr, while requests on the stack go only through the
 * synchronous path. The counters, the SDK's live-object counts and the log show what was
 * processed, released and destroyed.
 */
#include "EngineTestSupport.h"
#include "UserData.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace corvanta::test;

class QueueTest : public EngineTest
{
protected:
    // Waits for the codec, then asks the queue for `request`; the handed-back request, or null.
    dnBRAW_Request* collect(dnBRAW_Manager& manager, const dnBRAW_Request& request,
                            bool* stillProcessing = nullptr)
    {
        // Join(false) waits for the codec's jobs, so any request that can finish has finished
        // before the lookup.
        manager.Join(false);
        dnBRAW_Request* out = nullptr;
        bool processing = false;
        manager.FindInQueue(&request, out, processing);
        if (stillProcessing != nullptr)
            *stillProcessing = processing;
        return out;
    }
};

TEST_F(QueueTest, DecodedFrameComesBackWithItsImageConsumed)
{
    dnBRAW_Manager& manager = bringUp();
    const uint64_t clip = addClip("a.braw", 4);
    CountingRequest* request = newRequest(clip, 2, 4);
    ASSERT_EQ(manager.AddProcessFrameAsync(request, false, false), 0u);
    // The request returned by the lookup is owned by the test, and unique_ptr deletes it when the
    // test ends.
    std::unique_ptr<dnBRAW_Request> back(collect(manager, *request));
    ASSERT_EQ(back.get(), request);
    EXPECT_FALSE(request->failed());
    EXPECT_TRUE(request->m_seenImage);
    EXPECT_EQ(request->m_seenWidth, 64u);
    EXPECT_EQ(request->m_seenHeight, 36u);
    EXPECT_FALSE(request->m_seenOnGPU);
    EXPECT_EQ(m_counters.processed.load(), 1);
    EXPECT_EQ(manager.queuedJobCount(), 0u);
    EXPECT_TRUE(logHas("Submitting Job F2"));
    EXPECT_TRUE(logHas("[Q1C2#2] DecodeAndProcess dt "));
    EXPECT_TRUE(logHas("[Q1C2#2] Removed Queue, sizes 1,0"));
    EXPECT_TRUE(logHas("RC 0, DPC 0, IPC 0, sz 0 Found: 1 foundButStillProcessing: 0"));
}

TEST_F(QueueTest, EmptyQueueFindsNothing)
{
    dnBRAW_Manager& manager = bringUp();
    dnBRAW_Request probe(true);
    dnBRAW_Request* out = nullptr;
    // processing is preset to true to show that the lookup clears it.
    bool processing = true;
    EXPECT_EQ(manager.FindInQueue(&probe, out, processing), 0u);
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(processing);
    EXPECT_TRUE(logHas("RC 0, DPC 0, IPC 0, sz 0 Found: 0 foundButStillProcessing: 0"));
}

TEST_F(QueueTest, RequestWithoutImportIsConvertedAtOnceAndHandedBack)
{
    dnBRAW_Manager& manager = bringUp();
    const uint64_t clip = addClip("a.braw", 4);
    CountingRequest* request = newRequest(clip, 4, 4);
    // Without image import, the conversion happens inside AddProcessFrameAsync. processed is
    // already 1 before any Join, and no SDK job remains alive.
    ASSERT_FALSE(request->m_enableImageImport);
    const int64_t jobsBefore = sdkLiveObjects("job");
    ASSERT_EQ(manager.AddProcessFrameAsync(request, false, false), 0u);
    EXPECT_EQ(m_counters.processed.load(), 1);
    EXPECT_EQ(sdkLiveObjects("job"), jobsBefore);
    dnBRAW_Request* out = nullptr;
    bool processing = true;
    // No Join is needed first, because the request is already back when the call returns.
    manager.FindInQueue(request, out, processing);
    std::unique_ptr<dnBRAW_Request> back(out);
    EXPECT_EQ(out, request);
    EXPECT_FALSE(processing);
}

TEST_F(QueueTest, MetadataOnlyJobReadsTheFrameAttributes)
{
    dnBRAW_Manager& manager = bringUp();
    // Frame 1 of a three-frame clip is given its own ISO, colour temperature and tint, so the
    // values read must come from that frame.
    corvanta::braw::ClipDescription description = clipDescription(24.0f, 3);
    description.frames[1].settings.iso = 1250;
    description.frames[1].settings.kelvin = 4300;
    description.frames[1].settings.tint = -7;
    std::filesystem::create_directories(clipFolder());
    corvanta::braw::writeSyntheticClip(clipFolder() / "meta.braw", description);
    uint64_t clip = 0;
    ASSERT_EQ(dnBRAW_Manager::AddClipIfNew((clipFolder() / "meta.braw").wstring(), clip), 0u);

    // Both passes read the frame attributes. m_metadataRead follows the flag passed in.
    for (bool readMetadata : {false, true})
    {
        CountingRequest request(&m_counters);
        request.setup(1, 3, clip, nullptr, 0, TargetPixelFormat::BGRA_32_UP, false);
        ASSERT_EQ(manager.ProcessFrameSync(&request, true, readMetadata), 0u);
        EXPECT_EQ(request.m_prefs.frameAttributes.iso, 1250u);
        EXPECT_EQ(request.m_prefs.frameAttributes.colorTemp, 4300u);
        EXPECT_EQ(request.m_prefs.frameAttributes.tint, -7);
        EXPECT_EQ(request.m_metadataRead, readMetadata);
    }
    // With the second argument true, no frame is converted: processed stays 0 across both passes
    // and no job is left queued.
    EXPECT_EQ(m_counters.processed.load(), 0);
    EXPECT_TRUE(logHas("FrameAttributes retrieved without error"));
    EXPECT_TRUE(logHas("Metadata got with success"));
    EXPECT_EQ(manager.queuedJobCount(), 0u);
}

TEST_F(QueueTest, UnreadableTintStopsTheFrameAttributes)
{
    dnBRAW_Manager& manager = bringUp();
    const uint64_t clip = addClip("a.braw", 2, {{"GetFrameAttribute:wbtn", -1}});
    CountingRequest request(&m_counters);
    request.setup(0, 2, clip, nullptr, 0, TargetPixelFormat::BGRA_32_UP, false);
    // Exposure is preset to 9.0, so an unchanged value shows it was not overwritten once the tint
    // read failed.
    request.m_prefs.frameAttributes.exposure = 9.0f;
    ASSERT_EQ(manager.ProcessFrameSync(&request, true, false), 0u);
    EXPECT_TRUE(logHas("Impossible to get Tint from BM"));
    EXPECT_NE(request.m_prefs.frameAttributes.colorTemp, 5500u);
    EXPECT_EQ(request.m_prefs.frameAttributes.exposure, 9.0f);
}

// call names the SDK call made to fail, readFailed is the expected m_readFailed, and logged is the
// line that must appear.
struct StageFailure
{
    const char* call;
    bool readFailed;
    const char* logged;
};

void PrintTo(const StageFailure& failure, std::ostream* out)
{
    *out << failure.call;
}

class QueueFailureTest : public QueueTest, public ::testing::WithParamInterface<StageFailure>
{
};

// A failing stage ends the job: the request comes back marked, nobody waits for it forever, and neither the
// queue nor the SDK keeps anything of it.
TEST_P(QueueFailureTest, FailedStageHandsTheRequestBack)
{
    const StageFailure& failure = GetParam();
    dnBRAW_Manager& manager = bringUp();
    const uint64_t clip = addClip("a.braw", 4, {{failure.call, 1}});
    CountingRequest* request = newRequest(clip, 1, 4);
    ASSERT_EQ(manager.AddProcessFrameAsync(request, false, false), 0u);
    bool processing = true;
    // processing is preset to true, so false afterwards shows that nothing is left in progress.
    std::unique_ptr<dnBRAW_Request> back(collect(manager, *request, &processing));
    ASSERT_EQ(back.get(), request);
    EXPECT_FALSE(processing);
    EXPECT_TRUE(request->failed());
    EXPECT_EQ(request->m_readFailed, failure.readFailed);
    EXPECT_EQ(m_counters.processed.load(), 0);
    EXPECT_TRUE(logHas(failure.logged));
    EXPECT_EQ(manager.queuedJobCount(), 0u);
    // The request is deleted before the SDK counts are taken, so they cover what the queue, the
    // job and the request leave together.
    back.reset();
    EXPECT_EQ(sdkLiveObjects("job"), 0);
    EXPECT_EQ(sdkLiveObjects("image"), 0);
    EXPECT_EQ(sdkLiveObjects("frame"), 0);
}

// Only a failed read sets m_readFailed. The other two fail later and log different lines. The name
// generator gives each test the name of its failing call.
INSTANTIATE_TEST_SUITE_P(Stages, QueueFailureTest,
                         ::testing::Values(StageFailure{"Read", true, "[Q1C1#1]  FAILED dt "},
                                           StageFailure{"Decode", false,
                                                        "Result Error at beginning of ProcessComplete : "},
                                           StageFailure{"CreateJobDecodeAndProcessFrame", false,
                                                        "Result Error at the end of ReadComplete : "}),
                         [](const auto& info) { return std::string(info.param.call); });

TEST_F(QueueTest, SyncDecodeOfAStackRequestNeverLeavesItQueued)
{
    dnBRAW_Manager& manager = bringUp();
    const uint64_t clip = addClip("a.braw", 4, {{"Decode", 2}});
    {
        CountingRequest request(&m_counters);
        request.setup(2, 4, clip, nullptr, 0, TargetPixelFormat::BGRA_32_UP, false);
        // The call returns 0 even though the decode failed. The failure is visible only in
        // m_decodeFailed.
        EXPECT_EQ(manager.ProcessFrameSync(&request, false, false), 0u);
        EXPECT_TRUE(request.m_decodeFailed);
        EXPECT_EQ(manager.queuedJobCount(), 0u);
    }
    // A later flush must not reach the request that lived on the stack above.
    manager.FlushQueue(kAllQueues);
    EXPECT_EQ(m_counters.released.load(), 0);
}

TEST_F(QueueTest, SyncDecodeTakesBackItsOwnRequestNotALookAlike)
{
    dnBRAW_Manager& manager = bringUp();
    const uint64_t clip = addClip("a.braw", 4);
    CountingRequest* queued = newRequest(clip, 0, 4);
    ASSERT_EQ(manager.AddProcessFrameAsync(queued, false, false), 0u);
    CountingRequest mine(&m_counters);
    // mine copies the queued request's queue ID and frame, so a lookup by description would match
    // either one.
    mine.m_queueID = queued->m_queueID;
    mine.setup(0, 4, clip, nullptr, 0, TargetPixelFormat::BGRA_32_UP, false);
    EXPECT_EQ(manager.ProcessFrameSync(&mine, false, false), 0u);
    EXPECT_EQ(manager.queuedJobCount(), 1u);
    // The lookup made with mine returns the queued look-alike, because the synchronous call
    // already took back its own request.
    std::unique_ptr<dnBRAW_Request> back(collect(manager, mine));
    EXPECT_EQ(back.get(), queued);
}

TEST_F(QueueTest, LaterFinishedJobIsFoundPastAnUnfinishedOne)
{
    dnBRAW_Manager& manager = bringUp();
    // SlowRead holds the read, so the first lookup catches the job still in progress.
    const uint64_t clip = addClip("a.braw", 4, {{"SlowRead", 0}});
    CountingRequest* slow = newRequest(clip, 0, 4);
    ASSERT_EQ(manager.AddProcessFrameAsync(slow, false, false), 0u);
    dnBRAW_Request* out = nullptr;
    bool processing = false;
    manager.FindInQueue(slow, out, processing);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(processing);
    EXPECT_TRUE(logHas("RC 1, DPC 0, IPC 0, sz 1 Found: 0 foundButStillProcessing: 1"));
    std::unique_ptr<dnBRAW_Request> back(collect(manager, *slow, &processing));
    EXPECT_EQ(back.get(), slow);
    EXPECT_FALSE(processing);
}

TEST_F(QueueTest, FlushByQueueKeepsOtherQueues)
{
    dnBRAW_Manager& manager = bringUp();
    const uint64_t clip = addClip("a.braw", 4);
    manager.AddProcessFrameAsync(newRequest(clip, 0, 4, 1), false, false);
    manager.AddProcessFrameAsync(newRequest(clip, 1, 4, 2), false, false);
    manager.AddProcessFrameAsync(newRequest(clip, 2, 4, kAllQueues), false, false);
    manager.AddProcessFrameAsync(newRequest(clip, 3, 4, 3), false, false);
    // Joining first means the flush meets four finished jobs.
    manager.Join(false);
    // Flushing queue 2 takes two of the four jobs: the log shows sizes 4 then 2, and two requests
    // are released and destroyed.
    EXPECT_EQ(manager.FlushQueue(2), 0u);
    EXPECT_EQ(manager.queuedJobCount(), 2u);
    EXPECT_TRUE(logHas("QueueID : 2\t Sizes : 4, 2"));
    EXPECT_EQ(m_counters.released.load(), 2);
    EXPECT_EQ(m_counters.destroyed.load(), 2);
    // The final flush empties the queue, bringing the destroyed count to 4.
    manager.FlushQueue(kAllQueues);
    EXPECT_EQ(manager.queuedJobCount(), 0u);
    EXPECT_EQ(m_counters.destroyed.load(), 4);
}

TEST_F(QueueTest, JobFlushedDuringItsReadIsDeletedByTheCallback)
{
    dnBRAW_Manager& manager = bringUp();
    const uint64_t clip = addClip("a.braw", 4, {{"SlowRead", 0}});
    ASSERT_EQ(manager.AddProcessFrameAsync(newRequest(clip, 0, 4), false, false), 0u);
    // The flush empties the queue while the read is still held. After Join the request has been
    // released and destroyed once, with nothing processed and no SDK image or job left.
    manager.FlushQueue(kAllQueues);
    EXPECT_EQ(manager.queuedJobCount(), 0u);
    manager.Join(false);
    EXPECT_EQ(m_counters.processed.load(), 0);
    EXPECT_EQ(m_counters.released.load(), 1);
    EXPECT_EQ(m_counters.destroyed.load(), 1);
    EXPECT_EQ(sdkLiveObjects("image"), 0);
    EXPECT_EQ(sdkLiveObjects("job"), 0);
}

TEST_F(QueueTest, JobFlushedDuringItsDecodeKeepsNoImage)
{
    dnBRAW_Manager& manager = bringUp();
    const uint64_t clip = addClip("a.braw", 4, {{"SlowDecode", 0}});
    ASSERT_EQ(manager.AddProcessFrameAsync(newRequest(clip, 0, 4), false, false), 0u);
    // The read's line is written under the job's lock that also marks its decode in flight, so a flush
    // after it catches the job decoding.
    for (int wait = 0; wait < 5000 && !logHas("[Q1C0#0]  dt "); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(logHas("[Q1C0#0]  dt "));
    manager.FlushQueue(kAllQueues);
    EXPECT_EQ(manager.queuedJobCount(), 0u);
    // Right after the flush nothing is destroyed yet, because the running decode still has the
    // job. Destruction shows only after Join.
    EXPECT_EQ(m_counters.destroyed.load(), 0);
    manager.Join(false);
    EXPECT_TRUE(logHas("[Q1C0#0] DecodeAndProcess dt "));
    EXPECT_TRUE(logHas("expectedFrameBufferSize 0 and got 0"));
    EXPECT_EQ(m_counters.processed.load(), 0);
    EXPECT_EQ(m_counters.released.load(), 1);
    EXPECT_EQ(m_counters.destroyed.load(), 1);
    EXPECT_EQ(sdkLiveObjects("image"), 0);
    EXPECT_EQ(sdkLiveObjects("frame"), 0);
    EXPECT_EQ(sdkLiveObjects("job"), 0);
}

// Each request carries its own result: a job the SDK refused fails only its own request, never the next
// one another thread queues or decodes synchronously.
TEST_F(QueueTest, RefusedJobFailsOnlyItsOwnRequest)
{
    dnBRAW_Manager& manager = bringUp();
    const uint64_t clip = addClip("a.braw", 4, {{"Submit", 1}});
    // The refused request never enters the queue, so the test owns it throughout.
    std::unique_ptr<CountingRequest> refused(newRequest(clip, 1, 4));
    EXPECT_EQ(manager.AddProcessFrameAsync(refused.get(), false, false), static_cast<uint32_t>(E_FAIL));
    EXPECT_EQ(refused->m_result, static_cast<uint32_t>(E_FAIL));
    EXPECT_EQ(manager.queuedJobCount(), 0u);

    CountingRequest* next = newRequest(clip, 0, 4);
    ASSERT_EQ(manager.AddProcessFrameAsync(next, false, false), 0u);
    EXPECT_EQ(next->m_result, 0u);
    std::unique_ptr<dnBRAW_Request> back(collect(manager, *next));
    EXPECT_EQ(back.get(), next);
    EXPECT_FALSE(next->failed());

    // Resubmitting the refused request fails again, while a synchronous decode on another request
    // succeeds. The failure stays with its own request.
    EXPECT_EQ(manager.AddProcessFrameAsync(refused.get(), false, false), static_cast<uint32_t>(E_FAIL));
    CountingRequest onStack(&m_counters);
    onStack.setup(2, 4, clip, nullptr, 0, TargetPixelFormat::BGRA_32_UP, false);
    EXPECT_EQ(manager.ProcessFrameSync(&onStack, false, false), 0u);
    EXPECT_FALSE(onStack.failed());
    // The count of 2 comes from the next request and the stack request. The refused one was never
    // processed.
    EXPECT_EQ(m_counters.processed.load(), 2);
}

struct CloneFailure
{
    const char* call;
    const char* logged;
};

void PrintTo(const CloneFailure& failure, std::ostream* out)
{
    *out << failure.call;
}

class QueueCloneTest : public QueueTest, public ::testing::WithParamInterface<CloneFailure>
{
};

// A request whose settings cannot reach the decoder is never decoded with the clip's own settings in their
// place: it fails, says why, and a request that carries no settings still decodes.
TEST_P(QueueCloneTest, SettingsThatCannotBeAppliedFailTheRequest)
{
    const CloneFailure& failure = GetParam();
    dnBRAW_Manager& manager = bringUp();
    const uint64_t clip = addClip("a.braw", 2, {{failure.call, -1}});
    CountingRequest withSettings(&m_counters);
    withSettings.setup(0, 2, clip, nullptr, 0, TargetPixelFormat::BGRA_32_UP, false);
    // Setting this makes the request carry its own settings, which must be cloned before decoding.
    withSettings.m_prefs.useClipAndFrameAttributes = 1;
    const uint32_t result = manager.ProcessFrameSync(&withSettings, false, false);
    // Either a nonzero result or the request's failed flag is accepted as the refusal.
    EXPECT_TRUE(result != 0 || withSettings.failed());
    EXPECT_EQ(m_counters.processed.load(), 0);
    EXPECT_TRUE(logHas(failure.logged));
    EXPECT_EQ(manager.queuedJobCount(), 0u);
    withSettings.Release();

    // A request without settings needs no clone, so it decodes despite the injected failure.
    CountingRequest plain(&m_counters);
    plain.setup(1, 2, clip, nullptr, 0, TargetPixelFormat::BGRA_32_UP, false);
    EXPECT_EQ(manager.ProcessFrameSync(&plain, false, false), 0u);
    EXPECT_FALSE(plain.failed());
    EXPECT_EQ(m_counters.processed.load(), 1);
}

// The clip clone failure refuses the job when it is added. The frame clone failure stops the frame
// from being decoded.
INSTANTIATE_TEST_SUITE_P(
    Clones, QueueCloneTest,
    ::testing::Values(
        CloneFailure{"CloneClipProcessingAttributes",
                     "[Q-1C-1#0] AddProcessFrameAsync - request->m_clipProcessingAttributes is "
                     "nullptr, job refused : "},
        CloneFailure{"CloneFrameProcessingAttributes",
                     "[Q-1C-1#0] Frame processing attributes could not be cloned, frame not decoded : "}),
    [](const auto& info) { return std::string(info.param.call); });

TEST_F(QueueTest, NullRequestAndUnknownClipAreRefused)
{
    dnBRAW_Manager& manager = bringUp();
    EXPECT_EQ(manager.AddProcessFrameAsync(nullptr, false, false), 1u);
    for (bool useGPU : {false, true})
    {
        CountingRequest request(&m_counters);
        // Clip ID 12 was never added, so both the CPU and the GPU path throw runtime_error, and
        // the message names the path taken.
        request.setup(0, 4, 12, nullptr, 0, TargetPixelFormat::BGRA_32_UP, useGPU);
        try
        {
            manager.AddProcessFrameAsync(&request, false, false);
            FAIL() << "an unknown clip must be refused";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_EQ(std::string(error.what()), std::string("AddProcessFrameAsync - ") +
                                                     (useGPU ? "GPU" : "CPU") + "bmClip is nullptr");
        }
    }
    EXPECT_EQ(manager.queuedJobCount(), 0u);
}

TEST_F(QueueTest, SettingsReachTheDecoder)
{
    dnBRAW_Manager& manager = bringUp();
    const uint64_t clip = addClip("a.braw", 2);
    CountingRequest request(&m_counters);
    request.setup(0, 2, clip, nullptr, 0, TargetPixelFormat::BGRA_32_UP, false);
    request.m_prefs.useClipAndFrameAttributes = 1;
    request.m_prefs.clipAttributes.highlightRecovery = 1;
    ASSERT_EQ(manager.ProcessFrameSync(&request, false, false), 0u);
    ASSERT_TRUE(request.m_clipProcessingAttributes);
    corvanta::com::UniqueVariant value;
    // The value set on the request is read back from the request's own clip processing attributes.
    ASSERT_EQ(request.m_clipProcessingAttributes->GetClipAttribute(brawFourCC("hlry"), value.get()), S_OK);
    EXPECT_EQ(value->uiVal, 1);
    EXPECT_EQ(m_counters.processed.load(), 1);
    request.Release();
}

// A Join that fails fails the synchronous decode that waited on it, and the request still comes back.
TEST_F(QueueTest, SyncDecodeFailsWhenItsJoinFails)
{
    dnBRAW_Manager& manager = bringUp();
    const uint64_t clip = addClip("a.braw", 2, {{"FlushJobs", 0}});
    CountingRequest request(&m_counters);
    request.setup(0, 2, clip, nullptr, 0, TargetPixelFormat::BGRA_32_UP, false);
    // The failing Join makes the synchronous call return 1 and stores E_FAIL in the request. No
    // job is left queued.
    EXPECT_EQ(manager.ProcessFrameSync(&request, false, false), 1u);
    EXPECT_EQ(request.m_result, static_cast<uint32_t>(E_FAIL));
    EXPECT_EQ(manager.queuedJobCount(), 0u);
    CountingRequest next(&m_counters);
    next.setup(1, 2, clip, nullptr, 0, TargetPixelFormat::BGRA_32_UP, false);
    // A later synchronous decode on the same clip succeeds.
    EXPECT_EQ(manager.ProcessFrameSync(&next, false, false), 0u);
}
