#pragma once
// Keeping an instance's parameters and its settings model in step: parameters read into the model, the
// model's changes written into the parameters, visibility and enabling of the twin sets, popup entries.
#include "EffectFramework.h"

// The value of a parameter: kind 1 a slider, 2 a popup's 0-based entry, 3 a checkbox. From the array when
// there is one, else from the host. Throws when the read failed.
double checkoutParamValue(PF_Err& err, PF_InData* in_data, PF_ParamDef* params[], int32_t index, int kind,
                          uint32_t aegpPluginId);
// The render's decode settings, straight from the parameters at the render time for the model's source: the
// array when there is one, else each parameter checked out at in_data's time and checked in again. The clip's
// own ISO list gives the ISO; the record's other members keep what the caller put there.
void fillPrefsWithDirectValues(const EffectManager_AE& model, PF_Err& err, PF_InData* in_data,
                               PF_ParamDef* params[], SharedPrefs& prefs, uint32_t isoCount,
                               const uint32_t* isoValues);
// Both Custom sets and Decode Using, from the parameters into the model, without change flags.
void updateEffectManagerFromParams(EffectManager_AE& model, PF_Err& err, PF_InData* in_data,
                                   PF_ParamDef* params[]);
// The first value of the current Custom set that differs from the model, stored into it.
PF_Err updateFromGUIValues(EffectManager_AE& model, PF_Err& err, PF_ParamDef* params[]);
PF_Err updateGUI_AfterParamChanged(EffectManager_AE& model, PF_Err& err, PF_InData* in_data,
                                   PF_ParamDef* params[], int32_t changedIndex);
PF_Err refreshParamsUI(EffectManager_AE& model, PF_Err& err, PF_InData* in_data, PF_ParamDef* params[]);
void updateDropdownChoices(EffectManager_AE& model, PF_Err& err, PF_InData* in_data, PF_ParamDef* params[]);
void disableAllParams(PF_Err& err, PF_InData* in_data, PF_ParamDef* params[]);

enum class SourceCheck
{
    Unchanged,
    Reloaded,
    Missing,
    Unreadable
};
// After Effects: whether the layer's source is still the model's, and a reload of the model when it changed.
SourceCheck recheckSource(PF_Err& err, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                          EffectManager_AE& model);
