#pragma once
// One preset of `presetList`: the values that the settings model takes from a preset and writes into one. The
// preset code owns the slot's file and name and reads and writes these fields.
#include "SettingsTables.h"
#include "SharedPrefs.h"

#include <cstdint>
#include <string>

struct PresetSlot
{
    // -1 until the preset list gives the slot its number, 0 to 19.
    int32_t index = -1;
    bool hasName = false;
    // One character of code 0 to 255 per byte, without "|", at most 64 bytes.
    std::string name;
    // The name as the preset file holds it, characters above U+00FF included, which `name` cannot hold. It is
    // saved again as it was while `name` is still what it gave, so a name nobody edited is never altered.
    std::wstring storedName;
    std::wstring path;
    // One bit per `RawParam`: the values that the preset sets.
    uint32_t mask = 0;
    ClipAttributes clipAttributes;
    FrameAttributes frameAttributes;
    // A fresh slot starts on the first white-balance preset; loading a file sets None unless it names one.
    WBPresetId whiteBalancePresetId = WBPresetId::AsShot;
    uint8_t fileExists = 0;
};
