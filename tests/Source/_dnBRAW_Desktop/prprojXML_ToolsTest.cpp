#include "prprojXML_Tools.h"

#include "TempProfile.h"
#include "bmdProjectConversion.h"
#include "bmdProjectValues.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using corvanta::test::readFile;
using corvanta::test::writeFile;

TEST(ProjectXmlLines, StringBetween)
{
    EXPECT_EQ(getStringBetween("<a>x</a>", "<a>", "</a>"), "x");
    EXPECT_EQ(getStringBetween("</a>x<a>", "<a>", "</a>"), "");
    EXPECT_EQ(getStringBetween("k=\"v\" w=\"z\"", "\"", "\""), "v");
    EXPECT_EQ(getStringBetween("<a></a>", "<a>", "</a>"), "");
    EXPECT_EQ(getStringBetween("no markers", "<a>", "</a>"), "");

    std::string target = "kept";
    setStringBetweenIfFound("nothing here", "<a>", "</a>", target);
    EXPECT_EQ(target, "kept");
    setStringBetweenIfFound("<a>new</a>", "<a>", "</a>", target);
    EXPECT_EQ(target, "new");
}

TEST(ProjectXmlLines, CheckMainTag)
{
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
        checkMainTag(c.line, "<Clip ", "</Clip>", "ObjectUID=\"", "\" ", inside, id);
        EXPECT_EQ(inside, c.insideAfter) << c.name;
        EXPECT_EQ(id, c.idAfter) << c.name;
    }
}

class ProjectXmlPasses : public corvanta::test::TempProfileTest
{
protected:
    std::wstring at(const char* name) const { return (profile() / name).wstring(); }
};

TEST_F(ProjectXmlPasses, MediaScanEdgeCases)
{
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
    const std::string closeOn39th = element + "</Media>\n";
    const std::string closeOn40th = element + "<Other/>\n</Media>\n";
    writeFile(profile() / "a.xml",
              closeOn39th + "<Media ObjectUID=\"n\">\n<FilePath>CASE.braw</FilePath>\n</Media>");
    std::vector<std::string> list;
    ResultStatus status = getAllMediaFilepathAndReplace(at("a.xml"), L"", {}, list);
    EXPECT_EQ(status.failed, 0);
    EXPECT_EQ(list, (std::vector<std::string>{"second.braw", "CASE.braw"}));

    status = getAllMediaFilepathAndReplace(at("a.xml"), at("out.xml"),
                                           {{"case.braw", "x"}, {"actual.braw", "new.braw"}}, list);
    EXPECT_EQ(status.failed, 0);
    std::string expected = closeOn39th;
    expected.replace(expected.find("<RelativePath>nodot</RelativePath>\n"), 35, "");
    expected.replace(expected.find("actual.braw"), 11, "new.braw");
    EXPECT_EQ(readFile(profile() / "out.xml"),
              expected + "<Media ObjectUID=\"n\">\n<FilePath>CASE.braw</FilePath>\n</Media>\n");

    writeFile(profile() / "b.xml",
              closeOn40th + "<Media ObjectUID=\"o\">\n<FilePath>later.braw</FilePath>\n</Media>\n");
    list.clear();
    status = getAllMediaFilepathAndReplace(at("b.xml"), L"", {}, list);
    EXPECT_EQ(status.failed, 1);
    EXPECT_EQ(list, std::vector<std::string>{"later.braw"});

    writeFile(profile() / "empty.xml", "");
    list.clear();
    EXPECT_EQ(getAllMediaFilepathAndReplace(at("empty.xml"), at("empty-out.xml"), {}, list).failed, 0);
    EXPECT_EQ(readFile(profile() / "empty-out.xml"), "");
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
    const std::string chain = "<VideoComponentChain ObjectID=\"c\" ClassID=\"k\">\n"
                              "<Component Index=\"0\" ObjectRef=\"gone\"/>\n"
                              "<Component Index=\"99999999999\" ObjectRef=\"big\"/>\n"
                              "<Component Index=\"-3\" ObjectRef=\"negative\"/>\n"
                              "<Component Index=\"x\" ObjectRef=\"text\"/>\n"
                              "<Component Index=\"4\" ObjectRef=\"last\"/>\n"
                              "</VideoComponentChain>\n";
    writeFile(profile() / "in.xml", chain);
    const ComponentDeletionMap deletionMap = {{"c", {"gone"}}};
    ASSERT_EQ(convertBMDProject(at("in.xml"), at("out.xml"), deletionMap).failed, 0);
    std::string expected = chain;
    expected.erase(expected.find("<Component Index=\"0\""), 40);
    expected.replace(expected.find("\"4\""), 3, "\"3\"");
    EXPECT_EQ(readFile(profile() / "out.xml"), expected);
}

TEST_F(ProjectXmlPasses, AMediaPathThatIsNotUtf8IsNoBrawPath)
{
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
    EXPECT_NE(json.find("\"filePath\": \"/\xF0\x9F\x8E\xA5.braw\""), std::string::npos) << json;
}
