#pragma once
// The decode settings of one clip, version 7. Hosts store this record in projects and hand it between the
// importer, the effects and the decode engine, so its layout is the Windows one, byte for byte.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>

struct ToneCurveValues
{
    float saturation = 1.0f;
    float contrast = 0.5f;
    float midpoint = 0.41f;
    float highlights = 1.0f;
    float shadows = 1.0f;
    float whiteLevel = 1.0f;
    float blackLevel = 0.0f;
    uint8_t useVideoBlackLevel = 0;
    uint8_t padding[3] = {};

    bool operator==(const ToneCurveValues& other) const = default;
};

struct ClipAttributes
{
    uint16_t colorScienceVersion = 4;
    char16_t gamut[64] = u"Blackmagic Design";
    uint8_t gamutCompressionEnabled = 0;
    uint8_t padding0 = 0;
    // The tone curve applies only while `gamma` is exactly "Blackmagic Design Custom".
    char16_t gamma[64] = u"Blackmagic Design Film";
    ToneCurveValues gammaControls;
    uint8_t highlightRecovery = 0;
    uint8_t padding1 = 0;
    char16_t lutMode[12] = u"Disabled";
    uint8_t padding2[2] = {};
};

struct FrameAttributes
{
    uint32_t iso = 800;
    uint32_t colorTemp = 5500;
    int16_t tint = 10;
    uint8_t padding0[2] = {};
    float exposure = 0.0f;
    // Carried for presets and sidecars only: never sent to the SDK and never compared.
    char16_t timecode[12] = u"00:00:00:00";
};

struct Resolution
{
    uint32_t width = 0;
    uint32_t height = 0;
};

constexpr uint16_t kSharedPrefsVersion = 7;
constexpr size_t kSharedPrefsResolutionCapacity = 20;

struct SharedPrefs
{
    uint16_t version = kSharedPrefsVersion;
    uint8_t NewPrefs = 1;
    uint8_t reserved = 0;
    // 0: decode with the clip's own settings and ignore both attribute records.
    uint8_t useClipAndFrameAttributes = 0;
    uint8_t padding0[3] = {};
    ClipAttributes clipAttributes;
    FrameAttributes frameAttributes;
    Resolution fullRes;
    Resolution resolutions[kSharedPrefsResolutionCapacity];
    uint8_t resolutionCount = 0;
    uint8_t padding1[3] = {};
};

static_assert(sizeof(ToneCurveValues) == 32);
static_assert(offsetof(ToneCurveValues, saturation) == 0);
static_assert(offsetof(ToneCurveValues, contrast) == 4);
static_assert(offsetof(ToneCurveValues, midpoint) == 8);
static_assert(offsetof(ToneCurveValues, highlights) == 12);
static_assert(offsetof(ToneCurveValues, shadows) == 16);
static_assert(offsetof(ToneCurveValues, whiteLevel) == 20);
static_assert(offsetof(ToneCurveValues, blackLevel) == 24);
static_assert(offsetof(ToneCurveValues, useVideoBlackLevel) == 28);

static_assert(sizeof(ClipAttributes) == 320);
static_assert(offsetof(ClipAttributes, colorScienceVersion) == 0);
static_assert(offsetof(ClipAttributes, gamut) == 2);
static_assert(offsetof(ClipAttributes, gamutCompressionEnabled) == 130);
static_assert(offsetof(ClipAttributes, gamma) == 132);
static_assert(offsetof(ClipAttributes, gammaControls) == 260);
static_assert(offsetof(ClipAttributes, highlightRecovery) == 292);
static_assert(offsetof(ClipAttributes, lutMode) == 294);

static_assert(sizeof(FrameAttributes) == 40);
static_assert(offsetof(FrameAttributes, iso) == 0);
static_assert(offsetof(FrameAttributes, colorTemp) == 4);
static_assert(offsetof(FrameAttributes, tint) == 8);
static_assert(offsetof(FrameAttributes, exposure) == 12);
static_assert(offsetof(FrameAttributes, timecode) == 16);

static_assert(sizeof(SharedPrefs) == 540);
static_assert(offsetof(SharedPrefs, version) == 0);
static_assert(offsetof(SharedPrefs, NewPrefs) == 2);
static_assert(offsetof(SharedPrefs, reserved) == 3);
static_assert(offsetof(SharedPrefs, useClipAndFrameAttributes) == 4);
static_assert(offsetof(SharedPrefs, clipAttributes) == 8);
static_assert(offsetof(SharedPrefs, frameAttributes) == 328);
static_assert(offsetof(SharedPrefs, fullRes) == 368);
static_assert(offsetof(SharedPrefs, resolutions) == 376);
static_assert(offsetof(SharedPrefs, resolutionCount) == 536);
static_assert(std::is_trivially_copyable_v<SharedPrefs> && std::is_standard_layout_v<SharedPrefs>);

// Only a block of exactly 540 bytes whose version is 7 is read as this record; anything else gives nothing.
std::optional<SharedPrefs> readSharedPrefs(std::span<const std::byte> block);

// The multi-line description written to logs; the resolution list is left out.
std::wstring sharedPrefsToString(const SharedPrefs& prefs);
