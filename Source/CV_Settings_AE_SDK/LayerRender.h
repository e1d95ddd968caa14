#pragma once
// The After Effects render path of the layer-settings effect on the CPU: frame number, pre-render, smart
// pre-render, the frame request and the render handlers with their error images.
#include "EffectFramework.h"
#include "Request.h"
#include "SharedPrefs.h"

#include <cstdint>
#include <string>

struct DownsampleRatio
{
    float ratio = 0.0f;
    int32_t num = 0;
    uint32_t den = 1;

    float value() const;
};

struct LayerSettingsRenderInfos
{
    uint8_t OnError = 0;
    uint64_t brawID = UINT64_MAX;
    uint64_t brawFrameCount = 0;
    SharedPrefs prefs;
    DownsampleRatio downsampleX;
    DownsampleRatio downsampleY;
    uint8_t sourceMissing = 0;
};

std::string renderInfosToString(const LayerSettingsRenderInfos& infos);

// 0 with `frame` set (or left at 0 for a clip of one frame), 1 when no frame can be had.
int getFrameNumber(PF_Err& err, const PF_InData* in_data, HostApp host, uint64_t clipID, uint64_t frameCount,
                   uint64_t& frame);
PF_Err PreRender(PF_InData* in_data, PF_OutData* out_data, HostApp host, PF_ParamDef* params[],
                 LayerSettingsRenderInfos& infos);
PF_Err SmartPreRender(PF_InData* in_data, PF_PreRenderExtra* extra);
PF_Err Render(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output);
PF_Err SmartRender(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra, bool gpu);

class dnBRAW_Request_AE : public dnBRAW_Request
{
public:
    dnBRAW_Request_AE() : dnBRAW_Request(true) {}
    uint32_t Release() override;
    uint32_t onImageProcessed() override;
    uint32_t HeavyProcessing() override;
    // 0 when the request may be decoded; 1 when the frame is out of the clip (purple painted). A request for
    // an unknown clip is left disabled and painted dark purple, and answers 0.
    int setup(const LayerSettingsRenderInfos& infos, TargetPixelFormat format, const PF_Rect& rect,
              uint64_t frame, const PF_InData* in_data, PF_EffectWorld* world);
};
