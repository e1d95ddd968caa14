/*
 * Paints a frame that could not be rendered in one fixed purple.
 */
#include "ErrorFill.h"

void fillOutputWithErrorColor(const PF_InData* in_data, PF_EffectWorld* world)
{
    const PF_Pixel8 purple{255, 127, 0, 127};
    in_data->utils->fill(in_data->effect_ref, &purple, nullptr, world);
}
