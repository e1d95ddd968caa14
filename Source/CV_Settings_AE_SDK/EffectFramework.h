#pragma once
// The command handlers both settings effects share, and the records they keep in host handles.
#include "EffectManager.h"
#include "FlatEffectData.h"
#include "Instance.h"
#include "ResultStatus.h"
#include "SourceSettingsInitData.h"
#include "VersionInfo.h"
#include "host/effect/effect_extras.h"
#include "host/effect/effect_params.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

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

// What one settings effect adds to the framework they share: its handlers of the commands only it answers
// and what sets its set-up apart. The framework calls them and never asks which effect it serves; a null
// handler answers its command with no error.
struct EffectHandlers
{
    // How PF_Cmd_SEQUENCE_RESETUP is logged, which tells the two effects apart in a log.
    const char* resetupLogText;
    const wchar_t* logFileName;
    PluginKind pluginKind;
    // At global set-up: declares the module's flags for a host it serves, or refuses the host with an error.
    PF_Err (*acceptHost)(HostApp host, PF_InData* in_data, PF_OutData* out_data);
    // Judges the importer's answer to the init-data command (which may set `initDataFlag`); null keeps it.
    ResultStatus (*checkImporterAnswer)(SourceSettingsInitData* record, uint8_t* initDataFlag,
                                        const FlatEffectData* flat);
    PF_Err (*render)(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output);
    PF_Err (*smartPreRender)(PF_InData* in_data, PF_PreRenderExtra* extra);
    PF_Err (*smartRender)(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra, bool gpu);
    PF_Err (*gpuDeviceSetup)(PF_InData* in_data, PF_OutData* out_data, PF_GPUDeviceSetupExtra* extra);
    PF_Err (*gpuDeviceSetdown)(PF_InData* in_data, PF_GPUDeviceSetdownExtra* extra);
    PF_Err (*translateParamsToPrefs)(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                                     PF_TranslateParamsToPrefsExtra* extra);
};

// Set while the settings window of this plug-in is open.
extern std::atomic<bool> isSettingsPopupOpen;

PF_Err effectMain(const EffectHandlers& handlers, PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                  PF_ParamDef* params[], PF_LayerDef* output, void* extra);

PF_Err GlobalSetup(const EffectHandlers& handlers, PF_InData* in_data, PF_OutData* out_data);
PF_Err GlobalSetDown(PF_InData* in_data);
VersionInfo getHostAppVersion();

PF_Err SequenceSetup(const EffectHandlers& handlers, PF_InData* in_data, PF_OutData* out_data);
PF_Err SequenceReSetup(const EffectHandlers& handlers, PF_InData* in_data, PF_OutData* out_data);
PF_Err SequenceSetdown(PF_InData* in_data, PF_OutData* out_data);
PF_Err SequenceFlatten(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], bool disposeOld);
PF_Err InitSequence(const EffectHandlers& handlers, PF_InData* in_data, std::span<const std::byte> stored,
                    PF_OutData* out_data);
ResultStatus getSourceSettingsInitData(const EffectHandlers& handlers, PF_Err& err,
                                       SourceSettingsInitData** record, uint8_t* initDataFlag,
                                       const FlatEffectData* flat, PF_InData* in_data, PF_OutData* out_data);

PF_Err UserChangedParam(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                        const PF_UserChangedParamExtra* extra);
PF_Err UpdateParameterUI(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[]);

// Opens the settings window (About page when `about`); re-entry while it is open returns at once.
void LaunchSettingsPopup(PF_Err& err, PF_InData* in_data, PF_OutData* out_data, bool initDataObtained,
                         bool about);
PF_Err LaunchSettingsPopup_AfterGettingSequenceData(PF_Err* err, PF_InData* in_data, PF_OutData* out_data,
                                                    bool about);
