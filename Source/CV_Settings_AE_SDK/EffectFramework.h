#pragma once
// The command handlers both settings effects share, and the records they keep in host handles.
#include "EffectManager.h"
#include "FlatEffectData.h"
#include "ResultStatus.h"
#include "SourceSettingsInitData.h"
#include "VersionInfo.h"
#include "host/effect/effect_extras.h"
#include "host/effect/effect_params.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

enum class EffectVariant : uint8_t
{
    LayerSettings,
    SourceSettings
};

// The global data: the plug-in id After Effects gave at registration (0 in Premiere Pro).
struct SS_GlobalData
{
    uint32_t aegpPluginId;
};
static_assert(sizeof(SS_GlobalData) == 4);

// The unflattened sequence data: the settings model itself.
using EffectManager_AE = EffectManager;
static_assert(sizeof(EffectManager_AE) == 9144);

constexpr uint32_t kEffectVersion = 0x00129994;
constexpr int32_t kEffectApiMajor = 13;
constexpr int32_t kEffectApiMinor = 25;

// Set while the settings window of this plug-in is open.
extern std::atomic<bool> isSettingsPopupOpen;

PF_Err effectMain(EffectVariant variant, PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                  PF_ParamDef* params[], PF_LayerDef* output, void* extra);

PF_Err GlobalSetup(EffectVariant variant, PF_InData* in_data, PF_OutData* out_data);
PF_Err GlobalSetDown(PF_InData* in_data);
VersionInfo getHostAppVersion();

PF_Err SequenceSetup(EffectVariant variant, PF_InData* in_data, PF_OutData* out_data);
PF_Err SequenceReSetup(EffectVariant variant, PF_InData* in_data, PF_OutData* out_data);
PF_Err SequenceSetdown(PF_InData* in_data, PF_OutData* out_data);
PF_Err SequenceFlatten(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], bool disposeOld);
PF_Err InitSequence(EffectVariant variant, PF_InData* in_data, std::span<const std::byte> stored,
                    PF_OutData* out_data);
ResultStatus getSourceSettingsInitData(EffectVariant variant, PF_Err& err, SourceSettingsInitData** record,
                                       uint8_t* initDataFlag, const FlatEffectData* flat, PF_InData* in_data,
                                       PF_OutData* out_data);

PF_Err UserChangedParam(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                        const PF_UserChangedParamExtra* extra);
PF_Err UpdateParameterUI(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[]);
PF_Err TranslateParamsToPrefs(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                              PF_TranslateParamsToPrefsExtra* extra);

// Opens the settings window (About page when `about`); re-entry while it is open returns at once.
void LaunchSettingsPopup(PF_Err& err, PF_InData* in_data, PF_OutData* out_data, bool initDataObtained,
                         bool about);
PF_Err LaunchSettingsPopup_AfterGettingSequenceData(PF_Err* err, PF_InData* in_data, PF_OutData* out_data,
                                                    bool about);
