/*
 * Brings the parameters' visibility and enabling in line with the model. Visibility swaps the
 * Custom A and Custom B lists by the set the model decodes with, and shows a set's LUT controls
 * only when an embedded or sidecar LUT is available. Enabling opens the chosen set's controls only
 * when it is a Custom set, and its tone-curve controls only when the model reports gamma available
 * for that set. Read-only pairs are then closed. Most helpers read the current state first and
 * skip host calls that would change nothing.
 */
#include "ParamStates.h"

#include "CustomSets.h"
#include "EffectParams.h"
#include "ParamUI.h"

#include <cstdint>
#include <vector>

namespace
{
// The whole list is judged by its first entry: when that entry already has the wanted state, the
// list is left alone. For example, enable=true with the first entry's PF_PUI_DISABLED clear
// returns at once.
void setListEnabled(PF_Err& err, PF_InData* in_data, PF_ParamDef* params[], const std::vector<int32_t>& list,
                    bool enable)
{
    if (list.empty())
        return;
    const bool enabled = (params[list.front()]->ui_flags & PF_PUI_DISABLED) == 0;
    if (enabled == enable)
        return;
    for (const int32_t index : list)
        enableOrDisableParam(err, in_data, params, index, enable);
}

// Every entry is passed on; setVisibleOrInvisibleParam decides per parameter whether the host is
// told.
void setListVisible(PF_Err& err, PF_InData* in_data, uint32_t id, PF_ParamDef* params[],
                    const std::vector<int32_t>& list, bool visible)
{
    for (const int32_t index : list)
        setVisibleOrInvisibleParam(err, in_data, id, params, index, visible);
}

void updateParamsVisibility(EffectManager_AE& model, PF_Err& err, PF_InData* in_data, PF_ParamDef* params[])
{
    const uint32_t id = pluginIdOf(model);
    const bool showB = model.decodeUsing == uint16_t(DecodeUsing::CustomB);
    const bool lut = model.embeddedLutAvailable != 0 || model.sidecarLutAvailable != 0;
    // The second Custom A index stands for the whole A set. When its shown state already matches
    // (shown exactly when B is not chosen), only the chosen set's LUT list may need changing.
    const bool aShown = isParamVisible(err, in_data, id, params, customAParamIndices[1]);
    // Index 23 is probed for set B and 22 for set A, to tell whether that set's LUT controls are
    // currently shown.
    const bool lutShown = isParamVisible(err, in_data, id, params, showB ? 23 : 22);
    if (aShown == !showB)
    {
        if (lutShown != lut)
            setListVisible(err, in_data, id, params, showB ? customBLutParamIndices : customALutParamIndices,
                           lut);
        return;
    }
    // Otherwise the sets swap: A's three lists follow !showB and B's follow showB, and each LUT
    // list also needs a LUT to exist.
    setListVisible(err, in_data, id, params, customAParamIndices, !showB);
    setListVisible(err, in_data, id, params, customAGammaControlParamIndices, !showB);
    setListVisible(err, in_data, id, params, customALutParamIndices, !showB && lut);
    setListVisible(err, in_data, id, params, customBParamIndices, showB);
    setListVisible(err, in_data, id, params, customBGammaControlParamIndices, showB);
    setListVisible(err, in_data, id, params, customBLutParamIndices, showB && lut);
}

void updateParamsEnabling(EffectManager_AE& model, PF_Err& err, PF_InData* in_data, PF_ParamDef* params[])
{
    // The always-enabled parameters and the decode-set popup are reopened if something, such as
    // disableAllParams, closed them.
    for (const int32_t index : alwaysEnabledParamIndices)
        if ((params[index]->ui_flags & PF_PUI_DISABLED) != 0)
            enableOrDisableParam(err, in_data, params, index, true);
    if ((params[kParamDecodeUsing]->ui_flags & PF_PUI_DISABLED) != 0)
        enableOrDisableParam(err, in_data, params, kParamDecodeUsing, true);
    // Controls are editable only while a Custom set decodes. Otherwise the shown set's controls,
    // its LUT controls and the reset buttons are disabled.
    const bool editable = isCustom(model.decodeUsing);
    const bool showB = model.decodeUsing == uint16_t(DecodeUsing::CustomB);
    const DecodeUsing set = showB ? DecodeUsing::CustomB : DecodeUsing::CustomA;
    // The tone-curve lists need both an editable set and gamma available for that set's
    // colour-science version.
    const bool toneCurve =
        editable && model.gammaControls.isGammaAvailable(set, model.getColorScienceVersionIndex(set));
    setListEnabled(err, in_data, params, resetButtonParamIndices, editable);
    // The sidecar buttons follow model.initDataFromClip alone, whatever the decode set.
    setListEnabled(err, in_data, params, sidecarButtonParamIndices, model.initDataFromClip != 0);
    setListEnabled(err, in_data, params, showB ? customBParamIndices : customAParamIndices, editable);
    setListEnabled(err, in_data, params, showB ? customBLutParamIndices : customALutParamIndices, editable);
    setListEnabled(err, in_data, params,
                   showB ? customBGammaControlParamIndices : customAGammaControlParamIndices, toneCurve);
    // The lambda only ever disables, and it runs after the list calls, so a read-only pair stays
    // closed even when its list was just enabled.
    const auto disableIf = [&](bool readOnly, int32_t a, int32_t b)
    {
        if (!readOnly)
            return;
        for (const int32_t index : {a, b})
            if ((params[index]->ui_flags & PF_PUI_DISABLED) == 0)
                enableOrDisableParam(err, in_data, params, index, false);
    };
    disableIf(model.isoIsReadOnly != 0, 16, 17);
    disableIf(model.whiteBalanceControls.colorTempIsReadOnly != 0, 29, 30);
    disableIf(model.whiteBalanceControls.tintIsReadOnly != 0, 31, 32);
}
} // namespace

// The steps run in order (visibility, then the title, then enabling) and share err. After a
// failure, the later steps skip their host updates.
PF_Err refreshParamsUI(EffectManager_AE& model, PF_Err& err, PF_InData* in_data, PF_ParamDef* params[])
{
    updateParamsVisibility(model, err, in_data, params);
    changeButtonTitle(err, in_data, params, versionButtonName());
    updateParamsEnabling(model, err, in_data, params);
    return err;
}

// The decode-set popup is closed directly, then every list; each list is skipped when its first
// entry is already disabled.
void disableAllParams(PF_Err& err, PF_InData* in_data, PF_ParamDef* params[])
{
    if ((params[kParamDecodeUsing]->ui_flags & PF_PUI_DISABLED) == 0)
        enableOrDisableParam(err, in_data, params, kParamDecodeUsing, false);
    for (const auto* list : {&alwaysEnabledParamIndices, &resetButtonParamIndices, &sidecarButtonParamIndices,
                             &customAParamIndices, &customAGammaControlParamIndices, &customALutParamIndices,
                             &customBParamIndices, &customBGammaControlParamIndices, &customBLutParamIndices})
        setListEnabled(err, in_data, params, *list, false);
}
