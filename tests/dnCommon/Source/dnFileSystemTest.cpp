/*
 * Checks the file-system helpers against a temporary user profile: the folder getters and how the
 * home folder is chosen from the environment, directory creation and its 259-character limit,
 * moves, copies and removals with their failure messages, folder listing, and the pure
 * path-splitting functions. Every helper reports through a ResultStatus whose failed flag and
 * message the tests compare, and many tests check that outputs and files stay as they were when a
 * call fails. The fixture tests build all their paths under the profile with at(), while the two
 * plain TEST suites touch no files.
 */
#include "dnFileSystem.h"

#include "TempProfile.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using corvanta::test::readFile;
using corvanta::test::writeFile;

// Fixture whose base class supplies a throwaway profile folder; every path these tests touch is
// built under it.
class FileSystem : public corvanta::test::TempProfileTest
{
protected:
    // Joins a relative path onto the profile and returns it wide, as the helpers take it; at("")
    // yields the profile with a trailing separator, which the length test builds on.
    std::wstring at(const std::string& relative) const { return (profile() / relative).wstring(); }
};

TEST_F(FileSystem, GettersBuildTheLayoutUnderTheProfile)
{
    // One output string is reused for every getter, so each call must overwrite it rather than
    // append to it.
    std::wstring folder;
    ASSERT_FALSE(getProductFolder(folder).failed);
    EXPECT_EQ(folder, at("AppData/Roaming/Dorunel/Corvanta"));
    EXPECT_TRUE(fs::is_directory(folder));

    struct Getter
    {
        // A captureless lambda converts to this pointer type, which is how the logs getter shares
        // the table with the plain functions.
        ResultStatus (*get)(std::wstring&);
        const char* relative;
    };
    const Getter getters[] = {
        {[](std::wstring& out) { return getProductLogsFolder(out); }, "Logs"},
        {getCacheFolder, "Cache"},
        {getManualCacheFolder, "ManualCache"},
    };
    for (const auto& getter : getters)
    {
        ASSERT_FALSE(getter.get(folder).failed);
        // Each getter's folder sits directly under the product folder and is created by the call,
        // not just computed.
        EXPECT_EQ(folder, at(std::string("AppData/Roaming/Dorunel/Corvanta/") + getter.relative));
        EXPECT_TRUE(fs::is_directory(folder));
    }
    ASSERT_FALSE(getOptionsFilePath(folder).failed);
    EXPECT_EQ(folder, at("AppData/Roaming/Dorunel/Corvanta/Corvanta_options.ini"));
    // The options path is only computed: the getter does not create the file.
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(FileSystem, ProfileComesFromUserProfileElseHome)
{
    fs::create_directories(profile() / "home");
    const std::wstring home = at("home");
    struct Case
    {
        const char* userProfile; // null: unset
        const char* home;        // null: unset
        std::wstring folder;     // empty: failure with `message`
        const wchar_t* message;
    };
    // These strings are kept alive here because the cases table below stores only their c_str
    // pointers.
    const std::string profileText = profile().string();
    const std::string homeText = (profile() / "home").string();
    const std::string missingText = (profile() / "missing").string();
    // Reading the rows: USERPROFILE wins over HOME, HOME is used only when USERPROFILE is unset,
    // and an empty or missing USERPROFILE fails without falling back to HOME.
    const Case cases[] = {
        {profileText.c_str(), homeText.c_str(), profile().wstring(), L""},
        {nullptr, homeText.c_str(), home, L""},
        {nullptr, nullptr, L"", L"getUserHomeFolder - Impossible to get USERPROFILE env ..."},
        {"", homeText.c_str(), L"", L"Impossible to get User Folder Path ..."},
        {missingText.c_str(), homeText.c_str(), L"", L"Impossible to get User Folder Path ..."},
    };
    removeProfile();
    for (const Case& c : cases)
    {
        // Both variables are set or cleared afresh for each row, so no value leaks from one case
        // into the next.
        c.userProfile ? setenv("USERPROFILE", c.userProfile, 1) : unsetenv("USERPROFILE");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        // A sentinel value proves that a failing call leaves the output untouched.
        std::wstring out = L"untouched";
        const ResultStatus status = getAppDataFolder(out);
        // On success the result is the chosen folder with the AppData/Roaming product subfolder
        // appended, joined with '/'.
        const std::wstring expected =
            c.folder.empty() ? L"untouched" : c.folder + L"/AppData/Roaming/Dorunel";
        EXPECT_EQ(out, expected) << c.message;
        EXPECT_EQ(std::wstring(status.message), c.message);
        // failed is an integer flag, 1 on failure and 0 on success.
        EXPECT_EQ(status.failed, c.folder.empty() ? 1 : 0);
    }
}

TEST_F(FileSystem, CreateDirectoryAcceptsExistingEntries)
{
    // Calling twice shows that an existing directory is not an error.
    EXPECT_FALSE(createDirectory(at("a")).failed);
    EXPECT_FALSE(createDirectory(at("a")).failed);
    writeFile(profile() / "file", "x");
    // A plain file already at the path also counts as success.
    EXPECT_FALSE(createDirectory(at("file")).failed);
    // Creation is not recursive: a missing parent makes it fail, with the path in the message.
    const ResultStatus status = createDirectory(at("no/parent"));
    EXPECT_EQ(std::wstring(status.message), L"Impossible to create Directory at : " + at("no/parent"));
}

TEST_F(FileSystem, CreateDirectoryRecursivelyHonoursTheLengthLimit)
{
    const std::wstring base = at("");
    std::wstring path = base + L"x/";
    // Pads with 'y' to exactly 259 characters; a base of 20 characters plus "x/" gets 237 of them.
    // Adding one more character below crosses the limit.
    path += std::wstring(259 - path.size(), L'y');
    ASSERT_EQ(path.size(), 259u);
    EXPECT_FALSE(createDirectoryRecursively(path).failed);
    EXPECT_TRUE(fs::is_directory(path));
    const ResultStatus tooLong = createDirectoryRecursively(path + L"z");
    EXPECT_EQ(std::wstring(tooLong.message), L"createDirectoryRecursively - path seems to be too long !");
    // A trailing separator is accepted, and every missing level is created.
    EXPECT_FALSE(createDirectoryRecursively(at("t/u/v/")).failed);
    EXPECT_TRUE(fs::is_directory(at("t/u/v")));
}

TEST_F(FileSystem, MovesNeverOverwrite)
{
    writeFile(profile() / "old", "old");
    writeFile(profile() / "new", "new");
    // Moving onto an existing file fails and both files keep their contents, so a move never
    // overwrites.
    const ResultStatus status = moveFile(at("old"), at("new"));
    EXPECT_EQ(std::wstring(status.message),
              L"Impossible to move file from " + at("old") + L" to " + at("new"));
    EXPECT_EQ(readFile(profile() / "new"), "new");
    EXPECT_EQ(readFile(profile() / "old"), "old");

    fs::create_directories(profile() / "dst");
    // The source is missing as well, yet the destination message comes back, so the destination
    // check runs first.
    const ResultStatus exists = moveFolder(at("nowhere"), at("dst"));
    EXPECT_EQ(std::wstring(exists.message),
              L"Impossible to move folder because destination already exist : " + at("dst"));
    const ResultStatus missing = moveFolder(at("nowhere"), at("dst2"));
    EXPECT_EQ(std::wstring(missing.message),
              L"Impossible to move folder because inFolder does not exist : " + at("nowhere"));

    fs::create_directories(profile() / "src/inner");
    writeFile(profile() / "src/inner/f", "f");
    // A whole tree moves, nested file included.
    EXPECT_FALSE(moveFolder(at("src"), at("dst2")).failed);
    EXPECT_EQ(readFile(profile() / "dst2/inner/f"), "f");
}

TEST_F(FileSystem, CopyFileKeepsTheDestinationWhenTheSourceIsMissing)
{
    writeFile(profile() / "dst", "keep me");
    fs::create_directories(profile() / "folder");
    ResultStatus status;
    // A missing source and a folder given as source both fail at opening the input, before the
    // destination is touched.
    for (const char* source : {"missing", "folder"})
    {
        status = copyFile(at(source), at("dst"));
        EXPECT_EQ(getResultMessage(status), "Impossible to open input stream") << source;
        EXPECT_EQ(readFile(profile() / "dst"), "keep me") << source;
    }

    // Each byte is i*31 cut to a char; since 31 is odd, every run of 256 bytes holds all 256
    // values, zero included (i = 9 gives 279, stored as 23). A byte-exact compare then catches any
    // text translation or short copy.
    std::string big(200000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 31);
    writeFile(profile() / "src", big);
    EXPECT_FALSE(copyFile(at("src"), at("dst")).failed);
    EXPECT_EQ(readFile(profile() / "dst"), big);

    // The output fails to open when its folder does not exist, so copyFile creates no folders.
    status = copyFile(at("src"), at("no/such/folder/dst"));
    EXPECT_EQ(getResultMessage(status), "Impossible to open output stream");
}

TEST_F(FileSystem, CopyFileReportsAFailedWrite)
{
    // /dev/full opens but rejects every write, so it drives the write-error path.
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    writeFile(profile() / "src", std::string(100000, 'a'));
    const ResultStatus status = copyFile(at("src"), L"/dev/full");
    EXPECT_TRUE(status.failed);
}

TEST_F(FileSystem, RemovalsOfMissingPathsSucceed)
{
    // Removing something that is not there counts as success for all three helpers.
    EXPECT_FALSE(removeFile(at("missing")).failed);
    EXPECT_FALSE(removeFolder(at("missing")).failed);
    EXPECT_FALSE(cleanFolder(at("missing")).failed);
    writeFile(profile() / "file", "x");
    // removeFolder and cleanFolder refuse a plain file, each with its own message.
    EXPECT_EQ(getResultMessage(removeFolder(at("file"))), "removeFolder - FolderPath input is not a folder");
    EXPECT_EQ(getResultMessage(cleanFolder(at("file"))), "cleanFolder - FolderPath input is not a folder");
    fs::create_directories(profile() / "empty");
    // Cleaning an empty folder succeeds and keeps the folder itself.
    EXPECT_FALSE(cleanFolder(at("empty")).failed);
    EXPECT_TRUE(fs::is_directory(at("empty")));
    // Unlike removeFolder, removeDirectory reports a missing path as an error.
    EXPECT_TRUE(
        getResultMessage(removeDirectory(at("missing"))).starts_with("Impossible to remove Directory at : "));
    // An empty folder is no file: removeFile leaves it, as the Windows call does.
    EXPECT_EQ(getResultMessage(removeFile(at("empty"))),
              "Impossible to remove file " + (profile() / "empty").string());
    EXPECT_TRUE(fs::is_directory(at("empty")));
}

TEST_F(FileSystem, RemoveFolderStopsBelowFiftyLevels)
{
    // Builds root/d/d/... with `levels` nested folders and one file in the innermost folder.
    auto nest = [&](const std::string& root, int levels)
    {
        fs::path p = profile() / root;
        for (int i = 0; i < levels; ++i)
            p /= "d";
        fs::create_directories(p);
        writeFile(p / "leaf", "x");
    };
    nest("fifty", 50);
    // Fifty nested levels are within the limit, and the whole tree goes.
    EXPECT_FALSE(removeFolder(at("fifty")).failed);
    EXPECT_FALSE(fs::exists(at("fifty")));

    nest("deep", 51);
    // One level more fails with the depth message, and at least the root is left in place.
    const ResultStatus status = removeFolder(at("deep"));
    EXPECT_EQ(getResultMessage(status), "removeFolderRecursif - Max Depth Reached");
    EXPECT_TRUE(fs::exists(at("deep")));
}

TEST_F(FileSystem, RecursiveDeletesNeverFollowLinksOutOfTheFolder)
{
    fs::create_directories(profile() / "outside");
    writeFile(profile() / "outside/precious", "keep");
    fs::create_directories(profile() / "victim");
    // The link inside the victim points at a folder outside it.
    fs::create_directory_symlink(profile() / "outside", profile() / "victim/link");
    // Removal deletes the link itself, while the target's file survives, so links are not walked
    // into.
    EXPECT_FALSE(removeFolder(at("victim")).failed);
    EXPECT_FALSE(fs::exists(at("victim")));
    EXPECT_EQ(readFile(profile() / "outside/precious"), "keep");
}

TEST_F(FileSystem, ListFolderAppendsFullPaths)
{
    std::vector<std::wstring> entries = {L"kept"};
    // A missing folder adds nothing and keeps what the vector already held.
    listFolder(at("missing"), entries);
    EXPECT_EQ(entries.size(), 1u);
    writeFile(profile() / "two/a", "");
    writeFile(profile() / "two/b", "");
    // Entries are appended after the existing one rather than replacing it.
    listFolder(at("two"), entries);
    ASSERT_EQ(entries.size(), 3u);
    // Listing order is not fixed, so only the appended part is sorted before comparing.
    std::sort(entries.begin() + 1, entries.end());
    EXPECT_EQ(entries[1], at("two") + L"/a");
    EXPECT_EQ(entries[2], at("two") + L"/b");
}

TEST(FileSystemPaths, ParentFolder)
{
    struct Case
    {
        const wchar_t* path;
        const wchar_t* parent;
    };
    // Both separators are handled. A trailing separator is dropped first, so "C:\\a\\" gives "C:"
    // and "/a/b/" gives "/a"; a root, or a name without any separator, gives an empty parent.
    const Case cases[] = {
        {L"C:\\a\\b", L"C:\\a"}, {L"C:\\a\\", L"C:"}, {L"C:\\", L""},        {L"", L""}, {L"x", L""},
        {L"/a/b/c", L"/a/b"},    {L"/a/b/", L"/a"},   {L"noseparator", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getParentFolder(c.path), c.parent) << c.path;
}

TEST(FilenameFromPath, CutsTheFolderAndTheLastExtension)
{
    // Only the last extension is cut, and only from the file name: "Edit.xml.prproj" keeps
    // "Edit.xml", a dot in a folder is ignored, a trailing dot stays, a name that is only an
    // extension gives "", and a path ending in a separator gives "".
    const struct
    {
        const wchar_t* path;
        bool keepExtension;
        const wchar_t* name;
    } cases[] = {
        {L"C:\\clips\\A001.braw", false, L"A001"},
        {L"C:\\clips\\A001.braw", true, L"A001.braw"},
        {L"/my.folder/clip", false, L"clip"},
        {L"/x/Edit.xml.prproj", false, L"Edit.xml"},
        {L"/x/name.", false, L"name."},
        {L"/x/.prproj", false, L""},
        {L"plain", false, L"plain"},
        {L"", false, L""},
        {L"/x/folder/", false, L""},
        {L"C:\\x\\", false, L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getFilenameFromPath(c.path, c.keepExtension), c.name) << c.path;
}
