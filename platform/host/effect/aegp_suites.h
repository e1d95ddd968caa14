/*
 * Each AEGP suite gets a name constant, one or more version constants and a table of function
 * pointers. A plug-in passes the name and version to SPBasicSuite::AcquireSuite and reads the
 * returned pointer as the matching table. Every handle alias points to its own incomplete type, so
 * one kind of handle cannot be passed where another is expected without a cast. The static_asserts
 * fix the byte layout of the value structs, so the build fails if a field is added, resized or
 * moved.
 */
#pragma once
// The AEGP suites the settings effects use in After Effects: names, versions and tables (ours: the order
// of the functions, and the handle types, which are opaque pointers).
#include "effect_api.h"

using A_Err = int32_t;
using AEGP_PluginID = uint32_t;
using AEGP_EffectRefH = struct AEGP_EffectRefOpaque*;
using AEGP_StreamRefH = struct AEGP_StreamRefOpaque*;
using AEGP_LayerH = struct AEGP_LayerOpaque*;
using AEGP_ItemH = struct AEGP_ItemOpaque*;
using AEGP_CompH = struct AEGP_CompOpaque*;
using AEGP_FootageH = struct AEGP_FootageOpaque*;
using AEGP_MemHandle = struct AEGP_MemHandleOpaque*;

// A time is value divided by scale; for example, value 48 with scale 24 is 2 seconds.
struct A_Time
{
    int32_t value;
    uint32_t scale;
};
// A signed numerator over an unsigned denominator; the layer stretch is returned in this form.
struct A_Ratio
{
    int32_t num;
    uint32_t den;
};

// A stream value: the union holds a one-dimensional value as an f64 at byte 0.
union AEGP_StreamVal2
{
    // Read only for a one-dimensional stream; other kinds of value use other bytes of the same 32.
    double one_d;
    // Sets the union to 32 bytes, so a host writing a larger value stays inside it.
    uint8_t bytes[32];
};
static_assert(sizeof(AEGP_StreamVal2) == 32);

struct AEGP_StreamValue2
{
    AEGP_StreamRefH streamH;
    AEGP_StreamVal2 val;
};
// Offset 8 follows from an 8-byte handle before an 8-aligned union, so this only holds where
// pointers take 8 bytes.
static_assert(offsetof(AEGP_StreamValue2, val) == 8);

enum : int32_t
{
    AEGP_LTimeMode_LayerTime = 0
};
enum : int32_t
{
    AEGP_LayerStream_TIME_REMAP = 7
};
enum : uint32_t
{
    // A bit tested in the flags that AEGP_GetLayerFlags returns.
    AEGP_LayerFlag_TIME_REMAPPING = 0x400
};
enum : uint32_t
{
    // Passed as `one_flag` to AEGP_SetDynamicStreamFlag, with `set` choosing whether to turn it on
    // or off.
    AEGP_DynStreamFlag_HIDDEN = 2
};
enum : int32_t
{
    AEGP_ItemType_FOOTAGE = 4
};
enum : int32_t
{
    AEGP_EffectParamType_POPUP = 7 // ours: the popup's parameter type
};

struct AEGP_FootageInterp
{
    // Fills the leading bytes without naming them, so the two frame rates fall at offsets 48 and
    // 56.
    uint8_t reserved[48];
    double native_fpsF;
    double conform_fpsF;
};
static_assert(offsetof(AEGP_FootageInterp, native_fpsF) == 48);
static_assert(offsetof(AEGP_FootageInterp, conform_fpsF) == 56);
static_assert(sizeof(AEGP_FootageInterp) == 64);

constexpr const char* kAEGPUtilitySuite = "AEGP Utility Suite";
constexpr int32_t kAEGPUtilitySuiteVersion7 = 7;
struct AEGP_UtilitySuite7
{
    A_Err (*AEGP_RegisterWithAEGP)(void* global_refcon, const char* plugin_name, AEGP_PluginID* plugin_id);
    A_Err (*AEGP_ReportInfo)(AEGP_PluginID plugin_id, const char* info_string);
};

constexpr const char* kAEGPPFInterfaceSuite = "AEGP PF Interface Suite";
constexpr int32_t kAEGPPFInterfaceSuiteVersion1 = 1;
struct AEGP_PFInterfaceSuite1
{
    A_Err (*AEGP_GetEffectLayer)(PF_ProgPtr effect_ref, AEGP_LayerH* layerPH);
    A_Err (*AEGP_GetNewEffectForEffect)(AEGP_PluginID plugin_id, PF_ProgPtr effect_ref,
                                        AEGP_EffectRefH* effectPH);
};

constexpr const char* kAEGPEffectSuite = "AEGP Effect Suite";
constexpr int32_t kAEGPEffectSuiteVersion1 = 1;
// Declared only, so the table can take a pointer to it without its full definition.
union PF_ParamDefUnion;
struct AEGP_EffectSuite1
{
    A_Err (*AEGP_DisposeEffect)(AEGP_EffectRefH effectH);
    A_Err (*AEGP_GetEffectParamUnionByIndex)(AEGP_PluginID plugin_id, AEGP_EffectRefH effectH,
                                             int32_t param_index, int32_t* param_typeP,
                                             PF_ParamDefUnion* uP0);
};

constexpr const char* kAEGPStreamSuite = "AEGP Stream Suite";
constexpr int32_t kAEGPStreamSuiteVersion4 = 4;
constexpr int32_t kAEGPStreamSuiteVersion8 = 8;
// Versions 4 and 8 share this table.
struct AEGP_StreamSuite
{
    // A stream ref obtained here is later released with AEGP_DisposeStream in this same table.
    A_Err (*AEGP_GetNewEffectStreamByIndex)(AEGP_PluginID plugin_id, AEGP_EffectRefH effectH,
                                            int32_t param_index, AEGP_StreamRefH* streamPH);
    // A value filled in here is released with AEGP_DisposeStreamValue.
    A_Err (*AEGP_GetNewStreamValue)(AEGP_PluginID plugin_id, AEGP_StreamRefH streamH, int32_t time_mode,
                                    const A_Time* timePT, bool pre_expression, AEGP_StreamValue2* valueP);
    A_Err (*AEGP_SetStreamValue)(AEGP_PluginID plugin_id, AEGP_StreamRefH streamH, AEGP_StreamValue2* valueP);
    A_Err (*AEGP_DisposeStreamValue)(AEGP_StreamValue2* valueP);
    A_Err (*AEGP_DisposeStream)(AEGP_StreamRefH streamH);
    A_Err (*AEGP_GetLayerStreamValue)(AEGP_LayerH layerH, int32_t which_stream, int32_t time_mode,
                                      const A_Time* timePT, bool pre_expression, AEGP_StreamVal2* stream_valP,
                                      int32_t* stream_typeP0);
};

constexpr const char* kAEGPDynamicStreamSuite = "AEGP Dynamic Stream Suite";
constexpr int32_t kAEGPDynamicStreamSuiteVersion2 = 2;
struct AEGP_DynamicStreamSuite2
{
    A_Err (*AEGP_GetDynamicStreamFlags)(AEGP_StreamRefH streamH, uint32_t* flagsP);
    A_Err (*AEGP_SetDynamicStreamFlag)(AEGP_StreamRefH streamH, uint32_t one_flag, bool undoable, bool set);
};

constexpr const char* kAEGPLayerSuite = "AEGP Layer Suite";
constexpr int32_t kAEGPLayerSuiteVersion5 = 5;
struct AEGP_LayerSuite5
{
    A_Err (*AEGP_GetLayerSourceItem)(AEGP_LayerH layerH, AEGP_ItemH* source_itemPH);
    A_Err (*AEGP_GetLayerParentComp)(AEGP_LayerH layerH, AEGP_CompH* compPH);
    A_Err (*AEGP_GetLayerStretch)(AEGP_LayerH layerH, A_Ratio* stretchP);
    A_Err (*AEGP_GetLayerFlags)(AEGP_LayerH layerH, uint32_t* layer_flagsP);
};

constexpr const char* kAEGPItemSuite = "AEGP Item Suite";
constexpr int32_t kAEGPItemSuiteVersion3 = 3;
constexpr int32_t kAEGPItemSuiteVersion14 = 14;
// Unlike the stream suite, versions 3 and 14 have separate tables.
struct AEGP_ItemSuite3
{
    A_Err (*AEGP_GetItemType)(AEGP_ItemH itemH, int32_t* item_typeP);
    A_Err (*AEGP_IsItemMissing)(AEGP_ItemH itemH, uint8_t* missingPB);
};
struct AEGP_ItemSuite14
{
    // The comment arrives as a memory handle, read through the Memory Suite.
    A_Err (*AEGP_GetItemComment)(AEGP_ItemH itemH, AEGP_MemHandle* unicode_namePH);
    A_Err (*AEGP_SetItemComment)(AEGP_ItemH itemH, const char16_t* commentZ);
};

constexpr const char* kAEGPFootageSuite = "AEGP Footage Suite";
constexpr int32_t kAEGPFootageSuiteVersion11 = 11;
struct AEGP_FootageSuite11
{
    A_Err (*AEGP_GetMainFootageFromItem)(AEGP_ItemH itemH, AEGP_FootageH* footagePH);
    // The path also arrives as a memory handle, read through the Memory Suite.
    A_Err (*AEGP_GetFootagePath)(AEGP_FootageH footageH, int32_t frame_num, int32_t file_index,
                                 AEGP_MemHandle* unicode_pathPH);
    A_Err (*AEGP_GetFootageInterpretation)(AEGP_ItemH itemH, bool proxy, AEGP_FootageInterp* interpP);
};

constexpr const char* kAEGPMemorySuite = "AEGP Memory Suite";
constexpr int32_t kAEGPMemorySuiteVersion1 = 1;
struct AEGP_MemorySuite1
{
    // Lock gives the bytes behind a handle; unlock it before AEGP_FreeMemHandle releases it.
    A_Err (*AEGP_LockMemHandle)(AEGP_MemHandle memH, void** ptrToPtr);
    A_Err (*AEGP_UnlockMemHandle)(AEGP_MemHandle memH);
    A_Err (*AEGP_FreeMemHandle)(AEGP_MemHandle memH);
};

constexpr const char* kAEGPCompSuite = "AEGP Comp Suite";
constexpr int32_t kAEGPCompSuiteVersion4 = 4;
struct AEGP_CompSuite4
{
    // The composition's frame rate, returned in frames per second through `fpsPF`.
    A_Err (*AEGP_GetCompFramerate)(AEGP_CompH compH, double* fpsPF);
};
