#pragma once
// The white-balance side of the settings model: the clip's ranges and as-shot pair, and per Custom source its
// preset and custom pair. A plain record, kept by value inside `EffectManager`.
#include "SettingsTables.h"
#include "SharedPrefs.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

struct WhiteBalanceControls
{
    // The custom pair of a Custom source was set: the White Balance popup must show "Custom".
    uint8_t customValuesChanged = 0;
    // The preset of a Custom source was set: the Color Temp and Tint sliders must follow it.
    uint8_t presetChanged = 0;
    uint32_t colorTempMax = 5500;
    int16_t tintMax = 10;
    uint32_t colorTempMin = 5500;
    int16_t tintMin = 10;
    WBValues cameraValues{5500, 10};
    uint16_t customAPresetIndex = 0;
    WBValues customAValues{5500, 10};
    uint16_t customBPresetIndex = 0;
    WBValues customBValues{5500, 10};
    uint8_t colorTempIsReadOnly = 0;
    uint8_t tintIsReadOnly = 0;

    WhiteBalanceControls();

    uint16_t getPresetIndex(DecodeUsing decodeUsing) const;
    WBValues getWBValues(DecodeUsing decodeUsing, WBPresetId id) const;
    void setCustomWhiteBalanceValues(DecodeUsing decodeUsing, uint32_t colorTemp, int16_t tint, bool notify);
    // The index is not checked here: a bad one fails when the pair in use is next read.
    void setPreset(DecodeUsing decodeUsing, uint16_t presetIndex, bool notify);
    // Values out of range are taken all the same; only `problems` reports them.
    void setValues(DecodeUsing decodeUsing, const SharedPrefs& prefs, WBPresetId id, std::wstring& problems);
};

static_assert(sizeof(WhiteBalanceControls) == 56);
static_assert(offsetof(WhiteBalanceControls, colorTempMax) == 4);
static_assert(offsetof(WhiteBalanceControls, cameraValues) == 20);
static_assert(offsetof(WhiteBalanceControls, customAPresetIndex) == 28);
static_assert(offsetof(WhiteBalanceControls, customBValues) == 44);
static_assert(offsetof(WhiteBalanceControls, tintIsReadOnly) == 53);
static_assert(std::is_trivially_copyable_v<WhiteBalanceControls>);

std::vector<std::wstring> getWBPresetNames();
uint16_t getWBPresetIndexFromId(WBPresetId id);
const WBPresetEntry& getWBPresetAt(size_t index);
