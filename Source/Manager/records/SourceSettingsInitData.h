/*
 * Fixes a record's layout with offset asserts on every field and a total of 7408 bytes, and resets
 * a tone-curve table or a whole record by assigning default-constructed values. Explicit reserved
 * fields keep each field on its natural boundary, so the asserted offsets follow from the declared
 * sizes.
 */
#pragma once
// Everything a settings effect needs to know about one clip: its choice lists, ranges, default tone curves
// and current settings. The decode engine builds it once per clip; the importer hands its address to the
// effect inside one host process, so the layout is fixed byte for byte.
#include "SharedPrefs.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Array lengths: changing any of them moves every later offset, so the asserts below and
// kSourceSettingsInitDataSize must change with them.
constexpr size_t kInitColorScienceCapacity = 2;
constexpr size_t kInitGamutCapacity = 13;
constexpr size_t kInitGammaCapacity = 14;
constexpr size_t kInitIsoCapacity = 30;
constexpr size_t kInitPathCapacity = 1024;
constexpr size_t kSourceSettingsInitDataSize = 7408;

// The default tone curve of one gamma for one colour-science version.
struct GammaToneCurve
{
    // 0 marks the entry as having no default curve; the reset below writes 0.
    uint8_t available = 0;
    // Three bytes put values at offset 4, as asserted below.
    uint8_t reserved[3] = {};
    ToneCurveValues values;

    // The defaulted comparison covers reserved and the curve's padding bytes as well, so two
    // entries are equal only if those bytes match too.
    bool operator==(const GammaToneCurve& other) const = default;
};

using GammaToneCurveTable = GammaToneCurve[kInitGammaCapacity];

struct SourceSettingsInitData
{
    // Command and state bytes at the head, exchanged with the importer.
    uint8_t optionsChanged = 0;
    uint8_t reloadSidecar = 0;
    uint8_t hasReachedTheImporter = 0;
    // A new or reset record starts with this flag at 1.
    uint8_t isOnError = 1;
    uint8_t layerSettingsRequest = 0;
    uint8_t reserved0 = 0;
    char16_t filepath[kInitPathCapacity] = {};
    // Two bytes after the path (6 + 1024 × 2 = 2054) bring clipID to 2056, an 8-byte boundary.
    uint8_t reserved1[2] = {};
    uint64_t clipID = 0;
    uint64_t framesCount = 0;
    float frameRate = 0.0f;
    char cameraType[64] = {};
    // -1 is the default gain of a new record.
    float analogGain = -1.0f;
    uint8_t analogGainIsConstant = 1;
    uint8_t reserved2 = 0;
    uint16_t colorScienceVersions[kInitColorScienceCapacity] = {};
    // Two bytes after the two versions (2146 + 4 = 2150) put colorScienceCount at 2152.
    uint8_t reserved3[2] = {};
    uint32_t colorScienceCount = 0;
    // 13 names of 64 UTF-16 units take 1664 bytes: 2156 + 1664 = 3820, gamutCount's offset.
    char16_t gamutNames[kInitGamutCapacity][64] = {};
    uint32_t gamutCount = 0;
    // 14 names take 1792 bytes: 3824 + 1792 = 5616, gammaCount's offset.
    char16_t gammaNames[kInitGammaCapacity][64] = {};
    uint32_t gammaCount = 0;
    // 30 four-byte values: 5620 + 120 = 5740, isoCount's offset.
    uint32_t isoList[kInitIsoCapacity] = {};
    uint32_t isoCount = 0;
    uint8_t isoIsReadOnly = 0;
    uint8_t reserved4[3] = {};
    // Entry [c][g] belongs to colorScienceVersions[c] and gammaNames[g].
    GammaToneCurve gammaControlsPerPreset[kInitColorScienceCapacity][kInitGammaCapacity];
    // Follows the 2 × 14 table of 36-byte entries: 5748 + 1008 = 6756.
    uint32_t colorTempMax = 0;
    uint32_t colorTempMin = 0;
    uint8_t colorTempIsReadOnly = 0;
    // One byte after the read-only flag at 6764 puts the 16-bit tintMax at 6766.
    uint8_t reserved5 = 0;
    int16_t tintMax = 0;
    int16_t tintMin = 0;
    uint8_t tintIsReadOnly = 0;
    uint8_t reserved6 = 0;
    float exposureMax = 0.0f;
    float exposureMin = 0.0f;
    ToneCurveValues toneCurveMax;
    ToneCurveValues toneCurveMin;
    // The whole 540-byte SharedPrefs record sits at 6844 and ends at 7384, where
    // embeddedLutAvailable starts.
    SharedPrefs clipPrefs;
    uint8_t embeddedLutAvailable = 0;
    uint8_t sidecarLutAvailable = 0;
    uint8_t reserved7[2] = {};
    // Both frame counts start at -1 in a new record.
    int32_t premiereTimecodeFrames = -1;
    int32_t timecodeFrames = -1;
    uint8_t timecodeIsDropFrame = 0;
    uint8_t hasSidecar = 0;
    uint8_t reserved8[2] = {};
    uint32_t multiCardFiles = 0;
    // Set by an effect that rebuilt the record from its stored settings because no importer answered.
    uint8_t rebuiltByEffect = 0;
    // Three bytes after the flag at 7404 make the size 7408.
    uint8_t reserved9[3] = {};
};

// 4 bytes of flag and reserved plus the 32-byte curve.
static_assert(sizeof(GammaToneCurve) == 36);
static_assert(offsetof(GammaToneCurve, values) == 4);
// The curve's useVideoBlackLevel byte sits 32 bytes into each entry.
static_assert(offsetof(GammaToneCurve, values) + offsetof(ToneCurveValues, useVideoBlackLevel) == 32);

static_assert(sizeof(SourceSettingsInitData) == kSourceSettingsInitDataSize);
static_assert(offsetof(SourceSettingsInitData, optionsChanged) == 0);
static_assert(offsetof(SourceSettingsInitData, reloadSidecar) == 1);
static_assert(offsetof(SourceSettingsInitData, hasReachedTheImporter) == 2);
static_assert(offsetof(SourceSettingsInitData, isOnError) == 3);
static_assert(offsetof(SourceSettingsInitData, layerSettingsRequest) == 4);
static_assert(offsetof(SourceSettingsInitData, filepath) == 6);
static_assert(offsetof(SourceSettingsInitData, clipID) == 2056);
static_assert(offsetof(SourceSettingsInitData, framesCount) == 2064);
static_assert(offsetof(SourceSettingsInitData, frameRate) == 2072);
static_assert(offsetof(SourceSettingsInitData, cameraType) == 2076);
static_assert(offsetof(SourceSettingsInitData, analogGain) == 2140);
static_assert(offsetof(SourceSettingsInitData, analogGainIsConstant) == 2144);
static_assert(offsetof(SourceSettingsInitData, colorScienceVersions) == 2146);
static_assert(offsetof(SourceSettingsInitData, colorScienceCount) == 2152);
static_assert(offsetof(SourceSettingsInitData, gamutNames) == 2156);
static_assert(offsetof(SourceSettingsInitData, gamutCount) == 3820);
static_assert(offsetof(SourceSettingsInitData, gammaNames) == 3824);
static_assert(offsetof(SourceSettingsInitData, gammaCount) == 5616);
static_assert(offsetof(SourceSettingsInitData, isoList) == 5620);
static_assert(offsetof(SourceSettingsInitData, isoCount) == 5740);
static_assert(offsetof(SourceSettingsInitData, isoIsReadOnly) == 5744);
static_assert(offsetof(SourceSettingsInitData, gammaControlsPerPreset) == 5748);
static_assert(offsetof(SourceSettingsInitData, colorTempMax) == 6756);
static_assert(offsetof(SourceSettingsInitData, colorTempMin) == 6760);
static_assert(offsetof(SourceSettingsInitData, colorTempIsReadOnly) == 6764);
static_assert(offsetof(SourceSettingsInitData, tintMax) == 6766);
static_assert(offsetof(SourceSettingsInitData, tintMin) == 6768);
static_assert(offsetof(SourceSettingsInitData, tintIsReadOnly) == 6770);
static_assert(offsetof(SourceSettingsInitData, exposureMax) == 6772);
static_assert(offsetof(SourceSettingsInitData, exposureMin) == 6776);
static_assert(offsetof(SourceSettingsInitData, toneCurveMax) == 6780);
static_assert(offsetof(SourceSettingsInitData, toneCurveMin) == 6812);
static_assert(offsetof(SourceSettingsInitData, clipPrefs) == 6844);
static_assert(offsetof(SourceSettingsInitData, embeddedLutAvailable) == 7384);
static_assert(offsetof(SourceSettingsInitData, sidecarLutAvailable) == 7385);
static_assert(offsetof(SourceSettingsInitData, premiereTimecodeFrames) == 7388);
static_assert(offsetof(SourceSettingsInitData, timecodeFrames) == 7392);
static_assert(offsetof(SourceSettingsInitData, timecodeIsDropFrame) == 7396);
static_assert(offsetof(SourceSettingsInitData, hasSidecar) == 7397);
static_assert(offsetof(SourceSettingsInitData, multiCardFiles) == 7400);
static_assert(offsetof(SourceSettingsInitData, rebuiltByEffect) == 7404);
// These two properties are what make byte copies of the record and the offsetof checks above
// valid.
static_assert(std::is_trivially_copyable_v<SourceSettingsInitData> &&
              std::is_standard_layout_v<SourceSettingsInitData>);

// Writes the tone-curve defaults (not available, default curve) into each of the 14 entries.
inline void resetGammaToneCurves(GammaToneCurveTable& table)
{
    // Each of the 14 entries gets available 0, zeroed reserved bytes and the default curve values
    // from ToneCurveValues.
    for (GammaToneCurve& entry : table)
        entry = GammaToneCurve{};
}

// The record's constructor: every field back to its default, reserved bytes zeroed.
inline void resetSourceSettingsInitData(SourceSettingsInitData& record)
{
    // Assigning a value-initialised temporary applies every member initialiser, so reserved arrays
    // become zero and isOnError becomes 1.
    record = SourceSettingsInitData{};
}
