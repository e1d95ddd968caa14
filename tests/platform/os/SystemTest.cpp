#include "os/System.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace corvanta::os;

TEST(System, UserProfileFollowsEnvironment)
{
    setenv("USERPROFILE", "/tmp/some-profile", 1);
    EXPECT_EQ(userProfileFolder(), L"/tmp/some-profile");
}

TEST(System, PhysicalCoresNeverDivideByZero)
{
    EXPECT_EQ(physicalCoresFrom(8, 0), 8u);
    EXPECT_EQ(physicalCoresFrom(8, 2), 4u);
    EXPECT_EQ(physicalCoresFrom(1, 2), 1u);
}

TEST(System, ReadsMachineFacts)
{
    const CpuInfo cpu = cpuInfo();
    EXPECT_GT(cpu.logicalProcessors, 0u);
    EXPECT_GT(cpu.physicalCores, 0u);
    EXPECT_TRUE(memoryInfo().has_value());
    EXPECT_TRUE(diskInfo(L"/").has_value());
    EXPECT_FALSE(diskInfo(L"/no/such/folder/anywhere").has_value());
    EXPECT_FALSE(executableFolder().empty());
    EXPECT_LT(monotonicMicros(), monotonicMicros() + 1);
}

TEST(System, SystemRootCanBeRedirected)
{
    EXPECT_EQ(systemRoot(), L"/");
    setSystemRoot(L"/tmp/fake-root");
    EXPECT_EQ(systemRoot(), L"/tmp/fake-root");
}
