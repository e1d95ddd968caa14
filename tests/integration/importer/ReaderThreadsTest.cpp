// Several host threads in the importer at once: reading through one asynchronous reader with look-ahead and
// seeks (Flush between jumps) as Premiere Pro plays and scrubs, creating readers, and opening a clip's path
// again while it plays. Meant for ThreadSanitizer as much as for AddressSanitizer.
#include "ImporterTestSupport.h"
#include "braw/clip/ClipWriter.h"
#include "host/importer/importer_suites.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

namespace corvanta::test
{
namespace
{
TEST_F(ImporterTest, FourThreadsWithLookaheadAndSeeksDeliverEveryFrame)
{
    constexpr int64_t kFrames = 48;
    constexpr int64_t kLookahead = 4;
    hostsim::ImporterHost& host = makeHost();
    auto file = host.openClip(makeClip("A001.braw", braw::makeClipDescription(64, 36, 24.0f, kFrames)));
    ASSERT_EQ(file->infoResult, imNoErr);
    hostsim::HostReader reader;
    ASSERT_EQ(host.createReader(*file, reader), imNoErr);
    const imFrameFormat format{64, 36, host::kPixelFormat_BGRA_8u};
    std::mutex mutex;
    std::set<int64_t> announced;
    std::atomic<int> delivered{0};
    // Each thread plays its quarter of the clip from its middle, then jumps back to its start.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                const int64_t begin = t * kFrames / 4;
                const int64_t end = (t + 1) * kFrames / 4;
                const int64_t middle = (begin + end) / 2;
                std::vector<int64_t> order;
                for (int64_t f = middle; f < end; ++f)
                    order.push_back(f);
                for (int64_t f = begin; f < middle; ++f)
                    order.push_back(f);
                for (size_t i = 0; i < order.size(); ++i)
                {
                    if (i > 0 && order[i] != order[i - 1] + 1)
                        host.asyncCall(reader, aiFlush, reader.reader);
                    for (int64_t a = order[i]; a < std::min(end, order[i] + kLookahead); ++a)
                    {
                        bool fresh = false;
                        {
                            std::lock_guard lock(mutex);
                            fresh = announced.insert(a).second;
                        }
                        if (fresh)
                            host.initiateRead(reader, *file, a, format);
                    }
                    if (host.getFrame(reader, *file, order[i], format).delivered)
                        ++delivered;
                }
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(delivered.load(), kFrames);
    host.closeReader(reader);
    host.close(*file);
}

// Two readers asked for at the same moment (both calls meet inside the importer, with the counter already
// raised for both) get numbers of their own: a flush of one leaves the other's announced frame in the queue.
TEST_F(ImporterTest, ReadersCreatedAtOnceGetNumbersOfTheirOwn)
{
    enableInfoLogs();
    hostsim::ImporterHost& host = makeHost();
    auto first = host.openClip(makeClip("A001.braw"));
    auto second = host.openClip(makeClip("B001.braw"));
    ASSERT_EQ(first->infoResult, imNoErr);
    ASSERT_EQ(second->infoResult, imNoErr);
    std::string error;
    ASSERT_TRUE(host.faults().add("mem.lockHandle.meet,count=2", error)) << error;
    // The simulator sends reader creation on its main thread only; this host does not, and the counter must
    // stand it.
    host.journal().expectViolation("thread.not_main");
    hostsim::HostReader readers[2];
    std::thread a([&] { EXPECT_EQ(host.createReader(*first, readers[0]), imNoErr); });
    std::thread b([&] { EXPECT_EQ(host.createReader(*second, readers[1]), imNoErr); });
    a.join();
    b.join();

    std::set<int> numbers;
    const std::string log = importerLog();
    const std::string created = "(Create) SDKAsyncImporter";
    for (size_t at = log.find(created); at != std::string::npos; at = log.find(created, at + 1))
    {
        const size_t queue = log.rfind("[Q", at);
        ASSERT_NE(queue, std::string::npos);
        numbers.insert(std::atoi(log.c_str() + queue + 2));
    }
    EXPECT_EQ(numbers, (std::set<int>{1, 2}));

    const imFrameFormat format{64, 36, host::kPixelFormat_BGRA_8u};
    ASSERT_EQ(host.initiateRead(readers[1], *second, 0, format), imNoErr);
    EXPECT_EQ(host.asyncCall(readers[0], aiFlush, readers[0].reader), 0);
    EXPECT_TRUE(host.getFrame(readers[1], *second, 0, format).delivered);
    EXPECT_EQ(importerLog().find("No request found"), std::string::npos);
    for (auto& reader : readers)
        host.closeReader(reader);
    host.close(*first);
    host.close(*second);
}

// One host thread plays a clip while another opens its path again and again, each open asking for a reload
// of the clip: the reload never swaps the SDK clip under a decode being submitted or on its way.
TEST_F(ImporterTest, ReopeningWhileAnotherThreadPlaysKeepsEveryFrame)
{
    constexpr int64_t kFrames = 24;
    auto description = braw::makeClipDescription(64, 36, 24.0f, kFrames);
    description.failures.push_back({"GetBitStreamSizeBytes", -1});
    const auto clip = makeClip("A001.braw", description);
    hostsim::ImporterHost& host = makeHost();
    auto file = host.openClip(clip);
    ASSERT_EQ(file->infoResult, imNoErr);
    hostsim::HostReader reader;
    ASSERT_EQ(host.createReader(*file, reader), imNoErr);
    std::string last;
    const int64_t before = sdkViolations(last);
    const imFrameFormat format{64, 36, host::kPixelFormat_BGRA_8u};
    std::atomic<bool> playing{true};
    int delivered = 0;
    std::thread player(
        [&]
        {
            for (int64_t f = 0; f < kFrames; ++f)
            {
                host.initiateRead(reader, *file, f, format);
                if (f > 0 && host.getFrame(reader, *file, f - 1, format).delivered)
                    ++delivered;
            }
            if (host.getFrame(reader, *file, kFrames - 1, format).delivered)
                ++delivered;
            playing = false;
        });
    int reopened = 0;
    while (playing || reopened == 0)
    {
        hostsim::HostFile again;
        again.clip = clip;
        host.askPrefs(again);
        EXPECT_EQ(host.open(again), imNoErr);
        EXPECT_EQ(host.info(again), imNoErr);
        EXPECT_EQ(host.close(again), imNoErr);
        ++reopened;
    }
    player.join();
    EXPECT_EQ(delivered, kFrames);
    EXPECT_EQ(sdkViolations(last), before) << last;
    host.closeReader(reader);
    host.close(*file);
}
} // namespace
} // namespace corvanta::test
