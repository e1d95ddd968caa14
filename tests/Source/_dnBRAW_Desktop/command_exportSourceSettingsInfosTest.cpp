/*
 * Drives the desktop program's clip-information switches on synthetic clips made by the test clip
 * writer. -getSourceSettingsInfos takes path and node-ID pairs and prints one JSON object keyed by
 * node ID, framed as < then the document then > and a newline. -generateJsonInfosFromBRAWPath
 * writes the same document, indented, to brawInfos.corvanta in the cache. The tests check values
 * and member order, audio pairs under failing SDK calls, repeated paths and IDs, and unreadable
 * clips. They also cover argument refusals and runs without a usable SDK library or cache folder.
 */
#include "DesktopProgramFixture.h"
#include "braw/clip/ClipWriter.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

namespace fs = std::filesystem;
using corvanta::test::ProcessResult;
using corvanta::test::readFile;
using corvanta::test::writeFile;

namespace
{
// The document inside the one framed line the panel reads; fails the test when the frame is not exact.
rapidjson::Document framedDocument(const ProcessResult& result)
{
    rapidjson::Document document;
    const std::string& out = result.out;
    EXPECT_TRUE(out.size() >= 3 && out.front() == '<' && out.ends_with(">\n")) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    // Below 3 bytes, out.size() - 3 would wrap around, so the frame failure is left to stand and a
    // Null document is returned.
    if (out.size() < 3)
        return document;
    // For <{}>\n, 5 bytes, substr(1, 2) is {}: the leading < and the trailing > and newline are
    // cut.
    document.Parse(out.substr(1, out.size() - 3).c_str());
    EXPECT_FALSE(document.HasParseError()) << out;
    return document;
}

rapidjson::Document parsed(const std::string& text)
{
    rapidjson::Document document;
    document.Parse(text.c_str());
    EXPECT_FALSE(document.HasParseError()) << text;
    return document;
}

// Names come in document order, which rapidjson keeps as inserted, and duplicate names each
// appear, so order and repeats can be asserted where document equality ignores them.
std::vector<std::string> keysOf(const rapidjson::Value& object)
{
    std::vector<std::string> keys;
    for (const auto& member : object.GetObject())
        keys.emplace_back(member.name.GetString());
    return keys;
}
} // namespace

class ClipInfosCommand : public corvanta::test::DesktopProgram
{
protected:
    // Prepends the print-mode switch; pairs alternates clip path and node ID.
    ProcessResult infos(const std::vector<std::string>& pairs) const
    {
        std::vector<std::string> arguments{"-getSourceSettingsInfos"};
        arguments.insert(arguments.end(), pairs.begin(), pairs.end());
        return run(arguments);
    }
    // Where file mode writes its document; the refusal tests check that it is never created.
    fs::path exportFile() const { return product() / "Cache/brawInfos.corvanta"; }
};

TEST_F(ClipInfosCommand, DescribesTheClipAsItWasRecorded)
{
    corvanta::braw::ClipDescription description = corvanta::braw::makeClipDescription(64, 36, 23.976f, 3);
    // At 24 frames a second, 86400 frames are 3600 seconds, the 01:00:00:00 expected below, while
    // timecodeFrames reports 86400 itself.
    description.timecodeBase = 86400;
    // These come back as the string values audioBitDepth 24, audioChannelCount 2, audioSampleRate
    // 48000 and audioSampleCount 6000, after camera_id and lens_type.
    description.audio = {24, 2, 48000, 6000};
    description.metadata.push_back({"camera_id", corvanta::braw::MetadataType::String, false, {}, "A"});
    description.frames[0].metadata.push_back(
        {"lens_type", corvanta::braw::MetadataType::String, false, {}, "Zeiss"});
    // The first frame's settings appear in cameraMetadata as iso 1250, colorTemp 4300, tint -10
    // and exposure 0.5.
    description.frames[0].settings = {1250, 4300, -10, 0.5f};
    const fs::path clip = writeClip("A001_C001.braw", description);

    const auto result = infos({clip.string(), "1001"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    // Checked in the raw text because parsing hides how a number is printed: the float 23.976
    // widened to double prints as 23.97599983215332. The midpoint 0.41 is not cameraMetadata's
    // 0.38, so it comes from the gamma tables removed below.
    EXPECT_NE(result.out.find("\"frameRate\":23.97599983215332,"), std::string::npos);
    EXPECT_NE(result.out.find("\"midpoint\":0.4099999964237213,"), std::string::npos);
    rapidjson::Document document = framedDocument(result);
    ASSERT_TRUE(document.IsObject() && document.HasMember("1001"));

    // The default tone curves are the SDK's constants for the camera: checked for their shape only.
    rapidjson::Value& clipObject = document["1001"];
    const rapidjson::Value& tables = clipObject["gammaControlsPerPreset"];
    ASSERT_TRUE(tables.IsArray() && tables.Size() == 2);
    for (const auto& table : tables.GetArray())
    {
        ASSERT_EQ(table.MemberCount(), 14u);
        EXPECT_STREQ(table.MemberBegin()->name.GetString(), "0");
        for (const auto& entry : table.GetObject())
            EXPECT_TRUE(entry.value["useVideoBlackLvl"].IsBool());
    }
    // Removed so the comparison below covers everything except the SDK's curves.
    clipObject.RemoveMember("gammaControlsPerPreset");

    const std::string expected =
        R"({"1001":{"pproNodeID":"1001","metadata":{"camera_id":"A","lens_type":"Zeiss","audioBitDepth":"24",)"
        R"("audioChannelCount":"2","audioSampleRate":"48000","audioSampleCount":"6000"},"filepath":")" +
        clip.string() +
        R"(","frameRate":23.97599983215332,"framesCount":3,"isoList":[100,125,160,200,250,320,400,500,640,800,)"
        R"(1000,1250,1600,2000,2500,3200,4000,5000,6400,8000,10000,12800,16000,20000,25600],"isoIsReadOnly":0,)"
        R"("colorTempIsReadOnly":0,"tintIsReadOnly":0,"embeddedLutAvailable":0,"sidecarLutAvailable":0,)"
        R"("timecode":"01:00:00:00","timecodeFrames":86400,"timecodeIsDropFrame":0,"hasSidecar":0,)"
        R"("multiCardFiles":0,"cameraMetadata":{"colorScience":5,"gamut":"Blackmagic Design",)"
        R"("gamutCompressionEnabled":0,"gamma":"Blackmagic Design Film","iso":1250,"exposure":0.5,)"
        R"("highlightRecovery":0,"lut":"Disabled","colorTemp":4300,"tint":-10,"saturation":1.0,"contrast":1.0,)"
        R"("midpoint":0.3799999952316284,"highlight":1.0,"shadow":1.0,"whiteLvl":1.0,"blackLvl":0.0,)"
        R"("useVideoBlackLvl":0}}})";
    // Document equality ignores member order, which the next test checks on its own.
    EXPECT_EQ(document, parsed(expected)) << result.out;
}

TEST_F(ClipInfosCommand, MembersComeInTheirOrder)
{
    const fs::path clip = writeClip("A001.braw", 3);
    const auto result = infos({clip.string(), "1001"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    const rapidjson::Document document = framedDocument(result);
    ASSERT_TRUE(document.IsObject() && document.HasMember("1001"));
    // keysOf reads the names as printed, so this pins the order that document equality would not.
    const std::vector<std::string> expected = {"pproNodeID",
                                               "metadata",
                                               "filepath",
                                               "frameRate",
                                               "framesCount",
                                               "isoList",
                                               "isoIsReadOnly",
                                               "colorTempIsReadOnly",
                                               "tintIsReadOnly",
                                               "gammaControlsPerPreset",
                                               "embeddedLutAvailable",
                                               "sidecarLutAvailable",
                                               "timecode",
                                               "timecodeFrames",
                                               "timecodeIsDropFrame",
                                               "hasSidecar",
                                               "multiCardFiles",
                                               "cameraMetadata"};
    EXPECT_EQ(keysOf(document["1001"]), expected);
    EXPECT_EQ(keysOf(document["1001"]["cameraMetadata"]),
              (std::vector<std::string>{"colorScience", "gamut", "gamutCompressionEnabled", "gamma", "iso",
                                        "exposure", "highlightRecovery", "lut", "colorTemp", "tint",
                                        "saturation", "contrast", "midpoint", "highlight", "shadow",
                                        "whiteLvl", "blackLvl", "useVideoBlackLvl"}));
}

TEST_F(ClipInfosCommand, AudioPairsFollowTheMetadata)
{
    struct Case
    {
        const char* name;
        corvanta::braw::AudioFormat audio;
        std::vector<corvanta::braw::FailureSwitch> failures;
        std::vector<std::string> audioKeys;
        std::vector<std::string> logLines;
    };
    // Each failure switch makes the named SDK call fail with -1. A failing getter drops only its
    // own key and logs an Impossible line, while no audio or a failing QueryClipAudio drops all
    // four keys.
    const Case cases[] = {
        {"stereo",
         {24, 2, 48000, 6000},
         {},
         {"audioBitDepth", "audioChannelCount", "audioSampleRate", "audioSampleCount"},
         {"Audio Bit Depth : 24", "Audio Channel Count : 2", "Audio Sample Rate : 48000",
          "Audio Sample Count : 6000"}},
        {"no sound", {}, {}, {}, {"Impossible to Query IID_IBlackmagicRawClipAudio"}},
        {"failing rate",
         {24, 2, 48000, 6000},
         {{"GetAudioSampleRate", -1}},
         {"audioBitDepth", "audioChannelCount", "audioSampleCount"},
         {"Audio Bit Depth : 24", "Impossible to get AudioSampleRate", "Audio Sample Count : 6000"}},
        {"failing depth, count and length",
         {24, 2, 48000, 6000},
         {{"GetAudioBitDepth", -1}, {"GetAudioChannelCount", -1}, {"GetAudioSampleCount", -1}},
         {"audioSampleRate"},
         {"Impossible to get BitDepth", "Impossible to get AudioChannelCount", "Audio Sample Rate : 48000",
          "Impossible to get AudioSampleCount"}},
        {"no audio interface",
         {24, 2, 48000, 6000},
         {{"QueryClipAudio", -1}},
         {},
         {"Impossible to Query IID_IBlackmagicRawClipAudio"}},
    };
    enableLogging("INFO");
    for (const auto& c : cases)
    {
        // Each case writes its own clip, named after the case, and asks for node ID 7.
        corvanta::braw::ClipDescription description = clipDescription(3);
        description.audio = c.audio;
        description.failures = c.failures;
        const fs::path clip = writeClip(std::string(c.name) + ".braw", description);
        const auto result = infos({clip.string(), "7"});
        EXPECT_EQ(result.exitCode, 0) << c.name;
        const rapidjson::Document document = framedDocument(result);
        ASSERT_TRUE(document.IsObject() && document.HasMember("7")) << c.name;
        std::vector<std::string> audioKeys;
        for (const std::string& key : keysOf(document["7"]["metadata"]))
        {
            if (key.starts_with("audio"))
                audioKeys.push_back(key);
        }
        EXPECT_EQ(audioKeys, c.audioKeys) << c.name;
        // The audio pairs come last, after the clip's and the first frame's own pairs.
        const std::vector<std::string> all = keysOf(document["7"]["metadata"]);
        ASSERT_GE(all.size(), c.audioKeys.size()) << c.name;
        // The last audioKeys.size() names of metadata must be exactly the audio keys in order;
        // with no audio, two empty lists are compared.
        EXPECT_EQ(std::vector<std::string>(all.end() - static_cast<long>(c.audioKeys.size()), all.end()),
                  c.audioKeys)
            << c.name;
        const std::string log = commandLog("getSourceSettingsInfos");
        for (const std::string& line : c.logLines)
            EXPECT_NE(log.find(line), std::string::npos) << c.name << ": " << line;
    }
}

// Node ids and paths reach the log as the panel gave them, encoded once.
TEST_F(ClipInfosCommand, LogLinesCarryNonAsciiTextOnce)
{
    enableLogging("INFO");
    const fs::path clip = writeClip("clip \xC3\xA9t\xC3\xA9.braw", 2);
    // Both the node ID and the clip name hold multi-byte UTF-8 sequences.
    const std::string nodeId = "n\xC5\x93ud-\xE2\x82\xAC";
    const auto result = infos({clip.string(), nodeId});
    ASSERT_EQ(result.exitCode, 0);
    const std::string log = commandLog("getSourceSettingsInfos");
    // The framed document reaches the log with the node ID, both as key and as pproNodeID, byte
    // for byte as passed.
    EXPECT_NE(log.find("<{\"" + nodeId + "\":{\"pproNodeID\":\"" + nodeId + "\""), std::string::npos);
    EXPECT_NE(log.find(clip.string()), std::string::npos);
    // A doubly encoded e-acute starts with the encoding of U+00C3.
    EXPECT_EQ(log.find("\xC3\x83"), std::string::npos);
}

TEST_F(ClipInfosCommand, PairsSharingAPathOrANodeId)
{
    const fs::path a = writeClip("a.braw", 2);
    const fs::path b = writeClip("b.braw", 5);
    // The same clip under IDs 1 and 2 gives two entries; the second has an empty metadata object,
    // while its frame count and camera metadata match the first.
    auto result = infos({a.string(), "1", a.string(), "2"});
    EXPECT_EQ(result.exitCode, 0);
    rapidjson::Document document = framedDocument(result);
    ASSERT_EQ(keysOf(document), (std::vector<std::string>{"1", "2"}));
    EXPECT_GT(document["1"]["metadata"].MemberCount(), 0u);
    EXPECT_EQ(document["2"]["metadata"].MemberCount(), 0u);
    EXPECT_EQ(document["2"]["framesCount"], document["1"]["framesCount"]);
    EXPECT_EQ(document["2"]["cameraMetadata"], document["1"]["cameraMetadata"]);

    // Two clips under ID 9 give two members both named 9, in argument order. document["9"] would
    // reach only the first, so they are read by position: 2 frames from a, 5 from b.
    result = infos({a.string(), "9", b.string(), "9"});
    document = framedDocument(result);
    ASSERT_EQ(keysOf(document), (std::vector<std::string>{"9", "9"}));
    const auto members = document.GetObject();
    EXPECT_EQ(members.begin()->value["framesCount"].GetUint64(), 2u);
    EXPECT_EQ((members.begin() + 1)->value["framesCount"].GetUint64(), 5u);
}

TEST_F(ClipInfosCommand, UnreadableClipsAreLeftOut)
{
    const fs::path good = writeClip("good.braw", 2);
    writeFile(clipFolder() / "damaged.braw", "not a clip");
    corvanta::braw::ClipDescription unreadable = clipDescription(2);
    unreadable.failures = {{"Read", 0}};
    const fs::path badFrame = writeClip("bad first frame.braw", unreadable);
    // Of four pairs only good.braw under ID 3 survives. A missing file, a file that is no clip and
    // a clip with a failure switch on Read are left out without an error message or a nonzero
    // exit.
    auto result =
        infos({(clipFolder() / "missing.braw").string(), "1", (clipFolder() / "damaged.braw").string(), "2",
               badFrame.string(), "4", good.string(), "3"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(keysOf(framedDocument(result)), std::vector<std::string>{"3"});

    // With no readable clip the framed document is just {}, still with exit 0.
    result = infos({(clipFolder() / "missing.braw").string(), "1"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "<{}>\n");
}

TEST_F(ClipInfosCommand, ArgumentRefusalsWriteNothing)
{
    const fs::path clip = writeClip("a.braw", 2);
    struct Case
    {
        std::vector<std::string> arguments;
        const char* err;
    };
    // Two arguments fall below three, and an odd number of pair arguments leaves a path without an
    // ID in either mode; both messages name exportSourceSettingsInfos.
    const Case cases[] = {
        {{"-getSourceSettingsInfos", clip.string()},
         "Impossible to call exportSourceSettingsInfos with less than 3 parameters"},
        {{"-getSourceSettingsInfos", clip.string(), "1", clip.string()},
         "Impossible to call exportSourceSettingsInfos with an unpaired clip path or node ID"},
        {{"-generateJsonInfosFromBRAWPath", clip.string(), "1", clip.string()},
         "Impossible to call exportSourceSettingsInfos with an unpaired clip path or node ID"},
    };
    for (const auto& c : cases)
    {
        const auto result = run(c.arguments);
        // Every refusal exits with 2, prints nothing and creates no export file.
        EXPECT_EQ(result.exitCode, 2) << c.arguments.size();
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(fs::exists(exportFile()));
    }
}

TEST_F(ClipInfosCommand, FileModeWritesTheSameDocumentIndented)
{
    const fs::path clip = writeClip("a.braw", 2);
    // The printed document is taken first as the reference for the file written below.
    const rapidjson::Document printed = framedDocument(infos({clip.string(), "5"}));
    const auto result = run({"-generateJsonInfosFromBRAWPath", clip.string(), "5"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    const std::string text = readFile(exportFile());
    // File mode prints nothing and writes CRLF line ends with four-space indents, ending on the
    // closing brace without a final newline.
    EXPECT_TRUE(text.starts_with("{\r\n    \"5\": {\r\n        \"pproNodeID\": \"5\",\r\n")) << text;
    EXPECT_TRUE(text.ends_with("}\r\n}")) << text;
    EXPECT_EQ(parsed(text), printed);
}

TEST_F(ClipInfosCommand, WithoutAUsableSdkLibrary)
{
    const fs::path clip = writeClip("a.braw", 2);
    // bare holds no SDK library, and old holds a copy of the plugin folder's library with one zero
    // byte appended.
    const fs::path bare = profile() / "bare";
    const fs::path oldSdk = profile() / "old";
    fs::create_directories(oldSdk);
    std::string library = readFile(fs::path(CORVANTA_PLUGIN_DIR) / "BlackmagicRawAPI.dll");
    library.push_back('\0');
    writeFile(oldSdk / "BlackmagicRawAPI.dll", library);
    for (const fs::path& folder : {bare, oldSdk})
    {
        auto result = runFrom(folder, {"-getSourceSettingsInfos", clip.string(), "1"});
        EXPECT_EQ(result.exitCode, 2) << folder;
        // Without a usable library, print mode still prints an empty framed document but exits 2
        // with the manager error.
        EXPECT_EQ(result.out, "<{}>\n") << folder;
        EXPECT_EQ(result.err, "Global Manager is nullptr or onError") << folder;

        result = runFrom(folder, {"-generateJsonInfosFromBRAWPath", clip.string(), "1"});
        EXPECT_EQ(result.exitCode, 2) << folder;
        EXPECT_EQ(result.out, "") << folder;
        EXPECT_EQ(result.err, "Global Manager is nullptr or onError") << folder;
        // File mode still leaves {} in the export file while exiting 2.
        EXPECT_EQ(readFile(exportFile()), "{}") << folder;
    }
}

TEST_F(ClipInfosCommand, FileModeWithoutACacheFolder)
{
    const fs::path clip = writeClip("a.braw", 2);
    // A plain file takes the Cache folder's name, so the export file cannot be written and file
    // mode exits 2.
    writeFile(product() / "Cache", "not a folder");
    const auto result = run({"-generateJsonInfosFromBRAWPath", clip.string(), "1"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Impossible to write JSON");
}
