#include "cvUtils.h"
#include "dnFileSystem.h"

#include "TempProfile.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using corvanta::test::readFile;
using corvanta::test::writeFile;

TEST(ProductInfo, Values)
{
    initProductInfo();
    const ProductInfo& info = productInfo();
    EXPECT_EQ(info.productVersion, 197890u);
    EXPECT_EQ(versionToString(productVersionInfo()), "2.5.3");
    EXPECT_EQ(info.buildNumber, 404u);
    EXPECT_EQ(info.displayName, L"Corvanta");
    EXPECT_EQ(info.productFolderName, L"Corvanta");
    EXPECT_EQ(info.optionsFileName, L"Corvanta_options.ini");
    EXPECT_EQ(info.commandFileName, L"Corvanta_CmdFile.txt");
}

class OldFiles : public corvanta::test::TempProfileTest
{
protected:
    fs::path maker() const { return profile() / "AppData/Roaming/Dorunel"; }
    fs::path product() const { return maker() / "Corvanta"; }
};

TEST_F(OldFiles, OnlyOldOptionsFileIsMovedIntoPlace)
{
    writeFile(maker() / "Corvanta_options.ini", "old options");
    EXPECT_FALSE(transferOldIniOptionsFile().failed);
    EXPECT_FALSE(fs::exists(maker() / "Corvanta_options.ini"));
    EXPECT_EQ(readFile(product() / "Corvanta_options.ini"), "old options");
}

TEST_F(OldFiles, CurrentOptionsFileWinsOverOldOne)
{
    writeFile(maker() / "Corvanta_options.ini", "old");
    writeFile(product() / "Corvanta_options.ini", "current");
    EXPECT_FALSE(transferOldIniOptionsFile().failed);
    EXPECT_FALSE(fs::exists(maker() / "Corvanta_options.ini"));
    EXPECT_EQ(readFile(product() / "Corvanta_options.ini"), "current");
}

TEST_F(OldFiles, OldPresetFolderMovesWithItsPresets)
{
    writeFile(maker() / "CV_Preset/preset_0.cvpreset", "p0");
    writeFile(maker() / "CV_Preset/preset_7.cvpreset", "p7");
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

TEST_F(OldFiles, NothingOldChangesNothing)
{
    EXPECT_FALSE(transferOldIniOptionsFile().failed);
    EXPECT_FALSE(transferOldPresetFolder().failed);
    EXPECT_FALSE(fs::exists(product() / "CV_Preset"));
    EXPECT_FALSE(fs::exists(product() / "Corvanta_options.ini"));
}

TEST_F(OldFiles, MissingProfileFailsBothMoves)
{
    removeProfile();
    EXPECT_EQ(getResultMessage(transferOldIniOptionsFile()), "getUserHomeFolder - Impossible to get USERPROFILE env ...");
    EXPECT_EQ(getResultMessage(transferOldPresetFolder()), "getUserHomeFolder - Impossible to get USERPROFILE env ...");
    EXPECT_TRUE(getPresetFolderList().empty());
}

TEST_F(OldFiles, PresetFolderIsCreatedOnDemand)
{
    const auto list = getPresetFolderList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front(), (product() / "CV_Preset").wstring());
    EXPECT_TRUE(fs::is_directory(list.front()));
}
