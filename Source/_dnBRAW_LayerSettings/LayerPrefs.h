#pragma once
// The render's decode settings, read straight from the parameters rather than through the settings model.
#include "EffectFramework.h"
#include "SharedPrefs.h"

#include <cstdint>

// The decode settings at the render time for the model's source: the array when there is one, else each
// parameter checked out at in_data's time and checked in again. The clip's own ISO list gives the ISO; the
// record's other members keep what the caller put there.
void fillPrefsWithDirectValues(const EffectManager_AE& model, PF_Err& err, PF_InData* in_data,
                               PF_ParamDef* params[], SharedPrefs& prefs, uint32_t isoCount,
                               const uint32_t* isoValues);
