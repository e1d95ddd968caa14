/*
 * Checks that with SIMD turned off through the environment, cpuFlags reports no flags and the row
 * kernel table holds only the scalar kernels.
 */
#include "ConvertRow.h"
#include "CpuFlags.h"

#include <gtest/gtest.h>

namespace pixels = corvanta::pixels;

// Runs with CORVANTA_DISABLE_SIMD=1 set by the test's environment.
TEST(CpuFlags, DisableSimdVariableKeepsEveryKernelScalar)
{
    EXPECT_EQ(pixels::cpuFlags(), 0u);
    EXPECT_EQ(pixels::rowKernels().range65535To32768, &pixels::Range65535To32768Row_C);
    EXPECT_EQ(pixels::rowKernels().sampled.rgba8ToArgb8, &pixels::RGBA8ToARGB8SampledRow_C);
}
