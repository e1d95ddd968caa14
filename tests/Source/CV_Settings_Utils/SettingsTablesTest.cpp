/*
 * Checks the fixed lookup tables that the settings code shares: raw parameter names keyed by id,
 * white-balance presets stored at the index of their id, decode source names, and the parameter
 * groups that presets use. Lookups past the end of a table throw with fixed texts.
 */
#include "SettingsTables.h"

#include "PresetSlot.h"
#include "WhiteBalanceControls.h"

#include <gtest/gtest.h>

TEST(SettingsTables, ParamNamesAreOrderedById)
{
    ASSERT_EQ(paramNames.size(), 19u);
    EXPECT_EQ(paramNames.at(RawParam::LUT), "LUT");
    EXPECT_EQ(paramNames.at(RawParam::UseVideoBlackLevel), "Use Video Black Level");
    // The map is ordered by id, so its first entry is Color Science.
    EXPECT_EQ(paramNames.begin()->second, "Color Science");
    // 0x40000 is 1 << 18.
    EXPECT_EQ(rawParamBit(RawParam::UseVideoBlackLevel), 0x40000u);
}

TEST(SettingsTables, WhiteBalancePresetIndexEqualsId)
{
    ASSERT_EQ(whiteBalancePresets.size(), 8u);
    for (size_t i = 0; i < whiteBalancePresets.size(); ++i)
        EXPECT_EQ(static_cast<size_t>(whiteBalancePresets[i].id), i);
    EXPECT_EQ(getWBPresetAt(5).name, L"Fluoresent");
    EXPECT_EQ(getWBPresetAt(1).values, (WBValues{5500, 10}));
    EXPECT_EQ(getWBPresetAt(6).values, (WBValues{5500, 0}));
    EXPECT_EQ(getWBPresetNames(),
              (std::vector<std::wstring>{L"AsShot", L"Daylight", L"Cloudy", L"Shade", L"Tungsten",
                                         L"Fluoresent", L"Flash", L"Custom"}));
}

TEST(SettingsTables, LookupsPastTheTableThrowTheProductTexts)
{
    // Index 8 is one past the eight presets and throws std::out_of_range.
    try
    {
        (void)getWBPresetAt(8);
        FAIL() << "no error";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ(e.what(), "invalid vector subscript");
    }
    // None, Current and -1 have no entry in the preset table.
    for (const WBPresetId id : {WBPresetId::None, WBPresetId::Current, static_cast<WBPresetId>(-1)})
    {
        try
        {
            (void)getWBPresetIndexFromId(id);
            FAIL() << "no error for id " << static_cast<int>(id);
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), "No preset found, strange ..");
        }
    }
}

TEST(SettingsTables, DecodeSourcesAndPresetGroups)
{
    EXPECT_EQ(decodeSourceNames[3].name, L"Custom B");
    EXPECT_EQ(presetParamGroups[0], (std::vector<RawParam>{RawParam::ColorTemp, RawParam::Tint}));
    ASSERT_EQ(presetParamGroups[1].size(), 8u);
    EXPECT_EQ(presetParamGroups[1].front(), RawParam::Saturation);
    EXPECT_EQ(presetParamGroups[1].back(), RawParam::UseVideoBlackLevel);
    // The preset list starts empty.
    EXPECT_TRUE(presetList.empty());
}
