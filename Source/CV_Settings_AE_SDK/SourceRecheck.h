#pragma once
// After Effects: whether the layer's source is still the clip the model was made from.
#include "EffectFramework.h"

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
