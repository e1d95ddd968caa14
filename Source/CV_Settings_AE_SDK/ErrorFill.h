#pragma once
// The output of a frame that could not be rendered.
#include "host/effect/effect_params.h"

// Fills the whole output world with the error purple.
void fillOutputWithErrorColor(const PF_InData* in_data, PF_EffectWorld* world);
