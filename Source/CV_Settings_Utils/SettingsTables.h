#pragma once
// The settings model's vocabulary: parameter ids, white-balance presets, settings sources and the preset
// list. The constant tables are built at compile time, so they are ready before any module code runs.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Also the bit number of the parameter in preset masks.
enum class RawParam : int32_t
{
    ColorScience = 0,
    Gamut = 1,
    GamutCompression = 2,
    ISO = 3,
    Exposure = 4,
    HighlightRecovery = 5,
    LUT = 6,
    WhiteBalancePreset = 7,
    ColorTemp = 8,
    Tint = 9,
    Gamma = 10,
    Saturation = 11,
    Contrast = 12,
    Midpoint = 13,
    Highlights = 14,
    Shadows = 15,
    WhiteLevel = 16,
    BlackLevel = 17,
    UseVideoBlackLevel = 18
};

constexpr uint32_t rawParamBit(RawParam param)
{
    return 1u << static_cast<uint32_t>(param);
}
// An exposure this many stops from neutral is no setting but damage: a stored record beyond it is refused,
// and a sidecar or preset beyond it is brought back to it.
constexpr float kMaxExposureStops = 64.0f;

constexpr uint32_t kAllRawParamsMask = (1u << 19) - 1;
constexpr uint32_t kRawParamsWithoutLutMask = kAllRawParamsMask & ~rawParamBit(RawParam::LUT);
static_assert(kAllRawParamsMask == 0x7FFFF && kRawParamsWithoutLutMask == 0x7FFBF);

extern const std::map<RawParam, std::string> paramNames;

// The settings source that decodes a clip; only the two Custom sources can be edited.
enum class DecodeUsing : uint32_t
{
    BRAWDefault = 0,
    CameraMetadata = 1,
    CustomA = 2,
    CustomB = 3
};

struct DecodeSourceEntry
{
    DecodeUsing id;
    std::wstring_view name;
};

inline constexpr std::array<DecodeSourceEntry, 4> decodeSourceNames = {{
    {DecodeUsing::BRAWDefault, L"BRAW Default"},
    {DecodeUsing::CameraMetadata, L"Camera Metadata"},
    {DecodeUsing::CustomA, L"Custom A"},
    {DecodeUsing::CustomB, L"Custom B"},
}};

// 0 to 7 are the ids of the preset table; None is a preset that leaves the white balance alone, Current the
// preset that a source already uses.
enum class WBPresetId : int32_t
{
    AsShot = 0,
    Daylight = 1,
    Cloudy = 2,
    Shade = 3,
    Tungsten = 4,
    Fluoresent = 5,
    Flash = 6,
    Custom = 7,
    None = 8,
    Current = 9
};

struct WBValues
{
    uint32_t colorTemp = 0;
    int16_t tint = 0;

    bool operator==(const WBValues& other) const = default;
};

struct WBPresetEntry
{
    WBPresetId id;
    WBValues values;
    std::wstring_view name;
};

// The pairs of "AsShot" and "Custom" are never used: they stand for the camera's and the source's own pair.
inline constexpr std::array<WBPresetEntry, 8> whiteBalancePresets = {{
    {WBPresetId::AsShot, {0, 0}, L"AsShot"},
    {WBPresetId::Daylight, {5500, 10}, L"Daylight"},
    {WBPresetId::Cloudy, {6500, 10}, L"Cloudy"},
    {WBPresetId::Shade, {7500, 10}, L"Shade"},
    {WBPresetId::Tungsten, {2850, 0}, L"Tungsten"},
    {WBPresetId::Fluoresent, {3800, 21}, L"Fluoresent"},
    {WBPresetId::Flash, {5500, 0}, L"Flash"},
    {WBPresetId::Custom, {0, 0}, L"Custom"},
}};

// Parameters that a preset applies only together with a choice of its own: the white-balance pair only with
// the "Custom" preset, the tone curve only with the "Blackmagic Design Custom" gamma.
extern const std::array<std::vector<RawParam>, 2> presetParamGroups;

struct PresetSlot;
// Slot i is preset i; empty until the preset code sizes and fills it.
extern std::vector<PresetSlot> presetList;
