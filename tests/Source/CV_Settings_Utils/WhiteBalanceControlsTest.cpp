/*
 * Tests WhiteBalanceControls: which temperature and tint pair getWBValues picks for a decode
 * source and preset, which stored index getPresetIndex returns per source, and how the setters
 * change the custom slots, their change flags and the errors they throw. makeControls gives each
 * test the same starting state. errorOf turns a thrown exception into its text, so the messages
 * can be compared.
 */
#include "WhiteBalanceControls.h"

#include "RecordText.h"
#include "SyntheticCamera.h"

#include <cstring>
#include <gtest/gtest.h>

using corvanta::test::errorOf;

namespace
{
// Camera 3200 K / tint 4; Custom A on "Tungsten", Custom B on "Custom" with 4300 / 5.
WhiteBalanceControls makeControls()
{
    WhiteBalanceControls wb;
    wb.cameraValues = {3200, 4};
    wb.colorTempMin = 2000;
    wb.colorTempMax = 50000;
    wb.tintMin = -150;
    wb.tintMax = 150;
    // As the tests below show, index 7 is the Custom preset, which setCustomWhiteBalanceValues
    // switches to.
    wb.customAPresetIndex = 4;
    wb.customBPresetIndex = 7;
    wb.customBValues = {4300, 5};
    return wb;
}
} // namespace

TEST(WhiteBalanceControls, NewControlsStartOnAsShot)
{
    // A default-constructed object holds 5500 K / tint 10 for the camera and for Custom A, and its
    // ranges collapse to those same two values.
    const WhiteBalanceControls wb;
    EXPECT_EQ(wb.customAPresetIndex, 0);
    EXPECT_EQ(wb.customBPresetIndex, 0);
    EXPECT_EQ(wb.cameraValues, (WBValues{5500, 10}));
    EXPECT_EQ(wb.customAValues, (WBValues{5500, 10}));
    EXPECT_EQ(wb.colorTempMin, 5500u);
    EXPECT_EQ(wb.tintMax, 10);
}

TEST(WhiteBalanceControls, PairInUsePerSourceAndPreset)
{
    struct Case
    {
        DecodeUsing source;
        WBPresetId id;
        WBValues expected;
    };
    // BRAWDefault yields 5500/10 for any preset, and CameraMetadata yields the camera pair. For
    // Custom A, Current follows the stored index 4 to its pair of 2850/0, while Custom returns
    // customAValues, still at its default of 5500/10. Custom B's index 7 gives its own 4300/5. A
    // source value past the named ones with Flash still returns that preset's pair.
    const Case cases[] = {
        {DecodeUsing::BRAWDefault, WBPresetId::AsShot, {5500, 10}},
        {DecodeUsing::BRAWDefault, WBPresetId::Current, {5500, 10}},
        {DecodeUsing::CameraMetadata, WBPresetId::Shade, {3200, 4}},
        {DecodeUsing::CameraMetadata, WBPresetId::Current, {3200, 4}},
        {DecodeUsing::CustomA, WBPresetId::AsShot, {3200, 4}},
        {DecodeUsing::CustomA, WBPresetId::Cloudy, {6500, 10}},
        {DecodeUsing::CustomA, WBPresetId::Current, {2850, 0}},
        {DecodeUsing::CustomA, WBPresetId::Custom, {5500, 10}},
        {DecodeUsing::CustomB, WBPresetId::Current, {4300, 5}},
        {DecodeUsing::CustomB, WBPresetId::Custom, {4300, 5}},
        {DecodeUsing::CustomB, WBPresetId::Fluoresent, {3800, 21}},
        {static_cast<DecodeUsing>(6), WBPresetId::Flash, {5500, 0}},
    };
    const WhiteBalanceControls wb = makeControls();
    for (const Case& c : cases)
        EXPECT_EQ(wb.getWBValues(c.source, c.id), c.expected)
            << "source " << static_cast<int>(c.source) << " id " << static_cast<int>(c.id);
}

TEST(WhiteBalanceControls, CurrentPresetFollowsAsShotAndCustom)
{
    WhiteBalanceControls wb = makeControls();
    // Index 0 makes Current resolve through As Shot to the camera pair 3200/4.
    wb.customBPresetIndex = 0;
    EXPECT_EQ(wb.getWBValues(DecodeUsing::CustomB, WBPresetId::Current), (WBValues{3200, 4}));
}

TEST(WhiteBalanceControls, ImpossibleLookupsThrow)
{
    WhiteBalanceControls wb = makeControls();
    EXPECT_EQ(errorOf([&] { wb.getWBValues(DecodeUsing::CustomA, WBPresetId::None); }),
              "No preset found, strange ..");
    EXPECT_EQ(errorOf([&] { wb.getWBValues(static_cast<DecodeUsing>(4), WBPresetId::Current); }),
              "Error getWBValues - Weird scenario here");
    EXPECT_EQ(errorOf([&] { wb.getPresetIndex(static_cast<DecodeUsing>(4)); }), "decodeUsing unknown");
    // A preset index past the table, as `setPreset` stores it unchecked, fails when read.
    wb.setPreset(DecodeUsing::CustomA, 8, false);
    EXPECT_EQ(errorOf([&] { wb.getWBValues(DecodeUsing::CustomA, WBPresetId::Current); }),
              "invalid vector subscript");
}

TEST(WhiteBalanceControls, PresetIndexPerSource)
{
    const WhiteBalanceControls wb = makeControls();
    EXPECT_EQ(wb.getPresetIndex(DecodeUsing::BRAWDefault), 0);
    EXPECT_EQ(wb.getPresetIndex(DecodeUsing::CameraMetadata), 0);
    EXPECT_EQ(wb.getPresetIndex(DecodeUsing::CustomA), 4);
    EXPECT_EQ(wb.getPresetIndex(DecodeUsing::CustomB), 7);
}

TEST(WhiteBalanceControls, CustomPairSwitchesToCustomAndRaisesItsFlagOnly)
{
    WhiteBalanceControls wb = makeControls();
    // Setting a pair also switches to index 7 and raises customValuesChanged only.
    wb.setCustomWhiteBalanceValues(DecodeUsing::CustomA, 4300, 5, true);
    EXPECT_EQ(wb.customAValues, (WBValues{4300, 5}));
    EXPECT_EQ(wb.customAPresetIndex, 7);
    EXPECT_EQ(wb.customValuesChanged, 1);
    EXPECT_EQ(wb.presetChanged, 0);

    // A false flag leaves presetChanged at 0; a true flag raises it.
    wb.setPreset(DecodeUsing::CustomA, 2, false);
    EXPECT_EQ(wb.customAPresetIndex, 2);
    EXPECT_EQ(wb.presetChanged, 0);
    wb.setPreset(DecodeUsing::CustomB, 3, true);
    EXPECT_EQ(wb.presetChanged, 1);
}

TEST(WhiteBalanceControls, SettersRefuseNonCustomSources)
{
    WhiteBalanceControls wb = makeControls();
    const WhiteBalanceControls before = wb;
    for (const DecodeUsing source : {DecodeUsing::BRAWDefault, DecodeUsing::CameraMetadata})
    {
        EXPECT_EQ(errorOf([&] { wb.setPreset(source, 1, true); }),
                  "Impossible to set WB Values from decodeUsing other than Custom");
        EXPECT_EQ(errorOf([&] { wb.setCustomWhiteBalanceValues(source, 4000, 1, true); }),
                  "Impossible to set WB Values from decodeUsing other than Custom");
        std::wstring problems;
        EXPECT_EQ(errorOf([&] { wb.setValues(source, SharedPrefs{}, WBPresetId::Current, problems); }),
                  "WB - setValues - Impossible to set values other than Customs");
    }
    // The byte comparison shows that the refused setters changed nothing before they threw.
    EXPECT_EQ(std::memcmp(&wb, &before, sizeof(wb)), 0);
}

TEST(WhiteBalanceControls, SetValuesTakesPresetOrPair)
{
    struct Case
    {
        WBPresetId id;
        uint32_t colorTemp;
        int16_t tint;
        uint16_t expectedPreset;
        WBValues expectedPair;
        std::wstring expectedProblems;
    };
    // Shade sets index 3 and keeps the pair, yet still reports the tint of 200 as above 150. With
    // Current, None and Custom, the index becomes 7 and the pair is stored even when it is out of
    // range; the problems are appended in order, colour temperature first, then tint. AsShot sets
    // index 0 and keeps the pair.
    const Case cases[] = {
        {WBPresetId::Shade, 12000, 200, 3, {5500, 10}, L"Tint (200) out of range -"},
        {WBPresetId::Current,
         1000,
         -151,
         7,
         {1000, -151},
         L"ColorTemp (1000) out of range -Tint (-151) out of range -"},
        {WBPresetId::None, 6000, 0, 7, {6000, 0}, L""},
        {WBPresetId::Custom, 7000, 1, 7, {7000, 1}, L""},
        {WBPresetId::AsShot, 7000, 1, 0, {5500, 10}, L""},
    };
    for (const Case& c : cases)
    {
        WhiteBalanceControls wb = makeControls();
        SharedPrefs prefs;
        prefs.frameAttributes.colorTemp = c.colorTemp;
        prefs.frameAttributes.tint = c.tint;
        std::wstring problems;
        wb.setValues(DecodeUsing::CustomA, prefs, c.id, problems);
        EXPECT_EQ(wb.customAPresetIndex, c.expectedPreset) << static_cast<int>(c.id);
        EXPECT_EQ(wb.customAValues, c.expectedPair) << static_cast<int>(c.id);
        EXPECT_EQ(problems, c.expectedProblems);
        // The two flags are expected to sum to 2 in every case.
        EXPECT_EQ(wb.customValuesChanged + wb.presetChanged, 2);
    }
}
