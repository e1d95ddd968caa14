#include "EngineTestSupport.h"
#include "GpuTestSupport.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <string>
#include <thread>

using namespace corvanta::test;

namespace
{
constexpr int kThreads = 6;
constexpr int kFramesPerThread = 24;
constexpr uint32_t kFrameCount = 12;
} // namespace

class ConcurrencyTest : public GpuEngineTest
{
};

// Host threads submit, find, join, flush and decode synchronously frames of several clips while the SDK
// fails some reads and decodes and delays others. Every request must come back or be flushed exactly once,
// and nothing of the SDK may stay alive after the manager is released.
TEST_F(ConcurrencyTest, EveryRequestComesBackOrIsFlushedOnce)
{
    dnBRAW_Manager& manager = bringUp();
    std::vector<uint64_t> clips;
    for (int c = 0; c < 3; ++c)
        clips.push_back(addClip("clip" + std::to_string(c) + ".braw", kFrameCount,
                                {{"Read", 1 + c},
                                 {"Decode", 4 + c},
                                 {"SlowRead", 7 + c},
                                 {"CreateJobDecodeAndProcessFrame", 10}}));

    std::atomic<int> created{0};
    std::atomic<int> onStack{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                std::mt19937 random(static_cast<uint32_t>(t) * 7919u);
                const int32_t queue = t % 3;
                for (int i = 0; i < kFramesPerThread; ++i)
                {
                    const uint64_t clip = clips[random() % clips.size()];
                    const uint64_t frame = random() % kFrameCount;
                    switch (random() % 4)
                    {
                    case 0:
                    {
                        ++onStack;
                        CountingRequest request(&m_counters);
                        request.m_queueID = queue;
                        request.setup(frame, kFrameCount, clip, nullptr, 0, TargetPixelFormat::BGRA_32_UP,
                                      false);
                        manager.ProcessFrameSync(&request, random() % 2 == 0, false);
                        break;
                    }
                    case 1:
                        manager.FlushQueue(queue);
                        break;
                    default:
                    {
                        CountingRequest* request = newRequest(clip, frame, kFrameCount, queue);
                        ++created;
                        if (manager.AddProcessFrameAsync(request, false, false) != 0)
                        {
                            delete request;
                            break;
                        }
                        if (random() % 2 == 0)
                            manager.Join(false);
                        // Once queued the request belongs to its job, which a flush may delete at any time,
                        // so the queue is asked with a probe describing the same frame, as the importer does.
                        dnBRAW_Request probe(true);
                        probe.m_queueID = queue;
                        probe.setup(frame, kFrameCount, clip, nullptr, 0, TargetPixelFormat::BGRA_32_UP,
                                    false);
                        dnBRAW_Request* out = nullptr;
                        bool processing = false;
                        manager.FindInQueue(&probe, out, processing);
                        delete out;
                        break;
                    }
                    }
                }
            });
    }
    for (auto& thread : threads)
        thread.join();
    manager.Join(false);
    manager.FlushQueue(kAllQueues);
    EXPECT_EQ(manager.queuedJobCount(), 0u);
    EXPECT_EQ(m_counters.destroyed.load(), created.load() + onStack.load());
    destroyManager();
    releaseInstance();
    EXPECT_EQ(sdkLiveObjects("all"), 0);
}

// Overlapping first requests for one clip's source settings (the importer and the effects on different host
// threads) used to build twice, one replacing the record the other had already handed out.
TEST_F(ConcurrencyTest, FirstRequestsForOneClipBuildItsRecordOnce)
{
    bringUp();
    const uint64_t clip = addClip("settings.braw", 2);
    std::atomic<int> built{0};
    std::vector<SourceSettingsInitData*> records(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                ResultStatus status;
                bool generated = false;
                dnBRAW_Manager::getSourceSettingsInitDataFromFile(status, &records[t], generated, clip);
                if (status.failed == 0 && generated)
                    ++built;
            });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(built.load(), 1);
    for (SourceSettingsInitData* record : records)
    {
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record, records[0]);
        EXPECT_EQ(record->isOnError, 0);
    }
}

// Host threads decode on the GPU codec while the render thread moves it between CUDA and OpenCL. A job sent
// to the old codec used to run on after its codec and clips were released, and a synchronous decode then
// joined the new codec and came back early.
TEST_F(ConcurrencyTest, SwitchingTheGpuCodecNeverRacesItsJobs)
{
    dnBRAW_Manager& manager = bringUpWithGpu();
    OpenClQueue openCl;
    ASSERT_TRUE(openCl.ok());
    std::vector<uint64_t> clips;
    for (int c = 0; c < 2; ++c)
        clips.push_back(addClip("gpu" + std::to_string(c) + ".braw", kFrameCount));
    ASSERT_EQ(dnBRAW_Manager::setGPUCodec(GPUFramework::CUDA, nullptr, nullptr), 0u);

    std::atomic<bool> decoding{true};
    std::atomic<int> completed{0};
    std::thread switcher(
        [&]
        {
            for (int i = 0; decoding.load(); ++i)
            {
                const bool toOpenCl = i % 2 == 0;
                dnBRAW_Manager::setGPUCodec(toOpenCl ? GPUFramework::OpenCL : GPUFramework::CUDA,
                                            toOpenCl ? openCl.context : nullptr,
                                            toOpenCl ? openCl.queue : nullptr);
                for (uint64_t clip : clips)
                    dnBRAW_Manager::createGPUClipIfNeeded(*manager.GetClip(clip));
            }
        });
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 8; ++i)
                {
                    CountingRequest request(&m_counters);
                    request.m_queueID = t;
                    request.setup(static_cast<uint64_t>(i) % kFrameCount, kFrameCount, clips[(t + i) % 2],
                                  nullptr, 0, TargetPixelFormat::BGRA_32_UP, true);
                    if (manager.ProcessFrameSync(&request, false, false) == 0 && !request.failed())
                        ++completed;
                }
            });
    }
    for (auto& thread : threads)
        thread.join();
    decoding = false;
    switcher.join();
    EXPECT_EQ(completed.load(), 24);
    EXPECT_EQ(m_counters.processed.load(), 24);
    EXPECT_EQ(manager.queuedJobCount(), 0u);
    destroyManager();
    releaseInstance();
    EXPECT_EQ(sdkLiveObjects("all"), 0);
}

// A GPU framework switch takes the codec's lock exclusively while renders hold it shared. Once the switch
// waits, renders that start after it wait behind it: with four render threads the shared holders overlap
// without end, and a switch that waited for a moment with no holder at all waited seconds.
TEST_F(ConcurrencyTest, ASwitchWaitsOnlyForTheRendersAlreadyDecoding)
{
    dnBRAW_Manager& manager = bringUpWithGpu();
    dnSharedMutex& codecLock = manager.GPUCodecMutex;
    std::mutex orderMutex;
    std::string order;
    const auto note = [&](char step)
    {
        const std::lock_guard lock(orderMutex);
        order += step;
    };
    std::atomic<bool> holding{false};
    std::atomic<bool> finish{false};
    std::thread inFlight(
        [&]
        {
            const dnSharedLock decoding(codecLock, "GPUCodecMutex", __FILE__, "inFlight");
            holding = true;
            while (!finish)
                std::this_thread::yield();
        });
    while (!holding)
        std::this_thread::yield();
    std::thread switcher(
        [&]
        {
            const dnExclusiveLock switching(codecLock, "GPUCodecMutex", __FILE__, "switcher");
            note('S');
        });
    while (!codecLock.exclusiveWaiting())
        std::this_thread::yield();
    if (codecLock.try_lock_shared())
    {
        ADD_FAILURE() << "a render that starts while the switch waits went ahead of it";
        codecLock.unlock_shared();
    }
    std::vector<std::thread> renders;
    for (int t = 0; t < 4; ++t)
        renders.emplace_back(
            [&]
            {
                const dnSharedLock decoding(codecLock, "GPUCodecMutex", __FILE__, "render");
                note('R');
            });
    finish = true;
    inFlight.join();
    switcher.join();
    for (auto& render : renders)
        render.join();
    EXPECT_EQ(order, "SRRRR");
}

// Each request carries its own result: while one thread keeps queuing jobs the SDK refuses, the good
// synchronous and asynchronous decodes of the other threads all succeed.
TEST_F(ConcurrencyTest, RefusedJobsNeverFailOtherThreadsDecodes)
{
    dnBRAW_Manager& manager = bringUp();
    const uint64_t refusing = addClip("refusing.braw", kFrameCount, {{"Submit", -1}});
    const uint64_t good = addClip("good.braw", kFrameCount);
    std::atomic<bool> decoding{true};
    std::atomic<int> refused{0};
    std::thread refuser(
        [&]
        {
            do
            {
                CountingRequest request(&m_counters);
                request.setup(0, kFrameCount, refusing, nullptr, 0, TargetPixelFormat::BGRA_32_UP, false);
                if (manager.ProcessFrameSync(&request, false, false) != 0 && request.m_result != 0)
                    ++refused;
            } while (decoding.load());
        });
    std::atomic<int> completed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (uint32_t i = 0; i < kFrameCount; ++i)
                {
                    if (t % 2 == 0)
                    {
                        CountingRequest request(&m_counters);
                        request.m_queueID = t;
                        request.setup(i, kFrameCount, good, nullptr, 0, TargetPixelFormat::BGRA_32_UP, false);
                        if (manager.ProcessFrameSync(&request, false, false) == 0 && !request.failed())
                            ++completed;
                        continue;
                    }
                    CountingRequest* request = newRequest(good, i, kFrameCount, t);
                    if (manager.AddProcessFrameAsync(request, false, false) != 0)
                    {
                        delete request;
                        continue;
                    }
                    manager.Join(false);
                    dnBRAW_Request probe(true);
                    probe.m_queueID = t;
                    probe.setup(i, kFrameCount, good, nullptr, 0, TargetPixelFormat::BGRA_32_UP, false);
                    dnBRAW_Request* out = nullptr;
                    bool processing = false;
                    manager.FindInQueue(&probe, out, processing);
                    if (out != nullptr && !out->failed())
                        ++completed;
                    delete out;
                }
            });
    }
    for (auto& thread : threads)
        thread.join();
    decoding = false;
    refuser.join();
    EXPECT_EQ(completed.load(), 4 * static_cast<int>(kFrameCount));
    EXPECT_GT(refused.load(), 0);
    EXPECT_EQ(manager.queuedJobCount(), 0u);
}
