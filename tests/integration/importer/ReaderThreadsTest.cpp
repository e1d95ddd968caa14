// Several host threads reading through one asynchronous reader, with look-ahead and seeks (Flush between
// jumps), as Premiere Pro plays and scrubs: meant for ThreadSanitizer as much as for AddressSanitizer.
#include "ImporterTestSupport.h"
#include "braw/clip/ClipWriter.h"
#include "host/importer/importer_suites.h"

#include <atomic>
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
} // namespace
} // namespace corvanta::test
