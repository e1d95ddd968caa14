#pragma once
// The PF suites the settings effects acquire through the basic suite: names, versions and tables. Slots the
// effects call keep the positions they are known by; every other position is ours and named reservedN.
#include "effect_params.h"

constexpr const char* kPFHandleSuite = "PF Handle Suite";
constexpr int32_t kPFHandleSuiteVersion2 = 2;
struct PF_HandleSuite2
{
    PF_Handle (*host_new_handle)(uint64_t size);
    void* (*host_lock_handle)(PF_Handle handle);
    void (*host_unlock_handle)(PF_Handle handle);
    void (*host_dispose_handle)(PF_Handle handle);
    uint64_t (*host_get_handle_size)(PF_Handle handle);
};

constexpr const char* kPFParamUtilsSuite = "PF Param Utils Suite";
constexpr int32_t kPFParamUtilsSuiteVersion3 = 3;
struct PF_ParamUtilsSuite3
{
    PF_Err (*PF_UpdateParamUI)(PF_ProgPtr effect_ref, int32_t param_index, const PF_ParamDef* defP);
};

constexpr const char* kPFUtilitySuite = "PF Utility Suite";
constexpr int32_t kPFUtilitySuiteVersion8 = 8;
constexpr int32_t kPFTimecodeFormatFrames = 9; // ours: the format code the effects pass
struct PF_UtilitySuite8
{
    PF_Err (*reserved1)();
    PF_Err (*GetClipTimecode)(PF_ProgPtr effect_ref, int32_t* frames, int32_t* format);
};

constexpr const char* kPFSourceSettingsSuite = "PF Source Settings Suite";
constexpr int32_t kPFSourceSettingsSuiteVersion2 = 2;
struct PF_SourceSettingsSuite2
{
    PF_Err (*PerformSourceSettingsCommand)(PF_ProgPtr effect_ref, void* commandData, int32_t size);
    PF_Err (*SetIsSourceSettingsEffect)(PF_ProgPtr effect_ref, bool isSourceSettingsEffect);
};

constexpr const char* kPFEffectSequenceDataSuite = "PF Effect Sequence Data Suite";
constexpr int32_t kPFEffectSequenceDataSuiteVersion1 = 1;
// Gives the instance's sequence data handle for reading only (ours: the handle, not its block).
struct PF_EffectSequenceDataSuite1
{
    PF_Err (*PF_GetConstSequenceData)(PF_ProgPtr effect_ref, const void** sequence_data);
};

// World pixel formats (ours: the codes).
enum : uint32_t
{
    PF_PixelFormat_ARGB32 = host::fourCC("argb"),
    PF_PixelFormat_ARGB64 = host::fourCC("ae16"),
    PF_PixelFormat_ARGB128 = host::fourCC("ae32"),
    PF_PixelFormat_GPU_BGRA128 = host::fourCC("gp32"),
    PF_PixelFormat_BGRA32 = host::fourCC("bgra")
};

constexpr const char* kPFWorldSuite = "PF World Suite";
constexpr int32_t kPFWorldSuiteVersion2 = 2;
struct PF_WorldSuite2
{
    PF_Err (*PF_GetPixelFormat)(const PF_EffectWorld* world, uint32_t* pixel_format);
};

constexpr const char* kPFGPUDeviceSuite = "PF GPU Device Suite";
constexpr int32_t kPFGPUDeviceSuiteVersion1 = 1;
struct PF_GPUDeviceInfo;
struct PF_GPUDeviceSuite1
{
    PF_Err (*GetDeviceInfo)(PF_ProgPtr effect_ref, uint32_t device_index, PF_GPUDeviceInfo* device_info);
    PF_Err (*GetGPUWorldData)(PF_ProgPtr effect_ref, PF_EffectWorld* world, void** pixels);
};

constexpr const char* kPFPixelFormatSuite = "PF Pixel Format Suite";
constexpr int32_t kPFPixelFormatSuiteVersion1 = 1;
