/*
 * Checks the round trip between the effect model and its flat record. flattenEffectData copies
 * each decode source into a fixed record. unflatEffectData writes a record back into a model built
 * for the current clip and returns a ResultStatus: its failed flag refuses the record, and its ok
 * flag and message report values it had to adjust. Each model comes from makeModel and a synthetic
 * camera, so clip-dependent lists such as ISOs, gammas and the sidecar LUT come from that camera.
 * The refusal tests also pin down which checks run before anything in the model is written.
 */
#include "FlatEffectData.h"
#include "FlatEffectDataLoading.h"
#include "RecordText.h"
#include "StringUtils.h"
#include "SyntheticCamera.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>

using corvanta::test::makeInitData;
using corvanta::test::SyntheticCamera;

namespace
{
// Every test model is built here, so a record flattened from one model can be loaded into another
// built from the same camera and find the same lists.
std::unique_ptr<EffectManager> makeModel(const SyntheticCamera& camera = {})
{
    auto model = std::make_unique<EffectManager>();
    model->initFromImporter(12, *makeInitData(camera));
    return model;
}

// Custom A and Custom B hold different values in every field a record stores.
void editBothSources(EffectManager& model)
{
    model.setColorScienceVersionIndex(0, DecodeUsing::CustomA);
    model.setGamutIndex(5, DecodeUsing::CustomA);
    model.setGamutCompressionEnabled(1, DecodeUsing::CustomA);
    model.setISOIndex(4, DecodeUsing::CustomA);
    model.setExposure(-1.5f, DecodeUsing::CustomA);
    model.setHighlightRecovery(0, DecodeUsing::CustomA);
    // The preset goes to Custom A and custom temperature and tint go to Custom B, so the round
    // trip covers both white-balance fields.
    model.whiteBalanceControls.setPreset(DecodeUsing::CustomA, 4, false);
    model.gammaControls.setGammaCustomValues(DecodeUsing::CustomA,
                                             {1.2f, 0.6f, 0.3f, 0.9f, 0.8f, 0.95f, 0.05f, 1, {}}, false);
    model.setGamutIndex(2, DecodeUsing::CustomB);
    model.setISOIndex(1, DecodeUsing::CustomB);
    model.setExposure(2.0f, DecodeUsing::CustomB);
    model.setLutModeValue(LutMode::Disabled, DecodeUsing::CustomB);
    model.whiteBalanceControls.setCustomWhiteBalanceValues(DecodeUsing::CustomB, 4300, -20, false);
    model.gammaControls.setGammaIndex(8, DecodeUsing::CustomB, false);
    // Index 3 is Custom B in decodeSourceNames, so the round trip also checks that the selected
    // source is restored.
    model.setDecodeUsingIndex(3, false);
}

// Compares raw bytes, so a write to any field of the model makes the two differ, even a field that
// no test names.
bool sameBytes(const EffectManager& a, const EffectManager& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}
} // namespace

TEST(UnflatEffectData, FlattenThenUnflattenRestoresBothCustomSources)
{
    auto model = makeModel();
    editBothSources(*model);
    const FlatEffectData record = flattenEffectData(*model);
    EXPECT_EQ(record.customA.gamutCompression, 1);
    // Custom B was given gamma index 8, the Rec.709 entry, and the record stores its name rather
    // than the index.
    EXPECT_STREQ(record.customB.gamma, "Rec.709");

    // The record goes into a separately built model, so every matching value below has to come
    // from the record.
    auto restored = makeModel();
    const ResultStatus status = unflatEffectData(*restored, record);
    EXPECT_EQ(status.failed, 0);
    // ok stays 0 because every recorded value exists in this clip; the ISO test shows it set to 1
    // when a value had to be replaced.
    EXPECT_EQ(status.ok, 0);
    EXPECT_EQ(restored->decodeUsing, 3);
    EXPECT_EQ(restored->customA, model->customA);
    EXPECT_EQ(restored->customB, model->customB);
    const WhiteBalanceControls& wb = restored->whiteBalanceControls;
    EXPECT_EQ(wb.customAPresetIndex, model->whiteBalanceControls.customAPresetIndex);
    EXPECT_EQ(wb.customBPresetIndex, model->whiteBalanceControls.customBPresetIndex);
    EXPECT_EQ(wb.customBValues, model->whiteBalanceControls.customBValues);
    const GammaControls& gamma = restored->gammaControls;
    EXPECT_EQ(gamma.customAGammaIndex, model->gammaControls.customAGammaIndex);
    EXPECT_EQ(gamma.customAToneCurve, model->gammaControls.customAToneCurve);
    EXPECT_EQ(gamma.customBGammaIndex, model->gammaControls.customBGammaIndex);
    EXPECT_EQ(restored->isoChanged, 0);
}

TEST(FlattenEffectData, RecordFieldsComeFromTheModel)
{
    auto model = makeModel();
    // A 70-character name is written into the model; the record's field keeps only the first 63
    // characters.
    corvanta::records::setFieldText(model->cameraName, std::string(70, 'c'));
    model->analogGain = 3.5f;
    model->analogGainIsConstant = 0.0f;
    model->setDecodeUsingIndex(2, false);
    const FlatEffectData record = flattenEffectData(*model);
    EXPECT_EQ(record.header.isFlat, 1);
    EXPECT_EQ(record.header.reserved, 0);
    EXPECT_EQ(record.header.version, kFlatEffectDataVersion);
    EXPECT_EQ(record.decodeUsing, 2u);
    EXPECT_EQ(std::string(record.cameraName), std::string(63, 'c'));
    EXPECT_EQ(record.analogGain, 3.5f);
    EXPECT_EQ(record.analogGainIsConstant, 0);
    // The model holds analogGainIsConstant as a float and the record as an integer: 0.0f flattens
    // to 0 and 1.0f to 1.
    model->analogGainIsConstant = 1.0f;
    EXPECT_EQ(flattenEffectData(*model).analogGainIsConstant, 1);
}

// A stored slot and the decode settings of the same source carry the same values.
TEST(FlattenEffectData, SlotsHoldWhatTheDecodeSettingsGet)
{
    auto model = makeModel();
    editBothSources(*model);
    const FlatEffectData record = flattenEffectData(*model);
    for (const auto& [source, slot] :
         {std::pair{DecodeUsing::CustomA, &record.customA}, std::pair{DecodeUsing::CustomB, &record.customB}})
    {
        // Prints the source number with any failure, so a mismatch can be told apart between the
        // two slots.
        SCOPED_TRACE(static_cast<int>(source));
        SharedPrefs prefs;
        fillPrefsWithValuesFromDecodeUsing(*model, prefs, source);
        const ClipAttributes& clip = prefs.clipAttributes;
        EXPECT_EQ(slot->colorScience, clip.colorScienceVersion);
        // The clip attributes hold wide text and the slot holds narrow text, so both sides become
        // std::wstring before they are compared.
        EXPECT_EQ(corvanta::records::fieldToWide(clip.gamut), stringToWString(slot->gamut));
        EXPECT_EQ(slot->gamutCompression, clip.gamutCompressionEnabled);
        EXPECT_EQ(slot->iso, prefs.frameAttributes.iso);
        EXPECT_EQ(slot->exposure, prefs.frameAttributes.exposure);
        EXPECT_EQ(slot->highlightRecovery, clip.highlightRecovery);
        EXPECT_EQ(corvanta::records::fieldToWide(clip.lutMode), stringToWString(slot->lutMode));
        EXPECT_EQ(corvanta::records::fieldToWide(clip.gamma), stringToWString(slot->gamma));
        // Rebuilds the curve from the slot in ToneCurveValues member order and leaves the last
        // member defaulted, so one equality covers all eight tone values.
        const ToneCurveValues stored{slot->saturation,
                                     slot->contrast,
                                     slot->midpoint,
                                     slot->highlights,
                                     slot->shadows,
                                     slot->whiteLevel,
                                     slot->blackLevel,
                                     slot->useVideoBlackLevel,
                                     {}};
        EXPECT_EQ(stored, clip.gammaControls);
    }
}

TEST(UnflatEffectData, MissingIsoTakesTheClosestLowerOneAndSaysSo)
{
    SyntheticCamera camera;
    camera.isoList = {400, 800, 1250};
    auto model = makeModel(camera);
    FlatEffectData record = flattenEffectData(*model);
    // With ISOs 400, 800 and 1250, the recorded 1000 is missing; the closest lower ISO is 800, at
    // index 1.
    record.customA.iso = 1000;
    ResultStatus status = unflatEffectData(*model, record);
    EXPECT_EQ(status.failed, 0);
    // failed stays 0 because the record is still taken; ok is 1, and the message names the clip,
    // the missing ISO and the value used instead.
    EXPECT_EQ(status.ok, 1);
    EXPECT_EQ(std::wstring(status.message),
              L"ISO problem : A001_C001.braw - ISO 1000 not found in available List and "
              L"can not be copied. Value set to 800 (highest inferior ISO available).");
    EXPECT_EQ(model->customA.isoIndex, 1u);
    EXPECT_EQ(model->isoChanged, 1);

    // 100 is below every ISO in the list, and the test expects the lowest one, 400, to be used.
    record.customB.iso = 100;
    status = unflatEffectData(*model, record);
    // The record still carries Custom A's 1000, so the message is searched rather than compared
    // whole.
    EXPECT_NE(std::wstring(status.message).find(L"ISO 100 not found"), std::wstring::npos)
        << "Custom B's message";
    EXPECT_NE(std::wstring(status.message).find(L"Value set to 400 "), std::wstring::npos);
}

TEST(UnflatEffectData, NamesTheClipLacksRefuseTheRecord)
{
    struct Case
    {
        void (*damage)(FlatEffectData&);
        std::wstring message;
        // Whether Custom B is expected to differ from its starting value after the refusal.
        bool customBTouched;
    };
    const Case cases[] = {
        {[](FlatEffectData& r) { r.customA.colorScience = 9; },
         L"unflatEffectData - Color Science Version was not in list !", false},
        {[](FlatEffectData& r) { std::strcpy(r.customA.gamut, "Rec.2021"); },
         L"unflatEffectData - Gamut was not in list !", false},
        {[](FlatEffectData& r) { std::strcpy(r.customB.gamma, "Gamma 2.2"); },
         L"unflatEffectData - Gamma was not in list !", true},
    };
    // A Custom A name that the clip lacks refuses the record before Custom B is written. An
    // unknown Custom B gamma is found only after Custom B has already changed, as the third case
    // expects.
    for (const Case& c : cases)
    {
        auto source = makeModel();
        editBothSources(*source);
        FlatEffectData record = flattenEffectData(*source);
        c.damage(record);
        // The record is loaded into a fresh model, whose Custom B differs from the edited one, so
        // any write to Custom B shows.
        auto model = makeModel();
        const DecodeParams customBBefore = model->customB;
        const ResultStatus status = unflatEffectData(*model, record);
        EXPECT_EQ(status.failed, 1);
        EXPECT_EQ(std::wstring(status.message), c.message);
        EXPECT_EQ(model->customB == customBBefore, !c.customBTouched) << c.message;
    }
}

TEST(UnflatEffectData, IndicesNoSetterChecksAreRefusedBeforeAnyChange)
{
    struct Case
    {
        void (*damage)(FlatEffectData&);
        std::wstring message;
    };
    const Case cases[] = {
        {[](FlatEffectData& r) { r.decodeUsing = 4; }, L"unflatEffectData - Decode Using is out of range !"},
        {[](FlatEffectData& r) { r.decodeUsing = 0x10002; },
         L"unflatEffectData - Decode Using is out of range !"},
        {[](FlatEffectData& r) { r.customB.whiteBalancePreset = 8; },
         L"unflatEffectData - Custom B : White Balance Preset is out of range !"},
        {[](FlatEffectData& r) { r.customA.whiteBalancePreset = -1; },
         L"unflatEffectData - Custom A : White Balance Preset is out of range !"},
        {[](FlatEffectData& r) { r.customA.exposure = std::nanf(""); },
         L"unflatEffectData - Custom A : Exposure is not a finite number !"},
        {[](FlatEffectData& r) { r.customB.exposure = INFINITY; },
         L"unflatEffectData - Custom B : Exposure is not a finite number !"},
        {[](FlatEffectData& r) { r.customA.exposure = 1e30f; },
         L"unflatEffectData - Custom A : Exposure is out of range !"},
        {[](FlatEffectData& r) { r.customB.exposure = -65.0f; },
         L"unflatEffectData - Custom B : Exposure is out of range !"},
        {[](FlatEffectData& r) { r.customB.saturation = INFINITY; },
         L"unflatEffectData - Custom B : Saturation is not a finite number !"},
        {[](FlatEffectData& r) { r.customB.blackLevel = -INFINITY; },
         L"unflatEffectData - Custom B : Black Level is not a finite number !"},
        {[](FlatEffectData& r) { r.customA.gamutCompression = 2; },
         L"unflatEffectData - Custom A : Gamut Compression is neither 0 nor 1 !"},
        {[](FlatEffectData& r) { r.customB.highlightRecovery = 255; },
         L"unflatEffectData - Custom B : Highlight Recovery is neither 0 nor 1 !"},
        {[](FlatEffectData& r) { r.customA.useVideoBlackLevel = 7; },
         L"unflatEffectData - Custom A : Video Black Level is neither 0 nor 1 !"},
        {[](FlatEffectData& r) { r.analogGainIsConstant = 2; },
         L"unflatEffectData - Analog Gain Is Constant is neither 0 nor 1 !"},
        {[](FlatEffectData& r) { r.customA.customTemp = 60000; },
         L"unflatEffectData - Custom A : Color Temperature is out of the clip's range !"},
        {[](FlatEffectData& r) { r.customB.customTemp = 1999; },
         L"unflatEffectData - Custom B : Color Temperature is out of the clip's range !"},
        {[](FlatEffectData& r) { r.customB.customTint = 151; },
         L"unflatEffectData - Custom B : Tint is out of the clip's range !"},
        {[](FlatEffectData& r) { corvanta::records::setFieldText(r.customA.lutMode, "Sidecar"); },
         L"unflatEffectData - Custom A : LUT Source is Sidecar but the clip has no sidecar LUT !"},
    };
    for (const Case& c : cases)
    {
        auto model = makeModel();
        FlatEffectData record = flattenEffectData(*model);
        c.damage(record);
        // The copy is taken before the call, so sameBytes can show that no byte of the model
        // changed.
        const auto before = std::make_unique<EffectManager>(*model);
        const ResultStatus status = unflatEffectData(*model, record);
        EXPECT_EQ(status.failed, 1);
        EXPECT_EQ(std::wstring(status.message), c.message);
        EXPECT_TRUE(sameBytes(*model, *before)) << c.message;
    }

    // The same values at their limits, and a sidecar LUT on a clip that has one, are taken.
    SyntheticCamera withSidecarLut;
    withSidecarLut.sidecarLut = 1;
    auto model = makeModel(withSidecarLut);
    FlatEffectData record = flattenEffectData(*model);
    record.customA.customTemp = 2000;
    record.customB.customTemp = 50000;
    record.customA.customTint = -150;
    record.customB.customTint = 150;
    record.customA.exposure = -64.0f;
    record.customB.exposure = 64.0f;
    corvanta::records::setFieldText(record.customA.lutMode, "Sidecar");
    // Every value sits exactly on its bound, and the record loads, so the bounds are inclusive.
    EXPECT_EQ(unflatEffectData(*model, record).failed, 0);
}

TEST(UnflatEffectData, CameraOfAnotherClipIsFlaggedOrTaken)
{
    auto model = makeModel();
    FlatEffectData record = flattenEffectData(*model);
    // The record names a different camera and analog gain from the ones this clip has.
    std::strcpy(record.cameraName, "Pocket 6K");
    record.analogGain = 7.0f;
    record.analogGainIsConstant = 0;

    // With initDataFromClip as built, the record is taken and isoChanged is set, but the model
    // keeps its own camera name.
    auto fromClip = makeModel();
    const std::string ownName(corvanta::records::fieldText(fromClip->cameraName));
    ASSERT_EQ(unflatEffectData(*fromClip, record).failed, 0);
    EXPECT_EQ(fromClip->isoChanged, 1);
    EXPECT_EQ(std::string(corvanta::records::fieldText(fromClip->cameraName)), ownName);

    auto rebuilt = makeModel();
    // With initDataFromClip at 0, the camera name and both analog gain fields come from the record
    // instead.
    rebuilt->initDataFromClip = 0;
    ASSERT_EQ(unflatEffectData(*rebuilt, record).failed, 0);
    EXPECT_EQ(std::string(corvanta::records::fieldText(rebuilt->cameraName)), "Pocket 6K");
    EXPECT_EQ(rebuilt->analogGain, 7.0f);
    EXPECT_EQ(rebuilt->analogGainIsConstant, 0.0f);
}

TEST(FlattenDecodeParams, UnknownLutModeIsRefused)
{
    auto model = makeModel();
    DecodeParams params = model->customA;
    // 9 is outside the LutMode values flattenDecodeParams handles, so it throws instead of writing
    // the slot.
    params.lutMode = static_cast<LutMode>(9);
    FlatDecodeParams slot{};
    EXPECT_THROW(
        {
            try
            {
                flattenDecodeParams(*model, slot, params, DecodeUsing::CustomA);
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_STREQ(e.what(), "GUI Lut Mode unknown");
                throw;
            }
        },
        std::runtime_error);
}
