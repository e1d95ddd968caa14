/*
 * Drives the desktop program's project-file commands as separate processes: unpacking a gzip or
 * zlib packed project to XML, packing XML back into a project, and the time-shift command that
 * drops <Infinite>true</Infinite> lines from Media elements. Helpers build texts of chosen sizes,
 * random bytes from a fixed seed, zlib streams and Media elements, while the fixture's
 * writeProject stores texts packed. Round-trip tests demand byte-identical output. Failure tests
 * check each error text and that a failed run leaves the output, the input and the folder's
 * entries as they were. The element and line bounds are probed at 16 MiB and one byte past it.
 */
#include "ProjectCommandTest.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <zlib.h>

namespace fs = std::filesystem;
using corvanta::test::folderEntries;
using corvanta::test::readFile;
using corvanta::test::ReadOnlyFolder;
using corvanta::test::writeFile;

namespace
{
// Builds exactly `size` bytes from a 43-byte line repeated, the last copy cut short; 1024 bytes is
// 23 whole lines (989 bytes) and 35 bytes of the 24th.
std::string repeated(size_t size)
{
    std::string text;
    while (text.size() < size)
        text += "<Line attr=\"value\">text &amp; more</Line>\r\n";
    text.resize(size);
    return text;
}

// Each 32-bit draw keeps only its low byte, and the seed is fixed, so every call gives the same
// bytes for the same size and such bytes barely compress.
std::string noise(size_t size)
{
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

constexpr const char* kTrailingBytes =
    "PrProj File Input holds bytes after its compressed data that are no gzip member : ";

// zlib's compress() yields a zlib-wrapped stream, not a gzip member; compressBound sizes the
// buffer for any input, and the buffer is then cut to the size compress reports.
std::string zlibWrapped(const std::string& text)
{
    std::string packed(compressBound(text.size()), '\0');
    uLongf size = packed.size();
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &size,
                       reinterpret_cast<const Bytef*>(text.data()), text.size()),
              Z_OK);
    packed.resize(size);
    return packed;
}

// Media elements, effects and component chains larger than this never closed.
constexpr size_t kMaxElementBytes = 16 * 1024 * 1024;

std::string mediaElement(int innerLines, bool infinite)
{
    std::string text = "  <Media ObjectUID=\"m\" ClassID=\"c\" Version=\"1\">\r\n";
    for (int i = 1; i < innerLines; ++i)
        text += (infinite && i == 3) ? "    <Infinite>true</Infinite>\r\n"
                                     : "    <Other>" + std::to_string(i) + "</Other>\r\n";
    return text + "  </Media>\r\n";
}
} // namespace

class ProjectFileCommands : public corvanta::test::DesktopProgram
{
};

TEST_F(ProjectFileCommands, RoundTripsAreByteIdentical)
{
    // Edge texts: empty, a lone '<', a bare project, sizes either side of 1024, a byte-order mark
    // with multi-byte UTF-8 and mixed CR LF and LF line ends, and a text over 3 MiB.
    const std::string texts[] = {
        "",
        "<",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<PremiereData Version=\"3\">\r\n</PremiereData>",
        repeated(1023),
        repeated(1024),
        repeated(1025),
        "\xEF\xBB\xBF  \r\n<Caf\xC3\xA9 n=\"\xE2\x82\xAC\"/>\n\n",
        repeated(3 * 1024 * 1024 + 17),
    };
    int n = 0;
    for (const std::string& text : texts)
    {
        SCOPED_TRACE(n);
        const fs::path project = writeProject("in" + std::to_string(n) + ".prproj", text);
        const fs::path xml = projectFolder() / ("out" + std::to_string(n) + ".xml");
        // n is only incremented here, after the first two names of this pass have used it, so all
        // three file names of one pass share the same number.
        const fs::path packed = projectFolder() / ("again" + std::to_string(n++) + ".prproj");
        auto result = run({"-convertPrprojToXML", project.string(), xml.string()});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out + result.err, "");
        // Comparing with == inside EXPECT_TRUE keeps a failure from printing multi-megabyte
        // strings.
        EXPECT_TRUE(readFile(xml) == text);
        result = run({"-convertXMLToPrproj", xml.string(), packed.string()});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out + result.err, "");
        EXPECT_TRUE(projectText(packed) == text);
    }
}

TEST_F(ProjectFileCommands, AZlibWrappedProjectUnpacksLikeAGzipOne)
{
    const std::string text = "<PremiereData/>\r\n";
    // writeFile is used rather than writeProject so the bytes stay zlib-wrapped, and the folder
    // must exist first.
    fs::create_directories(projectFolder());
    writeFile(projectFolder() / "z.prproj", zlibWrapped(text));
    const auto result = run({"-convertPrprojToXML", (projectFolder() / "z.prproj").string(),
                             (projectFolder() / "z.xml").string()});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(readFile(projectFolder() / "z.xml"), text);
}

TEST_F(ProjectFileCommands, DamagedProjectsAreRefusedAndTheOutputKept)
{
    // A 200000-byte text makes a packed project long enough to damage well past its gzip header.
    const std::string text = repeated(200000);
    const fs::path good = writeProject("good.prproj", text);
    const std::string packed = readFile(good);
    std::string corrupt = packed;
    // XOR with 0x5A flips bits in the 40 bytes from offset 100 to 139, inside the compressed data.
    for (size_t i = 100; i < 140; ++i)
        corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* err;
    };
    // An empty file is no archive at all. Half a file, flipped bits and unpacked text read as
    // truncated or damaged. A sound member holding random bytes or a NUL is no project text.
    // Anything after the last whole member counts as trailing bytes, even one 0x1F byte or a zlib
    // stream, except half of a second gzip member, which reads as truncated.
    const Case cases[] = {
        {"truncated", packed.substr(0, packed.size() / 2), "PrProj File Input is truncated or damaged : "},
        {"corrupt", corrupt, "PrProj File Input is truncated or damaged : "},
        {"plain text", text, "PrProj File Input is truncated or damaged : "},
        {"empty", "", "PrProj File Input seems not to be a good archive file : "},
        {"gzip of binary noise", readFile(writeProject("noise.prproj", noise(100000))),
         "PrProj File Input does not hold a project XML text : "},
        {"gzip of XML with a NUL byte",
         gzipped("<PremiereData>\r\n" + std::string(1, '\0') + "</PremiereData>\r\n"),
         "PrProj File Input does not hold a project XML text : "},
        {"bytes after the last member", packed + "PremiereData", kTrailingBytes},
        {"zeros after the last member", packed + std::string(512, '\0'), kTrailingBytes},
        {"a zlib stream after a gzip member", packed + zlibWrapped("<PremiereData/>\r\n"), kTrailingBytes},
        {"a zlib stream followed by a gzip member", zlibWrapped(text) + packed, kTrailingBytes},
        {"a truncated second member", packed + packed.substr(0, packed.size() / 2),
         "PrProj File Input is truncated or damaged : "},
        {"a second member that is only its first byte", packed + "\x1F", kTrailingBytes},
    };
    const fs::path xml = projectFolder() / "kept.xml";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const fs::path project = projectFolder() / "bad.prproj";
        writeFile(project, c.bytes);
        writeFile(xml, "the user's own XML");
        // Listing the folder before the run checks that a failure leaves no temporary file behind.
        const auto before = folderEntries(projectFolder());
        const auto result = run({"-convertPrprojToXML", project.string(), xml.string()});
        EXPECT_EQ(result.exitCode, 1);
        // Each message ends with the input's path.
        EXPECT_EQ(result.err, c.err + project.string());
        EXPECT_EQ(readFile(xml), "the user's own XML");
        EXPECT_EQ(readFile(project), c.bytes);
        EXPECT_EQ(folderEntries(projectFolder()), before);
    }
}

TEST_F(ProjectFileCommands, EveryGzipMemberIsRead)
{
    // A project in several gzip members, as a tool that appends or writes in pieces leaves it, was once cut
    // at the end of its first member, and the time-shift fix then wrote the shortened project over itself.
    std::vector<std::string> lines = corvanta::test::premiereProjectLines();
    for (int i = 0; i < 120; ++i)
    {
        const auto clip = corvanta::test::clipMediaElement(
            std::to_string(100000000000 + i), "D:\\Footage\\C" + std::to_string(i) + ".braw", 4096);
        // Inserting before the last line keeps the project's closing line last.
        lines.insert(lines.end() - 1, clip.begin(), clip.end());
    }
    const std::string text = corvanta::test::joinLines(lines, "\r\n");
    const size_t third = text.size() / 3;
    const fs::path project = projectFolder() / "pieces.prproj";
    fs::create_directories(projectFolder());
    // Three members split at thirds with an empty member after the first; the last takes the rest,
    // so no byte is lost when the size does not divide by 3.
    writeFile(project, gzipped(text.substr(0, third)) + gzipped("") + gzipped(text.substr(third, third)) +
                           gzipped(text.substr(2 * third)));
    const fs::path xml = projectFolder() / "pieces.xml";
    auto result = run({"-convertPrprojToXML", project.string(), xml.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(readFile(xml) == text);

    // Input and output are the same file here.
    result = run({"-preventShiftIssueForPrProj", project.string(), project.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::string fixed = text;
    // 29 bytes is the two tabs, <Infinite>, true, </Infinite> and CR LF of the line the command
    // drops; only its first occurrence is erased.
    fixed.erase(fixed.find("\t\t<Infinite>true</Infinite>\r\n"), 29);
    EXPECT_TRUE(projectText(project) == fixed);
}

TEST_F(ProjectFileCommands, ProjectsArePackedAtZlibsDefaultLevel)
{
    // The same bytes as zlib's deflate gives the text at its default level in a gzip wrapper without header
    // fields: a project packed at another level would differ.
    const std::string text = corvanta::test::joinLines(corvanta::test::premiereProjectLines(), "\r\n");
    const fs::path xml = projectFolder() / "Edit.xml";
    fs::create_directories(projectFolder());
    writeFile(xml, text);
    const fs::path packed = projectFolder() / "Edit.prproj";
    const auto result = run({"-convertXMLToPrproj", xml.string(), packed.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(readFile(packed) == gzipped(text));
}

TEST_F(ProjectFileCommands, MissingInputsAndTooFewArguments)
{
    fs::create_directories(projectFolder());
    const fs::path missing = projectFolder() / "nope";
    const fs::path out = projectFolder() / "out";
    // A missing input fails with 1, no message and no output file, for both directions.
    auto result = run({"-convertPrprojToXML", missing.string(), out.string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(fs::exists(out));
    result = run({"-convertXMLToPrproj", missing.string(), out.string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(fs::exists(out));
    // Too few arguments fails with 2.
    result = run({"-convertPrprojToXML", missing.string()});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "Impossible to call command_convertPrprojToXML with less than 3 parameters");
    // A folder given as the XML input cannot be opened as a stream.
    result = run({"-convertXMLToPrproj", projectFolder().string(), out.string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "Error when convertingXML to Prproj - Impossible to open the in stream");
    // An XML file that could not be created once counted as unpacked, leaving an older one to work on.
    const fs::path project = writeProject("p.prproj", "<PremiereData/>\r\n");
    // Unpacking writes through a temporary file beside the output, so a missing output folder
    // fails when that file is created.
    result = run({"-convertPrprojToXML", project.string(), (projectFolder() / "missing/out.xml").string()});
    EXPECT_EQ(result.exitCode, 1);
    // rfind(prefix, 0) == 0 tests that the message starts with the prefix, the rest being a path.
    EXPECT_EQ(result.err.rfind("Can not open XML file : Impossible to create a temporary file beside ", 0),
              0u)
        << result.err;
}

TEST_F(ProjectFileCommands, PathsWithSpacesAndNonAsciiCharacters)
{
    const std::string text = "<PremiereData>\r\n</PremiereData>\r\n";
    // Folder and file names hold spaces and multi-byte UTF-8 characters, and each of the three
    // commands must open and write them.
    const fs::path folder = projectFolder() / "Mes projets \xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC";
    fs::create_directories(folder);
    const fs::path project =
        writeProject("Mes projets \xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC/Cl\xC3\xA9 1.prproj", text);
    const fs::path xml = folder / "\xC3\xA9 x.xml";
    const fs::path packed = folder / "\xC3\xA9 y.prproj";
    EXPECT_EQ(run({"-convertPrprojToXML", project.string(), xml.string()}).exitCode, 0);
    EXPECT_EQ(readFile(xml), text);
    EXPECT_EQ(run({"-convertXMLToPrproj", xml.string(), packed.string()}).exitCode, 0);
    EXPECT_EQ(projectText(packed), text);
    const auto fixed =
        run({"-preventShiftIssueForPrProj", project.string(), (folder / "\xC3\xA9 z.prproj").string()});
    EXPECT_EQ(fixed.exitCode, 0) << fixed.err;
    EXPECT_EQ(projectText(folder / "\xC3\xA9 z.prproj"), text);
}

TEST_F(ProjectFileCommands, APackThatCannotBeWrittenKeepsTheOldProject)
{
    const fs::path xml = projectFolder() / "big.xml";
    fs::create_directories(projectFolder());
    // 400000 random bytes barely compress, so the packed output runs past the 64 KiB limit below.
    writeFile(xml, noise(400000));
    const fs::path project = writeProject("user.prproj", "<PremiereData/>\r\n");
    const std::string before = readFile(project);

    // The disk fills up after 64 KiB: the write fails mid-way.
    auto result = runWithFileSizeLimit({"-convertXMLToPrproj", xml.string(), project.string()}, 65536);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err.rfind("Error when convertingXML to Prproj - Impossible to write the out stream", 0),
              0u)
        << result.err;
    EXPECT_EQ(readFile(project), before);
    // Only the two files remain, so the failed write left no temporary file.
    EXPECT_EQ(folderEntries(projectFolder()), (std::set<std::string>{"big.xml", "user.prproj"}));

    // The panel matches the text as it stands, without a reason after it.
    result = run({"-convertXMLToPrproj", xml.string(), (projectFolder() / "missing/out.prproj").string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "Error when convertingXML to Prproj - Impossible to open the out stream");

    // Without write access to the folder even an existing project cannot be replaced; where the
    // folder cannot be made read-only, the rest is skipped.
    ReadOnlyFolder readOnly(projectFolder());
    if (!readOnly.usable())
        GTEST_SKIP() << "no way to make a folder read-only here";
    result = run({"-convertXMLToPrproj", xml.string(), project.string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "Error when convertingXML to Prproj - Impossible to open the out stream");
    EXPECT_EQ(readFile(project), before);
}

TEST_F(ProjectFileCommands, UnpackingThatCannotBeWrittenKeepsTheOldXml)
{
    const fs::path project = writeProject("p.prproj", repeated(400000));
    const fs::path xml = projectFolder() / "user.xml";
    writeFile(xml, "old");
    // Unpacking 400000 bytes of text runs past the 64 KiB limit, and the old XML and the folder's
    // entries must stay as they were.
    const auto result = runWithFileSizeLimit({"-convertPrprojToXML", project.string(), xml.string()}, 65536);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err.rfind("Can not write XML file : ", 0), 0u) << result.err;
    EXPECT_EQ(readFile(xml), "old");
    EXPECT_EQ(folderEntries(projectFolder()), (std::set<std::string>{"p.prproj", "user.xml"}));
}

class TimeShiftFix : public corvanta::test::DesktopProgram
{
protected:
    corvanta::test::ProcessResult fix(const fs::path& in, const fs::path& out) const
    {
        return run({"-preventShiftIssueForPrProj", in.string(), out.string()});
    }
};

TEST_F(TimeShiftFix, DropsTheInfiniteLinesOfMediaElementsOnly)
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<PremiereData>\r\n";
    const std::string outside = "  <Infinite>true</Infinite>\r\n";
    // None of these Infinite lines is inside a Media element with a body: a self-closing reference
    // and a MediaX element, whose name only starts with Media, leave them all in place.
    const std::string other = "  <Media ObjectURef=\"m\"/>\r\n  <Infinite>true</Infinite>\r\n"
                              "  <MediaX a=\"b\">\r\n  <Infinite>true</Infinite>\r\n";
    // An Infinite false line inside a real element stays too.
    const std::string falseOne =
        "  <Media ObjectUID=\"f\">\r\n    <Infinite>false</Infinite>\r\n  </Media>\r\n";
    std::string element = mediaElement(11, true);
    const std::string input = head + outside + element + other + falseOne + "</PremiereData>";
    std::string expected = element;
    // 31 bytes is the four spaces, <Infinite>, true, </Infinite> and CR LF of the one dropped
    // line.
    expected.erase(expected.find("    <Infinite>true</Infinite>\r\n"), 31);
    const fs::path project = writeProject("in.prproj", input);
    const fs::path out = projectFolder() / "fixed.prproj";
    const auto result = fix(project, out);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // The output gains a "\n" after its last line, which had no line end.
    EXPECT_EQ(projectText(out), head + outside + expected + other + falseOne + "</PremiereData>\n");
    // One progress line per line outside media elements and one per element.
    const size_t lines = std::count(result.out.begin(), result.out.end(), '\n');
    // 3 + 1 + 4 + 1 + 1 is the two head lines and the outside line, the element, the four lines of
    // `other`, falseOne, and the closing line.
    EXPECT_EQ(lines, 3u + 1u + 4u + 1u + 1u);
    // The last progress output is <100>.
    EXPECT_EQ(result.out.substr(result.out.rfind('<')), "<100>\n");
    // The command leaves a file named after the output's stem in the Cache folder.
    EXPECT_TRUE(fs::exists(cache() / "fixed"));
    // The unpacked project of the Cache folder is the listing's, which only the replacement reads.
    EXPECT_FALSE(fs::exists(cache() / "prprojXMLTemp.xml"));
}

TEST_F(TimeShiftFix, ElementBoundAndTheOutputNeverHalfWritten)
{
    struct Case
    {
        const char* name;
        std::string body;
        int exitCode;
    };
    // An element of `bytes` bytes, its opening line and the closing line's CR LF included.
    const auto elementOfSize = [](size_t bytes)
    {
        // The opening is 50 bytes (23 and 27) and the closing 10, so the filler takes bytes - 60.
        const std::string open = "<Media ObjectUID=\"x\">\r\n<Infinite>true</Infinite>\r\n";
        const std::string close = "</Media>\r\n";
        std::string filler(bytes - open.size() - close.size(), 'Q');
        // From offset 60, every 62 bytes a pair becomes CR LF, so filler lines hold 60 letters and
        // none nears the line bound; at + 2 <= size keeps both bytes inside the filler.
        for (size_t at = 60; at + 2 <= filler.size(); at += 62)
            filler.replace(at, 2, "\r\n");
        return open + filler + close;
    };
    // The bound counts an element's bytes, not its lines: 144 lines pass, exactly kMaxElementBytes
    // passes, one byte more fails, and so does an element that never closes.
    const Case cases[] = {
        {"a title closing 144 lines after it opens",
         corvanta::test::joinLines(corvanta::test::titleMediaElement("t"), "\r\n"), 0},
        {"of exactly the bound", elementOfSize(kMaxElementBytes), 0},
        {"one byte over the bound", elementOfSize(kMaxElementBytes + 1), 1},
        {"never closes", "<Media ObjectUID=\"x\">\r\n<Infinite>true</Infinite>\r\n", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case's element sits between a root's opening and closing lines.
        const fs::path project = writeProject("in.prproj", "<P>\r\n" + c.body + "</P>\r\n");
        const fs::path out = projectFolder() / "out.prproj";
        writeFile(out, "previous");
        const auto result = fix(project, out);
        EXPECT_EQ(result.exitCode, c.exitCode);
        if (c.exitCode == 0)
            EXPECT_EQ(result.err, "");
        else
        {
            EXPECT_EQ(
                result.err,
                "removeInfiniteTagInMedia - Searching Media Tag - did not find the end of the Media Tag ...");
            // A failed run keeps the previous output.
            EXPECT_EQ(readFile(out), "previous");
            // The rewritten text is whole in the Cache folder all the same.
            EXPECT_EQ(readFile(cache() / "out").find("<Infinite>"), std::string::npos);
        }
    }
}

TEST_F(TimeShiftFix, RefusalsLeaveTheProjectAlone)
{
    const fs::path project = writeProject("in.prproj", "<P>\r\n<X/>");
    const std::string before = readFile(project);
    // Input and output may be the same file; the result gains an ending "\n".
    auto result = fix(project, project);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(projectText(project), "<P>\r\n<X/>\n");

    // Restores the project's packed bytes before the refusals.
    writeFile(project, before);
    // Each of the program's own Cache files, in any letter case.
    for (const char* name :
         {"prprojXMLTemp.xml.prproj", "TEMPBMDProjectSourceSettingsValues.json.prproj",
          "brawInfos.corvanta.prproj", "corvanta_cmdfile.TXT.prproj", ".prproj", "..prproj", "folder/"})
    {
        result = fix(project, (projectFolder() / name).string());
        EXPECT_EQ(result.exitCode, 1) << name;
        EXPECT_EQ(result.err.rfind("The output project name cannot name a work file in the Cache folder", 0),
                  0u);
        EXPECT_EQ(readFile(project), before);
    }
    // A missing input fails with 1 and no message.
    result = fix(projectFolder() / "missing.prproj", project);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "");
    // An input alone, with no output, fails with 2.
    result = run({"-preventShiftIssueForPrProj", project.string()});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err, "");
    EXPECT_EQ(readFile(project), before);
}

TEST_F(TimeShiftFix, AnOverlongLineIsRefused)
{
    std::string line(17 * 1024 * 1024, 'a');
    const fs::path project = writeProject("long.prproj", "<P>\r\n<Data>" + line + "</Data>\r\n</P>\r\n");
    const fs::path out = projectFolder() / "out.prproj";
    const auto result = fix(project, out);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "Line 2 of the project XML is longer than 16777216 bytes");
    // The output is not created.
    EXPECT_FALSE(fs::exists(out));
}
