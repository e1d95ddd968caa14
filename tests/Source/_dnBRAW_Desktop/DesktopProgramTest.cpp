#include "ProcessRunner.h"
#include "TempProfile.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using corvanta::test::readFile;
using corvanta::test::runProcess;
using corvanta::test::writeFile;

class DesktopProgram : public corvanta::test::TempProfileTest
{
protected:
    corvanta::test::ProcessResult run(const std::vector<std::string>& arguments)
    {
        return runProcess(std::string(CORVANTA_PLUGIN_DIR) + "/Corvanta", arguments,
                          {{"USERPROFILE", profile().string()}});
    }
    fs::path product() const { return profile() / "AppData/Roaming/Dorunel/Corvanta"; }
    fs::path commandFile() const { return product() / "Cache/Corvanta_CmdFile.txt"; }
    void enableLogging(const char* level)
    {
        writeFile(product() / "Corvanta_options.ini",
                  std::string("[General]\r\nlogging = ") + level + "\r\n");
    }
};

TEST_F(DesktopProgram, DispatcherFailures)
{
    struct Case
    {
        std::vector<std::string> arguments;
        const char* err;
    };
    const Case cases[] = {
        {{"-TRIM", "a", "b", "1", "2"}, "Command Line not found !"},
        {{"trim"}, "Command Line not found !"},
        {{"-unknown"}, "Command Line not found !"},
        {{""}, "Command Line not found !"},
    };
    for (const auto& c : cases)
    {
        const auto result = run(c.arguments);
        EXPECT_EQ(result.exitCode, -1) << c.arguments.front();
        EXPECT_EQ(result.err, c.err) << c.arguments.front();
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(DesktopProgram, CommandFileIsReadThenDeleted)
{
    writeFile(commandFile(), "-nosuch\r\nx\r\n");
    auto result = run({"-readCmdFile", "-trim"});
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_EQ(result.err, "Command Line not found !");
    EXPECT_FALSE(fs::exists(commandFile()));

    writeFile(commandFile(), "");
    result = run({"-readCmdFile"});
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(fs::exists(commandFile()));

    result = run({"-readCmdFile"});
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_EQ(result.err, "");

    writeFile(commandFile(), "\xEF\xBB\xBF-trim\n");
    EXPECT_EQ(run({"-readCmdFile"}).err, "Command Line not found !");

    writeFile(commandFile(), "-trim\n\xFF\n");
    result = run({"-readCmdFile"});
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_FALSE(fs::exists(commandFile()));
}

TEST_F(DesktopProgram, CommandFileIsNeverReadOutsideTheCacheFolder)
{
    // A file where the Cache folder should be: the program must not fall back to another place.
    writeFile(product() / "Cache", "not a folder");
    const auto result = run({"-readCmdFile"});
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_EQ(readFile(product() / "Cache"), "not a folder");
}

TEST_F(DesktopProgram, LogsGoToTheCommandsOwnFile)
{
    enableLogging("INFO");
    const auto result = run({"-sidecarLutFix", "/some/clip.braw"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("not available in this build"), std::string::npos);
    const std::string start = readFile(product() / "Logs/BRAW_Desktop.log");
    const std::string command = readFile(product() / "Logs/Corvanta_Cmd_sidecarLutFix.log");
    EXPECT_NE(start.find("Application called with 2 arguments : \n-sidecarLutFix\n/some/clip.braw"), std::string::npos);
    EXPECT_NE(command.find("End of program - returning resultCode : 2"), std::string::npos);
}

TEST_F(DesktopProgram, NoLogFilesWhenLoggingIsOff)
{
    run({"-unknown"});
    EXPECT_FALSE(fs::exists(product() / "Logs/BRAW_Desktop.log"));
}
