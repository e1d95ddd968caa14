#pragma once
// The timing of the layer the effect sits on: After Effects' time remapping, layer stretch and composition
// frame rate, and Premiere Pro's clip timecode.
#include "ResultStatus.h"
#include "host/effect/effect_params.h"

#include <cstdint>

// The layer's time-remap value (seconds) at the current time, when time remapping is on.
ResultStatus AE_getTimeRemapping(PF_Err& err, bool& remapped, double& value, const PF_InData* in_data);
ResultStatus AE_getLayerStretchAndCompFramerate(PF_Err& err, int32_t& stretchNum, uint32_t& stretchDen,
                                                double& compRate, const PF_InData* in_data);
// The clip's timecode in frames; -1 when Premiere Pro gives none.
int32_t PPro_Get_Timecode_Frames(PF_Err& err, const PF_InData* in_data, PF_OutData* out_data);
