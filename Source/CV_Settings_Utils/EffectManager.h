#pragma once
// The settings model of one clip inside one settings effect instance. Hosts keep it by value in a memory
// handle, so it is a plain record of fixed size and layout that holds no pointer and owns no heap memory.
#include "GammaControls.h"
#include "ResultStatus.h"
#include "SettingsTables.h"
#include "SharedPrefs.h"
#include "SourceSettingsInitData.h"
#include "WhiteBalanceControls.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

enum class LutMode : uint32_t
{
    Disabled = 1,
    Embedded = 2,
    Sidecar = 3
};

struct DecodeParams
{
    uint16_t colorScienceIndex = 0;
    uint16_t gamutIndex = 0;
    uint8_t gamutCompressionEnabled = 0;
    uint32_t isoIndex = 0;
    float exposure = 0.0f;
    uint8_t highlightRecovery = 1;
    LutMode lutMode = LutMode::Disabled;

    bool operator==(const DecodeParams& other) const = default;
};

static_assert(sizeof(DecodeParams) == 24);
static_assert(offsetof(DecodeParams, gamutIndex) == 2);
static_assert(offsetof(DecodeParams, gamutCompressionEnabled) == 4);
static_assert(offsetof(DecodeParams, isoIndex) == 8);
static_assert(offsetof(DecodeParams, exposure) == 12);
static_assert(offsetof(DecodeParams, highlightRecovery) == 16);
static_assert(offsetof(DecodeParams, lutMode) == 20);

constexpr size_t kColorScienceCapacity = 2;
constexpr size_t kGamutCapacity = 13;
constexpr size_t kIsoCapacity = 30;
constexpr size_t kClipPathCapacity = 1024;
constexpr size_t kClipTimecodeCapacity = 12;

// What BRAW Default decodes with, whatever the clip.
constexpr uint16_t kBRAWDefaultColorScience = 4;
inline constexpr std::u16string_view kBRAWDefaultGamut = u"Blackmagic Design";

// The model's gamut names and their order never change; a clip's own list only decides the current index.
inline constexpr std::array<std::u16string_view, kGamutCapacity> defaultGamutNames = {
    u"Blackmagic Design",      u"Rec.709",  u"Rec.2020",           u"DCI-P3 D65",
    u"DCI-P3 Theater",         u"ACES AP0", u"ACES AP1",           u"CIE 1931 XYZ D65",
    u"CIE 1931 XYZ D50 (PCS)", u"V-Gamut",  u"Canon Cinema Gamut", u"Alexa Wide Gamut",
    u"DaVinci Wide Gamut",
};

// The values of one source as they leave the model (decode settings, presets, sidecars, flat records): names
// and numbers in place of the model's indices. A list entry whose index is past the list's capacity is left
// empty, for each user to decide what that means. The white balance is asked of the controls: users differ
// in which pair they want.
struct DecodeSourceValues
{
    std::optional<uint16_t> colorScienceVersion;
    std::optional<std::u16string_view> gamut;
    std::optional<uint32_t> iso;
    uint8_t gamutCompressionEnabled = 0;
    float exposure = 0.0f;
    uint8_t highlightRecovery = 0;
    LutMode lutMode = LutMode::Disabled;
    std::u16string gamma;
    ToneCurveValues toneCurve;
};

struct EffectManager
{
    // 0 here; a flat record has 1, which is how the effect framework tells the two forms apart.
    uint8_t isFlat = 0;
    uint8_t reserved = 0;
    uint16_t decodeUsing = 0;
    uint16_t colorScienceVersionCount = 0;
    uint16_t gamutCount = kGamutCapacity;
    uint16_t isoCount = 0;
    uint8_t isoIsReadOnly = 0;
    uint16_t colorScienceVersions[kColorScienceCapacity] = {};
    char16_t gamutNames[kGamutCapacity][64] = {};
    uint32_t isoValues[kIsoCapacity] = {};
    int32_t aegpPluginId = -1;

    // Change flags: the model raises them when a value changed behind the parameters' back; the effect
    // framework rewrites the matching parameters and clears them.
    uint8_t updateWholeGUI = 0;
    uint8_t allValuesChanged = 0;
    uint8_t checkParamsAfterSetup = 0;
    uint8_t decodeUsingChanged = 0;
    uint8_t colorScienceChanged = 0;
    uint8_t gamutChanged = 0;
    uint8_t gamutCompressionChanged = 0;
    uint8_t isoChanged = 0;
    uint8_t exposureChanged = 0;
    uint8_t highlightRecoveryChanged = 0;
    uint8_t lutChanged = 0;
    // Owned by the effect framework; the model only gives them their first values.
    uint8_t initDataFromClip = 1;
    uint8_t frameworkReserved = 0;
    uint8_t sourcePathChanged = 0;

    char16_t clipPath[kClipPathCapacity] = {};
    char16_t sidecarPath[kClipPathCapacity] = {};
    char16_t clipTimecode[kClipTimecodeCapacity] = {};
    uint64_t clipID = 0;
    float exposureMin = 0.0f;
    float exposureMax = 0.0f;
    DecodeParams customA;
    DecodeParams customB;
    DecodeParams cameraMetadata;
    WhiteBalanceControls whiteBalanceControls;
    GammaControls gammaControls;
    char cameraName[64] = {};
    float analogGain = 0.0f;
    float analogGainIsConstant = 1.0f;
    uint8_t embeddedLutAvailable = 0;
    uint8_t sidecarLutAvailable = 0;

    EffectManager();

    uint16_t getColorScienceVersionIndex(DecodeUsing decodeUsing) const;
    uint16_t getISOIndex(DecodeUsing decodeUsing) const;
    std::wstring getClipFileName() const;
    // A failed status leaves `mode` as it was.
    [[nodiscard]] ResultStatus getLutModeFromGUI(LutMode& mode, uint8_t applyLut,
                                                 uint16_t lutSourceIndex) const;

    void setColorScienceVersionIndex(uint16_t index, DecodeUsing decodeUsing);
    void setGamutIndex(uint16_t index, DecodeUsing decodeUsing);
    void setGamutCompressionEnabled(uint8_t enabled, DecodeUsing decodeUsing);
    void setISOIndex(uint16_t index, DecodeUsing decodeUsing);
    void setExposure(float exposure, DecodeUsing decodeUsing);
    void setHighlightRecovery(uint8_t enabled, DecodeUsing decodeUsing);
    void setLutModeValue(LutMode mode, DecodeUsing decodeUsing);
    // Any value is stored: the source is not range-checked here.
    void setDecodeUsingIndex(uint16_t value, bool notify);
    void setLutMode(uint8_t applyLut, uint16_t lutSourceIndex, DecodeUsing decodeUsing);
    // True when the value is not in the clip's list; then nothing changes.
    [[nodiscard]] bool setColorScienceVersion(uint16_t version, DecodeUsing decodeUsing);
    [[nodiscard]] bool setGamut(std::u16string_view name, DecodeUsing decodeUsing);
    // The largest ISO not above the request, or the first one when every ISO is above it.
    void setISOClosest(uint32_t iso, DecodeUsing decodeUsing);

    // "BRAW Default" has fixed values (its ISO the clip's highest, which throws for an empty list); every
    // other source reads its DecodeParams. An unknown source throws "decodeUsing unknown". The gamut view
    // lives as long as the model.
    DecodeSourceValues getSourceValues(DecodeUsing decodeUsing) const;
    // The same from `params`, the DecodeParams of a source other than "BRAW Default" (or a copy of them).
    DecodeSourceValues getSourceValues(const DecodeParams& params, DecodeUsing decodeUsing) const;

    // The whole-state operations leave the model as it was when they throw.
    void initFromImporter(int32_t pluginId, const SourceSettingsInitData& record);
    // The clip's description changed since the model was built from it (its sidecar was reloaded): the
    // camera values and the LUTs the clip offers become the record's, as a model built from it now would
    // hold them; the Custom sources keep their own. True when anything changed.
    [[nodiscard]] bool refreshCameraValues(const SourceSettingsInitData& record);
    [[nodiscard]] ResultStatus setValues(DecodeUsing decodeUsing, const SharedPrefs& prefs,
                                         WBPresetId wbPresetId);
    void setBRAWDefaultValues();
    void setCameraMetadataValues(DecodeUsing decodeUsing);

    // The preset and sidecar buttons. Loading takes the values into the current Custom source (Custom A when
    // another source is in use) through setValues.
    [[nodiscard]] ResultStatus loadPresetFileValues(int32_t presetIndex);
    [[nodiscard]] ResultStatus savePresetFileValues(int32_t presetIndex) const;
    [[nodiscard]] ResultStatus loadSidecarFile();
    // `code` is the sidecar reader's result; when it is not 0 the status is cleared and the model unchanged.
    // `problem`, when given, names the refused key and its value on a wrong type.
    [[nodiscard]] ResultStatus loadSidecarFileValues(const std::wstring& path, int32_t& code,
                                                     std::wstring* problem = nullptr);
    [[nodiscard]] ResultStatus writeSidecarFile() const;

private:
    const DecodeParams& paramsOf(DecodeUsing decodeUsing) const;
    DecodeParams& customParams(DecodeUsing decodeUsing, const char* setterName);
    void fillFromImporter(int32_t pluginId, const SourceSettingsInitData& record);
    std::wstring takeValues(DecodeUsing decodeUsing, const SharedPrefs& prefs, WBPresetId wbPresetId);
    void resetToBRAWDefault(DecodeUsing decodeUsing);
    void resetToCameraMetadata(DecodeUsing decodeUsing);
};

static_assert(sizeof(EffectManager) == 9144);
static_assert(offsetof(EffectManager, decodeUsing) == 2);
static_assert(offsetof(EffectManager, isoIsReadOnly) == 10);
static_assert(offsetof(EffectManager, colorScienceVersions) == 12);
static_assert(offsetof(EffectManager, gamutNames) == 16);
static_assert(offsetof(EffectManager, isoValues) == 1680);
static_assert(offsetof(EffectManager, aegpPluginId) == 1800);
static_assert(offsetof(EffectManager, updateWholeGUI) == 1804);
static_assert(offsetof(EffectManager, lutChanged) == 1814);
static_assert(offsetof(EffectManager, initDataFromClip) == 1815);
static_assert(offsetof(EffectManager, sourcePathChanged) == 1817);
static_assert(offsetof(EffectManager, clipPath) == 1818);
static_assert(offsetof(EffectManager, sidecarPath) == 3866);
static_assert(offsetof(EffectManager, clipTimecode) == 5914);
static_assert(offsetof(EffectManager, clipID) == 5944);
static_assert(offsetof(EffectManager, exposureMin) == 5952);
static_assert(offsetof(EffectManager, customA) == 5960);
static_assert(offsetof(EffectManager, customB) == 5984);
static_assert(offsetof(EffectManager, cameraMetadata) == 6008);
static_assert(offsetof(EffectManager, whiteBalanceControls) == 6032);
static_assert(offsetof(EffectManager, gammaControls) == 6088);
static_assert(offsetof(EffectManager, cameraName) == 9064);
static_assert(offsetof(EffectManager, analogGain) == 9128);
static_assert(offsetof(EffectManager, analogGainIsConstant) == 9132);
static_assert(offsetof(EffectManager, embeddedLutAvailable) == 9136);
static_assert(std::is_trivially_copyable_v<EffectManager> && std::is_standard_layout_v<EffectManager>);

std::vector<std::wstring> getDecodeUsingNames();
std::wstring getLutModeStrFromEnum(LutMode mode);
// Exact, case-sensitive; an unknown text is logged and gives "Disabled".
LutMode getLutModeEnumFromStr(std::wstring_view text);

// Writes the values of one source into the attribute parts of `prefs`; the record is untouched when it
// throws.
void fillPrefsWithValuesFromDecodeUsing(const EffectManager& model, SharedPrefs& prefs,
                                        DecodeUsing decodeUsing);
