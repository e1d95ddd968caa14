#pragma once
// Helpers every command handler of both settings effects shares: which host runs, user messages, parameter
// updates through the host, the host version table, sequence-data handles, parameter visibility and popup
// choices, and the queries of the layer's source.
#include "ResultStatus.h"
#include "SuiteHandler.h"
#include "VersionInfo.h"
#include "dnLogging.h"
#include "host/effect/effect_params.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

constexpr int32_t kParamCount = 58;

// "PrMr" Premiere Pro, "FXTC" After Effects, anything else unknown.
HostApp hostAppOf(const PF_InData* in_data);
// The kind the settings window is opened with: 2 Premiere Pro, 1 After Effects, 0 unknown.
int32_t hostKindOf(HostApp host);

void displayMessageToTheUser(PF_Err& err, const PF_InData* in_data, PF_OutData* out_data,
                             uint32_t aegpPluginId, const std::string& message, bool isError);
void displayMessageToTheUser(PF_Err& err, const PF_InData* in_data, PF_OutData* out_data,
                             uint32_t aegpPluginId, const std::wstring& message, bool isError);

// Parameter UI updates: each writes a definition and hands it to PF_UpdateParamUI while err is 0.
void enableOrDisableParam(PF_Err& err, const PF_InData* in_data, PF_ParamDef* params[], int32_t index,
                          bool enable);
void changeSliderValue(PF_Err& err, const PF_InData* in_data, PF_ParamDef* params[], int32_t index,
                       float value);
void changeSliderDefault(PF_Err& err, const PF_InData* in_data, PF_ParamDef* params[], int32_t index,
                         float value);
void changeButtonTitle(PF_Err& err, const PF_InData* in_data, PF_ParamDef* params[],
                       const std::string& title);
void changeCheckboxValue(PF_Err& err, const PF_InData* in_data, PF_ParamDef* params[], int32_t index,
                         bool value);
void changeCheckboxDefault(PF_Err& err, const PF_InData* in_data, PF_ParamDef* params[], int32_t index,
                           bool value);
void changePopupDefault(PF_Err& err, const PF_InData* in_data, PF_ParamDef* params[], int32_t index,
                        uint16_t entry);

// Entries joined by "|"; an entry that is empty once narrowed becomes "-".
std::string makePopupNames(const std::list<std::wstring>& entries);
std::string makePopupNames(const std::list<std::string>& entries);

// The After Effects release of the effect API version in in_data; {255, major, minor, 0} when newer than
// every known one, all zero when unknown.
VersionInfo getHostVersionFromApiVersion(const PF_InData* in_data);

// Sequence and global data handles. `getHandler` fails (status) on a null handle or one smaller than the
// record; `getDataFromHandler` also shows the failure and returns true when it failed.
ResultStatus getHandlerOfSize(void** out, size_t recordSize, const PF_InData* in_data, PF_Handle* handle,
                              const std::wstring& dataName);
template <typename T>
ResultStatus getHandler(T** out, const PF_InData* in_data, PF_Handle* handle, const std::wstring& dataName)
{
    void* raw = nullptr;
    ResultStatus status = getHandlerOfSize(&raw, sizeof(T), in_data, handle, dataName);
    if (!status.failed)
        *out = static_cast<T*>(raw);
    return status;
}
bool getDataFromHandlerOfSize(PF_Err& err, void** out, size_t recordSize, PF_OutData* out_data,
                              const PF_InData* in_data, PF_Handle* handle, const std::wstring& dataName);
template <typename T>
bool getDataFromHandler(PF_Err& err, T** out, PF_OutData* out_data, const PF_InData* in_data,
                        PF_Handle* handle, const std::wstring& dataName)
{
    void* raw = nullptr;
    const bool failed = getDataFromHandlerOfSize(err, &raw, sizeof(T), out_data, in_data, handle, dataName);
    if (!failed)
        *out = static_cast<T*>(raw);
    return failed;
}

// Visibility and popups.
bool isParamVisible(PF_Err& err, const PF_InData* in_data, uint32_t aegpPluginId, PF_ParamDef* params[],
                    int32_t index);
void setVisibleOrInvisibleParam(PF_Err& err, const PF_InData* in_data, uint32_t aegpPluginId,
                                PF_ParamDef* params[], int32_t index, bool visible);
void changeDropdownChoice(PF_Err& err, const PF_InData* in_data, PF_ParamDef* params[], uint32_t aegpPluginId,
                          int32_t index, uint16_t entry, bool useStreams);
// Rewrites a popup's entries in the host's buffer. A text longer than the one the popup was registered
// with is cut at the last entry that fits, so the host's buffer is never overrun.
void changePopupNames(PF_Err& err, const PF_InData* in_data, PF_ParamDef* params[], uint32_t aegpPluginId,
                      int32_t index, uint16_t count, const std::string& names);
void changePopupNames(PF_Err& err, const PF_InData* in_data, PF_ParamDef* params[], uint32_t aegpPluginId,
                      int32_t index, const std::list<std::wstring>& entries);
// The longest text that fits a host buffer of `capacity` bytes (terminator excluded), cut at an entry.
std::string fitPopupNames(const std::string& names, size_t capacity);

// Host queries.
double AE_getParamValueWithSuites(PF_Err& err, const PF_InData* in_data, uint32_t aegpPluginId,
                                  int32_t index);
// 0-based entry; 65535 when a Premiere check-out failed (err holds its code).
uint16_t getPopupValue(PF_Err& err, const PF_InData* in_data, uint32_t aegpPluginId, int32_t index);
int32_t PPro_Get_Timecode_Frames(PF_Err& err, const PF_InData* in_data, PF_OutData* out_data);
ResultStatus AE_getSourceFilePath(PF_Err& err, std::wstring& path, const PF_InData* in_data);
bool AE_isSourceMissing(PF_Err& err, const PF_InData* in_data);
// The footage's rate interpretation: `interpreted` with the conformed rate, or the native rate.
ResultStatus AE_getFootageInterpretation(PF_Err& err, bool& interpreted, double& rate,
                                         const PF_InData* in_data);
// The layer's time-remap value (seconds) at the current time, when time remapping is on.
ResultStatus AE_getTimeRemapping(PF_Err& err, bool& remapped, double& value, const PF_InData* in_data);
ResultStatus AE_getLayerStretchAndCompFramerate(PF_Err& err, int32_t& stretchNum, uint32_t& stretchDen,
                                                double& compRate, const PF_InData* in_data);
// Fills the whole output world with the error purple.
void fillOutputWithErrorColor(const PF_InData* in_data, PF_EffectWorld* world);
ResultStatus AE_getSourceComment(PF_Err& err, std::u16string& comment, const PF_InData* in_data);
ResultStatus AE_setSourceComment(PF_Err& err, const std::u16string& comment, const PF_InData* in_data);

// The source file name the framework's log lines carry.
constexpr const char* kEffectUtilsSourceFile = "Source/CV_Settings_AE_SDK/EffectUtils";
