/*
 * Tests the JSON that describes BRAW clips to the panel. The first tests fill a hand-made
 * SourceSettingsInitData record through fillJsonWithClipInfos and compare the exact text: which
 * members a default record leaves out, member order and float formatting, the capped ISO list, and
 * null in place of non-finite reals. The ClipInfosDocument fixture starts a desktop instance and
 * its manager, then writes synthetic clips, some set up to fail, into the profile. Its tests check
 * which node-id members createJsonWithBRAWInfos keeps and which failure message it returns, and
 * that fillJsonObjectWithBRAWInfos adds metadata only on the first fill of a clip.
 */
#include "brawInfos_Tools.h"

#include "DesktopCommands.h"
#include "Instance.h"
#include "Manager.h"
#include "RecordText.h"
#include "TempProfile.h"
#include "braw/clip/ClipWriter.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>

using corvanta::records::setFieldText;

namespace
{
std::string clipObjectText(const SourceSettingsInitData& initData)
{
    JsonFile json;
    fillJsonWithClipInfos(initData, json, json.document());
    // If the JSON cannot be turned into text, the marker matches none of the expected strings, so
    // the test fails visibly.
    return json.toString().value_or("<refused>");
}
} // namespace

TEST(ClipInfos, EmptyRecordOmitsRateAndCount)
{
    SourceSettingsInitData initData;
    setFieldText(initData.filepath, std::wstring(L"/clips/A001.braw"));
    const std::string text = clipObjectText(initData);
    // With a default record, nothing comes between filepath and isoList: neither frameRate nor
    // framesCount is written.
    EXPECT_TRUE(text.starts_with("{\"filepath\":\"/clips/A001.braw\",\"isoList\":[],\"isoIsReadOnly\":0,"))
        << text;
    EXPECT_NE(text.find("\"gammaControlsPerPreset\":[{},{}]"), std::string::npos) << text;
    EXPECT_NE(text.find("\"timecode\":\"00:00:00:00\",\"timecodeFrames\":-1,"), std::string::npos) << text;
}

TEST(ClipInfos, EveryMemberInOrder)
{
    SourceSettingsInitData initData;
    setFieldText(initData.filepath, std::wstring(L"/clips/caf\u00e9.braw"));
    initData.frameRate = 23.976f;
    initData.framesCount = 48;
    initData.isoList[0] = 400;
    initData.isoList[1] = 800;
    initData.isoCount = 2;
    initData.tintIsReadOnly = 1;
    // Only entries 0, 1 and 3 of the second preset become available, and only entry 3 uses the
    // video black level. The expected text lists exactly those keys, and preset 0 stays {}.
    for (size_t index : {0, 1, 3})
    {
        initData.gammaControlsPerPreset[1][index].available = 1;
        initData.gammaControlsPerPreset[1][index].values.useVideoBlackLevel = index == 3 ? 1 : 0;
    }
    initData.timecodeFrames = 86400;
    initData.clipPrefs.frameAttributes.tint = -10;
    initData.clipPrefs.frameAttributes.exposure = 0.5f;

    // The floats are widened to double when written, so 0.41f shows as 0.4099999964237213 and
    // 23.976f as 23.97599983215332.
    const std::string curve =
        "\"saturation\":1.0,\"contrast\":0.5,\"midpoint\":0.4099999964237213,\"highlight\":1.0,"
        "\"shadow\":1.0,\"whiteLvl\":1.0,\"blackLvl\":0.0";
    // useVideoBlackLvl is written as a boolean in a preset but as 0 in cameraMetadata.
    const std::string expected =
        "{\"filepath\":\"/clips/caf\xC3\xA9.braw\",\"frameRate\":23.97599983215332,\"framesCount\":48,"
        "\"isoList\":[400,800],\"isoIsReadOnly\":0,\"colorTempIsReadOnly\":0,\"tintIsReadOnly\":1,"
        "\"gammaControlsPerPreset\":[{},{\"0\":{" +
        curve + ",\"useVideoBlackLvl\":false},\"1\":{" + curve + ",\"useVideoBlackLvl\":false},\"3\":{" +
        curve +
        ",\"useVideoBlackLvl\":true}}],"
        "\"embeddedLutAvailable\":0,\"sidecarLutAvailable\":0,\"timecode\":\"00:00:00:00\","
        "\"timecodeFrames\":86400,"
        "\"timecodeIsDropFrame\":0,\"hasSidecar\":0,\"multiCardFiles\":0,\"cameraMetadata\":{"
        "\"colorScience\":4,"
        "\"gamut\":\"Blackmagic Design\",\"gamutCompressionEnabled\":0,\"gamma\":\"Blackmagic Design Film\","
        "\"iso\":800,\"exposure\":0.5,\"highlightRecovery\":0,\"lut\":\"Disabled\",\"colorTemp\":5500,"
        "\"tint\":-10," +
        curve + ",\"useVideoBlackLvl\":0}}";
    EXPECT_EQ(clipObjectText(initData), expected);
}

TEST(ClipInfos, AnIsoCountBeyondTheListIsCapped)
{
    SourceSettingsInitData initData;
    initData.isoCount = 1000;
    const std::string text = clipObjectText(initData);
    const auto start = text.find("\"isoList\":[");
    const auto end = text.find(']', start);
    // The count of commas between the brackets is one less than the number of entries. So the list
    // stops at kInitIsoCapacity entries even though isoCount claims 1000.
    EXPECT_EQ(std::count(text.begin() + static_cast<long>(start), text.begin() + static_cast<long>(end), ','),
              static_cast<long>(kInitIsoCapacity - 1));
}

// JSON has no NaN or infinity: a clip that reports one must still give a document the panel can parse.
TEST(ClipInfos, NonFiniteRealsAreWrittenAsNull)
{
    struct Case
    {
        const char* name;
        void (*set)(SourceSettingsInitData&);
        const char* fragment;
    };
    const Case cases[] = {
        {"nan frame rate", [](SourceSettingsInitData& d) { d.frameRate = std::nanf(""); },
         "\"frameRate\":null,"},
        {"infinite exposure",
         [](SourceSettingsInitData& d)
         { d.clipPrefs.frameAttributes.exposure = std::numeric_limits<float>::infinity(); },
         "\"exposure\":null,"},
        {"negative infinite contrast",
         [](SourceSettingsInitData& d) { d.clipPrefs.clipAttributes.gammaControls.contrast = -HUGE_VALF; },
         "\"contrast\":null,"},
    };
    for (const auto& c : cases)
    {
        SourceSettingsInitData initData;
        c.set(initData);
        const std::string text = clipObjectText(initData);
        EXPECT_NE(text.find(c.fragment), std::string::npos) << c.name << ": " << text;
        // Parsing the text again shows that the null written in place of the value keeps the
        // document valid.
        rapidjson::Document reread;
        reread.Parse(text.c_str());
        EXPECT_FALSE(reread.HasParseError()) << c.name;
    }
}

class ClipInfosDocument : public corvanta::test::TempProfileTest
{
protected:
    // The order matters: the profile comes first, then the instance, the plugins and the manager,
    // whose init must return 0. TearDown releases the global manager before the profile goes.
    void SetUp() override
    {
        TempProfileTest::SetUp();
        createInstance(PluginKind::Desktop);
        initBM(std::filesystem::path(CORVANTA_PLUGIN_DIR).wstring());
        ASSERT_EQ(createManager().init(), 0u);
        std::filesystem::create_directories(profile() / "clips");
    }
    void TearDown() override
    {
        releaseGlobalManager();
        TempProfileTest::TearDown();
    }
    // Each clip is a small synthetic file, and `failures` makes chosen operations of it fail, such
    // as the read that unreadable.braw fails.
    std::wstring clip(const std::string& name, std::vector<corvanta::braw::FailureSwitch> failures = {}) const
    {
        corvanta::braw::ClipDescription description = corvanta::braw::makeClipDescription(64, 36, 24.0f, 2);
        description.audio = {16, 1, 48000, 4000};
        description.failures = std::move(failures);
        const std::filesystem::path path = profile() / "clips" / name;
        corvanta::braw::writeSyntheticClip(path, description);
        return path.wstring();
    }
};

TEST_F(ClipInfosDocument, OneMemberPerPairThatCouldBeDescribed)
{
    const std::wstring good = clip("good.braw");
    const std::wstring unreadable = clip("unreadable.braw", {{"Read", 0}});
    const std::wstring missing = (profile() / "clips/missing.braw").wstring();
    struct Case
    {
        const char* name;
        std::vector<std::wstring> paths;
        std::vector<std::wstring> nodeIds;
        std::vector<std::string> keys;
        const wchar_t* message;
    };
    // A pair that cannot be described leaves no member. The status carries the last failure, as
    // the unreadable-then-missing case shows: its message is the missing clip's "Adding Clip
    // failed". A node id given twice yields two members of the same name.
    const Case cases[] = {
        {"no pairs", {}, {}, {}, L""},
        {"one pair", {good}, {L"11"}, {"11"}, L""},
        {"missing clip first", {missing, good}, {L"1", L"2"}, {"2"}, L"Adding Clip failed"},
        {"unreadable first frame",
         {good, unreadable},
         {L"1", L"2"},
         {"1"},
         L"Filling JSON Infos from BRAW Failed"},
        {"the last failure names the status", {unreadable, missing}, {L"1", L"2"}, {}, L"Adding Clip failed"},
        {"one node id twice", {good, good}, {L"5", L"5"}, {"5", "5"}, L""},
    };
    for (const auto& c : cases)
    {
        JsonFile json;
        json.reset();
        const ResultStatus status = createJsonWithBRAWInfos(json, json.document(), c.paths, c.nodeIds);
        std::vector<std::string> keys;
        for (const auto& member : json.document().GetObject())
            keys.emplace_back(member.name.GetString());
        EXPECT_EQ(keys, c.keys) << c.name;
        // failed is 1 exactly when a message is expected, and 0 with an empty message.
        EXPECT_EQ(status.failed, c.message[0] != L'\0' ? 1 : 0) << c.name;
        EXPECT_STREQ(status.message, c.message) << c.name;
    }
}

TEST_F(ClipInfosDocument, MetadataOnlyWhenTheRecordIsFirstBuilt)
{
    const std::wstring path = clip("a.braw");
    uint64_t clipID = 0;
    // The clip must already be in the manager so that its ID can be passed to each fill.
    ASSERT_EQ(dnBRAW_Manager::AddClipIfNew(path, clipID), 0u);
    for (bool first : {true, false})
    {
        JsonFile json;
        json.reset();
        rapidjson::Value object(rapidjson::kObjectType);
        // The node id holds a quote, and it must read back unchanged.
        EXPECT_EQ(fillJsonObjectWithBRAWInfos(json, object, clipID, L"n\"1").failed, 0);
        EXPECT_STREQ(object["pproNodeID"].GetString(), "n\"1");
        EXPECT_EQ(object["metadata"].MemberCount() > 0, first);
    }
    // An ID the manager never gave (42) makes the fill fail and leaves the object without members.
    JsonFile json;
    rapidjson::Value object(rapidjson::kObjectType);
    EXPECT_EQ(fillJsonObjectWithBRAWInfos(json, object, 42, L"1").failed, 1);
    EXPECT_EQ(object.MemberCount(), 0u);
}
