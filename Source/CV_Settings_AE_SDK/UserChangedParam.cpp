// A change the user made in the effect's controls (PF_Cmd_USER_CHANGED_PARAM): a button's action, or the
// value stored into the settings model, then the model's changes written back into the parameters.
#include "CV_Presets_Manager.h"
#include "CameraValuesRefresh.h"
#include "ClipPopups.h"
#include "CustomSets.h"
#include "DataHandles.h"
#include "EffectFramework.h"
#include "EffectParams.h"
#include "HostApplication.h"
#include "ModelToParams.h"
#include "PluginWindows.h"
#include "RecordText.h"
#include "UserMessages.h"
#include "dnLogging.h"

#include <stdexcept>
#include <string>

namespace
{
constexpr const char* kSourceFile = "CV_Settings_AE_SDK";

// Stores the value of the parameter at `index`, found at `position` in the current set's map, into
// the model for the shown set. A popup stores its zero-based entry: the host's value is one-based,
// so value 3 becomes entry 2. A checkbox stores 1 only when its value is exactly 1, and a slider
// stores its double as a float.
void setValueFromParam(EffectManager_AE& model, PF_ParamDef* params[], size_t position, int32_t index)
{
    const auto du = DecodeUsing(model.decodeUsing);
    const PF_ParamDef& def = *params[index];
    const auto& map = currentMap(model);
    const auto popup = uint16_t(def.u.pd.value - 1);
    if (!inList(model, position, popup))
    {
        // An entry past the clip's list (the padding of a longer list) names no value: the model keeps its
        // own, and the popup is put back on it.
        DN_LOG_FROM(LogLevel::Warn, kSourceFile, "UserChangedParam",
                    L"Entry " + std::to_wstring(popup) + L" of param " + std::to_wstring(index) +
                        L" is not in the clip's list : the value is kept");
        // The flag for this position is set to 1, and no setter runs.
        listChangeFlag(model, position) = 1;
        return;
    }
    switch (position)
    {
    case 0:
        model.setColorScienceVersionIndex(popup, du);
        break;
    case 1:
        model.setGamutIndex(popup, du);
        break;
    case 2:
        model.setGamutCompressionEnabled(uint8_t(def.u.bd.value == 1), du);
        break;
    case 3:
        model.setISOIndex(popup, du);
        break;
    case 4:
        model.setExposure(float(def.u.fs_d.value), du);
        break;
    case 5:
        model.setHighlightRecovery(uint8_t(def.u.bd.value == 1), du);
        break;
    case 6:
    // The LUT checkbox and the LUT popup share one setter, so a change to either sends both of
    // their current values.
    case 7:
        model.setLutMode(uint8_t(params[map[6]]->u.bd.value == 1), uint16_t(params[map[7]]->u.pd.value - 1),
                         du);
        break;
    case 8:
        model.whiteBalanceControls.setPreset(du, popup, true);
        break;
    case 9:
    // Temp and tint are stored as a pair, read together from the sliders the map names, whichever
    // of the two changed.
    case 10:
    {
        const WBValues shown = shownWBValues(params, map);
        model.whiteBalanceControls.setCustomWhiteBalanceValues(du, shown.colorTemp, shown.tint, true);
        break;
    }
    case 11:
        model.gammaControls.setGammaIndex(popup, du, true);
        break;
    // Every position past 11 is a tone curve control, so the whole shown curve is stored.
    default:
        model.gammaControls.setGammaCustomValues(du, shownToneCurve(params, map), true);
        break;
    }
}

// Returns the first position in the map that holds `index`, or -1 when the parameter is not in the
// current set, for example a control of the other Custom set.
int32_t positionIn(const std::array<int32_t, kParamMapSize>& map, int32_t index)
{
    for (size_t i = 0; i < map.size(); ++i)
        if (map[i] == index)
            return int32_t(i);
    return -1;
}

// Valid slots run from 0 to kPresetCount - 1. A popup value of 0 gives slot -1, which throws here,
// and the throw reaches the catch in UserChangedParam.
void checkPresetSlot(int32_t slot)
{
    if (slot < 0 || slot >= int32_t(CV_Presets_Manager::kPresetCount))
        throw std::runtime_error("Preset bad Index");
}

// The Decode Using entry the popup shows. The popup's spare choices name no source: the model then keeps its
// own, and the popup goes back to it.
uint16_t shownDecodeUsing(EffectManager_AE& model, PF_ParamDef* params[])
{
    // The popup is one-based; the model's Decode Using index is zero-based.
    const auto chosen = uint16_t(params[kParamDecodeUsing]->u.pd.value - 1);
    if (isDecodeSource(chosen))
        return chosen;
    DN_LOG_FROM(LogLevel::Warn, kSourceFile, "UserChangedParam",
                L"Decode Using entry " + std::to_wstring(chosen) + L" is not a source : kept " +
                    std::to_wstring(model.decodeUsing));
    // Setting the flag to 1 records that the popup disagrees with the model.
    model.decodeUsingChanged = 1;
    return model.decodeUsing;
}

// A loaded value the slider of the shown set cannot hold, brought to the slider's nearest end; the load's
// own warnings have named the values read.
std::wstring loadedValuesFitted(EffectManager_AE& model)
{
    // Only a Custom set has sliders to fit. Any other set gives an empty text, so the caller's
    // message can be empty.
    if (!isCustom(model.decodeUsing))
        return {};
    return fitText(fitSlidersToTheirRanges(model, DecodeUsing(model.decodeUsing)), false);
}

// Load, Save or Manage on the slot the preset popup shows. False when a save failed: its message is then all
// that changes.
bool presetButtonClicked(EffectManager_AE& model, PF_Err& err, PF_InData* in_data, PF_OutData* out_data,
                         PF_ParamDef* params[], int32_t index)
{
    const uint32_t id = pluginIdOf(model);
    const int32_t presetSlot = params[kParamPresetPopup]->u.pd.value - 1;
    if (index == kParamLoadPreset)
    {
        // The slot is checked before the load, so a bad slot throws before the model changes.
        checkPresetSlot(presetSlot);
        const ResultStatus status = model.loadPresetFileValues(presetSlot);
        const std::wstring told = std::wstring(status.message) + loadedValuesFitted(model);
        // A successful load with no message and nothing fitted tells the user nothing.
        if (status.failed || !told.empty())
            displayMessageToTheUser(err, in_data, out_data, id, told, status.failed != 0);
    }
    else if (index == kParamSavePreset)
    {
        checkPresetSlot(presetSlot);
        // The display name is taken before the save, so a renamed slot can be detected; only After
        // Effects gets its popup refreshed.
        const std::string before = CV_Presets_Manager::getPresetDisplayName(presetList[size_t(presetSlot)]);
        const ResultStatus status = model.savePresetFileValues(presetSlot);
        if (status.failed)
        {
            displayMessageToTheUser(err, in_data, out_data, id, std::wstring(status.message), true);
            // Returning false makes the caller return before the parameters are rewritten from the
            // model.
            return false;
        }
        const std::string after = CV_Presets_Manager::getPresetDisplayName(presetList[size_t(presetSlot)]);
        if (after != before && hostAppOf(in_data) == HostApps::AfterEffects)
            refreshPresetPopup(model, err, in_data, params);
        displayMessageToTheUser(err, in_data, out_data, id, "Preset " + after + " Saved", false);
    }
    else
    {
        // The presets are reloaded before the slot check, so the window opens on a freshly read
        // list.
        CV_Presets_Manager::reloadPresets();
        checkPresetSlot(presetSlot);
        bool changed = false;
        openPresetWindow(hostKindOf(hostAppOf(in_data)), presetSlot, changed);
        if (changed && hostAppOf(in_data) == HostApps::AfterEffects)
            refreshPresetPopup(model, err, in_data, params);
    }
    return true;
}

// Load Sidecar or Update Sidecar, with what came of it told to the user.
void sidecarButtonClicked(EffectManager_AE& model, PF_Err& err, PF_InData* in_data, PF_OutData* out_data,
                          int32_t index)
{
    const uint32_t id = pluginIdOf(model);
    if (index == kParamLoadSidecar)
    {
        const ResultStatus status = model.loadSidecarFile();
        const std::wstring told = std::wstring(status.message) + loadedValuesFitted(model);
        // "Sidecar Loaded" is shown only when both the status message and the fitted text are
        // empty; a failure is shown as an error.
        displayMessageToTheUser(err, in_data, out_data, id,
                                told.empty() ? std::wstring(L"Sidecar Loaded") : told, status.failed != 0);
        return;
    }
    // Any index other than Load Sidecar reaches this branch, which is the Update Sidecar path.
    const ResultStatus status = model.writeSidecarFile();
    if (status.failed)
        displayMessageToTheUser(err, in_data, out_data, id, std::wstring(status.message), true);
    else
        displayMessageToTheUser(err, in_data, out_data, id,
                                L"Sidecar Udpated : Params saved in : " +
                                    corvanta::records::fieldToWide(model.sidecarPath),
                                false);
}

// Handles one user change in a fixed order. It reads the shown Decode Using, applies it, and reads
// the camera values when the change calls for them. It then dispatches on the parameter index and
// finally writes the model's changes back into the parameters.
PF_Err modelUserChangedParam(EffectManager_AE& model, PF_Err& err, PF_InData* in_data, PF_OutData* out_data,
                             PF_ParamDef* params[], int32_t index)
{
    constexpr const char* function = "UserChangedParam";
    DN_LOG_FROM(LogLevel::Info, kSourceFile, function,
                L"[C" + std::to_wstring(model.clipID) + L"]PF_Cmd_USER_CHANGED_PARAM");
    const uint16_t chosen = shownDecodeUsing(model, params);
    // The switch button computes its own target below, so the popup's set is applied for every
    // other index only.
    if (index != kParamSwitchAB)
        model.setDecodeUsingIndex(chosen, false);
    // A source chosen anew, or a Custom set reset to the camera, starts from the clip as it decodes now.
    const bool cameraValuesRead =
        (index == kParamDecodeUsing || index == kParamSwitchAB || index == kParamResetCameraMetadata) &&
        refreshCameraValues(model, in_data);
    if (index == kParamVersionButton)
    {
        DN_LOG_FROM(LogLevel::Info, kSourceFile, function, L"Button and Settings button clicked");
        LaunchSettingsPopup(err, in_data, out_data, model.initDataFromClip != 0, false);
    }
    else if (index == kParamSwitchAB)
    {
        // CustomA goes to CustomB, and any other set, Custom or not, goes to CustomA.
        const uint16_t next = chosen == uint16_t(DecodeUsing::CustomA) ? uint16_t(DecodeUsing::CustomB)
                                                                       : uint16_t(DecodeUsing::CustomA);
        model.setDecodeUsingIndex(next, true);
    }
    else if (index == kParamDecodeUsing)
    {
    }
    else if (index == kParamPresetPopup)
        CV_Presets_Manager::reloadPresets();
    else if (index == kParamLoadPreset || index == kParamSavePreset || index == kParamManagePreset)
    {
        if (!presetButtonClicked(model, err, in_data, out_data, params, index))
            return err;
    }
    else if (index == kParamLoadSidecar || index == kParamUpdateSidecar)
        sidecarButtonClicked(model, err, in_data, out_data, index);
    else if (!isCustom(chosen))
        DN_LOG_FROM(
            LogLevel::Warn, kSourceFile, function,
            L"This scenario should not happen unless specific actions with SS Panel. User changed a custom "
            L"param "
            L"without decodeUsing Custom active.");
    else if (index == kParamResetBRAWDefault)
        model.setBRAWDefaultValues();
    else if (index == kParamResetCameraMetadata)
        model.setCameraMetadataValues(DecodeUsing(chosen));
    else if (const int32_t position = positionIn(currentMap(model), index); position >= 0)
        setValueFromParam(model, params, size_t(position), index);
    else
        DN_LOG_FROM(
            LogLevel::Warn, kSourceFile, function,
            L"This scenario should not happen unless specific actions with SS Panel. CustomB param have been "
            L"changed "
            L"and we are currently in CustomA (or reversely). UserChangeParam on paramID " +
                std::to_wstring(index) + L" And decodeUsing " + std::to_wstring(chosen));
    // This runs after the change, so a reset or a switch shows the camera values that were just
    // read.
    if (cameraValuesRead)
        showCameraWhiteBalance(model);
    // Every path except a failed preset save ends here.
    return updateGUI_AfterParamChanged(model, err, in_data, params, index);
}
} // namespace

// Entry point for a user change. Hosts other than Premiere Pro and After Effects are ignored, and
// a missing `extra` gives index -1, which matches no parameter.
PF_Err UserChangedParam(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                        const PF_UserChangedParamExtra* extra)
{
    constexpr const char* function = "UserChangedParam";
    PF_Err err = PF_Err_NONE;
    const HostApp host = hostAppOf(in_data);
    if (host != HostApps::PremierePro && host != HostApps::AfterEffects)
        return PF_Err_NONE;
    const int32_t index = extra != nullptr ? extra->param_index : -1;
    try
    {
        // A stored record the instance could not take (a newer release's) stays flat: there is no model to
        // change, as without sequence data, and no size error to show at every click.
        FlatEffectDataHeader* header = nullptr;
        // A header that cannot be read counts as not flat, so the model read below reports the
        // problem.
        const bool flat = in_data->sequence_data != nullptr &&
                          getHandler(&header, in_data, &in_data->sequence_data,
                                     L"UserChangedParam - sequenceData - FlatEffectDataHeader")
                                  .failed == 0 &&
                          header->isFlat == 1;
        if (in_data->sequence_data != nullptr && !flat)
        {
            EffectManager_AE* model = nullptr;
            if (getDataFromHandler(err, &model, out_data, in_data, &in_data->sequence_data,
                                   L"UserChangedParam - sequenceData - EffectManager_AE"))
                return err;
            modelUserChangedParam(*model, err, in_data, out_data, params, index);
            return err;
        }
        DN_LOG_FROM(LogLevel::Err, kSourceFile, function,
                    flat ? L"PF_Cmd_USER_CHANGED_PARAM - in_data->sequence_data is flat"
                         : L"PF_Cmd_USER_CHANGED_PARAM - in_data->sequence_data is nullptr");
        // With no model to change, only the settings button still acts, and it is told there is no
        // clip data.
        if (index == kParamVersionButton)
        {
            DN_LOG_FROM(LogLevel::Info, kSourceFile, function, L"Button and Settings button clicked");
            LaunchSettingsPopup(err, in_data, out_data, false, false);
        }
    }
    catch (...)
    {
        // Everything thrown above, including the preset slot's runtime_error, ends here and goes
        // to showException under this command's name.
        showException(err, in_data, out_data, "UserChangedParam");
    }
    return err;
}
