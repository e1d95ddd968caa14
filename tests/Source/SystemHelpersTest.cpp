/*
 * Tests openInExplorer with the shell launcher replaced by a recorder, getModuleFolder called from
 * inside a loaded probe module, the path rules LoadedLibrary::open enforces, and the length cut in
 * debugPrint.
 */
#include "SystemHelpers.h"

#include "LoadedLibrary.h"
#include "support/TempProfile.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using corvanta::test::TempFolder;

namespace
{
class OpenInExplorerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The recorder only stores each argv, so no program runs; TearDown puts back the saved
        // launcher so later tests see the original.
        m_previous =
            setShellLauncher([this](const std::vector<std::string>& argv) { m_calls.push_back(argv); });
    }
    void TearDown() override { setShellLauncher(m_previous); }

    std::vector<std::vector<std::string>> m_calls;
    TempFolder m_folder;

private:
    ShellLauncher m_previous;
};
} // namespace

TEST_F(OpenInExplorerTest, OpensTheFolderThatHoldsOrIsThePath)
{
    const fs::path root = m_folder.path();
    corvanta::test::writeFile(root / "logs/archive.zip", "x");
    struct Case
    {
        fs::path path;
        bool create;
        bool select;
        std::string opened;
    };
    // An existing or missing file with select opens its parent with a trailing slash, and a folder
    // without select opens itself. With create, the folder is made before it is opened. The
    // relative name "-rf" is expected to open "./".
    const std::vector<Case> cases = {
        {root / "logs/archive.zip", false, true, (root / "logs/").string()},
        {root / "logs/deleted.zip", false, true, (root / "logs/").string()},
        {root / "logs", false, false, (root / "logs").string()},
        {root / "new/presets", true, true, (root / "new/presets").string()},
        {"-rf", false, false, "./"},
    };
    for (const Case& c : cases)
        openInExplorer(c.path.wstring(), c.create, c.select);
    // Asserted first so that indexing m_calls below stays in range.
    ASSERT_EQ(m_calls.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(m_calls[i], (std::vector<std::string>{"xdg-open", cases[i].opened})) << cases[i].path;
    EXPECT_TRUE(fs::is_directory(root / "new/presets"));
}

TEST(ModuleFolder, NamesTheFolderOfTheModuleHoldingTheCode)
{
    ResultStatus status;
    const auto probe = LoadedLibrary::open(CORVANTA_PROBE_DIR, L"corvanta_module_probe.so", status);
    ASSERT_TRUE(probe) << getResultMessage(status);
    using ProbeFunction = void (*)(wchar_t*, size_t);
    const auto folderOf = reinterpret_cast<ProbeFunction>(probe->symbol("corvantaProbeModuleFolder"));
    ASSERT_NE(folderOf, nullptr);
    wchar_t folder[4096] = {};
    folderOf(folder, std::size(folder));
    // Called from inside the probe, getModuleFolder names the probe's canonical folder, not the
    // test program's.
    EXPECT_EQ(std::wstring(folder), fs::canonical(CORVANTA_PROBE_DIR).wstring() + L"/");
    // Called from the test program, it names the folder of /proc/self/exe, ending in a slash.
    EXPECT_EQ(getModuleFolder(), fs::canonical("/proc/self/exe").parent_path().wstring() + L"/");
}

TEST(LoadedLibraryTest, LoadsOnlyByAbsolutePath)
{
    struct Case
    {
        std::wstring folder;
        std::wstring file;
        std::wstring message;
    };
    // Only the start of each message is compared, since the last one continues with the loader's
    // own error text.
    const std::vector<Case> cases = {
        {L"", L"BlackmagicRawAPI.dll",
         L"Library folder is unknown, library not loaded : BlackmagicRawAPI.dll"},
        {L"plugins/", L"BlackmagicRawAPI.dll",
         L"Library folder is not an absolute path, library not loaded : plugins/"},
        {L"/tmp", L"../x.so", L"Library file name is not a plain file name : ../x.so"},
        {L"/nowhere/", L"x.so", L"Impossible to load library /nowhere/x.so : "},
    };
    for (const Case& c : cases)
    {
        ResultStatus status;
        EXPECT_EQ(LoadedLibrary::open(c.folder, c.file, status), nullptr);
        EXPECT_TRUE(status.failed);
        EXPECT_EQ(std::wstring(status.message).substr(0, c.message.size()), c.message);
    }
}

TEST(DebugPrint, CutsLongMessagesTo1023Characters)
{
    testing::internal::CaptureStderr();
    debugPrint(L"GetModuleFileName failed, error = %d", 5);
    // A 2000-character message comes out as its first 1023 characters plus the newline.
    debugPrint(L"%ls", std::wstring(2000, L'a').c_str());
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "GetModuleFileName failed, error = 5\n" + std::string(1023, 'a') + "\n");
}
