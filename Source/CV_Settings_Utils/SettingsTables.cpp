/*
 * Fixed tables of the settings model: a display label for each RawParam, two groups of parameters,
 * and the global list of preset slots.
 */
#include "SettingsTables.h"

#include "PresetSlot.h"

const std::map<RawParam, std::string> paramNames = {
    {RawParam::ColorScience, "Color Science"},
    {RawParam::Gamut, "Color Space (Gamut)"},
    {RawParam::GamutCompression, "Use Gamut Compression"},
    {RawParam::ISO, "ISO"},
    {RawParam::Exposure, "Exposure"},
    {RawParam::HighlightRecovery, "Highlight Recovery"},
    {RawParam::LUT, "LUT"},
    {RawParam::WhiteBalancePreset, "White Balance Preset"},
    {RawParam::ColorTemp, "Color Temp"},
    {RawParam::Tint, "Tint"},
    {RawParam::Gamma, "Gamma"},
    {RawParam::Saturation, "Saturation"},
    {RawParam::Contrast, "Contrast"},
    {RawParam::Midpoint, "Midpoint"},
    {RawParam::Highlights, "Highlights"},
    {RawParam::Shadows, "Shadows"},
    {RawParam::WhiteLevel, "White Level"},
    {RawParam::BlackLevel, "Black Level"},
    {RawParam::UseVideoBlackLevel, "Use Video Black Level"},
};

// Colour temperature with tint, and the eight tone-curve values that a ToneCurveValues carries.
const std::array<std::vector<RawParam>, 2> presetParamGroups = {{
    {RawParam::ColorTemp, RawParam::Tint},
    {RawParam::Saturation, RawParam::Contrast, RawParam::Midpoint, RawParam::Highlights, RawParam::Shadows,
     RawParam::WhiteLevel, RawParam::BlackLevel, RawParam::UseVideoBlackLevel},
}};

// Empty until the preset code fills it; each slot holds index -1 until the list numbers it.
std::vector<PresetSlot> presetList;
