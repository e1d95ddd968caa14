#pragma once
// The `extra` records of the commands the settings effects handle (ours: layouts).
#include "effect_api.h"

// USER_CHANGED_PARAM
struct PF_UserChangedParamExtra
{
    int32_t param_index;
};
static_assert(sizeof(PF_UserChangedParamExtra) == 4);

// TRANSLATE_PARAMS_TO_PREFS: the clip's prefs block, which the effect rewrites in place.
struct PF_TranslateParamsToPrefsExtra
{
    void* prefsPV;
    int32_t prefs_sizeL;
};
static_assert(offsetof(PF_TranslateParamsToPrefsExtra, prefs_sizeL) == 8);
static_assert(sizeof(PF_TranslateParamsToPrefsExtra) == 16);

enum : uint32_t
{
    PF_GPU_Framework_NONE = 0,
    PF_GPU_Framework_OPENCL = 1,
    PF_GPU_Framework_METAL = 2,
    PF_GPU_Framework_CUDA = 3
};

struct PF_GPUDeviceSetupInput
{
    uint32_t what_gpu;
    uint32_t device_index;
};
struct PF_GPUDeviceSetupOutput
{
    void* gpu_data;
};
struct PF_GPUDeviceSetupExtra
{
    PF_GPUDeviceSetupInput* input;
    PF_GPUDeviceSetupOutput* output;
};

struct PF_GPUDeviceSetdownInput
{
    void* gpu_data;
    uint32_t what_gpu;
    uint32_t device_index;
};
struct PF_GPUDeviceSetdownExtra
{
    PF_GPUDeviceSetdownInput* input;
};

// What GetDeviceInfo of "PF GPU Device Suite" writes (ours: the whole layout, 56 bytes).
struct PF_GPUDeviceInfo
{
    uint32_t device_framework;
    uint32_t reserved0;
    void* platformPV;
    void* devicePV;
    void* contextPV;
    void* command_queuePV;
    uint64_t device_memory;
    uint64_t reserved1;
};
static_assert(offsetof(PF_GPUDeviceInfo, platformPV) == 8);
static_assert(offsetof(PF_GPUDeviceInfo, devicePV) == 16);
static_assert(offsetof(PF_GPUDeviceInfo, contextPV) == 24);
static_assert(offsetof(PF_GPUDeviceInfo, command_queuePV) == 32);
static_assert(offsetof(PF_GPUDeviceInfo, device_memory) == 40);
static_assert(sizeof(PF_GPUDeviceInfo) == 56);
