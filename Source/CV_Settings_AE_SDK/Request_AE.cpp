/*
 * Prepares After Effects frame requests. `setup` checks the clip and the frame against the shared
 * manager and logs the request. It then sets scale and output size from the host's downsampling
 * and gives the output world's buffer to the base request, so the decoded frame is written
 * straight into it. When a request cannot be served, the world is painted a solid colour instead.
 * `Release` and `HeavyProcessing` defer to the base class, adding a log line and an optional
 * frame-info overlay.
 */
#include "Request_AE.h"

#include "Manager.h"
#include "StringUtils.h"
#include "dnLogging.h"
#include "host/effect/pf_suites.h"

#include <cstdio>

namespace
{
constexpr const char* kSourceFile = "CV_Settings_AE_SDK";
} // namespace

std::string rectToString(const PF_Rect& r)
{
    return std::to_string(r.left) + " - " + std::to_string(r.top) + " - " + std::to_string(r.right) + " - " +
           std::to_string(r.bottom);
}

void fillWorld(const PF_InData* in_data, PF_EffectWorld* world, const PF_Pixel8& color)
{
    in_data->utils->fill(in_data->effect_ref, &color, nullptr, world);
}

float DownsampleRatio::value() const
{
    // A nonzero stored float ratio wins. Otherwise num/den is used: num 1 and den 2 give 0.5, and
    // a zero denominator gives 0 instead of a division by zero.
    if (ratio != 0.0f)
        return ratio;
    return den != 0 ? float(num) / float(den) : 0.0f;
}

std::string renderInfosToString(const LayerSettingsRenderInfos& infos)
{
    // `snprintf` cuts a longer "%f" text at the buffer's size instead of writing past it.
    char x[64];
    char y[64];
    std::snprintf(x, sizeof(x), "%f", double(infos.downsampleX.value()));
    std::snprintf(y, sizeof(y), "%f", double(infos.downsampleY.value()));
    return "LayerSettings - RenderInfos : \n    - OnError : " + std::to_string(infos.OnError) +
           "\n    - brawID : " + std::to_string(infos.brawID) +
           "\n    - brawFrameCount : " + std::to_string(infos.brawFrameCount) +
           "\n    - downsampleX Ratio : " + x + "\n    - downsampleY Ratio : " + y +
           "\n    - prefs : " + wstringToString(sharedPrefsToString(infos.prefs)) + "\n";
}

uint32_t dnBRAW_Request_AE::Release()
{
    const uint32_t result = dnBRAW_Request::Release();
    DN_LOG_FROM(LogLevel::Info, kSourceFile, "Release", L"dnBRAW_Request_AE released");
    return result;
}

uint32_t dnBRAW_Request_AE::onImageProcessed()
{
    return ProcessImage();
}

uint32_t dnBRAW_Request_AE::HeavyProcessing()
{
    const uint32_t result = dnBRAW_Request::HeavyProcessing();
    if (m_drawFrameInfo)
        drawFrameInfoOverlay();
    return result;
}

int dnBRAW_Request_AE::setup(const LayerSettingsRenderInfos& infos, TargetPixelFormat format,
                             const PF_Rect& rect, uint64_t frame, const PF_InData* in_data,
                             PF_EffectWorld* world)
{
    dnBRAW_Manager* manager = theManager();
    dnBRAW_Clip* clip = manager != nullptr ? manager->GetClip(infos.brawID) : nullptr;
    if (clip == nullptr)
    {
        DN_LOG_FROM(LogLevel::Err, kSourceFile, "setup",
                    L"Impossible to setup Frame Request - Clip is nullptr");
        // The request is disabled, so nothing is decoded into the world. It answers 0, unlike the
        // out-of-range case below.
        m_enableImageImport = false;
        fillWorld(in_data, world, kDarkPurple);
        return 0;
    }
    // Frames are zero-based: with brawFrameCount 10, frames 0 to 9 pass and frame 10 is painted
    // purple.
    if (frame >= infos.brawFrameCount)
    {
        DN_LOG_FROM(LogLevel::Err, kSourceFile, "setup", L"Frame number computed is not in bounds");
        fillWorld(in_data, world, kPurple);
        return 1;
    }
    DN_LOG_FROM(LogLevel::Info, kSourceFile, "setup",
                L"FrameRequest - setup function\n  - targetPixel format : " +
                    stringToWString(pixelFormatName(format)) + L"\n  - renderRect : " +
                    stringToWString(rectToString(rect)) + L"\n  - renderInfos : " +
                    stringToWString(renderInfosToString(infos)));
    // Scale and dimensions are set before the base setup, which then receives the world's buffer
    // and its row stride.
    setScaleAndDimensions(
        *clip, DownsampleFactor{infos.downsampleX.ratio, infos.downsampleX.num, infos.downsampleX.den},
        DownsampleFactor{infos.downsampleY.ratio, infos.downsampleY.num, infos.downsampleY.den},
        HostRect{rect.left, rect.top, rect.right, rect.bottom});
    dnBRAW_Request::setup(frame, infos.brawFrameCount, infos.brawID, world->data, world->rowbytes, format,
                          false);
    // The base setup can leave import disabled. Prefs are copied only when decoding goes ahead;
    // otherwise the world is painted dark purple.
    if (m_enableImageImport)
        m_prefs = infos.prefs;
    else
        fillWorld(in_data, world, kDarkPurple);
    return 0;
}
