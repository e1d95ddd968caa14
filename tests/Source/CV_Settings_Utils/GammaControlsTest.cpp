/*
 * Checks GammaControls, which keeps a fixed list of 14 gamma names, default tone curves per
 * colour-science version and gamma, and a gamma index and tone curve per source. initFromImporter
 * fills these tables from the clip data by looking names up. getGammaValues and getGammaName then
 * answer per decode source. The setters change only the custom sources and count changes in
 * gammaControlsChanged and gammaPresetChanged. Errors come as exceptions with fixed texts, which
 * errorOf turns into strings for comparison.
 */
#include "GammaControls.h"

#include "RecordText.h"
#include "SyntheticCamera.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>

using corvanta::records::setFieldText;
using corvanta::test::defaultContrast;
using corvanta::test::errorOf;
using corvanta::test::makeInitData;
using corvanta::test::SyntheticCamera;

namespace
{
// Indices into the fixed gamma order: 8 is Rec.709, 3 is the gamma named Blackmagic Design Custom,
// and 7 is ACEScct, which the default camera marks unavailable for colour science 0.
constexpr uint16_t kRec709 = 8;
constexpr uint16_t kCustomGamma = 3;
constexpr uint16_t kACEScct = 7;

GammaControls makeControls()
{
    GammaControls gamma;
    gamma.initFromImporter(*makeInitData());
    return gamma;
}

// Only contrast differs from a default-constructed curve, so a test can tell curves apart by that
// one value.
ToneCurveValues curveWithContrast(float contrast)
{
    ToneCurveValues curve;
    curve.contrast = contrast;
    return curve;
}
} // namespace

TEST(GammaControls, NewControlsHoldTheFixedNamesAndDefaults)
{
    // Before initFromImporter, the names are already in place but the default curves and Custom
    // B's curve are empty defaults.
    const GammaControls gamma;
    EXPECT_EQ(gamma.gammaCount, 14);
    EXPECT_EQ(gamma.getGammaName(DecodeUsing::CustomA), u"Blackmagic Design Film");
    EXPECT_EQ(corvanta::records::fieldText(gamma.gammaNames[kCustomGamma]), u"Blackmagic Design Custom");
    EXPECT_EQ(gamma.defaultToneCurves[1][13], GammaToneCurveEntry{});
    EXPECT_EQ(gamma.customBToneCurve, ToneCurveValues{});
}

TEST(GammaControls, ValuesPerSourceAndColorScienceVersion)
{
    GammaControls gamma = makeControls();
    gamma.customAGammaIndex = kRec709;
    gamma.customBGammaIndex = kCustomGamma;
    gamma.customBToneCurve = curveWithContrast(1.7f);
    struct Case
    {
        DecodeUsing source;
        uint16_t colorScienceIndex;
        float expectedContrast;
    };
    // BRAWDefault gives a default-constructed curve, whose contrast is 0.5, and CameraMetadata
    // gives the clip's curve. Custom A reads defaultToneCurves at its colour-science index and
    // gamma index.
    const Case cases[] = {
        {DecodeUsing::BRAWDefault, 7, 0.5f},
        {DecodeUsing::CameraMetadata, 0, 0.6f},
        {DecodeUsing::CustomA, 0, defaultContrast(0, kRec709)},
        {DecodeUsing::CustomA, 1, defaultContrast(1, kRec709)},
        // The custom gamma's own curve does not depend on the colour-science version.
        {DecodeUsing::CustomB, 5, 1.7f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gamma.getGammaValues(c.source, c.colorScienceIndex).contrast, c.expectedContrast)
            << static_cast<int>(c.source) << "/" << c.colorScienceIndex;
    EXPECT_EQ(gamma.getGammaValues(DecodeUsing::BRAWDefault, 7), ToneCurveValues{});
}

TEST(GammaControls, BadIndicesAndSourcesThrow)
{
    GammaControls gamma = makeControls();
    gamma.customAGammaIndex = kRec709;
    // Colour-science index 2 is past the two tables and gamma index 14 is past the 14 gammas; both
    // reach a checked array lookup.
    EXPECT_EQ(errorOf([&] { gamma.getGammaValues(DecodeUsing::CustomA, 2); }),
              "invalid array<T, N> subscript");
    gamma.customAGammaIndex = 14;
    EXPECT_EQ(errorOf([&] { gamma.getGammaValues(DecodeUsing::CustomA, 0); }),
              "invalid array<T, N> subscript");
    EXPECT_EQ(errorOf([&] { gamma.getGammaName(DecodeUsing::CustomA); }), "invalid array<T, N> subscript");
    const auto unknown = static_cast<DecodeUsing>(4);
    // getGammaName reports an unknown source with the same text as getGammaValues.
    EXPECT_EQ(errorOf([&] { gamma.getGammaValues(unknown, 0); }), "getGammaValues - decodeUsing unknown");
    EXPECT_EQ(errorOf([&] { gamma.getGammaName(unknown); }), "getGammaValues - decodeUsing unknown");
    // Names must match whole, so a trailing space finds no preset.
    EXPECT_EQ(errorOf([&] { gamma.getGammaIndexFromName(u"Rec.709 "); }), "No preset found..");
    EXPECT_EQ(errorOf([&] { gamma.setGammaIndex(1, DecodeUsing::CameraMetadata, true); }),
              "Impossible to set Gamma from decodeUsing other than Custom");
    EXPECT_EQ(errorOf([&] { gamma.setGammaCustomValues(DecodeUsing::BRAWDefault, {}, true); }),
              "Impossible to set Gamma Custom Values from decodeUsing other than Custom");
    std::wstring problems;
    EXPECT_EQ(errorOf([&] { gamma.setValues(DecodeUsing::CameraMetadata, SharedPrefs{}, problems); }),
              "GammaControls - setValues - Impossible to set values other than Customs");
    // None of the refused calls raised a change counter.
    EXPECT_EQ(gamma.gammaControlsChanged + gamma.gammaPresetChanged, 0);
}

TEST(GammaControls, SetGammaFromNameMatchesWholeNamesOnly)
{
    GammaControls gamma = makeControls();
    const uint16_t before = gamma.customAGammaIndex;
    // setGammaFromName returns true when the name is not found and leaves the index and counters
    // as they were; it returns false once it has set the gamma.
    EXPECT_TRUE(gamma.setGammaFromName(u"Rec.709 ", DecodeUsing::CustomA, true));
    EXPECT_EQ(gamma.customAGammaIndex, before);
    EXPECT_EQ(gamma.gammaControlsChanged, 0);
    EXPECT_FALSE(gamma.setGammaFromName(u"Rec.709", DecodeUsing::CustomA, true));
    EXPECT_EQ(gamma.customAGammaIndex, kRec709);
    EXPECT_EQ(gamma.gammaControlsChanged, 1);
}

TEST(GammaControls, CustomValuesSwitchToTheCustomGamma)
{
    GammaControls gamma = makeControls();
    const ToneCurveValues curve = curveWithContrast(1.3f);
    // Setting custom values also moves the source to the custom gamma, 3, and counts one preset
    // change.
    gamma.setGammaCustomValues(DecodeUsing::CustomB, curve, true);
    EXPECT_EQ(gamma.customBGammaIndex, kCustomGamma);
    EXPECT_EQ(gamma.customBToneCurve, curve);
    EXPECT_EQ(gamma.gammaPresetChanged, 1);
    // The custom gamma ignores the colour-science index 1 and returns the stored curve.
    EXPECT_EQ(gamma.getGammaValues(DecodeUsing::CustomB, 1), curve);
}

// Fixture whose logText returns what the code under test logged.
class GammaControlsLogged : public corvanta::test::LoggedTest
{
};

// ACEScct is unavailable in the camera's data, so the values are logged and then refused; the
// index, curve and counters stay as they were.
TEST_F(GammaControlsLogged, CustomValuesOnAnUnavailableGammaChangeNothing)
{
    GammaControls gamma = makeControls();
    gamma.customAGammaIndex = kACEScct;
    const ToneCurveValues before = gamma.customAToneCurve;
    gamma.setGammaCustomValues(DecodeUsing::CustomA, curveWithContrast(1.3f), true);
    EXPECT_EQ(gamma.customAGammaIndex, kACEScct);
    EXPECT_EQ(gamma.customAToneCurve, before);
    EXPECT_EQ(gamma.gammaPresetChanged, 0);
    const std::string log = logText();
    // The curve is logged in member order: saturation 1, contrast 1.3, midpoint 0.41, highlights,
    // shadows and white level 1, then black level 0 and video black level 0.
    EXPECT_NE(log.find("Setting Gamma Custom : 1, 1.3, 0.41, 1, 1, 1, 0, 0"), std::string::npos) << log;
    EXPECT_NE(log.find("Impossible to change Gamma value if not available !"), std::string::npos) << log;
}

TEST(GammaControls, SetValuesTakesTheGammaAndReportsProblems)
{
    GammaControls gamma = makeControls();
    SharedPrefs prefs;
    setFieldText(prefs.clipAttributes.gamma, std::u16string_view(u"Blackmagic Design Custom"));
    prefs.clipAttributes.gammaControls.contrast = 5.0f;
    // A value no slider reaches is said in a short form, not with the 39 digits "%f" gives it.
    prefs.clipAttributes.gammaControls.shadows = -std::numeric_limits<float>::max();
    prefs.clipAttributes.gammaControls.blackLevel = -0.25f;
    std::wstring problems;
    gamma.setValues(DecodeUsing::CustomA, prefs, problems);
    // Each out-of-range value adds "Name (value) out of range -" to problems but is still stored:
    // contrast 5 is above toneCurveMax.contrast, which is 2, and is kept.
    EXPECT_EQ(problems, L"Contrast (5.000000) out of range -Shadows (-3.4028235e+38) out of range -Black Lvl "
                        L"(-0.250000) out of range -");
    EXPECT_EQ(gamma.customAGammaIndex, kCustomGamma);
    EXPECT_EQ(gamma.customAToneCurve.contrast, 5.0f);
    // One change is counted for the gamma preset and one for the controls.
    EXPECT_EQ(gamma.gammaPresetChanged + gamma.gammaControlsChanged, 2);

    // An unknown gamma keeps the slot's gamma; the curve is taken because that gamma is the custom one.
    setFieldText(prefs.clipAttributes.gamma, std::u16string_view(u"Film Log"));
    prefs.clipAttributes.gammaControls = curveWithContrast(0.7f);
    problems.clear();
    gamma.setValues(DecodeUsing::CustomA, prefs, problems);
    EXPECT_EQ(problems, L"Gamma (Film Log) not available - ");
    EXPECT_EQ(gamma.customAToneCurve.contrast, 0.7f);

    // With another gamma the slot's own curve stays.
    setFieldText(prefs.clipAttributes.gamma, std::u16string_view(u"Rec.709"));
    prefs.clipAttributes.gammaControls = curveWithContrast(0.9f);
    gamma.setValues(DecodeUsing::CustomA, prefs, problems);
    EXPECT_EQ(gamma.customAGammaIndex, kRec709);
    EXPECT_EQ(gamma.customAToneCurve.contrast, 0.7f);
}

TEST(GammaControls, InitFromImporterFillsTheFixedOrder)
{
    SyntheticCamera camera;
    // The importer lists the names in reverse, yet each curve lands at its fixed index because
    // initFromImporter looks names up.
    camera.gammaNames.assign(defaultGammaNames.rbegin(), defaultGammaNames.rend());
    const auto record = makeInitData(camera);
    GammaControls gamma;
    gamma.initFromImporter(*record);
    for (size_t g = 0; g < kGammaCount; ++g)
        EXPECT_EQ(gamma.defaultToneCurves[1][g].values.contrast, defaultContrast(1, g)) << g;
    EXPECT_EQ(gamma.defaultToneCurves[0][kACEScct].available, 0);
    EXPECT_EQ(gamma.defaultToneCurves[0][kRec709].available, 1);
    // Camera metadata and Custom B both start on index 1, while Custom A and camera metadata take
    // the clip's curve.
    EXPECT_EQ(gamma.cameraMetadataGammaIndex, 1);
    EXPECT_EQ(gamma.customBGammaIndex, 1);
    EXPECT_EQ(gamma.cameraMetadataToneCurve, record->clipPrefs.clipAttributes.gammaControls);
    EXPECT_EQ(gamma.customAToneCurve, record->clipPrefs.clipAttributes.gammaControls);
    EXPECT_EQ(gamma.toneCurveMax.contrast, 2.0f);
}

TEST(GammaControls, InitFromImporterRefusesBadLists)
{
    SyntheticCamera shortList;
    shortList.gammaNames.assign(defaultGammaNames.begin(), defaultGammaNames.end() - 1);
    SyntheticCamera unknownName;
    unknownName.gammaNames.assign(defaultGammaNames.begin(), defaultGammaNames.end());
    // A list one name short and a list with an unknown name are each refused with their own
    // message.
    unknownName.gammaNames[5] = u"Film Log";
    GammaControls gamma;
    EXPECT_EQ(errorOf([&] { gamma.initFromImporter(*makeInitData(shortList)); }),
              "Gamma list length error value !");
    EXPECT_EQ(errorOf([&] { gamma.initFromImporter(*makeInitData(unknownName)); }),
              "Gamma Preset was not found");
}
