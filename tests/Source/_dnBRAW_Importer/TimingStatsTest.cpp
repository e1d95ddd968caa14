/*
 * Tests TimingStats, whose summary reads [min ; mean ± deviation ; max] #count, with values scaled
 * by the factor given to toString. It also checks the empty record, that compute caches its
 * result, and that a locking record counts samples added concurrently.
 */
#include "TimingStats.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace
{
TEST(TimingStats, SummaryUsesThePopulationDeviation)
{
    TimingStats stats(false);
    for (uint64_t v : {1000u, 2000u, 3000u})
        stats.addSample(v);
    // With a scale of 0.001, the values 1, 2 and 3 have a population deviation of sqrt(2/3) =
    // 0.816497; the sample deviation would be 1.
    EXPECT_EQ(stats.toString(0.001), L"[1.000000 ; 2.000000 \u00B1 0.816497 ; 3.000000 ] #3");

    TimingStats single(false);
    single.addSample(1500);
    EXPECT_EQ(single.toString(0.001), L"[1.500000 ; 1.500000 \u00B1 0.000000 ; 1.500000 ] #1");
}

TEST(TimingStats, EmptyRecordAndComputeOnce)
{
    TimingStats empty(false);
    EXPECT_EQ(empty.toString(0.001), L" No stat recorded ");
    // An empty record reports -1 for both the mean and the deviation.
    EXPECT_EQ(empty.mean(), -1.0);
    EXPECT_EQ(empty.standardDeviation(), -1.0);

    TimingStats stats(false);
    stats.addSample(10);
    stats.compute();
    stats.addSample(1000);
    stats.compute();
    // The second compute changes nothing, so the mean stays 10 rather than 505.
    EXPECT_EQ(stats.mean(), 10.0);
}

// The readers' records lock: samples from several host threads all count (and ThreadSanitizer sees no race).
TEST(TimingStats, LockedRecordCountsSamplesFromManyThreads)
{
    TimingStats stats(true);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 1000; ++i)
                    stats.addSample(5);
            });
    for (auto& t : threads)
        t.join();
    // 4 threads times 1000 samples gives 4000, and the samples are all equal, so the deviation is
    // 0.
    EXPECT_EQ(stats.toString(1.0), L"[5.000000 ; 5.000000 \u00B1 0.000000 ; 5.000000 ] #4000");
}
} // namespace
