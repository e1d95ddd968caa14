#pragma once
// The After Effects render path of the layer-settings effect on the CPU: frame number, pre-render, smart
// pre-render and the render handlers with their error images.
#include "Request_AE.h"

#include <cstdint>
#include <string>

// 0 with `frame` set (or left at 0 for a clip of one frame), 1 when no frame can be had.
int getFrameNumber(PF_Err& err, const PF_InData* in_data, HostApp host, uint64_t clipID, uint64_t frameCount,
                   uint64_t& frame);
PF_Err PreRender(PF_InData* in_data, PF_OutData* out_data, HostApp host, PF_ParamDef* params[],
                 LayerSettingsRenderInfos& infos);
PF_Err SmartPreRender(PF_InData* in_data, PF_PreRenderExtra* extra);
PF_Err Render(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output);
PF_Err SmartRender(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra, bool gpu);
