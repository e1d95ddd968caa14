#include "RecordText.h"
#include "brawInfos_Tools.h"

#include <gtest/gtest.h>

#include <limits>

using corvanta::records::setFieldText;

namespace
{
std::string clipObjectText(const SourceSettingsInitData& initData)
{
    JsonFile json;
    fillJsonWithClipInfos(initData, json, json.document());
    return json.toString().value_or("<refused>");
}
} // namespace

TEST(ClipInfos, EmptyRecordOmitsRateAndCount)
{
    SourceSettingsInitData initData;
    setFieldText(initData.filepath, std::wstring(L"/clips/A001.braw"));
    const std::string text = clipObjectText(initData);
    EXPECT_TRUE(text.starts_with("{\"filepath\":\"/clips/A001.braw\",\"isoList\":[],\"isoIsReadOnly\":0,")) << text;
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
    for (size_t index : {0, 1, 3})
    {
        initData.gammaControlsPerPreset[1][index].available = 1;
        initData.gammaControlsPerPreset[1][index].values.useVideoBlackLevel = index == 3 ? 1 : 0;
    }
    initData.timecodeFrames = 86400;
    initData.clipPrefs.frameAttributes.tint = -10;
    initData.clipPrefs.frameAttributes.exposure = 0.5f;

    const std::string curve = "\"saturation\":1.0,\"contrast\":0.5,\"midpoint\":0.4099999964237213,\"highlight\":1.0,"
                              "\"shadow\":1.0,\"whiteLvl\":1.0,\"blackLvl\":0.0";
    const std::string expected =
        "{\"filepath\":\"/clips/caf\xC3\xA9.braw\",\"frameRate\":23.97599983215332,\"framesCount\":48,"
        "\"isoList\":[400,800],\"isoIsReadOnly\":0,\"colorTempIsReadOnly\":0,\"tintIsReadOnly\":1,"
        "\"gammaControlsPerPreset\":[{},{\"0\":{" + curve + ",\"useVideoBlackLvl\":false},\"1\":{" + curve +
        ",\"useVideoBlackLvl\":false},\"3\":{" + curve + ",\"useVideoBlackLvl\":true}}],"
        "\"embeddedLutAvailable\":0,\"sidecarLutAvailable\":0,\"timecode\":\"00:00:00:00\",\"timecodeFrames\":86400,"
        "\"timecodeIsDropFrame\":0,\"hasSidecar\":0,\"multiCardFiles\":0,\"cameraMetadata\":{\"colorScience\":4,"
        "\"gamut\":\"Blackmagic Design\",\"gamutCompressionEnabled\":0,\"gamma\":\"Blackmagic Design Film\","
        "\"iso\":800,\"exposure\":0.5,\"highlightRecovery\":0,\"lut\":\"Disabled\",\"colorTemp\":5500,\"tint\":-10," +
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
    EXPECT_EQ(std::count(text.begin() + static_cast<long>(start), text.begin() + static_cast<long>(end), ','),
              static_cast<long>(kInitIsoCapacity - 1));
}

TEST(ClipInfos, NonFiniteRealsAreWrittenAsNull)
{
    SourceSettingsInitData initData;
    initData.frameRate = std::numeric_limits<float>::quiet_NaN();
    initData.clipPrefs.frameAttributes.exposure = std::numeric_limits<float>::infinity();
    const std::string text = clipObjectText(initData);
    EXPECT_NE(text.find("\"frameRate\":null"), std::string::npos) << text;
    EXPECT_NE(text.find("\"exposure\":null"), std::string::npos) << text;
}
