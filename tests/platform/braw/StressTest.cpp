// Many concurrent read-then-decode chains, jobs submitted from callbacks, flushes from several host
// threads and codecs released while others work. Meant for ThreadSanitizer.
#include "StandIn.h"
#include "braw/clip/ClipWriter.h"
#include "support/TempProfile.h"

#include <gtest/gtest.h>
#include <random>
#include <thread>

using namespace corvanta;
using namespace corvanta::test;

// Compares the library's live-object count before and after all threads finish, so any object the
// library still counts as live after the releases shows up as a difference.
TEST(BrawStress, ConcurrentChainsFlushesAndReleasesRunCleanAndLeaveNothing)
{
    TempFolder folder;
    const auto path = writeClip(folder.path(), "s.braw", braw::makeClipDescription(64, 36, 24, 12));
    const int64_t before = StandIn::instance().liveObjects("all");
    std::vector<std::thread> hosts;
    for (int host = 0; host < 4; ++host)
    {
        hosts.emplace_back(
            [&, host]
            {
                // Seeded with the thread index, so each thread repeats the same job counts and
                // frame choices from run to run.
                std::mt19937 random(static_cast<unsigned>(host));
                for (int round = 0; round < 6; ++round)
                {
                    auto codec = StandIn::instance().codec();
                    const auto clip = openClip(codec.get(), path);
                    ASSERT_TRUE(clip);
                    RecordingCallback callback({.scale = blackmagicRawResolutionScaleQuarter,
                                                .format = blackmagicRawResourceFormatBGRAU8});
                    codec->SetCallback(&callback);
                    // Between 6 and 15 jobs per round.
                    const int jobs = 6 + static_cast<int>(random() % 10);
                    for (int i = 0; i < jobs; ++i)
                    {
                        IBlackmagicRawJob* job = nullptr;
                        ASSERT_EQ(clip->CreateJobReadFrame(random() % 12, &job), S_OK);
                        // Keys i + 1 are unique within a round, so the map ends with one entry per
                        // job even when frames repeat.
                        job->SetUserData(reinterpret_cast<void*>(static_cast<uintptr_t>(i + 1)));
                        ASSERT_EQ(job->Submit(), S_OK);
                        if (random() % 4 == 0)
                        {
                            // Flushes from inside the submit loop, while other host threads keep
                            // working on their own codecs.
                            codec->FlushJobs();
                        }
                    }
                    // Every other round the codec goes away without an explicit flush: its release flushes.
                    if (round % 2 == 0)
                    {
                        ASSERT_EQ(codec->FlushJobs(), S_OK);
                        for (const auto& [id, image] : callback.images())
                        {
                            EXPECT_EQ(image.processResult, S_OK) << id;
                        }
                    }
                    codec.reset();
                    // The callback is a local that outlives the reset, so completions still
                    // arriving during the release find it. The count checks that every job
                    // completed before the release returned.
                    EXPECT_EQ(callback.images().size(), static_cast<size_t>(jobs));
                }
            });
    }
    for (std::thread& t : hosts)
    {
        t.join();
    }
    // All threads have joined, so no codec, clip or job from the test should still be live.
    EXPECT_EQ(StandIn::instance().liveObjects("all"), before);
}
