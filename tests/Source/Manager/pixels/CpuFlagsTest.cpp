/*
 * Checks feature detection: two threads racing on the first cpuFlags call agree with each other
 * and with later calls, and a zero mask picks scalar kernels until a full mask gives back the
 * detected flags.
 */
#include "CpuFlags.h"

#include "ConvertRow.h"

#include <gtest/gtest.h>
#include <thread>

namespace pixels = corvanta::pixels;

// Meant for ThreadSanitizer: the first detection may run on two threads at once.
TEST(CpuFlags, FirstDetectionOnTwoThreadsAgrees)
{
    uint32_t first = 0;
    uint32_t second = 0;
    std::thread a([&first] { first = pixels::cpuFlags(); });
    std::thread b([&second] { second = pixels::cpuFlags(); });
    a.join();
    b.join();
    EXPECT_EQ(first, second);
    EXPECT_EQ(pixels::cpuFlags(), first);
}

TEST(CpuFlags, MaskLimitsTheKernelsAndIsUndone)
{
    const uint32_t detected = pixels::cpuFlags();
    // With mask 0 no vector kernel may be picked.
    pixels::maskCpuFlags(0);
    EXPECT_EQ(pixels::rowKernels().planarRGB16ToARGB16, &pixels::PlanarRGB16ToARGB16Row_C);
    pixels::maskCpuFlags(~0u);
    EXPECT_EQ(pixels::cpuFlags(), detected);
}
