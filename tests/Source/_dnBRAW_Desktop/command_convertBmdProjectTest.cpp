/*
 * Runs the desktop program's -convertBmdProject switch on a small Premiere project and checks
 * three results. The first is the rewritten project, where the camera maker's source effect
 * becomes this system's and this system's own effect is unlinked from chains that held both. The
 * second is the JSON of the camera-maker values written to the cache, and the third is the
 * progress numbers printed on standard output. kProject is the input and converted() derives the
 * expected output from it line by line, so the two must change together. Further tests cover the
 * size bounds on elements and lines, argument refusals, removal of a stale values file and the
 * INFO log.
 */
#include "ProjectCommandTest.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sstream>

namespace fs = std::filesystem;
using corvanta::test::readFile;
using corvanta::test::writeFile;

namespace
{
// Three clip items in a root and a bin; item1's chain holds this system's effect before the camera maker's,
// item3's after it and after another effect, with one more after it; item2's camera-maker effect keeps no
// value, and the bin's second item has an index that is no number.
const std::vector<std::string> kProject = {
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>",
    "<PremiereData Version=\"3\">",
    "  <RootProjectItem ObjectUID=\"root\" ClassID=\"r\" Version=\"1\">",
    "    <ID>root-id</ID>",
    "    <Item Index=\"0\" ObjectURef=\"item1\"/>",
    "    <Item Index=\"1\" ObjectURef=\"bin1\"/>",
    "  </RootProjectItem>",
    "  <BinProjectItem ObjectUID=\"bin1\" ClassID=\"b\" Version=\"1\">",
    "    <ID>bin-id</ID>",
    "    <Item Index=\"a1\" ObjectURef=\"item2\"/>",
    "    <Item Index=\"3\" X=\"y\" ObjectURef=\"item3\"/>",
    "  </BinProjectItem>",
    "  <ClipProjectItem ObjectUID=\"item1\" ClassID=\"x\" Version=\"1\">",
    "    <ID>id-1</ID>",
    "    <MasterClip ObjectURef=\"mc1\"/>",
    "  </ClipProjectItem>",
    "  <ClipProjectItem ObjectUID=\"item2\" ClassID=\"x\" Version=\"1\">",
    "    <ID>id-2</ID>",
    "    <MasterClip ObjectURef=\"mc2\"/>",
    "  </ClipProjectItem>",
    "  <ClipProjectItem ObjectUID=\"item3\" ClassID=\"x\" Version=\"1\">",
    "    <ID>id-3</ID>",
    "    <MasterClip ObjectURef=\"mc3\"/>",
    "  </ClipProjectItem>",
    "  <MasterClip ObjectUID=\"mc3\" ClassID=\"m\" Version=\"1\">",
    "    <VideoComponentChain ObjectRef=\"chain3\"/>",
    "  </MasterClip>",
    "  <MasterClip ObjectUID=\"mc1\" ClassID=\"m\" Version=\"1\">",
    "    <Clip Index=\"0\" ObjectRef=\"vc1\"/>",
    "    <VideoComponentChain ObjectRef=\"chain1\"/>",
    "  </MasterClip>",
    "  <MasterClip ObjectUID=\"mc2\" ClassID=\"m\" Version=\"1\">",
    "    <Clip Index=\"0\" ObjectRef=\"vc2\"/>",
    "    <VideoComponentChain ObjectRef=\"chain2\"/>",
    "  </MasterClip>",
    "  <VideoClip ObjectID=\"vc1\" ClassID=\"v\" Version=\"1\">",
    "    <Source ObjectRef=\"src1\"/>",
    "  </VideoClip>",
    "  <VideoClip ObjectID=\"vc2\" ClassID=\"v\" Version=\"1\">",
    "    <Source ObjectRef=\"src2\"/>",
    "  </VideoClip>",
    "  <VideoMediaSource ObjectID=\"src1\" ClassID=\"s\" Version=\"1\">",
    "    <Media ObjectURef=\"media1\"/>",
    "  </VideoMediaSource>",
    "  <VideoMediaSource ObjectID=\"src2\" ClassID=\"s\" Version=\"1\">",
    "    <Media ObjectURef=\"media2\"/>",
    "  </VideoMediaSource>",
    "  <Media ObjectUID=\"media1\" ClassID=\"c\" Version=\"1\">",
    "    <FilePath>/clips/A001.braw</FilePath>",
    "    <Infinite>true</Infinite>",
    "    <OfflineReason>2</OfflineReason>",
    "  </Media>",
    "  <Media ObjectUID=\"media2\" ClassID=\"c\" Version=\"1\">",
    "    <FilePath>/clips/A002.BRAW</FilePath>",
    "  </Media>",
    "  <VideoComponentChain ObjectID=\"chain1\" ClassID=\"k\" Version=\"1\">",
    "    <Component Index=\"0\" ObjectRef=\"own1\"/>",
    "    <Component Index=\"1\" ObjectRef=\"bmd1\"/>",
    "    <Component Index=\"2\" ObjectRef=\"fx1\"/>",
    "  </VideoComponentChain>",
    "  <VideoComponentChain ObjectID=\"chain2\" ClassID=\"k\" Version=\"1\">",
    "    <Component Index=\"0\" ObjectRef=\"bmd2\"/>",
    "  </VideoComponentChain>",
    "  <VideoComponentChain ObjectID=\"chain3\" ClassID=\"k\" Version=\"1\">",
    "    <Component Index=\"0\" ObjectRef=\"bmd3\"/>",
    "    <Component Index=\"1\" ObjectRef=\"fx3\"/>",
    "    <Component Index=\"2\" ObjectRef=\"own3\"/>",
    "    <Component Index=\"3\" ObjectRef=\"fx3b\"/>",
    "  </VideoComponentChain>",
    "  <VideoFilterComponent ObjectID=\"bmd1\" ClassID=\"f\" Version=\"1\">",
    "    <Param Index=\"0\" ObjectRef=\"p1\"/>",
    "    <Param Index=\"1\" ObjectRef=\"p2\"/>",
    "    <Param Index=\"2\" ObjectRef=\"p3\"/>",
    "    <MatchName>AE.ADBE BlackmagicRawPremiereSourceEffect</MatchName>",
    "    <DisplayName>Blackmagic RAW</DisplayName>",
    "  </VideoFilterComponent>",
    "  <VideoFilterComponent ObjectID=\"own1\" ClassID=\"f\" Version=\"1\">",
    "    <Param Index=\"0\" ObjectRef=\"p9\"/>",
    "    <MatchName>AE.ADBE_BRAW_Source_Settings</MatchName>",
    "  </VideoFilterComponent>",
    "  <VideoFilterComponent ObjectID=\"fx1\" ClassID=\"f\" Version=\"1\">",
    "    <Param Index=\"0\" ObjectRef=\"p8\"/>",
    "    <MatchName>AE.ADBE Other</MatchName>",
    "    <DisplayName>Blackmagic RAW look</DisplayName>",
    "  </VideoFilterComponent>",
    "  <VideoFilterComponent ObjectID=\"bmd2\" ClassID=\"f\" Version=\"1\">",
    "    <Param Index=\"0\" ObjectRef=\"p3\"/>",
    "    <MatchName>AE.ADBE BlackmagicRawPremiereSourceEffect</MatchName>",
    "  </VideoFilterComponent>",
    "  <VideoFilterComponent ObjectID=\"bmd3\" ClassID=\"f\" Version=\"1\">",
    "    <Param Index=\"0\" ObjectRef=\"p1\"/>",
    "    <MatchName>AE.ADBE BlackmagicRawPremiereSourceEffect</MatchName>",
    "  </VideoFilterComponent>",
    "  <VideoFilterComponent ObjectID=\"fx3\" ClassID=\"f\" Version=\"1\">",
    "    <Param Index=\"0\" ObjectRef=\"p8\"/>",
    "    <MatchName>AE.ADBE Other</MatchName>",
    "  </VideoFilterComponent>",
    "  <VideoFilterComponent ObjectID=\"own3\" ClassID=\"f\" Version=\"1\">",
    "    <Param Index=\"0\" ObjectRef=\"p9\"/>",
    "    <MatchName>AE.ADBE_BRAW_Source_Settings</MatchName>",
    "  </VideoFilterComponent>",
    "  <VideoFilterComponent ObjectID=\"fx3b\" ClassID=\"f\" Version=\"1\">",
    "    <Param Index=\"0\" ObjectRef=\"p8\"/>",
    "    <MatchName>AE.ADBE Other</MatchName>",
    "  </VideoFilterComponent>",
    "  <VideoComponentParam ObjectID=\"p1\" ClassID=\"p\" Version=\"1\">",
    "    <Name>ISO</Name>",
    "    <ParameterID>1</ParameterID>",
    "    <ParameterControlType>2</ParameterControlType>",
    "    <LowerBound>100</LowerBound>",
    "    <UpperBound>3200</UpperBound>",
    "    <StartKeyframe>-91445760000000000,800.,0,0,0,0,0,0</StartKeyframe>",
    "  </VideoComponentParam>",
    "  <VideoComponentParam ObjectID=\"p2\" ClassID=\"p\" Version=\"1\">",
    "    <ParameterID>7</ParameterID>",
    "    <ParameterControlType>4</ParameterControlType>",
    "    <StartKeyframe>-91445760000000000,1,0,0,0,0,0,0</StartKeyframe>",
    "  </VideoComponentParam>",
    "  <VideoComponentParam ObjectID=\"p3\" ClassID=\"p\" Version=\"1\">",
    "    <Name>Tint</Name>",
    "    <ParameterID>9</ParameterID>",
    "    <StartKeyframe>-91445760000000000,5,0,0,0,0,0,1</StartKeyframe>",
    "  </VideoComponentParam>",
    "</PremiereData>",
};

// Compared structurally, so member order does not matter. p3 yields no entry, so item1 keeps only
// p1 and p2, and item2, whose only parameter is p3, is left out. A missing Name, LowerBound or
// UpperBound becomes an empty string, and value is the second field of StartKeyframe kept as text,
// such as 800. item3's filePath is empty because mc3 holds no Clip leading to a media. item2's
// index is -1 because a1 is no number.
const char* const kExpectedValues = R"({
    "corvantaSourceSettingsDetected": 1,
    "bothPluginsOnSameProjectItemDetected": 1,
    "bmdSourceSettings": {
        "item1": {
            "ssValues": {
                "1": {"name": "ISO", "value": "800.", "type": "2", "lowerBound": "100", "upperBound": "3200"},
                "7": {"name": "", "value": "1", "type": "4", "lowerBound": "", "upperBound": ""}
            },
            "filePath": "/clips/A001.braw",
            "ID": "id-1",
            "itemHadBothSSPlugins": 1
        },
        "item3": {
            "ssValues": {
                "1": {"name": "ISO", "value": "800.", "type": "2", "lowerBound": "100", "upperBound": "3200"}
            },
            "filePath": "",
            "ID": "id-3",
            "itemHadBothSSPlugins": 1
        }
    },
    "projectItemKeyToBinIndex": {
        "bin1": {"binKey": "root", "index": 1},
        "item1": {"binKey": "root", "index": 0},
        "item2": {"binKey": "bin1", "index": -1},
        "item3": {"binKey": "bin1", "index": 3}
    },
    "binKeyToID": {"bin1": "bin-id", "root": "root-id"}
})";

// Appends end after every line, the last included, so the text ends with a line end just as the
// expected output does.
std::string joined(const std::vector<std::string>& lines, const char* end)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + end;
    return text;
}

// Builds the expected output from kProject. Inside each effect whose ObjectID starts with bmd, the
// Param lines are dropped. The Infinite and OfflineReason lines go, and the chain references to
// own1 and own3 are removed, with the components after them renumbered down by one. The camera
// maker's MatchName then becomes this system's.
std::vector<std::string> converted()
{
    std::vector<std::string> lines;
    bool inBmdEffect = false;
    for (std::string line : kProject)
    {
        // The opening line sets the flag before the filter below and the closing line clears it
        // first, so only lines strictly inside a bmd effect are filtered; its opening, MatchName
        // and closing lines stay.
        if (line.find("<VideoFilterComponent ObjectID=\"bmd") != std::string::npos)
            inBmdEffect = true;
        if (line.find("</VideoFilterComponent>") != std::string::npos)
            inBmdEffect = false;
        if ((inBmdEffect && line.find("Param") != std::string::npos) ||
            line.find("<Infinite>") != std::string::npos ||
            line.find("<OfflineReason>") != std::string::npos ||
            line.find("<Component Index=\"2\" ObjectRef=\"own3\"/>") != std::string::npos ||
            line.find("ObjectRef=\"own1\"/>") != std::string::npos)
            continue;
        // Each pair replaces only its first occurrence and matches substrings, so fx1's display
        // name Blackmagic RAW look also becomes Corvanta Source Settings look, and the expected
        // output holds the program to the same.
        for (const auto& [from, to] :
             {std::pair<std::string, std::string>{"AE.ADBE BlackmagicRawPremiereSourceEffect",
                                                  "AE.ADBE_BRAW_Source_Settings"},
              {"Blackmagic RAW", "Corvanta Source Settings"},
              {"Index=\"1\" ObjectRef=\"bmd1\"", "Index=\"0\" ObjectRef=\"bmd1\""},
              {"Index=\"2\" ObjectRef=\"fx1\"", "Index=\"1\" ObjectRef=\"fx1\""},
              {"Index=\"3\" ObjectRef=\"fx3b\"", "Index=\"2\" ObjectRef=\"fx3b\""}})
            if (const size_t at = line.find(from); at != std::string::npos)
                line.replace(at, from.size(), to);
        lines.push_back(line);
    }
    return lines;
}
} // namespace

class BmdProjectConversion : public corvanta::test::DesktopProgram
{
protected:
    // The values JSON goes to the cache folder, not next to the output project.
    fs::path valuesJson() const { return cache() / "tempBMDProjectSourceSettingsValues.json"; }
    corvanta::test::ProcessResult convert(const fs::path& in, const fs::path& out) const
    {
        // The input path comes before the output path, both after the switch.
        return run({"-convertBmdProject", in.string(), out.string()});
    }
};

TEST_F(BmdProjectConversion, ConvertsTheEffectsAndWritesTheirValues)
{
    // The input uses CRLF and the expected output is joined with CRLF too, so line ends must pass
    // through unchanged.
    const fs::path project = writeProject("bmd.prproj", joined(kProject, "\r\n"));
    const fs::path out = projectFolder() / "out.prproj";
    const auto result = convert(project, out);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(projectText(out), joined(converted(), "\r\n"));

    rapidjson::Document written;
    rapidjson::Document expected;
    written.Parse(readFile(valuesJson()).c_str());
    expected.Parse(kExpectedValues);
    ASSERT_FALSE(written.HasParseError());
    ASSERT_FALSE(expected.HasParseError());
    // rapidjson equality matches object members by name, not position, so only the raw-text check
    // below pins the first member and the pretty-printed layout of CRLF and four-space indents.
    EXPECT_TRUE(written == expected) << readFile(valuesJson());
    EXPECT_NE(readFile(valuesJson()).find("\r\n    \"corvantaSourceSettingsDetected\": 1"),
              std::string::npos);

    // The values pass counts to 50 without line ends, then the conversion pass from 55 to 100, one line each.
    // The first value is where the scan stands in the XML text after its first line, not how far the
    // unpacking has read the project, which a small project gives whole at once.
    std::ostringstream first;
    // The first line is 39 bytes, plus 2 for its CRLF, so 41 bytes over the length of the whole
    // joined text, times 50. Streamed as a float with the stream's default six significant digits,
    // it must match the printed value exactly.
    first << "<"
          << static_cast<float>(kProject[0].size() + 2) /
                 static_cast<float>(joined(kProject, "\r\n").size()) * 50.0f
          << ">";
    // rfind from position 0 matches only at the start, so the output must begin with that value.
    EXPECT_EQ(result.out.rfind(first.str(), 0), 0u) << result.out.substr(0, 40);
    const size_t passEnd = result.out.find("<50><54>");
    ASSERT_NE(passEnd, std::string::npos);
    // Everything before the <50><54> join is on one line: the values pass prints no newline.
    EXPECT_EQ(result.out.substr(0, passEnd).find('\n'), std::string::npos);
    // One step per line, but the 43 lines read inside the eight effects, two media and the two listed chains.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'),
              static_cast<long>(kProject.size() - 43));
    EXPECT_EQ(result.out.substr(result.out.size() - 6), "<100>\n");
    // The run ends on <100> and a newline, and an entry named out is left in the cache folder.
    EXPECT_TRUE(fs::exists(cache() / "out"));
    // The unpacked project of the Cache folder is the listing's, which only the replacement reads.
    EXPECT_FALSE(fs::exists(cache() / "prprojXMLTemp.xml"));
}

TEST_F(BmdProjectConversion, ElementBoundsRefuseOnlyElementsThatNeverClose)
{
    struct Case
    {
        const char* name;
        std::string body;
        const char* err;
    };
    // Elements of many lines but a few kilobytes are whole; past 16 MiB an element never closed.
    const auto effect = [](size_t lines, size_t lineBytes)
    {
        std::string text = "<VideoFilterComponent ObjectID=\"e\" ClassID=\"f\" Version=\"1\">\r\n";
        for (size_t i = 1; i < lines; ++i)
            text += "  <Param Index=\"" + std::string(lineBytes, '1') + "\" ObjectRef=\"p\"/>\r\n";
        return text + "</VideoFilterComponent>\r\n";
    };
    // Leaves the chain open, and the caller appends the closing tag only for the 150-line case;
    // chain1 is a chain the project lists for deletion. chain(1100, 16 * 1024) holds 1100 lines of
    // 16384 x each, 18,022,400 bytes, and never closes.
    const auto chain = [](size_t lines, size_t lineBytes)
    {
        std::string text = "<VideoComponentChain ObjectID=\"chain1\" ClassID=\"k\" Version=\"1\">\r\n";
        for (size_t i = 0; i < lines; ++i)
            text += "  <Other>" + std::string(lineBytes, 'x') + "</Other>\r\n";
        return text;
    };
    const Case cases[] = {
        {"an effect closing on its 1000th line", effect(1000, 1), ""},
        {"a listed chain of 150 lines",
         joined(kProject, "\r\n") + chain(150, 1) + "</VideoComponentChain>\r\n", ""},
        {"an effect over 16 MiB", effect(1100, 16 * 1024), "Max size reached in Effect Tag"},
        {"a listed chain over 16 MiB", joined(kProject, "\r\n") + chain(1100, 16 * 1024),
         "Max size reached in Video Component Chain Tag"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every case gets a PremiereData opening line; the chain cases append their chain after
        // the whole of kProject, past its closing tag.
        const fs::path project = writeProject("limit.prproj", "<PremiereData>\r\n" + c.body);
        const fs::path out = projectFolder() / "out.prproj";
        // Removed first so an output left by an earlier case cannot pass the existence check.
        fs::remove(out);
        const auto result = convert(project, out);
        EXPECT_EQ(result.err, c.err);
        // An empty expected error means success, with exit 0 and an output file; any refusal exits
        // 1 and writes no output.
        EXPECT_EQ(result.exitCode, *c.err == '\0' ? 0 : 1);
        EXPECT_EQ(fs::exists(out), *c.err == '\0');
    }
}

TEST_F(BmdProjectConversion, RefusalsLeaveEverythingAlone)
{
    const fs::path project = writeProject("bmd.prproj", joined(kProject, "\n"));
    // The switch and one path make two parameters, below the three required, and this refusal
    // exits with 2 rather than 1.
    auto result = run({"-convertBmdProject", project.string()});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "Impossible to call command_convertBmdProject with less than 3 parameters");
    result = convert(projectFolder() / "missing.prproj", projectFolder() / "out.prproj");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "Prproj File Input does not exist");
    // A missing input is refused before the cache folder is even created.
    EXPECT_FALSE(fs::exists(cache()));
    // An output named after the values file plus .prproj is refused with 1, and no values file is
    // left in the cache.
    result = convert(project, projectFolder() / "tempBMDProjectSourceSettingsValues.json.prproj");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(fs::exists(valuesJson()));
}

TEST_F(BmdProjectConversion, AValuesFileFromAnEarlierRunNeverSurvives)
{
    // A values file is put in place first, so the assertion below shows the program removes it
    // even when the conversion fails.
    fs::create_directories(cache());
    writeFile(valuesJson(), "{\"values\": \"of another project\"}");
    const fs::path project = writeProject("long.prproj", "<PremiereData>\r\n<D>" +
                                                             std::string(17 * 1024 * 1024, 'x') + "</D>\r\n");
    const auto result = convert(project, projectFolder() / "out.prproj");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err.find("Line 2 of the project XML is longer than 16777216 bytes"), 0u);
    EXPECT_FALSE(fs::exists(valuesJson()));
    EXPECT_FALSE(fs::exists(projectFolder() / "out.prproj"));
}

TEST_F(BmdProjectConversion, LogsWhatItFoundAtInfo)
{
    // Logs at INFO, and the project is joined with bare LF, which the conversion also accepts.
    enableLogging("INFO");
    const fs::path project = writeProject("bmd.prproj", joined(kProject, "\n"));
    ASSERT_EQ(convert(project, projectFolder() / "out.prproj").exitCode, 0);
    const std::string log = commandLog("convertBmdProject");
    // The bin index line logs item2's index text as everything from a1 up to item2, the quote and
    // attribute name included.
    for (const char* line :
         {"Map : videoFilterComponent_ToDeleteIn_VideoFilterComponentChain", "    chain1 : [own1, ]",
          "    chain3 : [own3, ]", "      - ISO (id:1, type:2, low:100, upp:3200) -> 800.",
          "Id : item2 has no ssValue !",
          "When getting projectItem index from Bin - Impossible to convert index to Str. Str : a1\" "
          "ObjectURef=\"item2 Bin ID : bin1",
          "    - Removing Line : ", "Getting Source Settings without error",
          "Process finished without error"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}
