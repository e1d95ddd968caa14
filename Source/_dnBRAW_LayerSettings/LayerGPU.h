#pragma once
// The GPU side of the layer-settings render: device set-up and set-down, the OpenCL kernels that copy the
// decoded frame into the host's GPU world (or paint one colour), and the GPU smart render.
#include "LayerRender.h"

#include <cstdint>
#include <string>

// The OpenCL objects kept per device in the host's gpu_data handle.
struct LayerSettingsGPUData
{
    void* program;
    void* processKernel;
    void* oneColorKernel;
};
static_assert(sizeof(LayerSettingsGPUData) == 24);

PF_Err GPUDeviceSetup(PF_InData* in_data, PF_OutData* out_data, PF_GPUDeviceSetupExtra* extra);
PF_Err GPUDeviceSetdown(PF_InData* in_data, PF_GPUDeviceSetdownExtra* extra);
void SmartRender_GPU(PF_Err& err, PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra,
                     const LayerSettingsRenderInfos& infos, TargetPixelFormat format, const PF_Rect& rect,
                     uint64_t frame, PF_EffectWorld* output);
// Paints the GPU error image (orange) over the output; err becomes 512 when that fails.
void displayErrorImage_GPU(PF_Err& err, PF_InData* in_data, PF_SmartRenderExtra* extra,
                           TargetPixelFormat format, PF_EffectWorld* output);

std::string getOpenCLErrorName(int32_t code);
// The kernels' source text with the prefix for a device with or without half-float support, and the options
// each device builds it with.
std::string layerSettingsKernelSource(bool halfSupported);
constexpr const char* kLayerSettingsBuildOptions =
    "-cl-single-precision-constant -cl-fast-relaxed-math -cl-kernel-arg-info";
