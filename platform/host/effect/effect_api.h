#pragma once
// The effect API between the two settings effects and their hosts, written from what the effects use of it.
// Values the effects rely on keep their numbers; every layout and value no host fixes for them is chosen
// here once and marked "ours". Fixed-width types throughout: a host `long` is 32 bits on Windows.
#include "host/common/basic_suite.h"
#include "host/common/fourcc.h"

#include <cstddef>
#include <cstdint>

using PF_Err = int32_t;
using PF_Cmd = int32_t;
// A memory handle: a pointer to the host's master pointer to the block.
using PF_Handle = void**;
// The host's opaque reference to one effect instance.
using PF_ProgPtr = void*;

enum : PF_Cmd
{
    PF_Cmd_ABOUT = 0,
    PF_Cmd_GLOBAL_SETUP = 1,
    PF_Cmd_UNUSED_0 = 2,
    PF_Cmd_GLOBAL_SETDOWN = 3,
    PF_Cmd_PARAMS_SETUP = 4,
    PF_Cmd_SEQUENCE_SETUP = 5,
    PF_Cmd_SEQUENCE_RESETUP = 6,
    PF_Cmd_SEQUENCE_FLATTEN = 7,
    PF_Cmd_SEQUENCE_SETDOWN = 8,
    PF_Cmd_DO_DIALOG = 9,
    PF_Cmd_FRAME_SETUP = 10,
    PF_Cmd_RENDER = 11,
    PF_Cmd_FRAME_SETDOWN = 12,
    PF_Cmd_USER_CHANGED_PARAM = 13,
    PF_Cmd_UPDATE_PARAMS_UI = 14,
    PF_Cmd_EVENT = 15,
    PF_Cmd_GET_EXTERNAL_DEPENDENCIES = 16,
    PF_Cmd_COMPLETELY_GENERAL = 17,
    PF_Cmd_QUERY_DYNAMIC_FLAGS = 18,
    PF_Cmd_AUDIO_RENDER = 19,
    PF_Cmd_AUDIO_SETUP = 20,
    PF_Cmd_AUDIO_SETDOWN = 21,
    PF_Cmd_ARBITRARY_CALLBACK = 22,
    PF_Cmd_SMART_PRE_RENDER = 23,
    PF_Cmd_SMART_RENDER = 24,
    PF_Cmd_RESERVED1 = 25,
    PF_Cmd_RESERVED2 = 26,
    PF_Cmd_RESERVED3 = 27,
    PF_Cmd_GET_FLATTENED_SEQUENCE_DATA = 28,
    PF_Cmd_TRANSLATE_PARAMS_TO_PREFS = 29,
    PF_Cmd_RESERVED4 = 30,
    PF_Cmd_SMART_RENDER_GPU = 31,
    PF_Cmd_GPU_DEVICE_SETUP = 32,
    PF_Cmd_GPU_DEVICE_SETDOWN = 33,
    PF_Cmd_NUM_CMDS = 34
};

constexpr PF_Err PF_Err_NONE = 0;
constexpr PF_Err PF_Err_OUT_OF_MEMORY = 4;
constexpr PF_Err PF_Err_MISSING_SUITE = 13;            // name ours
constexpr PF_Err PF_Err_INTERNAL_STRUCT_DAMAGED = 512; // name ours: the effect refuses the command
constexpr PF_Err PF_Err_UNRECOGNIZED_PARAM_TYPE = 514; // name ours: the effects answer it for an unknown host
constexpr PF_Err PF_Err_BAD_CALLBACK_PARAM = 516;

constexpr uint32_t PF_APPL_ID_PREMIERE = host::fourCC("PrMr");
constexpr uint32_t PF_APPL_ID_AFTER_EFFECTS = host::fourCC("FXTC");

enum : uint32_t
{
    PF_OutFlag_NON_PARAM_VARY = 0x4,
    PF_OutFlag_SEQUENCE_DATA_NEEDS_FLATTENING = 0x10,
    PF_OutFlag_I_DO_DIALOG = 0x20,
    PF_OutFlag_USE_OUTPUT_EXTENT = 0x40,
    PF_OutFlag_DISPLAY_ERROR_MESSAGE = 0x100,
    PF_OutFlag_I_AM_OBSOLETE = 0x200000,
    PF_OutFlag_PIX_INDEPENDENT = 0x400,
    PF_OutFlag_I_SHRINK_BUFFER = 0x1000,
    PF_OutFlag_DEEP_COLOR_AWARE = 0x02000000
};

enum : uint32_t
{
    PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG = 0x8,
    PF_OutFlag2_PRESERVES_FULLY_OPAQUE_PIXELS = 0x100,
    PF_OutFlag2_SUPPORTS_SMART_RENDER = 0x400,
    PF_OutFlag2_FLOAT_COLOR_AWARE = 0x1000,
    PF_OutFlag2_SUPPORTS_GET_FLATTENED_SEQUENCE_DATA = 0x00800000,
    PF_OutFlag2_SUPPORTS_GPU_RENDER_F32 = 0x02000000,
    PF_OutFlag2_SUPPORTS_THREADED_RENDERING = 0x08000000
};

struct PF_Pixel8
{
    uint8_t alpha;
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};
static_assert(sizeof(PF_Pixel8) == 4);

struct PF_Rect
{
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
static_assert(sizeof(PF_Rect) == 16);

struct PF_RationalScale
{
    int32_t num;
    uint32_t den;
};
static_assert(sizeof(PF_RationalScale) == 8);

enum : uint32_t
{
    PF_WorldFlag_DEEP = 0x1 // ours: 16 bits per channel
};

// A pixel buffer (ours). `data` is null for a GPU world, whose memory the GPU Device Suite gives.
struct PF_LayerDef
{
    uint32_t world_flags;
    int32_t width;
    int32_t height;
    int32_t rowbytes;
    void* data;
    PF_Rect extent_hint;
    int32_t origin_x;
    int32_t origin_y;
};
static_assert(offsetof(PF_LayerDef, data) == 16);
static_assert(offsetof(PF_LayerDef, extent_hint) == 24);
static_assert(sizeof(PF_LayerDef) == 48);
using PF_EffectWorld = PF_LayerDef;

struct PF_ParamDef;

// The host's parameter callbacks (ours: order and layout).
struct PF_InteractCallbacks
{
    PF_Err (*add_param)(PF_ProgPtr effect_ref, int32_t index, PF_ParamDef* def);
    PF_Err (*checkout_param)(PF_ProgPtr effect_ref, int32_t index, int32_t what_time, int32_t time_step,
                             uint32_t time_scale, PF_ParamDef* param);
    PF_Err (*checkin_param)(PF_ProgPtr effect_ref, PF_ParamDef* param);
};

// The host's utility callbacks (ours: order and layout).
struct PF_UtilCallbacks
{
    char* (*string_copy)(char* dst, const char* src);
    // printf-like; a host bounds the text to 256 bytes when `dst` is the return message.
    int32_t (*ansi_sprintf)(char* dst, const char* format, ...);
    PF_Err (*fill)(PF_ProgPtr effect_ref, const PF_Pixel8* color, const PF_Rect* rect, PF_LayerDef* world);
};

// What the host tells the effect with every command (ours: layout).
struct PF_InData
{
    uint32_t appl_id;
    int16_t version_major;
    int16_t version_minor;
    SPBasicSuite* pica_basicP;
    PF_ProgPtr effect_ref;
    PF_Handle sequence_data;
    PF_Handle global_data;
    int32_t current_time;
    int32_t time_step;
    int32_t local_time_step;
    int32_t total_time;
    uint32_t time_scale;
    PF_Rect extent_hint;
    int32_t pre_effect_source_origin_x;
    int32_t pre_effect_source_origin_y;
    PF_RationalScale downsample_x;
    PF_RationalScale downsample_y;
    PF_InteractCallbacks inter;
    const PF_UtilCallbacks* utils;
};
static_assert(offsetof(PF_InData, pica_basicP) == 8);
static_assert(offsetof(PF_InData, effect_ref) == 16);
static_assert(offsetof(PF_InData, sequence_data) == 24);
static_assert(offsetof(PF_InData, global_data) == 32);
static_assert(offsetof(PF_InData, current_time) == 40);
static_assert(offsetof(PF_InData, time_scale) == 56);
static_assert(offsetof(PF_InData, downsample_x) == 84);
static_assert(offsetof(PF_InData, inter) == 104);
static_assert(offsetof(PF_InData, utils) == 128);
static_assert(sizeof(PF_InData) == 136);

// What the effect answers (ours: layout). The host zeroes it before every command, then sets the handles.
struct PF_OutData
{
    uint32_t my_version;
    uint32_t out_flags;
    uint32_t out_flags2;
    int32_t num_params;
    PF_Handle global_data;
    PF_Handle sequence_data;
    char return_msg[256];
};
static_assert(offsetof(PF_OutData, global_data) == 16);
static_assert(offsetof(PF_OutData, sequence_data) == 24);
static_assert(offsetof(PF_OutData, return_msg) == 32);
static_assert(sizeof(PF_OutData) == 288);

constexpr size_t PF_MAX_RETURN_MSG = 256;

// The registration callback given to `PluginDataEntryFunction` (ours: argument types).
using PF_PluginDataCB = int32_t (*)(void* inPtr, const char* name, const char* matchName,
                                    const char* category, const char* entryPoint, uint32_t kind,
                                    int32_t apiMajor, int32_t apiMinor, int32_t reserved);

extern "C"
{
    using PF_EffectMainFunc = PF_Err (*)(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                         PF_ParamDef* params[], PF_LayerDef* output, void* extra);
    using PF_PluginDataEntryFunc = PF_Err (*)(void* inPtr, PF_PluginDataCB cb, SPBasicSuite* basicSuite,
                                              const char* hostName, const char* hostVersion);
}
