#pragma once
// One preset of `presetList`: the values that the settings model takes from a preset and writes into one. The
// preset code owns the slot's file and name and reads and writes these fields.
#include "SettingsTables.h"
#include "SharedPrefs.h"

#include <cstdint>

struct PresetSlot
{
    // One bit per `RawParam`: the values that the preset sets.
    uint32_t mask = 0;
    ClipAttributes clipAttributes;
    FrameAttributes frameAttributes;
    WBPresetId whiteBalancePresetId = WBPresetId::None;
    uint8_t fileExists = 0;
};
