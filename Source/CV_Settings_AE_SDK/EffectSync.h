#pragma once
// Keeping an instance's parameters and its settings model in step: parameters read into the model, the
// model's changes written into the parameters, visibility and enabling of the twin sets, popup entries.
#include "EffectFramework.h"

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
