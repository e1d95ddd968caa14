#pragma once
// Which parameters are shown and which can be changed: the twin Custom sets, the LUT and tone-curve
// controls, the read-only settings of the clip, and every parameter at once.
#include "EffectFramework.h"

// Visibility, the version button's title and enabling, after the model's current state.
PF_Err refreshParamsUI(EffectManager_AE& model, PF_Err& err, PF_InData* in_data, PF_ParamDef* params[]);
void disableAllParams(PF_Err& err, PF_InData* in_data, PF_ParamDef* params[]);
