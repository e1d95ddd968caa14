/*
 * Checks the os helpers against the running machine. It covers how the profile folder is chosen
 * from USERPROFILE and HOME, and that the machine facts read as plausible. It also covers
 * redirecting the system root and reading the last-level cache size from a cache folder laid out
 * on disk.
 */
#include "os/System.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace corvanta::os;

TEST(System, UserProfileFallsBackToHome)
{
    setenv("HOME", "/tmp/some-home", 1);
    setenv("USERPROFILE", "/tmp/some-profile", 1);
    EXPECT_EQ(userProfileFolder(), L"/tmp/some-profile");
    // An empty USERPROFILE still counts as set, so the answer is the empty string rather than
    // HOME.
    setenv("USERPROFILE", "", 1);
    EXPECT_EQ(userProfileFolder(), L"");
    unsetenv("USERPROFILE");
    EXPECT_EQ(userProfileFolder(), L"/tmp/some-home");
    // With neither variable set the answer is no value at all, which is distinct from an empty
    // path.
    unsetenv("HOME");
    EXPECT_EQ(userProfileFolder(), std::nullopt);
}

TEST(System, ReadsMachineFacts)
{
    EXPECT_GT(logicalProcessorCount(), 0u);
    EXPECT_GT(systemInfo().pageSize, 0u);
    EXPECT_TRUE(memoryInfo().has_value());
    EXPECT_TRUE(diskInfo(L"/").has_value());
    // A path that does not exist gives no disk facts rather than zeros.
    EXPECT_FALSE(diskInfo(L"/no/such/folder/anywhere").has_value());
    EXPECT_FALSE(executableFolder().empty());
    EXPECT_GT(lastLevelCacheBytes(), 0u);
    const int64_t before = monotonicMicros();
    EXPECT_GE(monotonicMicros(), before);
}

TEST(System, SystemRootCanBeRedirected)
{
    EXPECT_EQ(systemRoot(), L"/");
    setSystemRoot(L"/tmp/fake-root");
    EXPECT_EQ(systemRoot(), L"/tmp/fake-root");
}

// The kernel's cache folder: the highest level wins whatever its entry's position, sizes carry a unit, and
// entries that cannot be read are passed over.
TEST(System, LastLevelCacheFromCacheFolder)
{
    namespace fs = std::filesystem;
    // The process id in the name keeps test binaries that run at the same time out of each other's
    // folder.
    const fs::path folder = fs::temp_directory_path() / ("corvanta-cache-" + std::to_string(getpid()));
    const auto entry = [&](int index, const char* level, const char* size)
    {
        const fs::path dir = folder / ("index" + std::to_string(index));
        fs::create_directories(dir);
        std::ofstream(dir / "level") << level << "\n";
        std::ofstream(dir / "size") << size << "\n";
    };
    // Before any entry is written the folder does not exist, and the answer is 0.
    EXPECT_EQ(lastLevelCacheBytesIn(folder.string()), 0u);
    entry(0, "1", "48K");
    entry(1, "3", "32M");
    entry(2, "2", "2048K");
    // Level "x" is not a number, so its 1G never counts even though it is the largest size here.
    entry(3, "x", "1G");
    // Level 3 is the highest, so the answer is 32 << 20 = 33554432 bytes, even though the level-2
    // entry comes after it.
    EXPECT_EQ(lastLevelCacheBytesIn(folder.string()), uint64_t{32} << 20);
    // A second level-3 entry with the larger size of 491520K now gives 491520 << 10 = 503316480
    // bytes.
    entry(4, "3", "491520K");
    EXPECT_EQ(lastLevelCacheBytesIn(folder.string()), uint64_t{491520} << 10);
    fs::remove_all(folder);
}
