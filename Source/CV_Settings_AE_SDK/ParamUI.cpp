/*
 * Changes parameters' UI through the host, by one of two routes depending on which host is
 * running. Under Premiere Pro a definition is checked out and edited through CheckedOutParam.
 * Under After Effects the code works either on a copy from the params array or on AEGP effect
 * streams through EffectStream. Most changes end in updateParamUI, which calls PF_UpdateParamUI
 * only while err is 0. After Effects visibility and stream-based popup choices use AEGP stream
 * calls instead. Several functions compare the current flag or value first and send nothing when
 * it already matches.
 */
#include "ParamUI.h"

#include "EffectParams.h"
#include "EffectUtilsLog.h"
#include "HostApplication.h"
#include "ParamRefs.h"
#include "StringUtils.h"
#include "dnLogging.h"
#include "host/effect/pf_suites.h"

#include <cstring>
#include <optional>
#include <stdexcept>

namespace
{
constexpr const char* kSourceFile = kEffectUtilsSourceFile;

// The frame every parameter update shares: a log line before and after the host call.
void updateParamUI(PF_Err& err, const PF_InData* in_data, int32_t index, const PF_ParamDef& def,
                   const char* prefix, const char* function)
{
    SuiteHandler suites(in_data->pica_basicP);
    // Both log lines are written even when err already holds a failure, so a skipped update still
    // shows in the log.
    DN_LOG_FROM(LogLevel::Debug, kSourceFile, function,
                stringToWString(prefix) + std::to_wstring(index) + L" - BEGIN PF_UpdateParamUI");
    // Once err holds a failure, the suite is not acquired and nothing is sent.
    if (err == PF_Err_NONE)
    {
        const auto& paramUtils =
            suites.get<PF_ParamUtilsSuite3>(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3);
        err = paramUtils.PF_UpdateParamUI(in_data->effect_ref, index, &def);
    }
    DN_LOG_FROM(LogLevel::Debug, kSourceFile, function,
                stringToWString(prefix) + std::to_wstring(index) + L" - END PF_UpdateParamUI");
}
} // namespace

void enableOrDisableParam(PF_Err& err, const PF_InData* in_data, PF_ParamDef* params[], int32_t index,
                          bool enable)
{
    // Under Premiere the parameter is checked out by index, so the range check and its throw apply
    // only to After Effects, where params is indexed directly.
    const bool premiere = hostAppOf(in_data) == HostApps::PremierePro;
    if (!premiere && (index < 0 || index >= kParamCount))
        throw std::runtime_error("enableOrDisableParam - wrong paramNumber");
    // Every check-out is checked in, also after a failed update, so the host's count stays balanced.
    std::optional<CheckedOutParam> checkedOut;
    // Under After Effects a copy is edited, so params[index] keeps its flags; the host learns of
    // the change only through PF_UpdateParamUI.
    PF_ParamDef local{};
    if (premiere)
        checkedOut.emplace(err, in_data, index);
    else
        local = *params[index];
    PF_ParamDef& copy = premiere ? checkedOut->def() : local;
    const bool disabled = (copy.ui_flags & PF_PUI_DISABLED) != 0;
    // disabled == enable means the flag differs from the wanted state. For example, enable=true
    // with the flag set clears it. When the two already agree, nothing is sent.
    if (disabled == enable)
    {
        copy.ui_flags = enable ? (copy.ui_flags & ~PF_PUI_DISABLED) : (copy.ui_flags | PF_PUI_DISABLED);
        updateParamUI(err, in_data, index, copy, "enableOrDisableParam - Param number ",
                      "enableOrDisableParam");
    }
}

void changeSliderValue(PF_Err& err, const PF_InData* in_data, PF_ParamDef* params[], int32_t index,
                       float value)
{
    // Unlike enableOrDisableParam, this edits the array's own definition in place.
    PF_ParamDef& def = *params[index];
    // The host shows and renders what it is given: a value past the control's ends stays at the nearest.
    if (const auto range = registeredSliderRange(index))
        value = float(range->nearest(value));
    // The CHANGED_VALUE flag goes along with the value, and the caller's params now hold the value
    // sent.
    def.u.fs_d.value = double(value);
    def.uu_change_flags = PF_ChangeFlag_CHANGED_VALUE;
    updateParamUI(err, in_data, index, def, "changeSliderValue - Slider number ", "changeSliderValue");
}

void changeSliderDefault(PF_Err& err, const PF_InData* in_data, PF_ParamDef* params[], int32_t index,
                         float value)
{
    PF_ParamDef& def = *params[index];
    // Only the default changes; the current value and change flags stay as they are.
    def.u.fs_d.dephault = value;
    updateParamUI(err, in_data, index, def, "changePopupDefault - Popup number ", "changeSliderDefault");
}

void changeButtonTitle(PF_Err& err, const PF_InData* in_data, PF_ParamDef* params[], const std::string& title)
{
    // A name holds 31 characters and its zero; a longer title is cut rather than run past it.
    const std::string fitted = title.substr(0, PF_MAX_EFFECT_PARAM_NAME_LEN);
    // Parameter 1 is the button titled here. Nothing is sent when its name already equals the
    // fitted title, compared over the whole name buffer.
    if (std::strncmp(params[1]->name, fitted.c_str(), sizeof(params[1]->name)) == 0)
        return;
    // A copy is renamed, so params[1] keeps its old name until the host updates it.
    PF_ParamDef copy = *params[1];
    in_data->utils->string_copy(copy.name, fitted.c_str());
    updateParamUI(err, in_data, 1, copy, "changeButtonName - Button number ", "changeButtonTitle");
}

void changeCheckboxValue(PF_Err& err, const PF_InData* in_data, PF_ParamDef* params[], int32_t index,
                         bool value)
{
    PF_ParamDef& def = *params[index];
    // Stored as 1 or 0, together with CHANGED_VALUE, in the array's definition.
    def.u.bd.value = value ? 1 : 0;
    def.uu_change_flags = PF_ChangeFlag_CHANGED_VALUE;
    updateParamUI(err, in_data, index, def, "changeCheckboxValue - Checkbox number ", "changeCheckboxValue");
}

void changeCheckboxDefault(PF_Err& err, const PF_InData* in_data, PF_ParamDef* params[], int32_t index,
                           bool value)
{
    PF_ParamDef& def = *params[index];
    // Only the default is written; the checkbox's current state is untouched.
    def.u.bd.dephault = value ? 1 : 0;
    updateParamUI(err, in_data, index, def, "changePopupDefault - Popup number ", "changeCheckboxDefault");
}

void changePopupDefault(PF_Err& err, const PF_InData* in_data, PF_ParamDef* params[], int32_t index,
                        uint16_t entry)
{
    PF_ParamDef& def = *params[index];
    // Callers pass a 0-based entry and the host holds popups 1-based, so entry 0 becomes default
    // 1.
    def.u.pd.dephault = int16_t(entry + 1);
    updateParamUI(err, in_data, index, def, "changePopupDefault - Popup number ", "changePopupDefault");
}
bool isParamVisible(PF_Err& err, const PF_InData* in_data, uint32_t aegpPluginId, PF_ParamDef* params[],
                    int32_t index)
{
    // With a failure already in err, the answer is "visible" and no host call is made.
    if (err != PF_Err_NONE)
    {
        DN_LOG_FROM(LogLevel::Err, kSourceFile, "isParamVisible",
                    L"isParamVisible - err is " + std::to_wstring(err));
        return true;
    }
    // Under Premiere, visibility is read from the INVISIBLE flag of the array's definition.
    if (hostAppOf(in_data) == HostApps::PremierePro)
        return (params[index]->ui_flags & PF_PUI_INVISIBLE) == 0;
    SuiteHandler suites(in_data->pica_basicP);
    uint32_t flags = 0;
    {
        // The stream references live only within this block, so they are disposed of before flags
        // is tested.
        EffectStream stream(err, suites, in_data, aegpPluginId, index, kAEGPStreamSuiteVersion4);
        if (err == PF_Err_NONE)
            err =
                suites.get<AEGP_DynamicStreamSuite2>(kAEGPDynamicStreamSuite, kAEGPDynamicStreamSuiteVersion2)
                    .AEGP_GetDynamicStreamFlags(stream.stream(), &flags);
        // A failed lookup reads as visible (flags 0), while the error stays in err.
        if (err != PF_Err_NONE)
            flags = 0;
    }
    return (flags & AEGP_DynStreamFlag_HIDDEN) == 0;
}

void setVisibleOrInvisibleParam(PF_Err& err, const PF_InData* in_data, uint32_t aegpPluginId,
                                PF_ParamDef* params[], int32_t index, bool visible)
{
    (void)params;
    // Under Premiere, the INVISIBLE flag of a checked-out definition is changed only when it
    // differs from the wanted state. For example, visible=true with the flag set clears it.
    if (hostAppOf(in_data) == HostApps::PremierePro)
    {
        CheckedOutParam checkedOut(err, in_data, index);
        if (!checkedOut.checkedOut())
            return;
        PF_ParamDef& copy = checkedOut.def();
        const bool hidden = (copy.ui_flags & PF_PUI_INVISIBLE) != 0;
        if (hidden == visible)
        {
            copy.ui_flags =
                visible ? (copy.ui_flags & ~PF_PUI_INVISIBLE) : (copy.ui_flags | PF_PUI_INVISIBLE);
            updateParamUI(err, in_data, index, copy, "enableOrDisableParam - Param number ",
                          "setVisibleOrInvisibleParam");
        }
        return;
    }
    SuiteHandler suites(in_data->pica_basicP);
    // Under After Effects, the HIDDEN dynamic stream flag is set to !visible on every call,
    // without first reading it.
    EffectStream stream(err, suites, in_data, aegpPluginId, index, kAEGPStreamSuiteVersion4);
    if (err == PF_Err_NONE)
        err = suites.get<AEGP_DynamicStreamSuite2>(kAEGPDynamicStreamSuite, kAEGPDynamicStreamSuiteVersion2)
                  .AEGP_SetDynamicStreamFlag(stream.stream(), AEGP_DynStreamFlag_HIDDEN, false, !visible);
}

void changeDropdownChoice(PF_Err& err, const PF_InData* in_data, PF_ParamDef* params[], uint32_t aegpPluginId,
                          int32_t index, uint16_t entry, bool useStreams)
{
    // The 0-based entry becomes the host's 1-based popup value; entry 2 is sent as 3.
    const int32_t value = int32_t(entry) + 1;
    const HostApp host = hostAppOf(in_data);
    // There are three routes. After Effects with useStreams writes the stream value at time 0.
    // After Effects without it edits the params entry in place. Any other host checks out a
    // definition.
    if (host == HostApps::AfterEffects && useStreams)
    {
        SuiteHandler suites(in_data->pica_basicP);
        {
            EffectStream stream(err, suites, in_data, aegpPluginId, index, kAEGPStreamSuiteVersion8);
            if (stream.effect() == nullptr)
                DN_LOG_FROM(LogLevel::Err, kSourceFile, "changeDropdownChoice",
                            L"Changing Dropdown Choice from UI Selector - effectRef is nullptr");
            else if (stream.stream() == nullptr)
                DN_LOG_FROM(LogLevel::Err, kSourceFile, "changeDropdownChoice",
                            L"Changing Dropdown Choice from UI Selector - streamRef is nullptr");
            if (err == PF_Err_NONE && stream.stream() != nullptr)
            {
                const auto& streams =
                    suites.get<AEGP_StreamSuite>(kAEGPStreamSuite, kAEGPStreamSuiteVersion8);
                AEGP_StreamValue2 streamValue{};
                // Layer time 0 (value 0 on scale 1) is the only moment read and written.
                const A_Time time{0, 1};
                err = streams.AEGP_GetNewStreamValue(aegpPluginId, stream.stream(), AEGP_LTimeMode_LayerTime,
                                                     &time, true, &streamValue);
                if (err == PF_Err_NONE)
                {
                    streamValue.val.one_d = double(value);
                    // The stream value obtained is disposed of even when setting it failed; the
                    // disposal's error is kept only when none came before.
                    err = streams.AEGP_SetStreamValue(aegpPluginId, stream.stream(), &streamValue);
                    const PF_Err e = streams.AEGP_DisposeStreamValue(&streamValue);
                    if (err == PF_Err_NONE)
                        err = e;
                }
            }
        }
        // Logged whether or not the change succeeded; a failure is logged again below at error
        // level.
        DN_LOG_FROM(LogLevel::Info, kSourceFile, "changeDropdownChoice",
                    L"Dropdown choice changed with Streams");
    }
    else if (host == HostApps::AfterEffects)
    {
        // Only a differing value is written and sent.
        if (params[index]->u.pd.value != value)
        {
            params[index]->u.pd.value = value;
            params[index]->uu_change_flags = PF_ChangeFlag_CHANGED_VALUE;
            updateParamUI(err, in_data, index, *params[index], "changeDropdownValue - Dropdown number ",
                          "changeDropdownChoice");
        }
    }
    else if (err == PF_Err_NONE && params[index]->u.pd.value != value)
    {
        CheckedOutParam checkedOut(err, in_data, index);
        if (checkedOut.checkedOut())
        {
            PF_ParamDef& copy = checkedOut.def();
            copy.u.pd.value = value;
            copy.uu_change_flags = PF_ChangeFlag_CHANGED_VALUE;
            updateParamUI(err, in_data, index, copy, "changePopupChoice - Popup number ",
                          "changeDropdownChoice");
        }
    }
    // Every route reports its failure here, with the code left in err for the caller.
    if (err != PF_Err_NONE)
        DN_LOG_FROM(LogLevel::Err, kSourceFile, "changeDropdownChoice",
                    L"changeDropdownChoice - err is not none : " + std::to_wstring(err));
}
