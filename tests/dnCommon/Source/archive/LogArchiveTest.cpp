/*
 * Checks exportZipLogs. It zips the options file, logs, cache, a host's roaming folder, the preset
 * folders and any paths from the logger's folderProvider into a timestamped archive in the
 * product's Final_Zip_To_Send folder, and returns the archive path. On failure it returns an empty
 * string and logs errors. Each case runs in a temporary profile with logging started and the
 * preset list as folder provider. The cases cover contents, entry names, cleaning of older
 * archives, a name clash within one second, a missing profile, a throwing provider and a write cut
 * short by a file-size limit.
 */
#include "LogArchive.h"

#include "cvUtils.h"
#include "dnFileSystem.h"
#include "dnLogging.h"
#include "support/TempProfile.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <stdexcept>
#include <sys/resource.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

namespace fs = std::filesystem;
using corvanta::test::readFile;
using corvanta::test::writeFile;

namespace
{
class LogArchiveTest : public corvanta::test::TempProfileTest
{
protected:
    void SetUp() override
    {
        TempProfileTest::SetUp();
        std::wstring preset;
        ASSERT_FALSE(getPresetFolder(preset).failed);
        // The product folder is the parent of the preset folder.
        m_product = fs::path(preset).parent_path();
        // The provider returns the preset folders, whose contents then go into each archive.
        startLogging(LogLevel::Info, L"Test.log", HostApps::Desktop, "1.0",
                     [] { return getPresetFolderList(); });
    }
    void TearDown() override
    {
        stopLogging();
        TempProfileTest::TearDown();
    }

    std::string log() const { return readFile(theLogger().logFilePath); }
    fs::path finalFolder() const { return m_product / "Final_Zip_To_Send"; }

    fs::path m_product;
};

// Lists every entry name with Unix separators; the Eof check confirms reading stopped at the end
// and not on an error.
std::set<std::string> entryNames(const std::wstring& archive)
{
    wxFFileInputStream file(archive);
    wxZipInputStream zip(file);
    std::set<std::string> names;
    // GetNextEntry returns null after the last entry, and unique_ptr frees each entry.
    while (std::unique_ptr<wxZipEntry> entry{zip.GetNextEntry()})
        names.insert(entry->GetName(wxPATH_UNIX).utf8_string());
    EXPECT_TRUE(zip.Eof());
    return names;
}

std::vector<fs::path> zipsIn(const fs::path& folder)
{
    std::vector<fs::path> zips;
    for (const auto& entry : fs::directory_iterator(folder))
        zips.push_back(entry.path());
    return zips;
}
} // namespace

TEST_F(LogArchiveTest, ArchiveHoldsOptionsLogsCacheHostAndPresetFolders)
{
    writeFile(m_product / "Corvanta_options.ini", "[general]\r\n");
    writeFile(m_product / "Cache/clip.cache", "cache");
    fs::create_directories(m_product / "Cache/empty");
    writeFile(m_product / "CV_Preset/preset_1.cvpreset", "{}");
    writeFile(profile() / "AppData/Roaming/Adobe/Premiere Pro/prefs.txt", "p");

    const std::wstring archive = exportZipLogs();
    ASSERT_FALSE(archive.empty()) << log();
    EXPECT_TRUE(std::regex_match(
        fs::path(archive).string(),
        std::regex(finalFolder().string() +
                   "/Corvanta_logs_TO_SEND_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.zip")));
    // Folders appear as names ending in "/", and the empty Cache/empty folder leaves no entry.
    EXPECT_EQ(entryNames(archive),
              (std::set<std::string>{"Corvanta_options.ini", "Cache/", "Cache/clip.cache", "Logs/",
                                     "Logs/Test.log", "Premiere Pro/", "Premiere Pro/prefs.txt", "CV_Preset/",
                                     "CV_Preset/preset_1.cvpreset"}));
}

TEST_F(LogArchiveTest, ProvidedFileGoesToTheArchiveRoot)
{
    writeFile(profile() / "notes/a note.txt", "n");
    // A provided path that is a file is stored at the archive root under its own name.
    theLogger().folderProvider = [this]
    { return std::vector<std::wstring>{(profile() / "notes/a note.txt").wstring()}; };
    const std::wstring archive = exportZipLogs();
    ASSERT_FALSE(archive.empty());
    EXPECT_EQ(entryNames(archive).count("a note.txt"), 1u);
}

TEST_F(LogArchiveTest, EntryNameKeepsTheBaseTextFoundDeeperInThePath)
{
    writeFile(profile() / "Logs/x/Logs/x/deep.log", "d");
    wxFFileOutputStream file(wxString((profile() / "probe.zip").wstring()));
    wxZipOutputStream zip(file);
    const wxDirZipper zipper((profile() / "Logs").wstring(), zip);
    // The name begins where the zipper's base folder name first appears in the path, so the second
    // Logs deeper down stays part of the name.
    EXPECT_EQ(getZipEntryName(zipper, (profile() / "Logs/x/Logs/x/deep.log").wstring()),
              L"/Logs/x/Logs/x/deep.log");
}

TEST_F(LogArchiveTest, SecondExportCleansTheFirstArchiveAway)
{
    ASSERT_FALSE(exportZipLogs().empty());
    const std::wstring second = exportZipLogs();
    ASSERT_FALSE(second.empty());
    // Only the second archive remains in the folder.
    EXPECT_EQ(zipsIn(finalFolder()), std::vector<fs::path>{fs::path(second)});
}

TEST_F(LogArchiveTest, SecondExportInTheSameSecondFindsTheFirstWhenTheFolderCannotBeCleaned)
{
    // A link in place of the folder cannot be emptied, so the first archive stays.
    const fs::path real = profile() / "real_final";
    fs::create_directories(real);
    // cleanFolder rejects the link as not a folder, so the first archive stays in place.
    fs::create_directory_symlink(real, finalFolder());
    std::wstring first;
    std::wstring second = L"not run";
    // Two exports straddling a second get different names; try again until both fall in one second.
    for (int attempt = 0; attempt < 5 && !second.empty(); ++attempt)
    {
        // Each attempt starts with an empty real folder; the loop ends once the second export
        // returns empty, after at most five attempts.
        for (const fs::path& zip : zipsIn(real))
            fs::remove(zip);
        first = exportZipLogs();
        ASSERT_FALSE(first.empty());
        second = exportZipLogs();
    }
    // Both exports fell in one second and so share a name: the second gives up and the first
    // stays.
    EXPECT_EQ(second, L"");
    EXPECT_TRUE(fs::exists(first));
    const std::string text = log();
    EXPECT_NE(
        text.find(
            "| exportZipLogs|Impossible to clean Log Zip Folder : cleanFolder - FolderPath input is not a "
            "folder\n"),
        std::string::npos);
    EXPECT_NE(text.find("|ERR  |"), std::string::npos);
    EXPECT_NE(text.find("| exportZipLogs|Impossible to zip logs : log zip already exists\n"),
              std::string::npos);
}

TEST_F(LogArchiveTest, UnavailableProductFolderGivesNoArchiveAndAnError)
{
    // Without a profile the product folder cannot be found, so no archive folder is created and an
    // ERR line gives the reason.
    removeProfile();
    EXPECT_EQ(exportZipLogs(), L"");
    EXPECT_FALSE(fs::exists(finalFolder()));
    EXPECT_NE(log().find("|ERR  |"), std::string::npos);
    EXPECT_NE(
        log().find("| getFinalLogFolder|Impossible to get or Create CV Cache Folder : getUserHomeFolder - "
                   "Impossible to get USERPROFILE env ...\n"),
        std::string::npos);
}

TEST_F(LogArchiveTest, ExceptionWhileAddingLeavesNoArchive)
{
    theLogger().folderProvider = []() -> std::vector<std::wstring>
    { throw std::runtime_error("provider broke"); };
    // The exception is caught and logged, and the partial archive is deleted.
    EXPECT_EQ(exportZipLogs(), L"");
    EXPECT_TRUE(zipsIn(finalFolder()).empty());
    const std::string text = log();
    EXPECT_NE(
        text.find("| exportZipLogs|Exception raised when files were added to LogZip : provider broke\n"),
        std::string::npos);
    EXPECT_NE(
        text.find("| exportZipLogs|Impossible to zip logs : files could not all be added, archive removed\n"),
        std::string::npos);
    // The logger's mutex was released: logging still works.
    logMessage(L"after", LogLevel::Err, __FILE__, "test");
    EXPECT_NE(log().find("|after\n"), std::string::npos);
}

TEST_F(LogArchiveTest, ArchiveThatCannotBeWrittenCompletelyIsRemoved)
{
    // A fixed seed keeps the run repeatable, and 512 KiB of random bytes cannot compress below the
    // 64 KiB limit.
    std::mt19937 random(7);
    std::string noise(512 * 1024, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    writeFile(m_product / "Cache/noise.bin", noise);
    // Files may not grow beyond 64 KiB: the archive of incompressible data cannot be finished.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limited = previous;
    limited.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &limited);
    const std::wstring archive = exportZipLogs();
    // The old limit is restored before the checks, so reading the log and later cases are not
    // capped.
    setrlimit(RLIMIT_FSIZE, &previous);
    EXPECT_EQ(archive, L"");
    EXPECT_TRUE(zipsIn(finalFolder()).empty());
    EXPECT_NE(log().find("| exportZipLogs|Impossible to zip logs : cannot write the archive completely\n"),
              std::string::npos);
}
