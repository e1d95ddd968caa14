/*
 * Checks the moves of the options file and the preset folder from the maker's folder into the
 * product's folder under the user profile. Each entry is moved when only the old one exists, and
 * the old one is deleted when a current one already exists. Nothing is created when neither
 * exists. Each step writes a fixed INFO line tagged cvUtils, and a missing profile fails both
 * moves with the home-folder message. getPresetFolderList creates the preset folder on its first
 * call. Every case runs in a temporary profile from TempProfileTest.
 */
#include "cvUtils.h"

#include "TempProfile.h"
#include "dnFileSystem.h"
#include "dnLogging.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using corvanta::test::readFile;
using corvanta::test::writeFile;

// The maker folder holds the old locations and its product subfolder holds the current ones, both
// inside the temporary profile.
class OldFiles : public corvanta::test::TempProfileTest
{
protected:
    fs::path maker() const { return profile() / "AppData/Roaming/Dorunel"; }
    fs::path product() const { return maker() / "Corvanta"; }
};

TEST_F(OldFiles, OnlyOldOptionsFileIsMovedIntoPlace)
{
    writeFile(maker() / "Corvanta_options.ini", "old options");
    // The old file is gone afterwards and its content now sits at the new path.
    EXPECT_FALSE(transferOldIniOptionsFile().failed);
    EXPECT_FALSE(fs::exists(maker() / "Corvanta_options.ini"));
    EXPECT_EQ(readFile(product() / "Corvanta_options.ini"), "old options");
}

TEST_F(OldFiles, CurrentOptionsFileWinsOverOldOne)
{
    writeFile(maker() / "Corvanta_options.ini", "old");
    writeFile(product() / "Corvanta_options.ini", "current");
    // When both files exist the current content is kept and the old file is only deleted.
    EXPECT_FALSE(transferOldIniOptionsFile().failed);
    EXPECT_FALSE(fs::exists(maker() / "Corvanta_options.ini"));
    EXPECT_EQ(readFile(product() / "Corvanta_options.ini"), "current");
}

TEST_F(OldFiles, OldPresetFolderMovesWithItsPresets)
{
    writeFile(maker() / "CV_Preset/preset_0.cvpreset", "p0");
    writeFile(maker() / "CV_Preset/preset_7.cvpreset", "p7");
    // The whole folder moves, so every preset inside it arrives at the new place.
    EXPECT_FALSE(transferOldPresetFolder().failed);
    EXPECT_FALSE(fs::exists(maker() / "CV_Preset"));
    EXPECT_EQ(readFile(product() / "CV_Preset/preset_0.cvpreset"), "p0");
    EXPECT_EQ(readFile(product() / "CV_Preset/preset_7.cvpreset"), "p7");
}

TEST_F(OldFiles, CurrentPresetFolderWinsOverOldOne)
{
    writeFile(maker() / "CV_Preset/preset_0.cvpreset", "old");
    writeFile(product() / "CV_Preset/preset_0.cvpreset", "current");
    EXPECT_FALSE(transferOldPresetFolder().failed);
    EXPECT_FALSE(fs::exists(maker() / "CV_Preset"));
    EXPECT_EQ(readFile(product() / "CV_Preset/preset_0.cvpreset"), "current");
}

// With nothing to move, both calls still succeed and create neither entry.
TEST_F(OldFiles, NothingOldChangesNothing)
{
    EXPECT_FALSE(transferOldIniOptionsFile().failed);
    EXPECT_FALSE(transferOldPresetFolder().failed);
    EXPECT_FALSE(fs::exists(product() / "CV_Preset"));
    EXPECT_FALSE(fs::exists(product() / "Corvanta_options.ini"));
}

TEST_F(OldFiles, MovesAreLoggedWithTheirTexts)
{
    // Built from the real paths, so the expected line matches wherever the temporary profile lies.
    const std::string iniFound =
        "| transferOldIniOptionsFile|Old Ini file path exists at " + maker().string() +
        "/Corvanta_options.ini : we need to move it to its new location at : " + product().string() +
        "/Corvanta_options.ini\n";
    const std::string presetFound =
        "| transferOldPresetFolder|Old Preset folder path exists at " + maker().string() +
        "/CV_Preset : we need to move it to its new location at : " + product().string() + "/CV_Preset\n";
    // One move scenario: which entry, whether a current copy exists first, which transfer runs,
    // and the log lines it must write.
    struct Case
    {
        // Name of the entry, relative to both folders, that is cleared in the product folder
        // before the case runs.
        const char* old;
        const char* file; // the old entry's file, or a file inside it
        bool currentExists;
        ResultStatus (*transfer)();
        std::vector<std::string> lines; // in this order
    };
    const Case cases[] = {
        {"Corvanta_options.ini",
         "Corvanta_options.ini",
         false,
         transferOldIniOptionsFile,
         {iniFound, "| transferOldIniOptionsFile|Ini File moved with success\n"}},
        {"Corvanta_options.ini",
         "Corvanta_options.ini",
         true,
         transferOldIniOptionsFile,
         {iniFound,
          "| transferOldIniOptionsFile|New Ini file also exists - so we just remove the old ini file "
          "actually\n",
          "| transferOldIniOptionsFile|Old Ini file removed with success\n"}},
        {"CV_Preset",
         "CV_Preset/preset_0.cvpreset",
         false,
         transferOldPresetFolder,
         {presetFound, "| transferOldPresetFolder|Preset Folder moved with success\n"}},
        {"CV_Preset",
         "CV_Preset/preset_0.cvpreset",
         true,
         transferOldPresetFolder,
         {presetFound,
          "| transferOldPresetFolder|New Presets folder also exists - so we just remove the old folder "
          "actually\n",
          "| transferOldPresetFolder|Old Preset Folder removed with success\n"}},
    };
    for (const Case& c : cases)
    {
        // An earlier case may have moved its entry into the product folder, so it is cleared here
        // and only currentExists decides whether a current copy is present.
        fs::remove_all(product() / c.old);
        writeFile(maker() / c.file, "old");
        if (c.currentExists)
            writeFile(product() / c.file, "current");
        startLogging(LogLevel::Info, L"Moves.log", HostApps::Desktop, "1.0", {});
        EXPECT_FALSE(c.transfer().failed);
        stopLogging();
        const std::string log = readFile(theLogger().logFilePath);
        size_t at = 0;
        for (const std::string& line : c.lines)
        {
            // Each search starts where the previous line was found, so the lines must appear in
            // the listed order.
            at = log.find(line, at);
            ASSERT_NE(at, std::string::npos) << line << "in\n" << log;
            // Start of the line holding the match; if no newline comes before it, npos + 1 wraps
            // to 0, the start of the file.
            const size_t lineStart = log.rfind('\n', at) + 1;
            // Everything before the message on that line: the level and module columns.
            const std::string fields = log.substr(lineStart, at - lineStart);
            EXPECT_NE(fields.find("|INFO |"), std::string::npos) << fields;
            // The module name is padded to a fixed width and ends just before the function-name
            // field.
            EXPECT_TRUE(fields.ends_with("|cvUtils        ")) << fields;
        }
    }
}

TEST_F(OldFiles, MissingProfileFailsBothMoves)
{
    // Without a profile the home folder cannot be found, so both moves fail with its message and
    // the preset list comes back empty instead of failing.
    removeProfile();
    EXPECT_EQ(getResultMessage(transferOldIniOptionsFile()),
              "getUserHomeFolder - Impossible to get USERPROFILE env ...");
    EXPECT_EQ(getResultMessage(transferOldPresetFolder()),
              "getUserHomeFolder - Impossible to get USERPROFILE env ...");
    EXPECT_TRUE(getPresetFolderList().empty());
}

TEST_F(OldFiles, PresetFolderIsCreatedOnDemand)
{
    // On a fresh profile the list holds one entry, the product's preset folder, and that folder
    // exists afterwards.
    const auto list = getPresetFolderList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front(), (product() / "CV_Preset").wstring());
    EXPECT_TRUE(fs::is_directory(list.front()));
}
