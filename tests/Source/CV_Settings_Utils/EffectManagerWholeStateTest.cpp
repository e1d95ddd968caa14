/*
 * Tests the EffectManager operations that move whole states. initFromImporter fills every source
 * from an importer record built by makeInitData. fillPrefsWithValuesFromDecodeUsing writes one
 * source into SharedPrefs, and setValues reads prefs back into a Custom source.
 * setBRAWDefaultValues and setCameraMetadataValues reset the active Custom source, and
 * refreshCameraValues updates the camera block from a new clip description. Failure paths take a
 * copy of the model or prefs before the call and compare bytes afterwards, showing that a failing
 * call writes nothing, even when it fails late.
 */
#include "EffectManager.h"
#include "RecordText.h"
#include "SyntheticCamera.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>

using corvanta::records::fieldText;
using corvanta::records::setFieldText;
using corvanta::test::errorOf;
using corvanta::test::makeInitData;
using corvanta::test::makeModel;
using corvanta::test::SyntheticCamera;

namespace
{
// Comparing raw object bytes catches a change in any field, including those inside the
// white-balance and gamma control blocks, which field comparisons in the tests would not cover.
bool sameBytes(const EffectManager& a, const EffectManager& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}
} // namespace

// rebuiltByEffect and isoIsReadOnly are set on the record to show that init carries isoIsReadOnly
// over. Init starts on source 1, Camera Metadata, and gives all three DecodeParams blocks the
// clip's values.
TEST(EffectManagerInit, FillsEverySourceFromTheClip)
{
    auto record = makeInitData();
    record->rebuiltByEffect = 1;
    record->isoIsReadOnly = 1;
    auto model = std::make_unique<EffectManager>();
    model->initFromImporter(12, *record);

    EXPECT_EQ(model->aegpPluginId, 12);
    EXPECT_EQ(model->updateWholeGUI, 1);
    EXPECT_EQ(model->sourcePathChanged, 1);
    EXPECT_EQ(model->isoIsReadOnly, 1);
    EXPECT_EQ(model->decodeUsing, 1);
    EXPECT_EQ(fieldText(model->clipPath), u"/clips/day1/A001_C001.braw");
    EXPECT_EQ(fieldText(model->sidecarPath), u"/clips/day1/A001_C001.sidecar");
    EXPECT_EQ(fieldText(model->clipTimecode), u"01:02:03:04");
    EXPECT_EQ(model->clipID, 7u);
    EXPECT_EQ(fieldText(model->cameraName), "URSA Mini Pro 12K");
    EXPECT_EQ(model->analogGain, 2.0f);
    EXPECT_EQ(model->analogGainIsConstant, 1.0f);
    EXPECT_EQ(model->colorScienceVersionCount, 2);
    EXPECT_EQ(model->isoCount, 5);
    EXPECT_EQ(model->exposureMin, -5.0f);
    EXPECT_EQ(model->embeddedLutAvailable, 1);
    const DecodeParams expected{1, 1, 1, 2, 0.5f, 0, LutMode::Embedded};
    EXPECT_EQ(model->cameraMetadata, expected);
    EXPECT_EQ(model->customA, expected);
    EXPECT_EQ(model->customB, expected);
    const WhiteBalanceControls& wb = model->whiteBalanceControls;
    EXPECT_EQ(wb.cameraValues, (WBValues{5600, 3}));
    // Custom A white balance copies the camera values, while Custom B's preset index reads 0.
    EXPECT_EQ(wb.customAValues, wb.cameraValues);
    EXPECT_EQ(wb.customBPresetIndex, 0);
    EXPECT_EQ(wb.colorTempMax, 50000u);
    EXPECT_EQ(wb.tintMin, -150);
    EXPECT_EQ(model->gammaControls.customAGammaIndex, 1);
}

// A path shorter than the ".braw" case gets "sidecar" appended to the whole path, so "abc" becomes
// "abcsidecar". A record with analogGainIsConstant 0 yields 0.0f.
TEST(EffectManagerInit, ShortPathsAndUnconstantGain)
{
    SyntheticCamera camera;
    camera.path = u"abc";
    auto record = makeInitData(camera);
    record->analogGainIsConstant = 0;
    auto model = std::make_unique<EffectManager>();
    model->initFromImporter(0, *record);
    EXPECT_EQ(fieldText(model->sidecarPath), u"abcsidecar");
    EXPECT_EQ(model->analogGainIsConstant, 0.0f);

    // A path that fills the whole field still leaves room for the terminator; a sidecar path cut to fit
    // would name another file, so there is none.
    camera.path = std::u16string(1100, u'x') + u".braw";
    model->initFromImporter(0, *makeInitData(camera));
    EXPECT_EQ(fieldText(model->clipPath).size(), 1023u);
    EXPECT_EQ(fieldText(model->sidecarPath).size(), 0u);
}

// Each malformed list in the record makes init throw before it writes anything. The cases are:
// three color science versions, too many for the list; a gamut list one name short; an unknown
// gamut name; 31 ISO entries; and a gamma list one name short.
TEST(EffectManagerInit, EachListErrorLeavesTheModelUntouched)
{
    struct Case
    {
        SyntheticCamera camera;
        std::string expected;
    };
    std::vector<Case> cases(5);
    cases[0].camera.colorScienceVersions = {3, 4, 5};
    cases[0].expected = "Color Science list length is superior to the max size allowed.";
    cases[1].camera.gamutNames.assign(defaultGamutNames.begin(), defaultGamutNames.end() - 1);
    cases[1].expected = "Gamut list length error value !";
    cases[2].camera.gamutNames.assign(defaultGamutNames.begin(), defaultGamutNames.end());
    cases[2].camera.gamutNames[4] = u"P3 Cinema";
    cases[2].expected = "Gamut was not found";
    cases[3].camera.isoList.assign(31, 800);
    cases[3].expected = "ISO length is superior to the max size allowed.";
    cases[4].camera.gammaNames.assign(defaultGammaNames.begin(), defaultGammaNames.end() - 1);
    cases[4].expected = "Gamma list length error value !";

    for (const Case& c : cases)
    {
        auto model = std::make_unique<EffectManager>();
        // The copy is taken through the copy constructor so that sameBytes can compare it against
        // the model after the failed call.
        const auto before = std::make_unique<EffectManager>(*model);
        EXPECT_EQ(errorOf([&] { model->initFromImporter(12, *makeInitData(c.camera)); }), c.expected);
        EXPECT_TRUE(sameBytes(*model, *before)) << c.expected;
    }
}

// CustomA is changed away from the clip first, so the CustomA row must differ from the Camera
// Metadata row.
TEST(EffectManagerFill, PrefsPerSource)
{
    auto model = makeModel(12);
    model->setExposure(1.25f, DecodeUsing::CustomA);
    model->setGamutIndex(2, DecodeUsing::CustomA);
    model->setISOIndex(4, DecodeUsing::CustomA);
    model->whiteBalanceControls.setPreset(DecodeUsing::CustomA, 2, false);
    model->gammaControls.setGammaIndex(8, DecodeUsing::CustomA, false);

    struct Case
    {
        DecodeUsing source;
        uint8_t useAttributes;
        uint16_t colorScience;
        std::u16string gamut;
        uint32_t iso;
        float exposure;
        std::u16string lut;
        std::u16string gamma;
        float contrast;
        WBValues wb;
    };
    // The BRAW Default row holds fixed values that differ from the clip's: version 4, the first
    // gamut, ISO 3200, exposure 0, LUT off, Film gamma, contrast 0.5 and white balance 5500/10.
    // Camera Metadata is the only row with useClipAndFrameAttributes 0.
    const Case cases[] = {
        {DecodeUsing::BRAWDefault,
         1,
         4,
         u"Blackmagic Design",
         3200,
         0.0f,
         u"Disabled",
         u"Blackmagic Design Film",
         0.5f,
         {5500, 10}},
        {DecodeUsing::CameraMetadata,
         0,
         5,
         u"Rec.709",
         800,
         0.5f,
         u"Embedded",
         u"Blackmagic Design Video",
         0.6f,
         {5600, 3}},
        {DecodeUsing::CustomA,
         1,
         5,
         u"Rec.2020",
         3200,
         1.25f,
         u"Embedded",
         u"Rec.709",
         corvanta::test::defaultContrast(1, 8),
         {6500, 10}},
    };
    for (const Case& c : cases)
    {
        SharedPrefs prefs;
        prefs.fullRes = {4096, 2160};
        fillPrefsWithValuesFromDecodeUsing(*model, prefs, c.source);
        const int source = static_cast<int>(c.source);
        EXPECT_EQ(prefs.useClipAndFrameAttributes, c.useAttributes) << source;
        EXPECT_EQ(prefs.clipAttributes.colorScienceVersion, c.colorScience) << source;
        EXPECT_EQ(fieldText(prefs.clipAttributes.gamut), c.gamut) << source;
        EXPECT_EQ(prefs.frameAttributes.iso, c.iso) << source;
        EXPECT_EQ(prefs.frameAttributes.exposure, c.exposure) << source;
        EXPECT_EQ(fieldText(prefs.clipAttributes.lutMode), c.lut) << source;
        EXPECT_EQ(fieldText(prefs.clipAttributes.gamma), c.gamma) << source;
        EXPECT_EQ(prefs.clipAttributes.gammaControls.contrast, c.contrast) << source;
        EXPECT_EQ(prefs.frameAttributes.colorTemp, c.wb.colorTemp) << source;
        EXPECT_EQ(prefs.frameAttributes.tint, c.wb.tint) << source;
        // The timecode always comes from the clip, and fullRes, set before the call, is left
        // alone.
        EXPECT_EQ(fieldText(prefs.frameAttributes.timecode), u"01:02:03:04");
        EXPECT_EQ(prefs.fullRes.width, 4096u);
    }
}

// Three failures are exercised: an unknown source, a LUT mode of 0 that has no name, and a
// bounds-checked array access on an empty ISO list. The final byte comparison against fresh prefs
// shows that none of them wrote a field first.
TEST(EffectManagerFill, ErrorsLeaveThePrefsUntouched)
{
    auto model = makeModel(12);
    SharedPrefs prefs;
    EXPECT_EQ(
        errorOf([&] { fillPrefsWithValuesFromDecodeUsing(*model, prefs, static_cast<DecodeUsing>(4)); }),
        "fillPrefsWithValuesFromDecodeUsing - DecodeUsing Unknown");
    model->customB.lutMode = static_cast<LutMode>(0);
    EXPECT_EQ(errorOf([&] { fillPrefsWithValuesFromDecodeUsing(*model, prefs, DecodeUsing::CustomB); }),
              "GUI Lut Mode unknown");
    SyntheticCamera noIso;
    noIso.isoList.clear();
    auto empty = makeModel(12, noIso);
    EXPECT_EQ(errorOf([&] { fillPrefsWithValuesFromDecodeUsing(*empty, prefs, DecodeUsing::BRAWDefault); }),
              "invalid array<T, N> subscript");
    const SharedPrefs fresh;
    EXPECT_EQ(std::memcmp(&prefs, &fresh, sizeof(prefs)), 0);
}

// Filling prefs from a Custom source and feeding them straight back must reproduce the same
// parameters, white balance and gamma. The flag sum of 7 shows that setValues still raises every
// per-field change flag even when no value moves.
TEST(EffectManagerSetValues, RoundTripIntoACustomSourceKeepsTheValues)
{
    SyntheticCamera camera;
    camera.sidecarLut = 1;
    auto model = makeModel(12, camera);
    model->setColorScienceVersionIndex(0, DecodeUsing::CustomB);
    model->setGamutIndex(12, DecodeUsing::CustomB);
    model->setISOIndex(0, DecodeUsing::CustomB);
    model->setExposure(-2.5f, DecodeUsing::CustomB);
    model->setHighlightRecovery(1, DecodeUsing::CustomB);
    model->setLutModeValue(LutMode::Sidecar, DecodeUsing::CustomB);
    model->whiteBalanceControls.setCustomWhiteBalanceValues(DecodeUsing::CustomB, 4300, -7, false);
    ToneCurveValues curve;
    curve.contrast = 1.4f;
    curve.useVideoBlackLevel = 1;
    model->gammaControls.setGammaCustomValues(DecodeUsing::CustomB, curve, false);

    for (const DecodeUsing source : {DecodeUsing::CustomA, DecodeUsing::CustomB})
    {
        SharedPrefs prefs;
        fillPrefsWithValuesFromDecodeUsing(*model, prefs, source);
        const auto before = std::make_unique<EffectManager>(*model);
        const ResultStatus status = model->setValues(source, prefs, WBPresetId::Current);
        EXPECT_EQ(status.failed, 0);
        // ok is 0 when no warning arose; the message is printed only if the check fails.
        EXPECT_EQ(status.ok, 0) << getResultMessage(status);
        EXPECT_EQ(model->customA, before->customA);
        EXPECT_EQ(model->customB, before->customB);
        const WhiteBalanceControls& wb = model->whiteBalanceControls;
        EXPECT_EQ(wb.getWBValues(source, WBPresetId::Current),
                  before->whiteBalanceControls.getWBValues(source, WBPresetId::Current));
        EXPECT_EQ(model->gammaControls.getGammaName(source), before->gammaControls.getGammaName(source));
        EXPECT_EQ(model->gammaControls.getGammaValues(source, model->getColorScienceVersionIndex(source)),
                  before->gammaControls.getGammaValues(source, before->getColorScienceVersionIndex(source)));
        EXPECT_EQ(model->colorScienceChanged + model->gamutChanged + model->gamutCompressionChanged +
                      model->isoChanged + model->exposureChanged + model->highlightRecoveryChanged +
                      model->lutChanged,
                  7);
    }
    EXPECT_EQ(model->customB, (DecodeParams{0, 12, 1, 0, -2.5f, 1, LutMode::Sidecar}));
}

// Problems do not fail the call: ok becomes 1 and every problem is joined into one message. ISO
// 640 is not listed, so the closest lower value, 400, is stored as index 1. An out-of-range
// exposure is still stored. Color science, gamut and LUT keep their earlier values.
TEST(EffectManagerSetValues, ProblemsBecomeOneWarning)
{
    auto model = makeModel(12);
    SharedPrefs prefs;
    fillPrefsWithValuesFromDecodeUsing(*model, prefs, DecodeUsing::CustomA);
    prefs.clipAttributes.colorScienceVersion = 3;
    setFieldText(prefs.clipAttributes.gamut, std::u16string_view(u"P3 Cinema"));
    prefs.frameAttributes.iso = 640;
    prefs.frameAttributes.exposure = 7.0f;
    setFieldText(prefs.clipAttributes.lutMode, std::u16string_view(u"Sidecar"));
    const DecodeParams before = model->customA;

    const ResultStatus status = model->setValues(DecodeUsing::CustomA, prefs, WBPresetId::Current);
    EXPECT_EQ(status.failed, 0);
    EXPECT_EQ(status.ok, 1);
    EXPECT_EQ(std::wstring(status.message),
              L"Some Values are impossible to set : ColorScience (3) not available - "
              L"Gamut (P3 Cinema) not available - ISO (640) not available, closest "
              L"value set (400) - Exposure (7.000000) out of range -Sidecar LUT not "
              L"available -");
    EXPECT_EQ(model->customA.colorScienceIndex, before.colorScienceIndex);
    EXPECT_EQ(model->customA.gamutIndex, before.gamutIndex);
    EXPECT_EQ(model->customA.isoIndex, 1u);
    EXPECT_EQ(model->customA.exposure, 7.0f);
    EXPECT_EQ(model->customA.lutMode, before.lutMode);
}

TEST(EffectManagerSetValues, LutTextsAndLongMessages)
{
    struct Case
    {
        std::u16string lut;
        LutMode expected;
        std::wstring problem;
    };
    // A sidecar LUT is not available on the default camera, so "Sidecar" keeps Embedded with a
    // warning. The lower-case "sidecar" is not recognised at all.
    const Case cases[] = {
        {u"Disabled", LutMode::Disabled, L""},
        {u"Embedded", LutMode::Embedded, L""},
        {u"Sidecar", LutMode::Embedded, L"Sidecar LUT not available -"},
        {u"sidecar", LutMode::Embedded, L"Lut State Unknown"},
    };
    for (const Case& c : cases)
    {
        auto model = makeModel(12);
        SharedPrefs prefs;
        fillPrefsWithValuesFromDecodeUsing(*model, prefs, DecodeUsing::CustomB);
        setFieldText(prefs.clipAttributes.lutMode, std::u16string_view(c.lut));
        const ResultStatus status = model->setValues(DecodeUsing::CustomB, prefs, WBPresetId::Current);
        EXPECT_EQ(model->customB.lutMode, c.expected);
        const std::wstring message = status.message;
        EXPECT_EQ(message, c.problem.empty() ? L"" : L"Some Values are impossible to set : " + c.problem);
    }

    auto model = makeModel(12);
    SharedPrefs prefs;
    fillPrefsWithValuesFromDecodeUsing(*model, prefs, DecodeUsing::CustomA);
    // The long gamut and gamma names, together with the out-of-range temperature and exposure,
    // produce a message that is cut to 255 characters.
    setFieldText(prefs.clipAttributes.gamut, std::wstring(63, L'g'));
    setFieldText(prefs.clipAttributes.gamma, std::wstring(63, L'c'));
    prefs.frameAttributes.colorTemp = 90000;
    prefs.frameAttributes.exposure = 70.0f;
    const ResultStatus status = model->setValues(DecodeUsing::CustomA, prefs, WBPresetId::Current);
    EXPECT_EQ(std::wstring(status.message).size(), 255u);
}

TEST(EffectManagerSetValues, RefusesNonCustomSources)
{
    auto model = makeModel(12);
    const auto before = std::make_unique<EffectManager>(*model);
    // Non-Custom sources are refused through the status, with failed set to 1, rather than by a
    // throw.
    for (const uint32_t source : {0u, 1u, 4u})
    {
        const ResultStatus status =
            model->setValues(static_cast<DecodeUsing>(source), SharedPrefs{}, WBPresetId::None);
        EXPECT_EQ(status.failed, 1);
        EXPECT_EQ(std::wstring(status.message),
                  L"EM - setValues - Impossible to set values other than CustomA or CustomB");
    }
    // An unknown white-balance id throws late; nothing taken before it stays.
    EXPECT_EQ(
        errorOf(
            [&]
            { (void)model->setValues(DecodeUsing::CustomA, SharedPrefs{}, static_cast<WBPresetId>(12)); }),
        "No preset found, strange ..");
    EXPECT_TRUE(sameBytes(*model, *before));
}

// BRAW Default ISO 3200 is resolved by the closest-not-above search. With the list 100, 200, 400
// that gives 400, at index 2.
TEST(EffectManagerReset, BRAWDefault)
{
    SyntheticCamera camera;
    camera.isoList = {100, 200, 400};
    auto model = makeModel(12, camera);
    // Index 3 makes CustomB the active source that the reset writes; CustomA keeps the camera
    // values.
    model->setDecodeUsingIndex(3, false);
    model->setBRAWDefaultValues();
    EXPECT_EQ(model->customB, (DecodeParams{0, 0, 0, 2, 0.0f, 0, LutMode::Disabled}));
    EXPECT_EQ(model->isoValues[model->customB.isoIndex], 400u);
    EXPECT_EQ(model->whiteBalanceControls.customBValues, (WBValues{5500, 10}));
    EXPECT_EQ(model->whiteBalanceControls.customBPresetIndex, 7);
    EXPECT_EQ(model->gammaControls.getGammaName(DecodeUsing::CustomB), u"Blackmagic Design Film");
    EXPECT_EQ(model->allValuesChanged, 1);
    EXPECT_EQ(model->whiteBalanceControls.customValuesChanged, 1);
    EXPECT_EQ(model->gammaControls.gammaControlsChanged, 1);
    EXPECT_EQ(model->customA, model->cameraMetadata);
}

class EffectManagerWholeStateLogged : public corvanta::test::LoggedTest
{
};

// The camera offers only version 5, so the default color science cannot be applied. The step is
// logged and skipped, and the index stays 0.
TEST_F(EffectManagerWholeStateLogged, BRAWDefaultSkipsMissingTargets)
{
    SyntheticCamera camera;
    camera.colorScienceVersions = {5};
    auto model = makeModel(12, camera);
    model->setDecodeUsingIndex(2, false);
    model->setBRAWDefaultValues();
    EXPECT_EQ(model->customA.colorScienceIndex, 0);
    EXPECT_NE(logText().find("Setting BRAW Default - Impossible to set Color Science Default"),
              std::string::npos);
}

// Each unknown name is logged before init throws, so the log tells which entry was rejected.
TEST_F(EffectManagerWholeStateLogged, UnknownNamesAreLoggedBeforeTheError)
{
    SyntheticCamera gamut;
    gamut.gamutNames.assign(defaultGamutNames.begin(), defaultGamutNames.end());
    gamut.gamutNames[4] = u"P3 Cinema";
    SyntheticCamera gamma;
    gamma.gammaNames.assign(defaultGammaNames.begin(), defaultGammaNames.end());
    gamma.gammaNames[2] = u"Film Log";
    auto model = std::make_unique<EffectManager>();
    EXPECT_THROW(model->initFromImporter(0, *makeInitData(gamut)), std::runtime_error);
    EXPECT_THROW(model->initFromImporter(0, *makeInitData(gamma)), std::runtime_error);
    const std::string log = logText();
    EXPECT_NE(log.find("Initializing EffectManager (Non Flat SequenceData) with SourceSettingsInitData"),
              std::string::npos);
    EXPECT_NE(log.find("Gamut not found in ordered List : P3 Cinema"), std::string::npos);
    EXPECT_NE(log.find("Gamma Preset not found in ordered List : Film Log"), std::string::npos);
}

// makeModel leaves Camera Metadata active, so the BRAW reset is refused; setCameraMetadataValues
// refuses a non-Custom target with the same message.
TEST(EffectManagerReset, RefusedOnNonCustomSources)
{
    auto model = makeModel(12);
    const auto before = std::make_unique<EffectManager>(*model);
    EXPECT_EQ(errorOf([&] { model->setBRAWDefaultValues(); }),
              "Impossible to set BRAW Default in DecodeUsing other than custom");
    EXPECT_EQ(errorOf([&] { model->setCameraMetadataValues(DecodeUsing::BRAWDefault); }),
              "Impossible to set BRAW Default in DecodeUsing other than custom");
    EXPECT_TRUE(sameBytes(*model, *before));

    SyntheticCamera noIso;
    noIso.isoList.clear();
    auto empty = makeModel(12, noIso);
    empty->setDecodeUsingIndex(2, false);
    const auto emptyBefore = std::make_unique<EffectManager>(*empty);
    // With no ISO list the ISO step throws, and the byte comparison shows that the steps before it
    // left nothing behind.
    EXPECT_EQ(errorOf([&] { empty->setBRAWDefaultValues(); }),
              "Function setISOIndex : index 65535 input is not in bounds");
    EXPECT_TRUE(sameBytes(*empty, *emptyBefore));
}

TEST(EffectManagerReset, CameraMetadata)
{
    auto model = makeModel(12);
    model->setDecodeUsingIndex(2, false);
    model->setBRAWDefaultValues();
    // The flag is cleared so that the check below proves the camera-metadata reset raises it
    // itself.
    model->allValuesChanged = 0;
    model->setCameraMetadataValues(DecodeUsing::CustomA);
    EXPECT_EQ(model->customA, model->cameraMetadata);
    EXPECT_EQ(model->whiteBalanceControls.customAPresetIndex, 0);
    EXPECT_EQ(model->whiteBalanceControls.getWBValues(DecodeUsing::CustomA, WBPresetId::Current),
              (WBValues{5600, 3}));
    const GammaControls& gamma = model->gammaControls;
    EXPECT_EQ(gamma.customAGammaIndex, gamma.cameraMetadataGammaIndex);
    EXPECT_EQ(gamma.customAToneCurve, gamma.cameraMetadataToneCurve);
    EXPECT_EQ(model->allValuesChanged, 1);
}

// The clip described again after its sidecar was reloaded (ISO 3200, 3000 K, exposure 1.5), with a sidecar
// LUT and with the LUT flags as before: the camera values follow, the Custom sources keep what they hold, and
// the defaults are to be written again. The same description once more changes nothing; one the model cannot
// read leaves it as it was.
TEST(EffectManagerRefresh, CameraValuesFollowTheClipsNewDescription)
{
    for (const uint8_t sidecarLut : {1, 0})
    {
        SCOPED_TRACE(sidecarLut ? "with a sidecar LUT" : "only ISO, Color Temp and Exposure");
        auto model = makeModel(12);
        model->setDecodeUsingIndex(2, false);
        model->setExposure(0.25f, DecodeUsing::CustomA);
        model->updateWholeGUI = 0;
        auto record = makeInitData();
        FrameAttributes& frame = record->clipPrefs.frameAttributes;
        frame.iso = 3200;
        frame.colorTemp = 3000;
        frame.exposure = 1.5f;
        record->sidecarLutAvailable = sidecarLut;
        const DecodeParams customA = model->customA;
        const DecodeParams customB = model->customB;
        // A changed description returns true. ISO 3200 maps to index 4, and the new temperature
        // replaces 5600 while the tint stays 3.
        ASSERT_TRUE(model->refreshCameraValues(*record));
        EXPECT_EQ(model->cameraMetadata.isoIndex, 4u);
        EXPECT_EQ(model->cameraMetadata.exposure, 1.5f);
        EXPECT_EQ(model->whiteBalanceControls.cameraValues, (WBValues{3000, 3}));
        EXPECT_EQ(model->sidecarLutAvailable, sidecarLut);
        EXPECT_EQ(model->customA, customA);
        EXPECT_EQ(model->customB, customB);
        EXPECT_EQ(model->decodeUsing, 2);
        EXPECT_EQ(model->aegpPluginId, 12);
        EXPECT_EQ(model->updateWholeGUI, 1);

        model->updateWholeGUI = 0;
        const auto refreshed = std::make_unique<EffectManager>(*model);
        // An unchanged description returns false and does not even raise updateWholeGUI again.
        EXPECT_FALSE(model->refreshCameraValues(*record));
        EXPECT_TRUE(sameBytes(*model, *refreshed));

        // An unreadable gamut list throws with the model left byte-for-byte as it was.
        setFieldText(record->gamutNames[3], u"Unknown gamut");
        EXPECT_EQ(errorOf([&] { (void)model->refreshCameraValues(*record); }), "Gamut was not found");
        EXPECT_TRUE(sameBytes(*model, *refreshed));
    }
}
