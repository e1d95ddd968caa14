#include "StandIn.h"
#include "braw/clip/ClipWriter.h"
#include "support/SdkCallbackDouble.h"
#include "support/TempProfile.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace corvanta;
using namespace corvanta::test;

namespace
{
// Records whether a callback ran before Submit returned, and chains a decode from each read.
class OrderingCallback final : public SdkCallbackDouble
{
public:
    // The job's user data points at a flag that the test sets once Submit returns, so a false flag
    // means the read finished first. A successful read chains a decode-and-process job at eighth
    // scale from inside the callback. The read job is released here and the chained job in
    // ProcessComplete.
    void ReadComplete(IBlackmagicRawJob* job, HRESULT result, IBlackmagicRawFrame* frame) override
    {
        void* submitted = nullptr;
        job->GetUserData(&submitted);
        if (!*static_cast<std::atomic<bool>*>(submitted))
        {
            ++m_beforeSubmitReturned;
        }
        if (result == S_OK)
        {
            frame->SetResolutionScale(blackmagicRawResolutionScaleEighth);
            IBlackmagicRawJob* decode = nullptr;
            if (frame->CreateJobDecodeAndProcessFrame(nullptr, nullptr, &decode) == S_OK)
            {
                // Yielding lets other workers run between creating and submitting the chained job.
                std::this_thread::yield();
                decode->Submit();
            }
        }
        ++m_reads;
        job->Release();
    }
    // The test expects this count to stay 0, since the chained decode-and-process jobs report
    // through ProcessComplete.
    void DecodeComplete(IBlackmagicRawJob*, HRESULT) override { ++m_decodeCompletes; }
    void ProcessComplete(IBlackmagicRawJob* job, HRESULT result, IBlackmagicRawProcessedImage*) override
    {
        if (result == S_OK)
        {
            ++m_processed;
        }
        job->Release();
    }

    std::atomic<int> m_reads{0};
    std::atomic<int> m_processed{0};
    std::atomic<int> m_decodeCompletes{0};
    std::atomic<int> m_beforeSubmitReturned{0};
};

class BrawJobs : public TempProfileTest
{
};
} // namespace

TEST_F(BrawJobs, FlushWaitsForJobsSubmittedFromCallbacksAndNothingLeaks)
{
    // The baseline covers every object kind and is taken before the codec exists, so the final
    // check includes everything made inside the block.
    const int64_t before = StandIn::instance().liveObjects("all");
    {
        auto codec = StandIn::instance().codec();
        const auto clip =
            openClip(codec.get(), writeClip(profile(), "j.braw", braw::makeClipDescription(64, 36, 24, 8)));
        OrderingCallback callback;
        ASSERT_EQ(codec->SetCallback(&callback), S_OK);
        // Each flag sits on the heap so that its address, handed to a job as user data, stays
        // valid while the vector grows.
        std::vector<std::unique_ptr<std::atomic<bool>>> flags;
        for (int round = 0; round < 5; ++round)
        {
            for (uint64_t frame = 0; frame < 8; ++frame)
            {
                IBlackmagicRawJob* job = nullptr;
                ASSERT_EQ(clip->CreateJobReadFrame(frame, &job), S_OK);
                flags.push_back(std::make_unique<std::atomic<bool>>(false));
                job->SetUserData(flags.back().get());
                // The flag turns true only after Submit has returned.
                ASSERT_EQ(job->Submit(), S_OK);
                *flags.back() = true;
            }
            // After each round's flush, every chained decode of that round must have processed: 8
            // after the first round, 16 after the second, up to 40.
            ASSERT_EQ(codec->FlushJobs(), S_OK);
            EXPECT_EQ(callback.m_processed, (round + 1) * 8);
        }
        EXPECT_EQ(callback.m_reads, 40);
        EXPECT_EQ(callback.m_decodeCompletes, 0);
        // The clip is still held, while jobs, frames and images are all released; an unknown kind
        // reports -1.
        EXPECT_GT(StandIn::instance().liveObjects("clip"), 0);
        EXPECT_EQ(StandIn::instance().liveObjects("job"), 0);
        EXPECT_EQ(StandIn::instance().liveObjects("frame"), 0);
        EXPECT_EQ(StandIn::instance().liveObjects("image"), 0);
        EXPECT_EQ(StandIn::instance().liveObjects("nonsense"), -1);
    }
    // Leaving the block drops the clip and the codec, so the count returns to the baseline.
    EXPECT_EQ(StandIn::instance().liveObjects("all"), before);
}

TEST_F(BrawJobs, JobsRunOnWorkersAndAreSubmittedOnce)
{
    auto codec = StandIn::instance().codec();
    ComPtr<IBlackmagicRawConfiguration> config;
    ASSERT_EQ(codec->QueryInterface(IID_IBlackmagicRawConfiguration, config.putVoid()), S_OK);
    uint32_t threads = 0, maxThreads = 0;
    ASSERT_EQ(config->GetMaxCPUThreadCount(&maxThreads), S_OK);
    // The thread count must lie between 1 and GetMaxCPUThreadCount.
    EXPECT_EQ(config->SetCPUThreads(0), E_INVALIDARG);
    EXPECT_EQ(config->SetCPUThreads(maxThreads + 1), E_INVALIDARG);
    ASSERT_EQ(config->SetCPUThreads(2), S_OK);
    ASSERT_EQ(config->GetCPUThreads(&threads), S_OK);
    EXPECT_EQ(threads, 2u);

    const auto clip =
        openClip(codec.get(), writeClip(profile(), "j.braw", braw::makeClipDescription(64, 36, 24, 1)));
    RecordingCallback callback({.decode = false});
    ASSERT_EQ(codec->SetCallback(&callback), S_OK);
    IBlackmagicRawJob* job = nullptr;
    ASSERT_EQ(clip->CreateJobReadFrame(0, &job), S_OK);
    // The extra reference keeps the job alive for the second Submit and is dropped after the
    // flush.
    job->AddRef();
    ASSERT_EQ(job->Submit(), S_OK);
    // A second Submit of the same job is refused with E_UNEXPECTED, and only one image arrives.
    EXPECT_EQ(job->Submit(), E_UNEXPECTED);
    ASSERT_EQ(codec->FlushJobs(), S_OK);
    job->Release();
    EXPECT_EQ(callback.images().size(), 1u);
}

TEST_F(BrawJobs, ReleasedCodecRefusesJobsOfItsClips)
{
    auto codec = StandIn::instance().codec();
    const auto clip =
        openClip(codec.get(), writeClip(profile(), "j.braw", braw::makeClipDescription(64, 36, 24, 1)));
    // Only the codec is released. The clip still creates jobs but Submit fails, so the unsubmitted
    // job is released by the test.
    codec.reset();
    IBlackmagicRawJob* job = nullptr;
    ASSERT_EQ(clip->CreateJobReadFrame(0, &job), S_OK);
    EXPECT_EQ(job->Submit(), E_FAIL);
    job->Release();
}

// Holds every read in its callback until the test opens the gate, so a job is surely in flight.
class GateCallback final : public SdkCallbackDouble
{
public:
    // Spins until the test opens the gate, which keeps the read's job in flight.
    void ReadComplete(IBlackmagicRawJob* job, HRESULT, IBlackmagicRawFrame*) override
    {
        while (!m_open)
        {
            std::this_thread::yield();
        }
        job->Release();
    }

    std::atomic<bool> m_open{false};
};

// The real library expects its user to flush before letting a codec go; the stand-in survives the misuse
// but records it, so an engine that drops a flush cannot pass its tests.
TEST_F(BrawJobs, ReleasingACodecWithJobsInFlightIsRecorded)
{
    const auto path = writeClip(profile(), "gate.braw", braw::makeClipDescription(64, 36, 24, 2));
    const int64_t before = StandIn::instance().violations();
    for (bool flushFirst : {true, false})
    {
        SCOPED_TRACE(flushFirst ? "flushed first" : "released with a job in flight");
        GateCallback callback;
        // With flushFirst the gate starts open, so the flush can finish.
        callback.m_open = flushFirst;
        auto codec = StandIn::instance().codec();
        ASSERT_EQ(codec->SetCallback(&callback), S_OK);
        const auto clip = openClip(codec.get(), path);
        IBlackmagicRawJob* job = nullptr;
        ASSERT_EQ(clip->CreateJobReadFrame(0, &job), S_OK);
        ASSERT_EQ(job->Submit(), S_OK);
        if (flushFirst)
        {
            ASSERT_EQ(codec->FlushJobs(), S_OK);
        }
        // The release waits for the job, so it runs beside the test, which opens the gate once it is
        // recorded.
        std::thread release([&codec] { codec.reset(); });
        // Waits until the gate is already open (the flushed pass) or the release has recorded a
        // violation, then opens the gate so the blocked release can finish.
        while (!callback.m_open && StandIn::instance().violations() == before)
        {
            std::this_thread::yield();
        }
        callback.m_open = true;
        release.join();
        EXPECT_EQ(StandIn::instance().violations(), before + (flushFirst ? 0 : 1));
    }
    std::string text;
    // The overload taking a string fills in the recorded descriptions, which must mention a job
    // still in flight.
    StandIn::instance().violations(&text);
    EXPECT_NE(text.find("still in flight"), std::string::npos) << text;
}
