/*
 * Gives the byte layouts of the extra argument for the commands the settings effects handle: a
 * changed parameter's index, a prefs block to rewrite, GPU device setup and setdown, and the two
 * smart render passes. GPU and smart render commands pass small records of pointers to separate
 * input, output and callback blocks rather than the data itself. Pre-render fills result
 * rectangles, flags and a pre_render_data pointer, a field smart render's input also holds; its
 * checkout callback takes a checkout_id that the smart render pixel callbacks take again.
 */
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
// On a 64-bit build the pointer fills bytes 0 to 7, so the size sits at 8 and four trailing
// padding bytes round the record to 16.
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
    // Four padding bytes push platformPV to offset 8, keeping every pointer and the 64-bit memory
    // size on 8-byte boundaries.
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

// Smart render (ours: every layout below).
struct PF_RenderRequest
{
    PF_Rect rect;
    int32_t field;
    uint32_t channel_mask;
    uint8_t preserve_rgb_of_zero_alpha;
    // Sixteen bytes of rect, four each of field and channel_mask, the flag byte and these seven
    // give the asserted 32.
    uint8_t reserved[7];
};
static_assert(sizeof(PF_RenderRequest) == 32);

struct PF_CheckoutResult
{
    PF_Rect result_rect;
    PF_Rect max_result_rect;
    PF_RationalScale par;
    int32_t solid;
    int32_t reserved;
};

enum : uint32_t
{
    PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS = 0x1,
    PF_RenderOutputFlag_GPU_RENDER_POSSIBLE = 0x2
};

struct PF_PreRenderInput
{
    PF_RenderRequest output_request;
    int16_t bitdepth;
    int16_t reserved;
    uint32_t what_gpu;
    const void* gpu_data;
    uint32_t device_index;
    uint32_t reserved2;
};

struct PF_PreRenderOutput
{
    PF_Rect result_rect;
    PF_Rect max_result_rect;
    uint8_t solid;
    // The solid byte and these three put flags at 36, so pre_render_data lands on 40.
    uint8_t reserved[3];
    uint32_t flags;
    void* pre_render_data;
};

struct PF_PreRenderCallbacks
{
    PF_Err (*checkout_layer)(PF_ProgPtr effect_ref, int32_t index, int32_t checkout_id,
                             const PF_RenderRequest* req, int32_t what_time, int32_t time_step,
                             uint32_t time_scale, PF_CheckoutResult* checkout_result);
};

struct PF_PreRenderExtra
{
    PF_PreRenderInput* input;
    PF_PreRenderOutput* output;
    const PF_PreRenderCallbacks* cb;
};

struct PF_SmartRenderInput
{
    PF_RenderRequest output_request;
    int16_t bitdepth;
    int16_t reserved;
    uint32_t what_gpu;
    void* pre_render_data;
    const void* gpu_data;
    uint32_t device_index;
    uint32_t reserved2;
};

struct PF_SmartRenderCallbacks
{
    // The world pointer comes back through the double-pointer argument.
    PF_Err (*checkout_layer_pixels)(PF_ProgPtr effect_ref, int32_t checkout_id, PF_EffectWorld** pixels);
    PF_Err (*checkin_layer_pixels)(PF_ProgPtr effect_ref, int32_t checkout_id);
    PF_Err (*checkout_output)(PF_ProgPtr effect_ref, PF_EffectWorld** output);
};

struct PF_SmartRenderExtra
{
    PF_SmartRenderInput* input;
    const PF_SmartRenderCallbacks* cb;
};
