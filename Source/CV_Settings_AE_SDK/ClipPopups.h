#pragma once
// The popups whose entries the host cannot know at registration: the preset names and the clip's lists
// (color science versions, gamuts, ISOs, gammas and LUTs).
#include "EffectFramework.h"

// The preset popup's entries from the preset names as they are now.
void refreshPresetPopup(EffectManager_AE& model, PF_Err& err, PF_InData* in_data, PF_ParamDef* params[]);
// The preset popup and the clip's lists in both Custom sets.
void updateDropdownChoices(EffectManager_AE& model, PF_Err& err, PF_InData* in_data, PF_ParamDef* params[]);
