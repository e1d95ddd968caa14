#include "DesktopProgramFixture.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using corvanta::test::DesktopProgram;
using corvanta::test::readFile;
using corvanta::test::writeFile;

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

// A folder or a named pipe in place of the command file is refused at once, the process never aborts or
// waits.
TEST_F(DesktopProgram, CommandFileThatIsNoRegularFile)
{
    enableLogging("INFO");
    const char* kinds[] = {"folder", "named pipe"};
    for (const std::string kind : kinds)
    {
        fs::remove_all(commandFile());
        fs::create_directories(commandFile().parent_path());
        if (kind == "folder")
            fs::create_directories(commandFile());
        else
            ASSERT_EQ(::mkfifo(commandFile().c_str(), 0644), 0);
        const auto result = run({"-readCmdFile"});
        EXPECT_EQ(result.exitCode, -1) << kind;
        EXPECT_EQ(result.err, "") << kind;
        EXPECT_EQ(result.out, "") << kind;
        EXPECT_NE(
            readFile(product() / "Logs/BRAW_Desktop.log").find("Impossible to open the readCmdFile stream"),
            std::string::npos)
            << kind;
        EXPECT_TRUE(fs::exists(commandFile())) << kind;
    }
}

// Decoded with replacement characters, such a path would name another file; nothing is created or deleted.
TEST_F(DesktopProgram, ArgumentsThatAreNotUtf8AreRefused)
{
    const fs::path in = writeClip("in.braw", 4);
    const fs::path lookalike = clipFolder() / "out\xEF\xBF\xBD.braw";
    writeFile(lookalike, "the user's file");
    struct Case
    {
        std::vector<std::string> arguments;
        const char* err;
    };
    const Case cases[] = {
        {{"-trim", in.string(), (clipFolder() / "out\xFF.braw").string(), "0", "2"},
         "Argument 3 is not valid UTF-8 text"},
        {{"-getSourceSettingsInfos", (clipFolder() / "in\xC3.braw").string(), "1"},
         "Argument 2 is not valid UTF-8 text"},
        {{"-getSourceSettingsInfos", in.string(), "node\xC0\x80"}, "Argument 3 is not valid UTF-8 text"},
        {{"-readCmdFile\xFF"}, "Argument 1 is not valid UTF-8 text"},
    };
    for (const auto& c : cases)
    {
        const auto result = run(c.arguments);
        EXPECT_EQ(result.exitCode, 2) << c.err;
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(readFile(lookalike), "the user's file");
    EXPECT_EQ(std::distance(fs::directory_iterator(clipFolder()), {}), 2);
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
    EXPECT_NE(start.find("Application called with 2 arguments : \n-sidecarLutFix\n/some/clip.braw"),
              std::string::npos);
    EXPECT_NE(command.find("End of program - returning resultCode : 2"), std::string::npos);
}

TEST_F(DesktopProgram, NoLogFilesWhenLoggingIsOff)
{
    run({"-unknown"});
    EXPECT_FALSE(fs::exists(product() / "Logs/BRAW_Desktop.log"));
}

TEST_F(DesktopProgram, EverySwitchRefusesTooFewArguments)
{
    struct Case
    {
        std::vector<std::string> arguments;
        const char* err;
    };
    const char* unavailable = nullptr;
    const Case cases[] = {
        {{"-getSourceSettingsInfos", "/c.braw"},
         "Impossible to call exportSourceSettingsInfos with less than 3 parameters"},
        {{"-generateJsonInfosFromBRAWPath", "/c.braw"},
         "Impossible to call exportSourceSettingsInfos with less than 3 parameters"},
        {{"-trim", "/in.braw", "/out.braw", "0"},
         "Impossible to call command_trim with less than 5 parameters"},
        {{"-convertPrprojToXML", "/p.prproj"}, unavailable},
        {{"-convertXMLToPrproj", "/p.xml"}, unavailable},
        {{"-launchPresetManager"}, unavailable},
        {{"-fromPProPanel"}, unavailable},
        {{"-convertPrprojToXML_and_getAllMediaPath", "/p.prproj"}, unavailable},
        {{"-replaceAllMediaPathInXml_andConvertToPrproj", "/p.prproj", "/old"}, unavailable},
        {{"-convertBmdProject", "/p.prproj"}, unavailable},
        {{"-preventShiftIssueForPrProj", "/p.prproj"}, unavailable},
        {{"-sidecarLutFix"}, unavailable},
    };
    for (const auto& c : cases)
    {
        const auto result = run(c.arguments);
        const std::string& name = c.arguments.front();
        EXPECT_EQ(result.exitCode, 2) << name;
        EXPECT_EQ(result.err, c.err != nullptr ? c.err : name + " is not available in this build") << name;
        EXPECT_EQ(result.out, "") << name;
    }
}

TEST_F(DesktopProgram, SettingsWindowModeLogsIntoItsOwnFile)
{
    enableLogging("INFO");
    const auto result = run({});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "The settings window is not available in this build");
    const std::string log = readFile(product() / "Logs/BRAW_Desktop_UI.log");
    EXPECT_NE(log.find("End of program - returning resultCode : 2"), std::string::npos);
}
