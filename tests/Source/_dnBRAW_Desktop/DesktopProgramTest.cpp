/*
 * Runs the built program as a separate process and judges each run by its exit code, stdout,
 * stderr and what is left on disk. The tests cover switch dispatch, the command file read from the
 * Cache folder, refusal of arguments that are not UTF-8, where log lines go, refusals of too few
 * arguments, and the sidecar LUT command.
 */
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
    // Switches match exactly and case matters. An upper-case switch, one without its dash, an
    // unknown one and an empty argument all end as not found, with exit code -1.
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
    // The file's lines take the place of the command line. The "-trim" given after -readCmdFile
    // does not run, since alone it would be refused for too few arguments. The file's unknown
    // switch gives not found instead, and the file is deleted after it is read.
    writeFile(commandFile(), "-nosuch\r\nx\r\n");
    auto result = run({"-readCmdFile", "-trim"});
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_EQ(result.err, "Command Line not found !");
    EXPECT_FALSE(fs::exists(commandFile()));

    // An empty command file gives -1 with nothing on stderr, and it is deleted as well.
    writeFile(commandFile(), "");
    result = run({"-readCmdFile"});
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(fs::exists(commandFile()));

    // With no command file at all the result is the same: -1 and nothing said.
    result = run({"-readCmdFile"});
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_EQ(result.err, "");

    // A byte-order mark is not stripped, so the first line is not exactly "-trim" and the switch
    // is not found.
    writeFile(commandFile(), "\xEF\xBB\xBF-trim\n");
    EXPECT_EQ(run({"-readCmdFile"}).err, "Command Line not found !");

    // A line that is not valid UTF-8 still fails the run, and the file is deleted all the same.
    writeFile(commandFile(), "-trim\n\xFF\n");
    result = run({"-readCmdFile"});
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_FALSE(fs::exists(commandFile()));
}

// A folder or a named pipe in place of the command file is refused at once, the process never aborts or
// waits.
TEST_F(DesktopProgram, CommandFileThatIsNoRegularFile)
{
    // INFO logging is on so that the refusal reaches BRAW_Desktop.log.
    enableLogging("INFO");
    const char* kinds[] = {"folder", "named pipe"};
    for (const std::string kind : kinds)
    {
        // Clears what the previous kind left, a folder or a pipe.
        fs::remove_all(commandFile());
        fs::create_directories(commandFile().parent_path());
        if (kind == "folder")
            fs::create_directories(commandFile());
        else
            ASSERT_EQ(::mkfifo(commandFile().c_str(), 0644), 0);
        // An ordinary open for reading on a named pipe waits for a writer, so this run would hang
        // if the program opened the pipe that way.
        const auto result = run({"-readCmdFile"});
        EXPECT_EQ(result.exitCode, -1) << kind;
        EXPECT_EQ(result.err, "") << kind;
        EXPECT_EQ(result.out, "") << kind;
        EXPECT_NE(
            readFile(product() / "Logs/BRAW_Desktop.log").find("Impossible to open the readCmdFile stream"),
            std::string::npos)
            << kind;
        // The folder or pipe is left in place, not deleted.
        EXPECT_TRUE(fs::exists(commandFile())) << kind;
    }
}

// Decoded with replacement characters, such a path would name another file; nothing is created or deleted.
TEST_F(DesktopProgram, ArgumentsThatAreNotUtf8AreRefused)
{
    // The input clip exists, so any refusal comes from the argument text and not from a missing
    // file.
    const fs::path in = writeClip("in.braw", 4);
    const fs::path lookalike = clipFolder() / "out\xEF\xBF\xBD.braw";
    // This file lies where a lossy decoding of the refused output name could lead; its content
    // must come through unchanged.
    writeFile(lookalike, "the user's file");
    struct Case
    {
        std::vector<std::string> arguments;
        const char* err;
    };
    // Arguments count from 1 at the switch, so in the first case the output path is argument 3.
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
        // Exit code 2 is the same code the too-few-arguments refusals use; an unknown switch gives
        // -1.
        EXPECT_EQ(result.exitCode, 2) << c.err;
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(readFile(lookalike), "the user's file");
    // Only in.braw and the lookalike are left in the clip folder, so no output was created.
    EXPECT_EQ(std::distance(fs::directory_iterator(clipFolder()), {}), 2);
}

TEST_F(DesktopProgram, CommandFileIsNeverReadOutsideTheCacheFolder)
{
    // A file where the Cache folder should be: the program must not fall back to another place.
    writeFile(product() / "Cache", "not a folder");
    // The run fails with -1, and the file standing in the Cache folder's place keeps its text.
    const auto result = run({"-readCmdFile"});
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_EQ(readFile(product() / "Cache"), "not a folder");
}

TEST_F(DesktopProgram, LogsGoToTheCommandsOwnFile)
{
    enableLogging("INFO");
    // No sidecar exists at this path, so the command fails with exit code 1, but it still writes
    // its log.
    const auto result = run({"-sidecarLutFix", "/some/clip.sidecar"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "Impossible to update Sidecar LUT : there is no sidecar at /some/clip.sidecar");
    // Start-up lines go to BRAW_Desktop.log, and the command's own lines go to a file named after
    // the switch without its dash.
    const std::string start = readFile(product() / "Logs/BRAW_Desktop.log");
    const std::string command = readFile(product() / "Logs/Corvanta_Cmd_sidecarLutFix.log");
    // The count covers the switch and its path, not the program name.
    EXPECT_NE(start.find("Application called with 2 arguments : \n-sidecarLutFix\n/some/clip.sidecar"),
              std::string::npos);
    EXPECT_NE(command.find("End of program - returning resultCode : 1"), std::string::npos);
}

TEST_F(DesktopProgram, NoLogFilesWhenLoggingIsOff)
{
    // Without enableLogging there is no options file, and not even the start log is written.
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
    // "-fromPProPanel" needs the switch alone, so it can never have too few.
    const Case cases[] = {
        {{"-getSourceSettingsInfos", "/c.braw"},
         "Impossible to call exportSourceSettingsInfos with less than 3 parameters"},
        {{"-generateJsonInfosFromBRAWPath", "/c.braw"},
         "Impossible to call exportSourceSettingsInfos with less than 3 parameters"},
        {{"-trim", "/in.braw", "/out.braw", "0"},
         "Impossible to call command_trim with less than 5 parameters"},
        {{"-convertPrprojToXML", "/p.prproj"},
         "Impossible to call command_convertPrprojToXML with less than 3 parameters"},
        {{"-convertXMLToPrproj", "/p.xml"},
         "Impossible to call command_convertXMLToPrproj with less than 3 parameters"},
        {{"-launchPresetManager"}, "Impossible to call command_presetManager with less than 2 parameters"},
        {{"-convertPrprojToXML_and_getAllMediaPath", "/p.prproj"},
         "Impossible to call getAllMediaPathInXml with less than 3 parameters"},
        {{"-replaceAllMediaPathInXml_andConvertToPrproj", "/p.prproj", "/old"},
         "Impossible to call command_replaceAllMediaPathInXml with less than 4 parameters"},
        {{"-convertBmdProject", "/p.prproj"},
         "Impossible to call command_convertBmdProject with less than 3 parameters"},
        {{"-preventShiftIssueForPrProj", "/p.prproj"},
         "Impossible to call command_preventShiftIssueForPrProj with less than 3 parameters"},
        {{"-sidecarLutFix"}, "Impossible to call command_sidecarLutFix with less than 2 parameters"},
    };
    // The number in each message counts the switch but not the program. -trim with three values is
    // 4 arguments, one short of 5; -sidecarLutFix alone is 1, short of 2.
    for (const auto& c : cases)
    {
        const auto result = run(c.arguments);
        const std::string& name = c.arguments.front();
        EXPECT_EQ(result.exitCode, 2) << name;
        EXPECT_EQ(result.err, c.err) << name;
        EXPECT_EQ(result.out, "") << name;
    }
}

// The command reads what the settings model reads, and says why it refuses a sidecar: the panel shows it.
// Refused sidecars once left the command with exit code 1 and nothing said, a readable one with a byte-order
// mark among them.
TEST_F(DesktopProgram, SidecarLutFixRewritesTheLutEntry)
{
    struct Case
    {
        const char* name;
        std::string content; // empty: no sidecar at all
        int exitCode;
        std::string err;
    };
    const fs::path sidecar = clipFolder() / "A001.sidecar";
    const std::string lut = "\"post_3dlut_sidecar_data\": \"0 0.025 0.05 1 1 1 0.5 0.5 0.5\"";
    // The first three LUT numbers as the command writes them back, each with ten decimals; only
    // this prefix is compared.
    const std::string rewritten = "0.0000000000 0.0250000000 0.0500000000";
    // The first two cases must succeed, with or without a byte-order mark. The refusals are a
    // number past the double range, 300 nested arrays against the 256 levels in the message, a
    // missing closing brace, and no file.
    const Case cases[] = {
        {"LutEntry", "{\r\n    " + lut + "\r\n}", 0, ""},
        {"ByteOrderMark", std::string("\xEF\xBB\xBF") + "{\r\n    " + lut + "\r\n}", 0, ""},
        {"NumberBeyondADouble", "{\r\n    " + lut + ",\r\n    \"scale\": 1e400\r\n}", 1,
         "Impossible to update Sidecar LUT : the sidecar holds a number beyond the range of a double"},
        {"DeepNesting",
         "{\r\n    " + lut + ",\r\n    \"grade\": " + std::string(300, '[') + std::string(300, ']') + "\r\n}",
         1, "Impossible to update Sidecar LUT : the sidecar holds more than 256 levels of nesting"},
        {"NotJson", "{\r\n    " + lut + "\r\n", 1,
         "Impossible to update Sidecar LUT : the sidecar is not a valid JSON object"},
        {"Missing", "", 1, "Impossible to update Sidecar LUT : there is no sidecar at " + sidecar.string()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The previous case's sidecar is removed, so "Missing" really has none.
        fs::remove(sidecar);
        if (!c.content.empty())
            writeFile(sidecar, c.content);
        const auto result = run({"-sidecarLutFix", sidecar.string()});
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
        if (c.exitCode == 0)
        {
            // rfind with position 0 returns 0 only when the file starts with the prefix, so a
            // byte-order mark left in front fails the check.
            EXPECT_EQ(readFile(sidecar).rfind("{\r\n    \"post_3dlut_sidecar_data\": \"" + rewritten, 0), 0u)
                << "rewritten, without the byte-order mark";
        }
        else if (!c.content.empty())
        {
            // A refused sidecar must stay byte for byte as it was.
            EXPECT_EQ(readFile(sidecar), c.content);
        }
    }
}
