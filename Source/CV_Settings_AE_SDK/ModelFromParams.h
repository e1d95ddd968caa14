#pragma once
// The parameters read into the settings model.
#include "EffectFramework.h"

// Both Custom sets and Decode Using, from the parameters into the model, without change flags.
void updateEffectManagerFromParams(EffectManager_AE& model, PF_Err& err, PF_InData* in_data,
                                   PF_ParamDef* params[]);
// The first value of the current Custom set that differs from the model, stored into it.
PF_Err updateFromGUIValues(EffectManager_AE& model, PF_Err& err, PF_ParamDef* params[]);
