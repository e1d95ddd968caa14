/*
 * Tests the line-based XML passes over Premiere Pro projects. It covers the marker helpers,
 * checkMainTag's tracking of whether a line opens or closes a tagged element, and
 * getAllMediaFilepathAndReplace listing and rewriting media paths. It also covers the byte bound
 * every element-walking pass shares, failure reports for inputs that cannot be opened, and
 * convertBMDProject's renumbering of component indexes. Each fixture test writes input into the
 * temporary profile, runs a pass on wide paths built by at(), and compares ResultStatus.failed,
 * its message and the written text.
 */
#include "prprojXML_Tools.h"

#include "ProjectCommandTest.h"
#include "XmlLineFile.h"
#include "bmdProjectConversion.h"
#include "bmdProjectValues.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using corvanta::test::readFile;
using corvanta::test::writeFile;

TEST(ProjectXmlLines, StringBetween)
{
    // The result is the text after the first start marker up to the next end marker.
    EXPECT_EQ(getStringBetween("<a>x</a>", "<a>", "</a>"), "x");
    // The end marker comes before the start marker here, and that yields an empty string, as do an
    // empty element and absent markers.
    EXPECT_EQ(getStringBetween("</a>x<a>", "<a>", "</a>"), "");
    // With the quote as both markers, only the first quoted value is returned.
    EXPECT_EQ(getStringBetween("k=\"v\" w=\"z\"", "\"", "\""), "v");
    EXPECT_EQ(getStringBetween("<a></a>", "<a>", "</a>"), "");
    EXPECT_EQ(getStringBetween("no markers", "<a>", "</a>"), "");

    std::string target = "kept";
    // Without the markers, the target keeps its earlier value instead of being cleared.
    setStringBetweenIfFound("nothing here", "<a>", "</a>", target);
    EXPECT_EQ(target, "kept");
    setStringBetweenIfFound("<a>new</a>", "<a>", "</a>", target);
    EXPECT_EQ(target, "new");
}

TEST(ProjectXmlLines, CheckMainTag)
{
    // Each case gives the inside flag before and after the line, and the id left behind, starting
    // from "old".
    const struct
    {
        const char* name;
        const char* line;
        uint8_t insideBefore;
        uint8_t insideAfter;
        const char* idAfter;
    } cases[] = {
        {"opening line", "<Clip ObjectUID=\"u1\" ClassID=\"c\">", 0, 1, "u1"},
        {"self-closing line does not open", "<Clip ObjectUID=\"u2\" />", 0, 0, "old"},
        {"self-closing line closes while inside", "<Clip ObjectUID=\"u2\" /></Clip>", 1, 0, "old"},
        {"opening line without an id", "<Clip Other=\"x\">", 0, 0, ""},
        {"opening without an id while inside", "<Clip Other=\"x\"></Clip>", 1, 0, ""},
        {"open and close on one line", "<Clip ObjectUID=\"u3\" ></Clip>", 0, 0, "u3"},
        {"end tag outside the element", "</Clip>", 0, 0, "old"},
        {"end tag inside", "  </Clip>", 1, 0, "old"},
    };
    for (const auto& c : cases)
    {
        uint8_t inside = c.insideBefore;
        std::string id = "old";
        // The id runs from ObjectUID=" to the next quote followed by a space. An opening line
        // without one sets the id to empty and does not count as opening. A closing tag only
        // resets the flag when the flag is set.
        checkMainTag(c.line, "<Clip ", "</Clip>", "ObjectUID=\"", "\" ", inside, id);
        EXPECT_EQ(inside, c.insideAfter) << c.name;
        EXPECT_EQ(id, c.idAfter) << c.name;
    }
}

class ProjectXmlPasses : public corvanta::test::TempProfileTest
{
protected:
    // Wide path of a file in the temporary profile, as the passes take it.
    std::wstring at(const char* name) const { return (profile() / name).wstring(); }
};

TEST_F(ProjectXmlPasses, MediaScanEdgeCases)
{
    // Holds two RelativePath lines, three FilePath lines, one ActualMediaFilePath line, and two
    // values without a dot.
    std::string element = "<Media ObjectUID=\"m\">\n"
                          "<RelativePath>clip.braw</RelativePath>\n"
                          "<RelativePath>nodot</RelativePath>\n"
                          "<FilePath>first.braw</FilePath>\n"
                          "<FilePath>second.braw</FilePath>\n"
                          "<FilePath>nodot</FilePath>\n"
                          "<ActualMediaFilePath>actual.braw</ActualMediaFilePath>\n";
    // Six path lines and 32 others: the closing line is the 39th after the opening one.
    for (int i = 0; i < 32; ++i)
        element += "<Other/>\n";
    // The first element, closed far below its opening line to show that a long element is still
    // scanned to its end.
    const std::string closeOn39th = element + "</Media>\n";
    // Only the actual path: it is the one listed.
    const std::string actualOnly =
        "<Media ObjectUID=\"p\">\n<ActualMediaFilePath>only-actual.braw</ActualMediaFilePath>\n</Media>\n";
    // The last element has no final line feed.
    writeFile(profile() / "a.xml",
              closeOn39th + actualOnly + "<Media ObjectUID=\"n\">\n<FilePath>CASE.braw</FilePath>\n</Media>");
    std::vector<std::string> list;
    ResultStatus status = getAllMediaFilepathAndReplace(at("a.xml"), L"", {}, list);
    EXPECT_EQ(status.failed, 0);
    // One path per element: second.braw from the first element (not first.braw, actual.braw or a
    // dotless value), the lone actual path from the second, and CASE.braw from the third.
    EXPECT_EQ(list, (std::vector<std::string>{"second.braw", "only-actual.braw", "CASE.braw"}));

    // The keys are matched exactly. case.braw leaves CASE.braw unchanged, and actual.braw changes
    // only the ActualMediaFilePath line, not only-actual.braw.
    status = getAllMediaFilepathAndReplace(at("a.xml"), at("out.xml"),
                                           {{"case.braw", "x"}, {"actual.braw", "new.braw"}}, list);
    EXPECT_EQ(status.failed, 0);
    std::string expected = closeOn39th;
    // 35 is the length of that whole line with its line feed; the rewrite drops the dotless
    // RelativePath line.
    expected.replace(expected.find("<RelativePath>nodot</RelativePath>\n"), 35, "");
    // The first occurrence of actual.braw is the ActualMediaFilePath value, and 11 is its length.
    expected.replace(expected.find("actual.braw"), 11, "new.braw");
    // The output ends with a line feed even though the input's last line had none.
    EXPECT_EQ(readFile(profile() / "out.xml"),
              expected + actualOnly + "<Media ObjectUID=\"n\">\n<FilePath>CASE.braw</FilePath>\n</Media>\n");

    // A title and a clip as Premiere Pro writes them close 144 and 106 lines after they open.
    writeFile(profile() / "b.xml",
              corvanta::test::joinLines(corvanta::test::titleMediaElement("t"), "\r\n") +
                  corvanta::test::joinLines(
                      corvanta::test::clipMediaElement("c-000000000001", "D:\\a.braw", 4096), "\n") +
                  "<Media ObjectUID=\"o\">\n<FilePath>later.braw</FilePath>\n</Media>\n");
    list.clear();
    status = getAllMediaFilepathAndReplace(at("b.xml"), L"", {}, list);
    EXPECT_EQ(status.failed, 0);
    EXPECT_EQ(list, (std::vector<std::string>{"D:\\a.braw", "later.braw"}));

    // An empty project is no failure and yields an empty output file.
    writeFile(profile() / "empty.xml", "");
    list.clear();
    EXPECT_EQ(getAllMediaFilepathAndReplace(at("empty.xml"), at("empty-out.xml"), {}, list).failed, 0);
    EXPECT_EQ(readFile(profile() / "empty-out.xml"), "");
}

namespace
{
// An element of exactly `bytes` bytes from its opening line to the line feed of its closing line, its
// `inner` lines followed by 60-column base64 lines.
std::string elementOfSize(const std::string& open, const std::string& inner, const std::string& close,
                          size_t bytes)
{
    // Trace with open "<a>", empty inner, close "</a>" and bytes 100. Text starts at 4 and closing
    // is 5. One 60-Q row fits (4+61+5 < 100) and brings text to 65. The last line gets 100-5-65-1
    // = 29 Qs plus its line feed, giving 95, and the closing line makes 100.
    std::string text = open + "\n" + inner;
    const size_t closing = close.size() + 1;
    const std::string row(60, 'Q');
    // Adds a row only while the row, its line feed and the closing line still fit strictly below
    // the target.
    while (text.size() + row.size() + 1 + closing < bytes)
        text += row + "\n";
    // The last line takes whatever remains, from 0 to 60 characters; bytes must be at least the
    // sizes of open, inner and closing plus 2.
    text += std::string(bytes - closing - text.size() - 1, 'Q') + "\n";
    return text + close + "\n";
}
} // namespace

TEST_F(ProjectXmlPasses, ElementBounds)
{
    // Every pass that walks an element's lines refuses one that grows past the bound without closing, and
    // takes one of exactly the bound whole. Real elements close 100 to 150 lines after they open.
    using Pass = std::function<ResultStatus(const std::wstring& in, const std::wstring& out)>;
    struct Element
    {
        const char* name;
        std::string open;
        std::string inner;
        std::string close;
        Pass pass;
        // The message the pass must fail with when the element is one byte over the bound.
        const wchar_t* limit;
        // Text the written output must contain when the element is exactly at the bound; empty
        // means any output passes.
        std::string kept;
    };
    std::vector<std::string> listed;
    const std::string media = "<Media ObjectUID=\"m\" ClassID=\"c\" Version=\"30\">";
    const std::string filePath = "<FilePath>D:\\Footage\\A.braw</FilePath>\n";
    // Two entries use getAllMediaFilepathAndReplace, one listing only and one rewriting a path.
    // Two strip an Infinite tag, through removeInfiniteTagInMedia and through convertBMDProject.
    // One renames the source effect's match name. The last deletes "own" from chain "c", so the
    // remaining component's index drops from 1 to 0.
    const Element elements[] = {
        {"listed media", media, filePath, "</Media>",
         [&](const std::wstring& in, const std::wstring&)
         { return getAllMediaFilepathAndReplace(in, L"", {}, listed); },
         L"getAllMediaFilepathAndReplace - Searching Media Tag - did not find the end of the Media Tag ...",
         ""},
        {"replaced media", media, filePath, "</Media>",
         [&](const std::wstring& in, const std::wstring& out) {
             return getAllMediaFilepathAndReplace(in, out, {{"D:\\Footage\\A.braw", "E:\\A.braw"}}, listed);
         },
         L"getAllMediaFilepathAndReplace - Searching Media Tag - did not find the end of the Media Tag ...",
         "<FilePath>E:\\A.braw</FilePath>"},
        {"media of the time-shift fix", media, "<Infinite>true</Infinite>\n", "</Media>",
         [](const std::wstring& in, const std::wstring& out) { return removeInfiniteTagInMedia(in, out); },
         L"removeInfiniteTagInMedia - Searching Media Tag - did not find the end of the Media Tag ...", ""},
        {"media of the conversion", media, "<Infinite>true</Infinite>\n", "</Media>",
         [](const std::wstring& in, const std::wstring& out) { return convertBMDProject(in, out, {}); },
         L"convertBMDProject - Searching Media Tag - did not find the end of the Media Tag ...", ""},
        {"effect", "<VideoFilterComponent ObjectID=\"e\" ClassID=\"f\" Version=\"9\">",
         "<MatchName>AE.ADBE BlackmagicRawPremiereSourceEffect</MatchName>\n", "</VideoFilterComponent>",
         [](const std::wstring& in, const std::wstring& out) { return convertBMDProject(in, out, {}); },
         L"Max size reached in Effect Tag", "<MatchName>AE.ADBE_BRAW_Source_Settings</MatchName>"},
        {"listed chain", "<VideoComponentChain ObjectID=\"c\" ClassID=\"k\" Version=\"3\">",
         "<Component Index=\"0\" ObjectRef=\"own\"/>\n<Component Index=\"1\" ObjectRef=\"other\"/>\n",
         "</VideoComponentChain>",
         [](const std::wstring& in, const std::wstring& out) {
             return convertBMDProject(in, out, {{"c", {"own"}}});
         },
         L"Max size reached in Video Component Chain Tag", "<Component Index=\"0\" ObjectRef=\"other\"/>"},
    };
    for (const Element& e : elements)
    {
        // Exactly the bound must pass, and one byte more must fail.
        for (const size_t bytes : {size_t{kMaxXmlElementBytes}, size_t{kMaxXmlElementBytes} + 1})
        {
            SCOPED_TRACE(std::string(e.name) + ", " + std::to_string(bytes) + " bytes");
            writeFile(profile() / "in.xml", "<PremiereData>\n" +
                                                elementOfSize(e.open, e.inner, e.close, bytes) +
                                                "</PremiereData>\n");
            // Removed first so that an output file shows the pass wrote one; a listing-only pass,
            // given an empty output path, writes none, and its list is checked instead.
            fs::remove(profile() / "out.xml");
            listed.clear();
            const ResultStatus status = e.pass(at("in.xml"), at("out.xml"));
            if (bytes == kMaxXmlElementBytes)
            {
                EXPECT_EQ(status.failed, 0) << std::wstring(status.message);
                if (fs::exists(profile() / "out.xml"))
                {
                    const std::string written = readFile(profile() / "out.xml");
                    // Neither Infinite-stripping pass may leave the tag in a written file.
                    EXPECT_EQ(written.find("<Infinite>"), std::string::npos);
                    EXPECT_NE(written.find(e.kept), std::string::npos);
                }
                else
                    EXPECT_EQ(listed, std::vector<std::string>{"D:\\Footage\\A.braw"});
            }
            else
            {
                EXPECT_EQ(status.failed, 1);
                EXPECT_EQ(std::wstring(status.message), e.limit);
                // A refused media element contributes nothing to the list.
                EXPECT_TRUE(listed.empty());
            }
        }
    }
}

TEST_F(ProjectXmlPasses, UnreadableInputsAreFailures)
{
    // Each pass used to report success for an input it could not open, leaving an empty or stale result
    // for the caller to pack or hand to the panel.
    ComponentDeletionMap deletionMap;
    writeFile(profile() / "values.json", "stale");
    ResultStatus status =
        getProjectItemsBRAWSourceSettings_from_BMDProject(at("missing.xml"), at("values.json"), deletionMap);
    EXPECT_EQ(status.failed, 1);
    EXPECT_EQ(std::wstring(status.message), L"Impossible to open In XML Stream");

    writeFile(profile() / "out.xml", "previous");
    status = convertBMDProject(at("missing.xml"), at("out.xml"), deletionMap);
    EXPECT_EQ(status.failed, 1);
    EXPECT_EQ(std::wstring(status.message), L"Impossible to open In XML Stream");
    // The previous output survives the failed conversion.
    EXPECT_EQ(readFile(profile() / "out.xml"), "previous");

    std::vector<std::string> list;
    status = getAllMediaFilepathAndReplace(at("missing.xml"), at("out.xml"), {}, list);
    EXPECT_EQ(std::wstring(status.message), L"getAllMediaFilepathAndReplace - Impossible to open stream");
    status = removeInfiniteTagInMedia(at("missing.xml"), at("out.xml"));
    EXPECT_EQ(std::wstring(status.message), L"removeInfiniteTagInMedia - Impossible to open stream");
    EXPECT_EQ(readFile(profile() / "out.xml"), "previous");
}

TEST_F(ProjectXmlPasses, ComponentIndexesThatCannotBeLowered)
{
    // Two components removed: a later one's index goes down by two.
    const std::string chain = "<VideoComponentChain ObjectID=\"c\" ClassID=\"k\">\n"
                              "<Component Index=\"0\" ObjectRef=\"gone\"/>\n"
                              "<Component Index=\"1\" ObjectRef=\"gone too\"/>\n"
                              "<Component Index=\"99999999999\" ObjectRef=\"big\"/>\n"
                              "<Component Index=\"-3\" ObjectRef=\"negative\"/>\n"
                              "<Component Index=\"x\" ObjectRef=\"text\"/>\n"
                              "<Component Index=\"6\" ObjectRef=\"last\"/>\n"
                              "</VideoComponentChain>\n";
    writeFile(profile() / "in.xml", chain);
    const ComponentDeletionMap deletionMap = {{"c", {"gone", "gone too"}}};
    ASSERT_EQ(convertBMDProject(at("in.xml"), at("out.xml"), deletionMap).failed, 0);
    std::string expected = chain;
    // 40 and 44 are the lengths of the two removed lines, each with its line feed.
    expected.erase(expected.find("<Component Index=\"0\""), 40);
    expected.erase(expected.find("<Component Index=\"1\""), 44);
    expected.replace(expected.find("\"6\""), 3, "\"4\"");
    EXPECT_EQ(readFile(profile() / "out.xml"), expected);
}

TEST_F(ProjectXmlPasses, AMediaPathThatIsNotUtf8IsNoBrawPath)
{
    // A project item leads through its master clip, two video clips and their sources to two
    // media. One media path holds bytes that are not valid UTF-8 and the other holds a valid
    // four-byte UTF-8 sequence. The chain's effect carries an ISO parameter.
    const std::string project =
        "<ClipProjectItem ObjectUID=\"i\" >\n<MasterClip ObjectURef=\"m\"/>\n</ClipProjectItem>\n"
        "<MasterClip ObjectUID=\"m\" >\n<Clip ObjectRef=\"v1\"/>\n<Clip ObjectRef=\"v2\"/>\n"
        "<VideoComponentChain ObjectRef=\"c\"/>\n</MasterClip>\n"
        "<VideoClip ObjectID=\"v1\" >\n<Source ObjectRef=\"s1\"/>\n</VideoClip>\n"
        "<VideoClip ObjectID=\"v2\" >\n<Source ObjectRef=\"s2\"/>\n</VideoClip>\n"
        "<VideoMediaSource ObjectID=\"s1\" >\n<Media ObjectURef=\"a\"/>\n</VideoMediaSource>\n"
        "<VideoMediaSource ObjectID=\"s2\" >\n<Media ObjectURef=\"b\"/>\n</VideoMediaSource>\n"
        "<Media ObjectUID=\"a\" >\n<FilePath>/\xE9t\xE9.braw</FilePath>\n</Media>\n"
        "<Media ObjectUID=\"b\" >\n<FilePath>/\xF0\x9F\x8E\xA5.braw</FilePath>\n</Media>\n"
        "<VideoComponentChain ObjectID=\"c\" >\n<Component Index=\"0\" ObjectRef=\"f\"/>\n"
        "</VideoComponentChain>\n"
        "<VideoFilterComponent ObjectID=\"f\" >\n<Param Index=\"0\" ObjectRef=\"p\"/>\n"
        "<MatchName>AE.ADBE BlackmagicRawPremiereSourceEffect</MatchName>\n</VideoFilterComponent>\n"
        "<VideoComponentParam ObjectID=\"p\" >\n<Name>ISO</Name>\n<ParameterID>1</ParameterID>\n"
        "<StartKeyframe>-91445760000000000,800.,0,0,0,0,0,0</StartKeyframe>\n"
        "</VideoComponentParam>\n";
    writeFile(profile() / "in.xml", project);
    ComponentDeletionMap deletionMap;
    ASSERT_EQ(getProjectItemsBRAWSourceSettings_from_BMDProject(at("in.xml"), at("values.json"), deletionMap)
                  .failed,
              0);
    const std::string json = readFile(profile() / "values.json");
    // The valid path is written to the JSON as is; the test expects no failure even with the other
    // path in the project.
    EXPECT_NE(json.find("\"filePath\": \"/\xF0\x9F\x8E\xA5.braw\""), std::string::npos) << json;
}
