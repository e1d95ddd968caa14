#include "os/System.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace corvanta::os;

TEST(System, UserProfileFallsBackToHome)
{
    setenv("HOME", "/tmp/some-home", 1);
    setenv("USERPROFILE", "/tmp/some-profile", 1);
    EXPECT_EQ(userProfileFolder(), L"/tmp/some-profile");
    setenv("USERPROFILE", "", 1);
    EXPECT_EQ(userProfileFolder(), L"");
    unsetenv("USERPROFILE");
    EXPECT_EQ(userProfileFolder(), L"/tmp/some-home");
    unsetenv("HOME");
    EXPECT_EQ(userProfileFolder(), std::nullopt);
}

TEST(System, ReadsMachineFacts)
{
    EXPECT_GT(logicalProcessorCount(), 0u);
    EXPECT_GT(systemInfo().pageSize, 0u);
    EXPECT_TRUE(memoryInfo().has_value());
    EXPECT_TRUE(diskInfo(L"/").has_value());
    EXPECT_FALSE(diskInfo(L"/no/such/folder/anywhere").has_value());
    EXPECT_FALSE(executableFolder().empty());
    const int64_t before = monotonicMicros();
    EXPECT_GE(monotonicMicros(), before);
}

TEST(System, SystemRootCanBeRedirected)
{
    EXPECT_EQ(systemRoot(), L"/");
    setSystemRoot(L"/tmp/fake-root");
    EXPECT_EQ(systemRoot(), L"/tmp/fake-root");
}
