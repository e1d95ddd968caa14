#pragma once
// The flat settings record that hosts store in their projects, in every version that a release ever wrote.
// Projects outlive releases, so these layouts never change: each one is the Windows layout byte for byte,
// little-endian, with every padding byte named so that a copy of a record carries all of its bytes.
#include "ResultStatus.h"
#include "SettingsTables.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

constexpr uint16_t kFlatEffectDataVersion = 6;

struct FlatEffectDataHeader
{
    // 1 in a flat record; the unflattened sequence data has 0 here.
    uint8_t isFlat;
    uint8_t reserved;
    uint16_t version;
};

struct FlatEffectDataV0
{
    FlatEffectDataHeader header;
    uint32_t decodeUsing;
    uint16_t colorScience;
    char gamut[64];
    uint16_t iso;
    float exposure;
    int32_t whiteBalancePreset;
    uint32_t customTemp;
    int16_t customTint;
    char gamma[64];
    uint8_t padding0[2];
    float saturation;
    float contrast;
    float midpoint;
    float highlights;
    float shadows;
    uint8_t useVideoBlackLevel;
    uint8_t padding1[3];
};

struct FlatEffectDataV1
{
    FlatEffectDataHeader header;
    uint32_t decodeUsing;
    uint16_t colorScience;
    char gamut[64];
    uint16_t iso;
    float exposure;
    uint8_t highlightRecovery;
    uint8_t padding0[3];
    int32_t whiteBalancePreset;
    uint32_t customTemp;
    int16_t customTint;
    char gamma[64];
    uint8_t padding1[2];
    float saturation;
    float contrast;
    float midpoint;
    float highlights;
    float shadows;
    float whiteLevel;
    float blackLevel;
    uint8_t useVideoBlackLevel;
    uint8_t padding2[3];
};

struct FlatEffectDataV2
{
    FlatEffectDataHeader header;
    uint32_t decodeUsing;
    uint16_t colorScience;
    char gamut[64];
    uint16_t iso;
    float exposure;
    uint8_t highlightRecovery;
    uint8_t padding0[3];
    int32_t whiteBalancePreset;
    uint32_t customTemp;
    int16_t customTint;
    char gamma[64];
    uint8_t padding1[2];
    float saturation;
    float contrast;
    float midpoint;
    float highlights;
    float shadows;
    float whiteLevel;
    float blackLevel;
    uint8_t useVideoBlackLevel;
    char cameraName[64];
    uint8_t padding2[3];
    float analogGain;
};

struct FlatEffectDataV3
{
    FlatEffectDataHeader header;
    uint32_t decodeUsing;
    uint16_t colorScience;
    char gamut[64];
    uint16_t iso;
    float exposure;
    uint8_t highlightRecovery;
    char lutMode[12];
    uint8_t padding0[3];
    int32_t whiteBalancePreset;
    uint32_t customTemp;
    int16_t customTint;
    char gamma[64];
    uint8_t padding1[2];
    float saturation;
    float contrast;
    float midpoint;
    float highlights;
    float shadows;
    float whiteLevel;
    float blackLevel;
    uint8_t useVideoBlackLevel;
    char cameraName[64];
    uint8_t padding2[3];
    float analogGain;
};

// One Custom source of a version-4 record.
struct FlatDecodeParamsV4
{
    uint16_t colorScience;
    char gamut[64];
    uint16_t iso;
    float exposure;
    uint8_t highlightRecovery;
    char lutMode[12];
    uint8_t padding0[3];
    int32_t whiteBalancePreset;
    uint32_t customTemp;
    int16_t customTint;
    char gamma[64];
    uint8_t padding1[2];
    float saturation;
    float contrast;
    float midpoint;
    float highlights;
    float shadows;
    float whiteLevel;
    float blackLevel;
    uint8_t useVideoBlackLevel;
    uint8_t padding2[3];
};

struct FlatEffectDataV4
{
    FlatEffectDataHeader header;
    uint32_t decodeUsing;
    FlatDecodeParamsV4 customA;
    FlatDecodeParamsV4 customB;
    char cameraName[64];
    float analogGain;
};

// One Custom source of a version-5 record: the version-6 layout, with byte 66 still unused.
struct FlatDecodeParamsV5
{
    uint16_t colorScience;
    char gamut[64];
    uint8_t unused66;
    uint8_t padding0;
    uint32_t iso;
    float exposure;
    uint8_t highlightRecovery;
    char lutMode[12];
    uint8_t padding1[3];
    int32_t whiteBalancePreset;
    uint32_t customTemp;
    int16_t customTint;
    char gamma[64];
    uint8_t padding2[2];
    float saturation;
    float contrast;
    float midpoint;
    float highlights;
    float shadows;
    float whiteLevel;
    float blackLevel;
    uint8_t useVideoBlackLevel;
    uint8_t padding3[3];
};

struct FlatEffectDataV5
{
    FlatEffectDataHeader header;
    uint32_t decodeUsing;
    FlatDecodeParamsV5 customA;
    FlatDecodeParamsV5 customB;
    char cameraName[64];
    float analogGain;
    uint8_t analogGainIsConstant;
    uint8_t padding0[3];
};

// One Custom source of the current record. Names, not indices: a project may reopen on another clip.
struct FlatDecodeParams
{
    uint16_t colorScience;
    char gamut[64];
    uint8_t gamutCompression;
    uint8_t padding0;
    uint32_t iso;
    float exposure;
    uint8_t highlightRecovery;
    char lutMode[12];
    uint8_t padding1[3];
    int32_t whiteBalancePreset;
    uint32_t customTemp;
    int16_t customTint;
    char gamma[64];
    uint8_t padding2[2];
    float saturation;
    float contrast;
    float midpoint;
    float highlights;
    float shadows;
    float whiteLevel;
    float blackLevel;
    uint8_t useVideoBlackLevel;
    uint8_t padding3[3];
};

// Version 6, the only version written.
struct FlatEffectData
{
    FlatEffectDataHeader header;
    uint32_t decodeUsing;
    FlatDecodeParams customA;
    FlatDecodeParams customB;
    char cameraName[64];
    float analogGain;
    uint8_t analogGainIsConstant;
    uint8_t padding0[3];
};

// Every layout is also what natural alignment gives, so a mistyped field shows here and not in a project.
static_assert(sizeof(FlatEffectDataHeader) == 4);
static_assert(offsetof(FlatEffectDataHeader, version) == 2);

static_assert(sizeof(FlatEffectDataV0) == 180);
static_assert(offsetof(FlatEffectDataV0, decodeUsing) == 4);
static_assert(offsetof(FlatEffectDataV0, colorScience) == 8);
static_assert(offsetof(FlatEffectDataV0, gamut) == 10);
static_assert(offsetof(FlatEffectDataV0, iso) == 74);
static_assert(offsetof(FlatEffectDataV0, exposure) == 76);
static_assert(offsetof(FlatEffectDataV0, whiteBalancePreset) == 80);
static_assert(offsetof(FlatEffectDataV0, customTemp) == 84);
static_assert(offsetof(FlatEffectDataV0, customTint) == 88);
static_assert(offsetof(FlatEffectDataV0, gamma) == 90);
static_assert(offsetof(FlatEffectDataV0, saturation) == 156);
static_assert(offsetof(FlatEffectDataV0, contrast) == 160);
static_assert(offsetof(FlatEffectDataV0, midpoint) == 164);
static_assert(offsetof(FlatEffectDataV0, highlights) == 168);
static_assert(offsetof(FlatEffectDataV0, shadows) == 172);
static_assert(offsetof(FlatEffectDataV0, useVideoBlackLevel) == 176);

static_assert(sizeof(FlatEffectDataV1) == 192);
static_assert(offsetof(FlatEffectDataV1, iso) == 74);
static_assert(offsetof(FlatEffectDataV1, exposure) == 76);
static_assert(offsetof(FlatEffectDataV1, highlightRecovery) == 80);
static_assert(offsetof(FlatEffectDataV1, whiteBalancePreset) == 84);
static_assert(offsetof(FlatEffectDataV1, customTemp) == 88);
static_assert(offsetof(FlatEffectDataV1, customTint) == 92);
static_assert(offsetof(FlatEffectDataV1, gamma) == 94);
static_assert(offsetof(FlatEffectDataV1, saturation) == 160);
static_assert(offsetof(FlatEffectDataV1, shadows) == 176);
static_assert(offsetof(FlatEffectDataV1, whiteLevel) == 180);
static_assert(offsetof(FlatEffectDataV1, blackLevel) == 184);
static_assert(offsetof(FlatEffectDataV1, useVideoBlackLevel) == 188);

static_assert(sizeof(FlatEffectDataV2) == 260);
static_assert(offsetof(FlatEffectDataV2, highlightRecovery) == 80);
static_assert(offsetof(FlatEffectDataV2, gamma) == 94);
static_assert(offsetof(FlatEffectDataV2, useVideoBlackLevel) == 188);
static_assert(offsetof(FlatEffectDataV2, cameraName) == 189);
static_assert(offsetof(FlatEffectDataV2, analogGain) == 256);

static_assert(sizeof(FlatEffectDataV3) == 272);
static_assert(offsetof(FlatEffectDataV3, highlightRecovery) == 80);
static_assert(offsetof(FlatEffectDataV3, lutMode) == 81);
static_assert(offsetof(FlatEffectDataV3, whiteBalancePreset) == 96);
static_assert(offsetof(FlatEffectDataV3, customTemp) == 100);
static_assert(offsetof(FlatEffectDataV3, customTint) == 104);
static_assert(offsetof(FlatEffectDataV3, gamma) == 106);
static_assert(offsetof(FlatEffectDataV3, saturation) == 172);
static_assert(offsetof(FlatEffectDataV3, blackLevel) == 196);
static_assert(offsetof(FlatEffectDataV3, useVideoBlackLevel) == 200);
static_assert(offsetof(FlatEffectDataV3, cameraName) == 201);
static_assert(offsetof(FlatEffectDataV3, analogGain) == 268);

static_assert(sizeof(FlatDecodeParamsV4) == 196);
static_assert(offsetof(FlatDecodeParamsV4, gamut) == 2);
static_assert(offsetof(FlatDecodeParamsV4, iso) == 66);
static_assert(offsetof(FlatDecodeParamsV4, exposure) == 68);
static_assert(offsetof(FlatDecodeParamsV4, highlightRecovery) == 72);
static_assert(offsetof(FlatDecodeParamsV4, lutMode) == 73);
static_assert(offsetof(FlatDecodeParamsV4, whiteBalancePreset) == 88);
static_assert(offsetof(FlatDecodeParamsV4, customTemp) == 92);
static_assert(offsetof(FlatDecodeParamsV4, customTint) == 96);
static_assert(offsetof(FlatDecodeParamsV4, gamma) == 98);
static_assert(offsetof(FlatDecodeParamsV4, saturation) == 164);
static_assert(offsetof(FlatDecodeParamsV4, blackLevel) == 188);
static_assert(offsetof(FlatDecodeParamsV4, useVideoBlackLevel) == 192);

static_assert(sizeof(FlatEffectDataV4) == 468);
static_assert(offsetof(FlatEffectDataV4, decodeUsing) == 4);
static_assert(offsetof(FlatEffectDataV4, customA) == 8);
static_assert(offsetof(FlatEffectDataV4, customB) == 204);
static_assert(offsetof(FlatEffectDataV4, cameraName) == 400);
static_assert(offsetof(FlatEffectDataV4, analogGain) == 464);

static_assert(sizeof(FlatDecodeParamsV5) == 200);
static_assert(offsetof(FlatDecodeParamsV5, unused66) == 66);
static_assert(offsetof(FlatDecodeParamsV5, iso) == 68);
static_assert(offsetof(FlatDecodeParamsV5, exposure) == 72);
static_assert(offsetof(FlatDecodeParamsV5, highlightRecovery) == 76);
static_assert(offsetof(FlatDecodeParamsV5, lutMode) == 77);
static_assert(offsetof(FlatDecodeParamsV5, whiteBalancePreset) == 92);
static_assert(offsetof(FlatDecodeParamsV5, customTemp) == 96);
static_assert(offsetof(FlatDecodeParamsV5, customTint) == 100);
static_assert(offsetof(FlatDecodeParamsV5, gamma) == 102);
static_assert(offsetof(FlatDecodeParamsV5, saturation) == 168);
static_assert(offsetof(FlatDecodeParamsV5, blackLevel) == 192);
static_assert(offsetof(FlatDecodeParamsV5, useVideoBlackLevel) == 196);

static_assert(sizeof(FlatEffectDataV5) == 480);
static_assert(offsetof(FlatEffectDataV5, customA) == 8);
static_assert(offsetof(FlatEffectDataV5, customB) == 208);
static_assert(offsetof(FlatEffectDataV5, cameraName) == 408);
static_assert(offsetof(FlatEffectDataV5, analogGain) == 472);
static_assert(offsetof(FlatEffectDataV5, analogGainIsConstant) == 476);

static_assert(sizeof(FlatDecodeParams) == 200);
static_assert(offsetof(FlatDecodeParams, gamutCompression) == 66);
static_assert(offsetof(FlatDecodeParams, iso) == 68);
static_assert(offsetof(FlatDecodeParams, exposure) == 72);
static_assert(offsetof(FlatDecodeParams, highlightRecovery) == 76);
static_assert(offsetof(FlatDecodeParams, lutMode) == 77);
static_assert(offsetof(FlatDecodeParams, whiteBalancePreset) == 92);
static_assert(offsetof(FlatDecodeParams, customTemp) == 96);
static_assert(offsetof(FlatDecodeParams, customTint) == 100);
static_assert(offsetof(FlatDecodeParams, gamma) == 102);
static_assert(offsetof(FlatDecodeParams, saturation) == 168);
static_assert(offsetof(FlatDecodeParams, contrast) == 172);
static_assert(offsetof(FlatDecodeParams, midpoint) == 176);
static_assert(offsetof(FlatDecodeParams, highlights) == 180);
static_assert(offsetof(FlatDecodeParams, shadows) == 184);
static_assert(offsetof(FlatDecodeParams, whiteLevel) == 188);
static_assert(offsetof(FlatDecodeParams, blackLevel) == 192);
static_assert(offsetof(FlatDecodeParams, useVideoBlackLevel) == 196);

static_assert(sizeof(FlatEffectData) == 480);
static_assert(offsetof(FlatEffectData, decodeUsing) == 4);
static_assert(offsetof(FlatEffectData, customA) == 8);
static_assert(offsetof(FlatEffectData, customB) == 208);
static_assert(offsetof(FlatEffectData, cameraName) == 408);
static_assert(offsetof(FlatEffectData, analogGain) == 472);
static_assert(offsetof(FlatEffectData, analogGainIsConstant) == 476);

// Zero-initialising a record (`FlatEffectData{}`) zeroes every byte, padding included.
static_assert(std::is_trivial_v<FlatEffectData> && std::is_standard_layout_v<FlatEffectData>);

// The record as the log shows it: one "label : value" line per field.
std::wstring flatEffectDataToString(const FlatEffectDataV0& record);
std::wstring flatEffectDataToString(const FlatEffectDataV1& record);
std::wstring flatEffectDataToString(const FlatEffectDataV2& record);
std::wstring flatEffectDataToString(const FlatEffectDataV3& record);
std::wstring flatEffectDataToString(const FlatEffectDataV4& record);
std::wstring flatEffectDataToString(const FlatEffectDataV5& record);
std::wstring flatEffectDataToString(const FlatEffectData& record);
std::wstring flatDecodeParamsToString(const FlatDecodeParamsV4& slot);
std::wstring flatDecodeParamsToString(const FlatDecodeParamsV5& slot);
std::wstring flatDecodeParamsToString(const FlatDecodeParams& slot);

struct DecodeParams;
struct EffectManager;

// The version-6 record of the model, as the effects store it in the host's project. Throws for an unknown LUT
// mode and for an index past a list's end.
[[nodiscard]] FlatEffectData flattenEffectData(const EffectManager& model);
// Writes one Custom source of the model into a zero-filled slot: names and values from the model's lists,
// `params` being the model's DecodeParams of the source. Throws for an unknown source or LUT mode and for an
// index past a list's end; the slot may then be partly written.
void flattenDecodeParams(const EffectManager& model, FlatDecodeParams& slot, const DecodeParams& params,
                         DecodeUsing decodeUsing);

// Puts stored settings back into a model built for the clip: names are looked up in the clip's lists. A
// colour science, gamut or gamma the clip lacks, a source or white-balance preset out of range, refuses the
// record (failed status; the caller resets the model). An ISO the clip lacks is replaced by the closest lower
// one and reported in a status that is not failed.
[[nodiscard]] ResultStatus unflatEffectData(EffectManager& model, const FlatEffectData& record);
