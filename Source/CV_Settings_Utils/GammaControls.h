#pragma once
// The gamma side of the settings model: the gamma and tone curve of each source, the fixed list of the 14
// gamma names, the tone-curve ranges and the clip's default tone curve of every gamma per colour-science
// version. A plain record, kept by value inside `EffectManager`.
#include "SettingsTables.h"
#include "SharedPrefs.h"
#include "SourceSettingsInitData.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

constexpr size_t kGammaCount = 14;
constexpr size_t kToneCurveTableCount = 2;

// Every gamma index in the system indexes this list; a clip's own list only decides which table entries fill.
inline constexpr std::array<std::u16string_view, kGammaCount> defaultGammaNames = {
    u"Blackmagic Design Film",
    u"Blackmagic Design Video",
    u"Blackmagic Design Extended Video",
    u"Blackmagic Design Custom",
    u"Linear",
    u"Rec.2100 Hybrid Log Gamma",
    u"Rec.2100 ST2084 (PQ)",
    u"ACEScct",
    u"Rec.709",
    u"V-Log",
    u"Canon Log2",
    u"N-Log",
    u"Log C",
    u"DaVinci Intermediate",
};
// The one gamma with which a Custom source carries a tone curve of its own.
inline constexpr std::u16string_view kCustomGammaName = u"Blackmagic Design Custom";

using GammaToneCurveEntry = GammaToneCurve;

struct GammaControls
{
    // A Custom tone curve was stored with notification: the Gamma popup must be shown again.
    uint8_t gammaPresetChanged = 0;
    // A gamma index or colour-science version changed: the tone-curve sliders must be shown again.
    uint8_t gammaControlsChanged = 0;
    ToneCurveValues toneCurveMax;
    ToneCurveValues toneCurveMin;
    uint16_t gammaCount = kGammaCount;
    uint16_t cameraMetadataGammaIndex = 0;
    ToneCurveValues cameraMetadataToneCurve;
    uint16_t customAGammaIndex = 0;
    // Used only while Custom A's gamma is "Blackmagic Design Custom"; likewise for Custom B.
    ToneCurveValues customAToneCurve;
    uint16_t customBGammaIndex = 0;
    ToneCurveValues customBToneCurve;
    char16_t gammaNames[kGammaCount][64] = {};
    // Indexed [colour-science index][gamma index].
    GammaToneCurveEntry defaultToneCurves[kToneCurveTableCount][kGammaCount];

    GammaControls();

    uint16_t getGammaIndex(DecodeUsing decodeUsing) const;
    std::u16string getGammaName(DecodeUsing decodeUsing) const;
    ToneCurveValues getGammaValues(DecodeUsing decodeUsing, uint16_t colorScienceIndex) const;
    bool isGammaAvailable(DecodeUsing decodeUsing, uint16_t colorScienceIndex) const;
    uint16_t getGammaIndexFromName(std::u16string_view name) const;
    // The index is not checked here: a bad one fails at the next read.
    void setGammaIndex(uint16_t index, DecodeUsing decodeUsing, bool notify);
    // True when the name is not a gamma name; then nothing changes.
    [[nodiscard]] bool setGammaFromName(std::u16string_view name, DecodeUsing decodeUsing, bool notify);
    void setGammaCustomValues(DecodeUsing decodeUsing, const ToneCurveValues& values, bool notify);
    void initFromImporter(const SourceSettingsInitData& record);
    // An unknown gamma and values out of range are reported only through `problems`.
    void setValues(DecodeUsing decodeUsing, const SharedPrefs& prefs, std::wstring& problems);
};

static_assert(sizeof(GammaControls) == 2976);
static_assert(offsetof(GammaControls, toneCurveMax) == 4);
static_assert(offsetof(GammaControls, toneCurveMin) == 36);
static_assert(offsetof(GammaControls, gammaCount) == 68);
static_assert(offsetof(GammaControls, cameraMetadataToneCurve) == 72);
static_assert(offsetof(GammaControls, customAToneCurve) == 108);
static_assert(offsetof(GammaControls, customBToneCurve) == 144);
static_assert(offsetof(GammaControls, gammaNames) == 176);
static_assert(offsetof(GammaControls, defaultToneCurves) == 1968);
static_assert(std::is_trivially_copyable_v<GammaControls>);
