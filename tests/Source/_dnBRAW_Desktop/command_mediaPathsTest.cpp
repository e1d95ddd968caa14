/*
 * Runs the desktop program's two media-path commands on small projects and checks their list
 * files, rewritten projects, exit codes and error text. The listing command unpacks a project,
 * writes each Media element's FilePath to a list file and leaves the unpacked project in the Cache
 * folder. The replacement command reads that unpacked project, swaps old paths for new ones given
 * in pairs and packs the result under a new name. A replacement therefore needs a listing before
 * it, which the first test runs in that order. The refusal cases check that bad arguments leave an
 * existing output project as it was.
 */
#include "ProjectCommandTest.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using corvanta::test::readFile;
using corvanta::test::writeFile;

namespace
{
const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<PremiereData Version=\"3\">\r\n";
// Opens Media element "a" without closing it, so a test can put kOffline between this and kRest;
// its RelativePath is neither listed nor replaced.
const std::string kMediaA = "  <Media ObjectUID=\"a\" ClassID=\"c\" Version=\"30\">\r\n"
                            "    <RelativePath>..\\clips\\A.braw</RelativePath>\r\n"
                            "    <FilePath>/clips/A.braw</FilePath>\r\n"
                            "    <ActualMediaFilePath>/clips/A.braw</ActualMediaFilePath>\r\n";
// The replacement drops this line, since the expected project in the first test is built without
// it.
const std::string kOffline = "    <OfflineReason>1</OfflineReason>\r\n";
// Closes "a", then adds a self-closing reference to it, element "b" whose FilePath keeps the XML
// escape &amp; and whose ActualMediaFilePath differs from it, and element "c" with no path; the
// text ends with no line break.
const std::string kRest = "  </Media>\r\n"
                          "  <Media ObjectURef=\"a\"/>\r\n"
                          "  <Media ObjectUID=\"b\" ClassID=\"c\" Version=\"30\">\r\n"
                          "    <FilePath>/clips/R&amp;D/B.braw</FilePath>\r\n"
                          "    <ActualMediaFilePath>/clips/other/B.braw</ActualMediaFilePath>\r\n"
                          "  </Media>\r\n"
                          "  <Media ObjectUID=\"c\" ClassID=\"c\" Version=\"30\">\r\n"
                          "    <Title>no path</Title>\r\n"
                          "  </Media>\r\n"
                          "</PremiereData>";

// The search resumes after the inserted text, so a `to` that contains `from` is not rewritten
// again: from "ab" to "abab" on "ab" gives "abab", then the next search starts at 4 and stops.
std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}
} // namespace

class MediaPathCommands : public corvanta::test::DesktopProgram
{
protected:
    // Runs the listing command, which writes one path per line to listFile.
    corvanta::test::ProcessResult list(const fs::path& project, const fs::path& listFile) const
    {
        return run({"-convertPrprojToXML_and_getAllMediaPath", project.string(), listFile.string()});
    }
    // Runs the replacement command; pairs alternate old path and new path, and out names the
    // project to write.
    corvanta::test::ProcessResult replace(const fs::path& out, const std::vector<std::string>& pairs) const
    {
        std::vector<std::string> arguments = {"-replaceAllMediaPathInXml_andConvertToPrproj", out.string()};
        arguments.insert(arguments.end(), pairs.begin(), pairs.end());
        return run(arguments);
    }
};

TEST_F(MediaPathCommands, ListsThenReplacesThePaths)
{
    const fs::path project = writeProject("edit.prproj", kHead + kMediaA + kOffline + kRest);
    const fs::path listFile = projectFolder() / "list.txt";
    auto result = list(project, listFile);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out + result.err, "");
    // Only FilePath values are listed, each ending in CR LF and with escapes kept as in the XML;
    // b's ActualMediaFilePath, a's RelativePath and the path-less "c" add no line.
    EXPECT_EQ(readFile(listFile), "/clips/A.braw\r\n/clips/R&amp;D/B.braw\r\n");

    const fs::path out = projectFolder() / "Edit relinked.prproj";
    // A pair copied from the list with its CR still matches; the later of two pairs for one path wins.
    result = replace(out, {"/clips/A.braw\r", "/new/A.braw", "/clips/R&amp;D/B.braw", "/first/B.braw",
                           "/clips/R&amp;D/B.braw", "/new/R&amp;D/B.braw\r", "/not/in/the/project.braw",
                           "/x.braw"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out + result.err, "");
    // a's FilePath and ActualMediaFilePath both become /new/A.braw, while its RelativePath stays
    // and its OfflineReason line goes.
    const std::string expected =
        replaceAll(replaceAll(kHead + kMediaA + kRest, "<FilePath>/clips/A.braw<", "<FilePath>/new/A.braw<"),
                   "<ActualMediaFilePath>/clips/A.braw<", "<ActualMediaFilePath>/new/A.braw<");
    // b's FilePath takes the later new path without its CR, its ActualMediaFilePath stays because
    // it is not the old path, and the unmatched pair changes nothing; the packed project gains a
    // "\n" after its last line, which had none.
    EXPECT_EQ(projectText(out),
              replaceAll(expected, "<FilePath>/clips/R&amp;D/B.braw<", "<FilePath>/new/R&amp;D/B.braw<") +
                  "\n");
    // The replacement leaves a file named after the output's stem in the Cache folder.
    EXPECT_TRUE(fs::exists(cache() / "Edit relinked"));
}

TEST_F(MediaPathCommands, ProjectsWithoutMediaOrWithABrokenElement)
{
    const fs::path listFile = projectFolder() / "list.txt";
    // A project with no Media element gives an empty list and success.
    auto result = list(writeProject("none.prproj", kHead + "</PremiereData>\r\n"), listFile);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(readFile(listFile), "");

    // Seeding the list file shows that a failed listing leaves it as it was.
    writeFile(listFile, "the previous list");
    // Element "a" never closes, so the search for its end fails.
    result = list(writeProject("open.prproj", kHead + kMediaA + "</PremiereData>\r\n"), listFile);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(
        result.err,
        "getAllMediaFilepathAndReplace - Searching Media Tag - did not find the end of the Media Tag ...");
    EXPECT_EQ(readFile(listFile), "the previous list");
}

TEST_F(MediaPathCommands, Refusals)
{
    const fs::path out = projectFolder() / "out.prproj";
    fs::create_directories(projectFolder());
    // Every case below must leave this existing output untouched.
    writeFile(out, "the user's project");
    struct Case
    {
        std::vector<std::string> arguments;
        int exitCode;
        std::string err;
    };
    // Refusals of the arguments' form exit with 2: a path without its partner, an odd count of
    // paths, a new path holding '<' or a control character, and an old path that is not valid
    // UTF-8 (argument 3 is the first old path). Refusals tied to files exit with 1.
    const Case cases[] = {
        {{"-replaceAllMediaPathInXml_andConvertToPrproj", out.string()},
         2,
         "Impossible to call command_replaceAllMediaPathInXml with less than 4 parameters"},
        {{"-replaceAllMediaPathInXml_andConvertToPrproj", out.string(), "/a"},
         2,
         "Impossible to call command_replaceAllMediaPathInXml with less than 4 parameters"},
        {{"-replaceAllMediaPathInXml_andConvertToPrproj", out.string(), "/a", "/b", "/c"},
         2,
         "Impossible to call command_replaceAllMediaPathInXml with an odd number of arguments"},
        {{"-replaceAllMediaPathInXml_andConvertToPrproj", out.string(), "/a", "/b</FilePath><X>"},
         2,
         "The new media path holds '<' or a control character, which the project XML cannot take as it "
         "stands : "
         "/b</FilePath><X>"},
        {{"-replaceAllMediaPathInXml_andConvertToPrproj", out.string(), "/a", "/b\nc"},
         2,
         "The new media path holds '<' or a control character, which the project XML cannot take as it "
         "stands : "
         "/b\nc"},
        // A path from a project written in another encoding cannot pass the command line as it stands.
        {{"-replaceAllMediaPathInXml_andConvertToPrproj", out.string(), "/clips/\xE9t\xE9.braw", "/b"},
         2,
         "Argument 3 is not valid UTF-8 text"},
        // No unpacked project in the Cache folder yet.
        {{"-replaceAllMediaPathInXml_andConvertToPrproj", out.string(), "/a", "/b"},
         1,
         "getAllMediaFilepathAndReplace - Impossible to open stream"},
        {{"-replaceAllMediaPathInXml_andConvertToPrproj",
          (projectFolder() / "prprojXMLTemp.xml.prproj").string(), "/a", "/b"},
         1,
         "The output project name cannot name a work file in the Cache folder : " +
             (projectFolder() / "prprojXMLTemp.xml.prproj").string()},
        {{"-convertPrprojToXML_and_getAllMediaPath", out.string()},
         2,
         "Impossible to call getAllMediaPathInXml with less than 3 parameters"},
        {{"-convertPrprojToXML_and_getAllMediaPath", (projectFolder() / "missing.prproj").string(), "/tmp/x"},
         1,
         "Prproj File Input does not exist"},
    };
    for (const Case& c : cases)
    {
        // Labels each case by its last argument in failure output.
        SCOPED_TRACE(c.arguments.back());
        const auto result = run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(readFile(out), "the user's project");
    }
    // Of all the failures here, only writing a list file inside a missing folder is reported with
    // -1.
    const auto result =
        list(writeProject("p.prproj", kHead + kMediaA + kRest), projectFolder() / "missing/list.txt");
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_EQ(result.err, "Impossible to write the file out");
}

TEST_F(MediaPathCommands, PathsThatAreNotUtf8AreListedAsTheyStand)
{
    // These bytes are not valid UTF-8; the listing copies them byte for byte, while the
    // replacement refuses them as an argument.
    const std::string latin1 = "/clips/\xE9t\xE9.braw";
    const fs::path project =
        writeProject("latin1.prproj", kHead + "  <Media ObjectUID=\"a\">\r\n    <FilePath>" + latin1 +
                                          "</FilePath>\r\n  </Media>\r\n");
    const fs::path listFile = projectFolder() / "list.txt";
    const auto result = list(project, listFile);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(readFile(listFile), latin1 + "\r\n");
}
