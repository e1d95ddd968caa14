#pragma once
// The After Effects frame request: what a render decodes (clip, frame, settings and the host's downsampling)
// and the request that converts the decoded frame straight into the host's output world.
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

std::string rectToString(const PF_Rect& r);
void fillWorld(const PF_InData* in_data, PF_EffectWorld* world, const PF_Pixel8& color);

// The colours a render paints where it has no frame (ARGB).
constexpr PF_Pixel8 kAzure{255, 0, 127, 255};
constexpr PF_Pixel8 kPurple{255, 127, 0, 127};
constexpr PF_Pixel8 kDarkPurple{255, 128, 0, 128};
constexpr PF_Pixel8 kRed{255, 255, 0, 0};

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
