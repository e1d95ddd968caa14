/*
 * Checks the host-folder lookups against a fake system root from SystemRootTest.
 * getMediaCoreFolder and getHostPluginFolders look first at the standard place under the root.
 * When that place is missing they turn to the drive of the executable, whose folder
 * setExeFolderOverride sets, and write what they find into a trace string. Further cases cover
 * findFilesRecursively (exact names, one result list per name, a depth limit) and
 * getCacheSpaceTaken, which sums both cache folders and counts unreadable entries as zero with a
 * warning.
 */
#include "HostFolders.h"

#include "dnFileSystem.h"
#include "dnLogging.h"
#include "support/SystemRootTest.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>

namespace fs = std::filesystem;
using corvanta::test::writeFile;

namespace
{
class HostFoldersTest : public corvanta::test::SystemRootTest
{
protected:
    // Folder layout inside the fake root that the lookups treat as the standard place.
    fs::path adobe() const { return root() / "Program Files/Adobe"; }
    fs::path mediaCore() const { return adobe() / "Common/Plug-ins/7.0/MediaCore"; }
};

// The lookups report wide strings, so expected paths are converted the same way.
std::wstring wide(const fs::path& path)
{
    return path.wstring();
}
} // namespace

TEST_F(HostFoldersTest, FindsMediaCoreAtItsNormalPlace)
{
    fs::create_directories(mediaCore());
    std::wstring out;
    std::wstring trace;
    ASSERT_FALSE(getMediaCoreFolder(out, trace).failed);
    EXPECT_EQ(out, wide(mediaCore()));
    // The trace records that the standard place was found.
    EXPECT_EQ(trace, L"MediaCore in the normal location exists.\n");
}

TEST_F(HostFoldersTest, ExecutableInTheRootFolderHasNoDrive)
{
    // The filesystem root as executable folder has no drive part, so getExeDrive fails.
    setExeFolderOverride(L"/");
    std::wstring out = L"unchanged";
    std::wstring trace;
    const ResultStatus drive = getExeDrive(out);
    EXPECT_TRUE(drive.failed);
    EXPECT_STREQ(drive.message, L"Impossible to get Disk Path from current Exe Path");

    // With no standard MediaCore the lookup needs the drive and passes on the drive's failure
    // message.
    const ResultStatus mediaCoreStatus = getMediaCoreFolder(out, trace);
    EXPECT_STREQ(mediaCoreStatus.message, L"Impossible to get Disk Path from current Exe Path");
    ResultStatus hostStatus;
    std::vector<std::wstring> folders;
    getHostPluginFolders(hostStatus, folders, trace);
    EXPECT_TRUE(hostStatus.failed);
    EXPECT_STREQ(hostStatus.message, L"Impossible to get Disk Path from current Exe Path");
    // On failure nothing is written to out, to folders or to the trace.
    EXPECT_EQ(out, L"unchanged");
    EXPECT_TRUE(folders.empty());
    EXPECT_EQ(trace, L"");
}

TEST_F(HostFoldersTest, StandardPathsNeverAskForTheExecutableDrive)
{
    // Creating MediaCore also creates the parent folder getHostPluginFolders looks for, so both
    // lookups find their standard place and succeed despite the unusable executable folder.
    fs::create_directories(mediaCore());
    setExeFolderOverride(L"/");
    std::wstring out;
    std::wstring trace;
    EXPECT_FALSE(getMediaCoreFolder(out, trace).failed);
    ResultStatus status;
    std::vector<std::wstring> folders;
    getHostPluginFolders(status, folders, trace);
    EXPECT_FALSE(status.failed);
}

TEST_F(HostFoldersTest, MissingFoldersOnTheExecutableDriveAreTraced)
{
    // A drive that exists but lacks both folders is no failure: each miss only adds a trace line
    // and out stays as it was.
    setExeFolderOverride(wide(root() / "nowhere"));
    std::wstring out = L"unchanged";
    std::wstring trace;
    EXPECT_FALSE(getMediaCoreFolder(out, trace).failed);
    ResultStatus status;
    std::vector<std::wstring> folders;
    getHostPluginFolders(status, folders, trace);
    EXPECT_FALSE(status.failed);
    EXPECT_EQ(out, L"unchanged");
    EXPECT_TRUE(folders.empty());
    EXPECT_EQ(trace, L"Mediacore in current Disk Path does not exist.\n"
                     L"Adobe folder in current Disk Path does not exist.\n");
}

TEST_F(HostFoldersTest, AddsThePluginFoldersOfPremiereEncoderAndAfterEffects)
{
    for (const char* app : {"Adobe After Effects 2020", "Adobe Media Encoder 2020",
                            "Adobe Premiere Elements 2020", "Adobe Premiere Pro 2020"})
        fs::create_directories(adobe() / app);
    // A plain file among the app folders is traced as a non-folder and adds no plug-in path.
    writeFile(adobe() / "readme.txt", "x");
    ResultStatus status;
    // The output vector is appended to, so the earlier entry survives.
    std::vector<std::wstring> folders{L"kept"};
    std::wstring trace;
    getHostPluginFolders(status, folders, trace);
    EXPECT_FALSE(status.failed);
    const std::wstring a = wide(adobe());
    // Each app folder is traced, but only three of the four add a plug-in folder, each with its
    // own sub-path.
    EXPECT_EQ(folders,
              (std::vector<std::wstring>{L"kept", a + L"/Adobe After Effects 2020/Support Files/Plug-Ins",
                                         a + L"/Adobe Media Encoder 2020/Plug-Ins",
                                         a + L"/Adobe Premiere Pro 2020/Plug-Ins"}));
    EXPECT_EQ(trace, L"Adobe classic folder path exists.\n"
                     L"Reading Adobe directory :\n"
                     L"    - Found folder : " +
                         a +
                         L"/Adobe After Effects 2020\n"
                         L"    - Found folder : " +
                         a +
                         L"/Adobe Media Encoder 2020\n"
                         L"    - Found folder : " +
                         a +
                         L"/Adobe Premiere Elements 2020\n"
                         L"    - Found folder : " +
                         a +
                         L"/Adobe Premiere Pro 2020\n"
                         L"    - Found non folder location : " +
                         a + L"/readme.txt\n");
}

// Names match exactly and by case: foo.dll does not match Foo.dll, and Foo matches nothing. A
// folder called Foo.dll both matches and is entered, so the file inside it is found too.
TEST_F(HostFoldersTest, SearchMatchesExactNamesAndEntersMatchingFolders)
{
    writeFile(root() / "a/Foo.dll", "x");
    writeFile(root() / "a/foo.dll", "x");
    writeFile(root() / "b/Foo.dll/Foo.dll", "x");
    const std::wstring r = wide(root());
    std::vector<std::vector<std::wstring>> results(3, std::vector<std::wstring>{L"kept"});
    // Result list i collects the matches for name i, so a name given twice fills two identical
    // lists, each after its kept entry.
    findFilesRecursively(r, {L"Foo.dll", L"Foo", L"Foo.dll"}, results, 0);
    const std::vector<std::wstring> expected{L"kept", r + L"/a/Foo.dll", r + L"/b/Foo.dll",
                                             r + L"/b/Foo.dll/Foo.dll"};
    EXPECT_EQ(results[0], expected);
    EXPECT_EQ(results[1], std::vector<std::wstring>{L"kept"});
    EXPECT_EQ(results[2], expected);
}

TEST_F(HostFoldersTest, SearchStopsTwentyLevelsBelowTheFolder)
{
    // The path goes kMaxSearchDepth folders down; a file at that depth is found and one a level
    // deeper is not.
    fs::path level20 = root();
    for (int level = 0; level < kMaxSearchDepth; ++level)
        level20 /= "d";
    writeFile(level20 / "at20.txt", "x");
    writeFile(level20 / "d/at21.txt", "x");
    std::vector<std::vector<std::wstring>> results(2);
    findFilesRecursively(wide(root()), {L"at20.txt", L"at21.txt"}, results, 0);
    EXPECT_EQ(results[0], std::vector<std::wstring>{wide(level20 / "at20.txt")});
    EXPECT_TRUE(results[1].empty());
}

TEST_F(HostFoldersTest, SearchWithTooFewResultListsThrows)
{
    writeFile(root() / "x.txt", "x");
    std::vector<std::vector<std::wstring>> results(1);
    // The match for the second name needs a second result list; with only one, the search throws
    // out_of_range.
    EXPECT_THROW(findFilesRecursively(wide(root()), {L"y.txt", L"x.txt"}, results, 0), std::out_of_range);
}

TEST_F(HostFoldersTest, CacheSpaceSumsBothCacheFolders)
{
    std::wstring cache;
    std::wstring manual;
    ASSERT_FALSE(getCacheFolder(cache).failed);
    ASSERT_FALSE(getManualCacheFolder(manual).failed);
    writeFile(fs::path(manual) / "a.bin", std::string(10, 'a'));
    writeFile(fs::path(manual) / "b.bin", std::string(20, 'b'));
    // 10 + 20 bytes in the manual cache and nothing in the other cache folder give 30.
    EXPECT_EQ(getCacheSpaceTaken(), 30);
}

TEST_F(HostFoldersTest, UnreadableCacheEntryCountsZeroAndIsLogged)
{
    startLogging(LogLevel::Info, L"Test.log", HostApps::Desktop, "1.0", {});
    std::wstring cache;
    ASSERT_FALSE(getCacheFolder(cache).failed);
    writeFile(fs::path(cache) / "a.bin", std::string(10, 'a'));
    // The dangling link has no readable size, so it counts 0 and the total stays at the 10 bytes
    // of a.bin, with a WARN line naming the entry.
    fs::create_symlink(fs::path(cache) / "gone", fs::path(cache) / "dangling");
    EXPECT_EQ(getCacheSpaceTaken(), 10);
    stopLogging();
    const std::string log = corvanta::test::readFile(theLogger().logFilePath);
    EXPECT_NE(log.find("|WARN |"), std::string::npos);
    EXPECT_NE(
        log.find(
            "|dnFileSystem   | getCacheSpaceTaken|Impossible to read the size of cache entry, counted as "
            "0 : " +
            fs::path(cache).string() + "/dangling\n"),
        std::string::npos);
}
