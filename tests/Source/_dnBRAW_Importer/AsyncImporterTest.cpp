#include "AsyncImporter.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace
{
// Several host threads call one reader at once, and each call adds to the reader's timing records: every
// sample counts, and under ThreadSanitizer the records show no race.
TEST(AsyncImporter, TimingRecordsTakeSamplesFromManyHostThreads)
{
    SDKAsyncImporter reader;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 1000; ++i)
                {
                    reader.statsAsyncRead.addSample(5);
                    reader.statsGetFrame.addSample(7);
                }
            });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(reader.statsAsyncRead.toString(1.0),
              L"[5.000000 ; 5.000000 \u00B1 0.000000 ; 5.000000 ] #4000");
    EXPECT_EQ(reader.statsGetFrame.toString(1.0), L"[7.000000 ; 7.000000 \u00B1 0.000000 ; 7.000000 ] #4000");
}
} // namespace
