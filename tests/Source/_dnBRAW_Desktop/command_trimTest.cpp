/*
 * Runs the desktop program's -trim command end to end and checks its exit code, stdout progress
 * lines, stderr text and the frame count of the written clip. Each test first writes a clip
 * through the fixture, then runs the program with direct arguments or through the command file.
 * TrimCommand adds two helpers: framesOf counts a clip's frames and trim builds the argument list.
 * A refusal before the job starts must exit with 2 and leave an existing output byte for byte. An
 * SDK failure after the job starts must exit with 2 and leave no output at all.
 */
#include "DesktopProgramFixture.h"
#include "braw/clip/ClipFile.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using corvanta::test::readFile;
using corvanta::test::writeFile;

class TrimCommand : public corvanta::test::DesktopProgram
{
protected:
    // Opens the clip through ClipFile and returns its frame count, so results are checked on the
    // written file itself rather than on the program's messages.
    uint64_t framesOf(const fs::path& clip) const { return corvanta::braw::ClipFile(clip).frameCount(); }
    corvanta::test::ProcessResult trim(const fs::path& in, const fs::path& out, const std::string& first,
                                       const std::string& end) const
    {
        // The order is input, output, first frame, end frame, and the end is exclusive: "1" and
        // "3" on a 4-frame clip give 2 frames.
        return run({"-trim", in.string(), out.string(), first, end});
    }
};

TEST_F(TrimCommand, WritesTheRangeAndReportsProgress)
{
    const fs::path in = writeClip("in.braw", 4);
    const fs::path out = clipFolder() / "out.braw";
    // A stale file at the output path must not stop the trim; the check below finds 2 frames in it
    // afterwards.
    writeFile(out, "an older output");
    auto result = trim(in, out, "1", "3");
    EXPECT_EQ(result.exitCode, 0);
    // Progress is printed once per written frame as a percentage of the range: 2 frames give 50,
    // then 100.
    EXPECT_EQ(result.out, "<<{\"progress\": 50}>>\n<<{\"progress\": 100}>>\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(framesOf(out), 2u);

    // The full range 0 to 4 copies all 4 frames, and the input clip keeps its own 4.
    result = trim(in, out, "0", "4");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(framesOf(out), 4u);
    EXPECT_EQ(framesOf(in), 4u);
}

TEST_F(TrimCommand, ArgumentsFromThePanelsCommandFile)
{
    const fs::path in = writeClip("in clip.braw", 4);
    const fs::path out = clipFolder() / "out clip.braw";
    // Each CRLF-terminated line is one argument, so paths containing spaces arrive whole.
    writeFile(commandFile(), "-trim\r\n" + in.string() + "\r\n" + out.string() + "\r\n0\r\n3\r\n");
    const auto result = run({"-readCmdFile"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(framesOf(out), 3u);
    // The command file is consumed: it no longer exists after the run.
    EXPECT_FALSE(fs::exists(commandFile()));
}

TEST_F(TrimCommand, ThirdsAreWrittenWithSixSignificantDigits)
{
    const fs::path in = writeClip("in.braw", 3);
    const auto result = trim(in, clipFolder() / "out.braw", "0", "3");
    // 3 frames give 100/3 and 200/3, printed as 33.3333 and 66.6667, which is six significant
    // digits.
    EXPECT_EQ(result.out,
              "<<{\"progress\": 33.3333}>>\n<<{\"progress\": 66.6667}>>\n<<{\"progress\": 100}>>\n");
}

TEST_F(TrimCommand, LogsIntoItsOwnFile)
{
    enableLogging("INFO");
    const fs::path in = writeClip("in.braw", 2);
    ASSERT_EQ(trim(in, clipFolder() / "out.braw", "0", "1").exitCode, 0);
    const std::string log = commandLog("trim");
    EXPECT_NE(log.find("Processing BRAW : " + in.string()), std::string::npos);
    EXPECT_NE(log.find("Callback TrimComplete called"), std::string::npos);
    EXPECT_NE(log.find("Trim Complete !"), std::string::npos);
    EXPECT_NE(log.find("End of program - returning resultCode : 0"), std::string::npos);
}

// Every refusal before the job starts leaves an existing output exactly as it was.
TEST_F(TrimCommand, RefusalsLeaveTheOutputAlone)
{
    const fs::path in = writeClip("in.braw", 4);
    const fs::path out = clipFolder() / "out.braw";
    fs::create_directories(clipFolder() / "sub");
    struct Case
    {
        std::vector<std::string> arguments;
        const char* err;
    };
    const std::string inText = in.string();
    const std::string outText = out.string();
    // Too few parameters; frame values that are negative, fractional, empty or 2147483648 (one
    // past the largest 32-bit signed int); an end past the 4 frames, or a first frame not below
    // the end; an output equal to the input, even when reached through sub/..; a missing input;
    // and an output that is a folder.
    const Case cases[] = {
        {{"-trim", inText, outText, "1"}, "Impossible to call command_trim with less than 5 parameters"},
        {{"-trim", inText, outText, "-1", "2"}, "FrameIn and Out need to be positive integers"},
        {{"-trim", inText, outText, "0", "1.5"}, "FrameIn and Out need to be positive integers"},
        {{"-trim", inText, outText, "0", ""}, "FrameIn and Out need to be positive integers"},
        {{"-trim", inText, outText, "0", "2147483648"}, "FrameIn and Out need to be positive integers"},
        {{"-trim", inText, outText, "0", "5"}, "Input frames out of bounds"},
        {{"-trim", inText, outText, "5", "4"}, "Input frames out of bounds"},
        {{"-trim", inText, outText, "3", "1"}, "Input frames out of bounds"},
        {{"-trim", inText, outText, "2", "2"}, "Input frames out of bounds"},
        {{"-trim", inText, inText, "0", "2"}, "Output clip path names the input clip"},
        {{"-trim", inText, (clipFolder() / "sub/../in.braw").string(), "0", "2"},
         "Output clip path names the input clip"},
        {{"-trim", (clipFolder() / "missing.braw").string(), outText, "0", "1"}, "Adding Clip failed"},
        {{"-trim", inText, (clipFolder() / "sub").string(), "0", "2"}, "Output clip path names a folder"},
    };
    for (const auto& c : cases)
    {
        // Restored before each case, so every case proves on its own that the old output survives.
        writeFile(out, "an older output");
        const auto result = run(c.arguments);
        // Failures are labelled with the first-frame argument; even the short first case has four
        // entries, so index 3 exists.
        EXPECT_EQ(result.exitCode, 2) << c.arguments[3];
        EXPECT_EQ(result.err, c.err) << c.arguments[3];
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(readFile(out), "an older output");
    }
    EXPECT_EQ(framesOf(in), 4u);
    EXPECT_TRUE(fs::is_directory(clipFolder() / "sub"));
}

TEST_F(TrimCommand, SdkFailuresAfterTheOutputWasDeleted)
{
    struct Case
    {
        const char* call;
        const char* err;
        const char* out;
    };
    const Case cases[] = {
        {"CreateJobTrim", "CreateJobTrim returned result not Ok", ""},
        {"Trim", "Final Trim Job Result Code is not OK", ""},
    };
    for (const auto& c : cases)
    {
        corvanta::braw::ClipDescription description = clipDescription(3);
        // Makes the named SDK call return -1, so the failure happens after the job has been set
        // up.
        description.failures = {{c.call, -1}};
        const fs::path in = writeClip(std::string(c.call) + ".braw", description);
        const fs::path out = clipFolder() / "out.braw";
        writeFile(out, "an older output");
        const auto result = trim(in, out, "0", "3");
        EXPECT_EQ(result.exitCode, 2) << c.call;
        EXPECT_EQ(result.err, c.err) << c.call;
        EXPECT_EQ(result.out, c.out) << c.call;
        // The old output is gone: it was deleted before the failing call.
        EXPECT_FALSE(fs::exists(out)) << c.call;
    }
}

TEST_F(TrimCommand, WithoutTheSdkLibrary)
{
    const fs::path in = writeClip("in.braw", 2);
    // Runs the program from the profile's "bare" folder; the expected error is the global-manager
    // one, with nothing on stdout.
    const auto result =
        runFrom(profile() / "bare", {"-trim", in.string(), (clipFolder() / "o.braw").string(), "0", "1"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "Global Manager is nullptr or onError");
    EXPECT_EQ(result.out, "");
}
