#include "SidecarUtility.h"

#include "RecordText.h"
#include "TempProfile.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using corvanta::records::fieldToWide;
using corvanta::test::readFile;
using corvanta::test::writeFile;

namespace
{
const fs::path kData = SETTINGS_TEST_DATA;

std::string fixture(const char* name)
{
    return readFile(kData / name);
}

// Member names of the root object in file order.
std::vector<std::string> memberNames(const std::string& text)
{
    rapidjson::Document document;
    document.Parse(text.c_str());
    std::vector<std::string> names;
    for (auto m = document.MemberBegin(); m != document.MemberEnd(); ++m)
        names.emplace_back(m->name.GetString());
    return names;
}
} // namespace

class SidecarUtility : public corvanta::test::TempProfileTest
{
protected:
    fs::path sidecar() const { return profile() / "A001_C001.sidecar"; }
    std::wstring path() const { return sidecar().wstring(); }
};

TEST_F(SidecarUtility, EveryKeyIsReadIntoTheAttributes)
{
    writeFile(sidecar(), fixture("values.sidecar"));
    SharedPrefs prefs;
    ASSERT_EQ(readSidecarFile(path(), prefs), kSidecarRead);
    const ClipAttributes& clip = prefs.clipAttributes;
    const FrameAttributes& frame = prefs.frameAttributes;
    const ToneCurveValues curve{1.25f, 0.75f, 0.5f, 0.8f, 0.6f, 0.9f, 0.1f, 1, {}};
    EXPECT_EQ(clip.gammaControls, curve);
    EXPECT_EQ(fieldToWide(clip.gamma), L"Blackmagic Design Custom");
    EXPECT_EQ(fieldToWide(clip.gamut), L"Rec.2020");
    EXPECT_EQ(clip.gamutCompressionEnabled, 1);
    EXPECT_EQ(clip.colorScienceVersion, 5);
    EXPECT_EQ(clip.highlightRecovery, 0);
    EXPECT_EQ(fieldToWide(clip.lutMode), L"Sidecar");
    EXPECT_EQ(frame.exposure, 1.5f);
    EXPECT_EQ(frame.colorTemp, 6500u);
    EXPECT_EQ(frame.tint, -12);
    EXPECT_EQ(frame.iso, 1600u) << "the first frame's value counts";
    EXPECT_EQ(fieldToWide(frame.timecode), L"00:00:00:00") << "the timecode is never read";
}

TEST_F(SidecarUtility, WrongTypesAreReportedAndTheOtherKeysStillRead)
{
    writeFile(sidecar(), fixture("wrong_types.sidecar"));
    SharedPrefs prefs;
    const SharedPrefs before = prefs;
    EXPECT_EQ(readSidecarFile(path(), prefs), kSidecarWrongType);
    EXPECT_EQ(prefs.frameAttributes.iso, 1600u) << "a plain number in a per-frame key is still taken";
    EXPECT_EQ(prefs.frameAttributes.colorTemp, before.frameAttributes.colorTemp);
    EXPECT_EQ(prefs.frameAttributes.tint, -12);
    EXPECT_EQ(prefs.frameAttributes.exposure, before.frameAttributes.exposure);
    EXPECT_EQ(prefs.clipAttributes.colorScienceVersion, before.clipAttributes.colorScienceVersion);
    EXPECT_EQ(fieldToWide(prefs.clipAttributes.gamma), L"Blackmagic Design Film")
        << "empty text changes nothing";
}

TEST_F(SidecarUtility, FilesThatCannotBeReadGiveTheirCodes)
{
    SharedPrefs prefs;
    EXPECT_EQ(readSidecarFile(path(), prefs), kSidecarMissing);
    writeFile(sidecar(), fixture("invalid_json.sidecar"));
    EXPECT_EQ(readSidecarFile(path(), prefs), kSidecarInvalidJson);
    writeFile(sidecar(), "[1, 2]");
    EXPECT_EQ(readSidecarFile(path(), prefs), kSidecarInvalidJson);
    writeFile(sidecar(), "{\"viewing_gamma\": \"Rec.709 \xC3\x28\"}");
    EXPECT_EQ(readSidecarFile(path(), prefs), kSidecarInvalidJson) << "text that is not UTF-8";
    fs::remove(sidecar());
    fs::create_directory(sidecar());
    EXPECT_EQ(readSidecarFile(path(), prefs), kSidecarUnreadable);
    EXPECT_EQ(fieldToWide(prefs.clipAttributes.gamma), L"Blackmagic Design Film");
}

TEST_F(SidecarUtility, CompanionsDecideTheMaskBits)
{
    struct Case
    {
        const char* json;
        bool bitSet;
        uint32_t iso;
    };
    const Case cases[] = {
        {R"({"cv_iso_active": 1})", true, 800},
        {R"({"cv_iso_active": 0, "iso": {"t": 400}})", false, 400},
        {R"({"cv_iso_active": true, "iso": {"t": 400}})", true, 400},
        {R"({"cv_iso_active": false})", false, 800},
        {R"({"iso": {"t": 400}})", true, 400},
    };
    for (const Case& c : cases)
    {
        writeFile(sidecar(), c.json);
        JsonFile json;
        ASSERT_EQ(json.load(path()), kJsonSuccess);
        ClipAttributes clip;
        FrameAttributes frame;
        uint32_t mask = 0;
        EXPECT_EQ(readRawParamsFromJson(json, clip, frame, mask), kSidecarRead) << c.json;
        EXPECT_EQ((mask & rawParamBit(RawParam::ISO)) != 0, c.bitSet) << c.json;
        EXPECT_EQ(mask & ~rawParamBit(RawParam::ISO), 0u) << c.json;
        EXPECT_EQ(frame.iso, c.iso) << c.json;
    }
}

TEST_F(SidecarUtility, MergeKeepsForeignMembersInOrderAndRewritesTheLut)
{
    writeFile(sidecar(), fixture("values.sidecar"));
    SharedPrefs prefs;
    prefs.frameAttributes.iso = 3200;
    prefs.clipAttributes.gammaControls.midpoint = 0.41f;
    ASSERT_EQ(writeSidecarFromPrefs(path(), prefs), kSidecarWritten);
    const std::string text = readFile(sidecar());
    const std::vector<std::string> expected = {"clip_name",
                                               "post_3dlut_sidecar_data",
                                               "reel",
                                               "tone_curve_saturation",
                                               "tone_curve_contrast",
                                               "tone_curve_midpoint",
                                               "tone_curve_highlights",
                                               "tone_curve_shadows",
                                               "tone_curve_white_level",
                                               "tone_curve_black_level",
                                               "tone_curve_video_black_level",
                                               "viewing_gamma",
                                               "viewing_gamut",
                                               "gamut_compression_enable",
                                               "viewing_bmdgen",
                                               "highlight_recovery",
                                               "post_3dlut_mode",
                                               "exposure",
                                               "white_balance_kelvin",
                                               "white_balance_tint",
                                               "iso"};
    std::string parseable = text;
    std::erase_if(parseable, [](char c) { return c == '\n' || c == '\r'; });
    EXPECT_EQ(memberNames(parseable), expected);
    EXPECT_NE(text.find("\"post_3dlut_sidecar_data\": \"0.0000000000 0.0000000000 0.0000000000\n" +
                        std::string(32, ' ') + "0.5000000000 0.5000000000 0.5000000000\n"),
              std::string::npos);
    EXPECT_NE(text.find("\"tone_curve_midpoint\": 0.4099999964237213,\r\n"), std::string::npos);
    EXPECT_NE(text.find("\"iso\": {\r\n        \"00:00:00:00\": 3200\r\n    }"), std::string::npos);

    SharedPrefs back;
    ASSERT_EQ(readSidecarFile(path(), back), kSidecarRead);
    EXPECT_EQ(back.frameAttributes.iso, 3200u);
    EXPECT_EQ(std::memcmp(&back.clipAttributes, &prefs.clipAttributes, sizeof(ClipAttributes)), 0);
}

TEST_F(SidecarUtility, InvalidJsonIsKeptAsideAndReplaced)
{
    const std::string original = fixture("invalid_json.sidecar");
    writeFile(sidecar(), original);
    ASSERT_EQ(writeSidecarFromPrefs(path(), SharedPrefs{}), kSidecarWritten);
    EXPECT_EQ(readFile(profile() / "A001_C001.sidecar.bak"), original);
    std::string parseable = readFile(sidecar());
    std::erase_if(parseable, [](char c) { return c == '\n' || c == '\r'; });
    EXPECT_EQ(memberNames(parseable).size(), 18u);
}

TEST_F(SidecarUtility, MissingFileIsCreated)
{
    ASSERT_EQ(writeSidecarFromPrefs(path(), SharedPrefs{}), kSidecarWritten);
    SharedPrefs back;
    back.frameAttributes.iso = 1;
    EXPECT_EQ(readSidecarFile(path(), back), kSidecarRead);
    EXPECT_EQ(back.frameAttributes.iso, SharedPrefs{}.frameAttributes.iso);
}

TEST_F(SidecarUtility, RefusedWritesLeaveTheFileByteIdentical)
{
    SharedPrefs nan;
    nan.frameAttributes.exposure = std::nanf("");
    struct Case
    {
        const char* name;
        std::string content;
        SharedPrefs prefs;
        bool blockBackup;
    };
    const Case cases[] = {
        {"LUT of 8 numbers", fixture("lut_not_multiple_of_3.sidecar"), SharedPrefs{}, false},
        {"value JSON cannot carry", fixture("values.sidecar"), nan, false},
        {"invalid JSON whose copy cannot be kept", fixture("invalid_json.sidecar"), SharedPrefs{}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        writeFile(sidecar(), c.content);
        if (c.blockBackup)
            fs::create_directories(profile() / "A001_C001.sidecar.bak" / "occupied");
        EXPECT_EQ(writeSidecarFromPrefs(path(), c.prefs), kSidecarWriteFailed);
        EXPECT_EQ(readFile(sidecar()), c.content);
    }
    fs::remove(sidecar());
    fs::create_directory(sidecar());
    EXPECT_EQ(writeSidecarFromPrefs(path(), SharedPrefs{}), kSidecarWriteFailed) << "unreadable";
    EXPECT_TRUE(fs::is_directory(sidecar()));
}
