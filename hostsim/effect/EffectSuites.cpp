/*
 * Builds the function tables a simulated host hands to an effect and registers them under their
 * suite names and versions. Every entry reaches the currently active EffectHost through
 * EffectHost::active(), and acts on that host's heap, instances, worlds, project objects and
 * journal. Most AEGP entries are template instances that first let a fault named after the slot
 * fail the call. AEGP effect refs, streams, stream values and memory handles are counted through
 * countAegp as they are created and disposed of. A Premiere host gets the common PF suites plus
 * the utility and source-settings suites; any other host gets the GPU and AEGP suites instead.
 */
#include "EffectSuites.h"

#include "EffectHost.h"
#include "GpuContext.h"
#include "LoadedModule.h"
#include "host/effect/aegp_suites.h"
#include "host/effect/effect_extras.h"
#include "host/effect/pf_suites.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <tuple>

namespace hostsim
{
namespace
{
// Answered by a failed null check, and by a fault that carries no code of its own.
constexpr A_Err kAegpError = 1; // ours: what a failing AEGP call answers

EffectHost& host()
{
    return *EffectHost::active();
}

std::string caller(const void* returnAddress)
{
    return callerModule(returnAddress);
}

// A fault `aegp` with `fn=NAME` fails that AEGP function (on call n when given).
bool aegpFails(const char* fn, A_Err& code)
{
    // A fault code of 0 becomes kAegpError, so a faulted slot never reports success. Each firing
    // is noted in the journal under the function's name.
    if (const auto fault = host().faults().fire("aegp", {{"fn", fn}}))
    {
        code = A_Err(fault->code ? fault->code : kAegpError);
        host().journal().note("fault.aegp", fn);
        return true;
    }
    return false;
}

EffectInstance* instanceOf(PF_ProgPtr ref, const char* what)
{
    return host().instanceOf(ref, what);
}

// --- PF Handle Suite 2
// Stays a frame of its own: the module that owns the handle is read from its return address.
__attribute__((noinline)) PF_Handle hsNewHandle(uint64_t size)
{
    // The caller's module becomes the handle's owner in the heap.
    const std::string module = caller(__builtin_return_address(0));
    // A handle.new fault answers null without allocating.
    if (host().faults().fire("handle.new"))
        return nullptr;
    return host().heap().newHandle(size_t(size), module);
}
void* hsLockHandle(PF_Handle handle)
{
    if (host().faults().fire("handle.lock"))
        return nullptr;
    // A lock the heap refuses also answers null; otherwise the caller gets the handle's current
    // target.
    return host().heap().lockHandle(handle) ? *handle : nullptr;
}
void hsUnlockHandle(PF_Handle handle)
{
    host().heap().unlockHandle(handle);
}
void hsDisposeHandle(PF_Handle handle)
{
    host().heap().disposeHandle(handle);
}
uint64_t hsGetHandleSize(PF_Handle handle)
{
    // A handle the heap does not know reports size 0 instead of failing.
    return host().heap().handleSize(handle).value_or(0);
}
const PF_HandleSuite2 s_handleSuite{hsNewHandle, hsLockHandle, hsUnlockHandle, hsDisposeHandle,
                                    hsGetHandleSize};

// --- PF Param Utils Suite 3
PF_Err hsUpdateParamUI(PF_ProgPtr ref, int32_t index, const PF_ParamDef* def)
{
    return host().updateParamUI(ref, index, def);
}
const PF_ParamUtilsSuite3 s_paramUtils{hsUpdateParamUI};

// --- PF Utility Suite 8 (Premiere Pro)
PF_Err hsUtilityTrap()
{
    // Any call to slot 1 is journaled as a violation and answered with BAD_CALLBACK_PARAM.
    host().journal().violation("suite.trap", "PF Utility Suite slot 1 called");
    return PF_Err_BAD_CALLBACK_PARAM;
}
PF_Err hsGetClipTimecode(PF_ProgPtr ref, int32_t* frames, int32_t* format)
{
    if (!instanceOf(ref, "GetClipTimecode") || !frames || !format)
        return PF_Err_BAD_CALLBACK_PARAM;
    // When the host has no timecode the call fails; on success the count is always given in frames
    // format.
    const auto timecode = host().hostTimecodeFrames();
    if (!timecode)
        return PF_Err_BAD_CALLBACK_PARAM;
    *frames = *timecode;
    *format = kPFTimecodeFormatFrames;
    return PF_Err_NONE;
}
const PF_UtilitySuite8 s_utility{hsUtilityTrap, hsGetClipTimecode};

// --- PF Source Settings Suite 2 (Premiere Pro)
PF_Err hsPerformSourceSettingsCommand(PF_ProgPtr ref, void* data, int32_t size)
{
    return host().performSourceSettingsCommand(ref, data, size);
}
PF_Err hsSetIsSourceSettingsEffect(PF_ProgPtr ref, bool value)
{
    if (!instanceOf(ref, "SetIsSourceSettingsEffect"))
        return PF_Err_BAD_CALLBACK_PARAM;
    // A bad ref fails before either the journal entry or the host's record.
    host().journal().call("source_settings.declare", value ? "true" : "false");
    host().declareSourceSettings(value);
    return PF_Err_NONE;
}
const PF_SourceSettingsSuite2 s_sourceSettings{hsPerformSourceSettingsCommand, hsSetIsSourceSettingsEffect};

// --- PF Effect Sequence Data Suite 1
PF_Err hsGetConstSequenceData(PF_ProgPtr ref, const void** data)
{
    // Hands out the slot handle itself, not a locked pointer; the slot can be null.
    EffectInstance* instance = instanceOf(ref, "PF_GetConstSequenceData");
    if (!instance || !data)
        return PF_Err_BAD_CALLBACK_PARAM;
    *data = instance->slot;
    return PF_Err_NONE;
}
const PF_EffectSequenceDataSuite1 s_sequenceData{hsGetConstSequenceData};

// --- PF World Suite 2
PF_Err hsGetPixelFormat(const PF_EffectWorld* world, uint32_t* format)
{
    // A world the host does not know fails.
    HostWorld* target = host().worldOf(world);
    if (!target || !format)
        return PF_Err_BAD_CALLBACK_PARAM;
    *format = target->pixelFormat;
    return PF_Err_NONE;
}
const PF_WorldSuite2 s_world{hsGetPixelFormat};

// --- PF GPU Device Suite 1: the simulator's OpenCL device, or null objects for a framework faked by a fault.
PF_Err hsGetDeviceInfo(PF_ProgPtr ref, uint32_t index, PF_GPUDeviceInfo* info)
{
    // Only device 0 exists.
    if (!instanceOf(ref, "GetDeviceInfo") || !info || index != 0)
        return PF_Err_BAD_CALLBACK_PARAM;
    if (host().faults().fire("gpu.device_info"))
        return PF_Err_BAD_CALLBACK_PARAM;
    *info = PF_GPUDeviceInfo{};
    info->device_framework = host().gpuWhat();
    GpuContext* context = GpuContext::get();
    if (host().gpuWhat() == PF_GPU_Framework_OPENCL && context)
    {
        info->platformPV = context->platform();
        info->devicePV = context->device();
        info->contextPV = context->context();
        info->command_queuePV = context->queue();
        info->device_memory = context->memory();
    }
    return PF_Err_NONE;
}
PF_Err hsGetGPUWorldData(PF_ProgPtr ref, PF_EffectWorld* world, void** pixels)
{
    HostWorld* target = host().worldOf(world);
    // A world without GPU memory fails, as does a bad ref.
    if (!instanceOf(ref, "GetGPUWorldData") || !target || !pixels || !target->gpuMemory)
        return PF_Err_BAD_CALLBACK_PARAM;
    if (host().faults().fire("gpu.world_data"))
        return PF_Err_BAD_CALLBACK_PARAM;
    *pixels = target->gpuMemory.get();
    return PF_Err_NONE;
}
const PF_GPUDeviceSuite1 s_gpuDevice{hsGetDeviceInfo, hsGetGPUWorldData};

// The AEGP slots. Each table entry is a function of its own, instantiated for the slot's name and signature
// (deduced from the table), so a fault can name any slot while each body is written once.
template <size_t N> struct SlotName
{
    // Holds the literal with its terminating zero, so text works as a C string in the fault match;
    // "GetLayerFlags" gives N = 14.
    char text[N];
    constexpr SlotName(const char (&name)[N]) { std::copy_n(name, N, text); }
};

// A slot a fault `aegp` with `fn=Name` fails before its body runs.
template <SlotName Name, auto Body, typename... Args> A_Err aegpSlot(Args... args)
{
    A_Err code = 0;
    // A fault returns its code, and the body never runs.
    if (aegpFails(Name.text, code))
        return code;
    return Body(args...);
}

// A slot handing back a new reference in its last argument, which it clears before anything can fail.
template <SlotName Name, auto Body, typename... Args> A_Err newRefSlot(Args... args)
{
    *std::get<sizeof...(Args) - 1>(std::tie(args...)) = nullptr;
    // The fault check comes after the clearing, so a faulted call still leaves the caller's
    // out-reference null.
    return aegpSlot<Name, Body, Args...>(args...);
}

// The host object a reader reads: the class of a data member, or the argument of a reading function.
template <typename Read> struct ReadObject;
// A pointer to a data member reads an object of its class; &Layer::flags reads a Layer.
template <typename Object, typename Value> struct ReadObject<Value Object::*>
{
    using type = Object;
};
// A function taking a const reference reads its parameter's type; layerStretch reads a Layer.
template <typename Object, typename Value> struct ReadObject<Value (*)(const Object&)>
{
    using type = Object;
};

// A slot reading one value of the host object behind a handle; a null handle or result pointer fails.
template <auto Read, typename Handle, typename Out> A_Err readValue(Handle handle, Out* out)
{
    // The opaque handle is reinterpreted as a pointer to the object type the reader reads.
    auto* object = reinterpret_cast<typename ReadObject<decltype(Read)>::type*>(handle);
    if (!object || !out)
        return kAegpError;
    *out = std::invoke(Read, *object);
    return 0;
}
template <SlotName Name, auto Read, typename Handle, typename Out> A_Err readSlot(Handle handle, Out* out)
{
    // The slot name and the reader fix readValue's instantiation, so each table entry only lists
    // the name and the reader.
    return aegpSlot<Name, readValue<Read, Handle, Out>, Handle, Out*>(handle, out);
}

// --- AEGP Utility Suite 7
A_Err hsRegisterWithAEGP(void*, const char* name, AEGP_PluginID* id)
{
    // Journaled with the given name, or an empty one for null; the call always succeeds unless a
    // fault fails the slot.
    host().journal().call("aegp.register", name ? name : "");
    if (id)
        *id = 42; // ours
    return 0;
}
A_Err hsReportInfo(AEGP_PluginID, const char* text)
{
    // A null text becomes an empty message.
    host().recordMessage({text ? text : "", false, "aegp.report"});
    return 0;
}
const AEGP_UtilitySuite7 s_aegpUtility{aegpSlot<"RegisterWithAEGP", hsRegisterWithAEGP>,
                                       aegpSlot<"ReportInfo", hsReportInfo>};

// AEGP references: effect refs, streams and memory handles are host objects the plug-in must dispose of.
struct AegpEffect
{
    EffectInstance* instance;
};
struct AegpStream
{
    EffectInstance* instance;
    // Checked against the instance's params when the stream is created; later stream calls use it
    // without checking again.
    int32_t index;
};
struct AegpMemory
{
    // Owns the characters that a lock hands out; they stay valid until FreeMemHandle deletes the
    // object.
    std::u16string text;
    bool locked = false;
};

// --- AEGP PF Interface Suite 1
A_Err hsGetEffectLayer(PF_ProgPtr ref, AEGP_LayerH* layer)
{
    EffectInstance* instance = instanceOf(ref, "AEGP_GetEffectLayer");
    *layer = reinterpret_cast<AEGP_LayerH>(instance ? instance->layer : nullptr);
    return instance ? 0 : kAegpError;
}
A_Err hsGetNewEffectForEffect(AEGP_PluginID, PF_ProgPtr ref, AEGP_EffectRefH* effect)
{
    EffectInstance* instance = instanceOf(ref, "AEGP_GetNewEffectForEffect");
    if (!instance)
        return kAegpError;
    *effect = reinterpret_cast<AEGP_EffectRefH>(new AegpEffect{instance});
    host().countAegp("effect refs", 1);
    return 0;
}
const AEGP_PFInterfaceSuite1 s_pfInterface{aegpSlot<"GetEffectLayer", hsGetEffectLayer>,
                                           newRefSlot<"GetNewEffectForEffect", hsGetNewEffectForEffect>};

// --- AEGP Effect Suite 1
A_Err hsDisposeEffect(AEGP_EffectRefH effect)
{
    // Not wrapped in aegpSlot, so no fault can fail a dispose.
    delete reinterpret_cast<AegpEffect*>(effect);
    host().countAegp("effect refs", -1);
    return 0;
}
// The effect behind a reference when `index` names one of its parameters.
AegpEffect* effectWithParam(AEGP_EffectRefH effect, int32_t index)
{
    auto* e = reinterpret_cast<AegpEffect*>(effect);
    // index must lie in [0, params.size()); with 3 params, both 3 and -1 give null.
    return e && index >= 0 && size_t(index) < e->instance->params.size() ? e : nullptr;
}
A_Err hsGetEffectParamUnionByIndex(AEGP_PluginID, AEGP_EffectRefH effect, int32_t index, int32_t* type,
                                   PF_ParamDefUnion* value)
{
    const AegpEffect* e = effectWithParam(effect, index);
    if (!e)
        return kAegpError;
    const PF_ParamDef& def = e->instance->params[size_t(index)].def;
    *type = def.param_type;
    if (value)
        *value = def.u;
    return 0;
}
const AEGP_EffectSuite1 s_effect{hsDisposeEffect,
                                 aegpSlot<"GetEffectParamUnionByIndex", hsGetEffectParamUnionByIndex>};

// --- AEGP Stream Suite 4 and 8
A_Err hsGetNewEffectStreamByIndex(AEGP_PluginID, AEGP_EffectRefH effect, int32_t index,
                                  AEGP_StreamRefH* stream)
{
    const AegpEffect* e = effectWithParam(effect, index);
    if (!e)
        return kAegpError;
    *stream = reinterpret_cast<AEGP_StreamRefH>(new AegpStream{e->instance, index});
    host().countAegp("streams", 1);
    return 0;
}
A_Err hsGetNewStreamValue(AEGP_PluginID, AEGP_StreamRefH stream, int32_t, const A_Time*, bool,
                          AEGP_StreamValue2* value)
{
    auto* s = reinterpret_cast<AegpStream*>(stream);
    if (!s || !value)
        return kAegpError;
    *value = AEGP_StreamValue2{};
    value->streamH = stream;
    // Only the one-dimensional value is filled, from the host's parameter value.
    value->val.one_d = host().paramValue(*s->instance, s->index);
    host().countAegp("stream values", 1);
    return 0;
}
A_Err hsSetStreamValue(AEGP_PluginID, AEGP_StreamRefH stream, AEGP_StreamValue2* value)
{
    auto* s = reinterpret_cast<AegpStream*>(stream);
    if (!s || !value)
        return kAegpError;
    host().setParamValue(*s->instance, s->index, value->val.one_d);
    return 0;
}
A_Err hsDisposeStreamValue(AEGP_StreamValue2* value)
{
    // A value whose get failed was never filled and holds nothing; effects dispose of it all the same.
    if (value == nullptr || value->streamH == nullptr)
        return 0;
    host().countAegp("stream values", -1);
    return 0;
}
A_Err hsDisposeStream(AEGP_StreamRefH stream)
{
    delete reinterpret_cast<AegpStream*>(stream);
    host().countAegp("streams", -1);
    return 0;
}
A_Err hsGetLayerStreamValue(AEGP_LayerH layerH, int32_t which, int32_t, const A_Time* time, bool,
                            AEGP_StreamVal2* value, int32_t*)
{
    auto* layer = reinterpret_cast<Layer*>(layerH);
    // Only a layer's time-remap stream can be read.
    if (!layer || !value || which != AEGP_LayerStream_TIME_REMAP)
        return kAegpError;
    // A_Time is value divided by scale, in seconds, and a null time or zero scale reads time 0;
    // value 3003 with scale 1000 gives 3.003 s.
    const double seconds = time && time->scale ? double(time->value) / time->scale : 0.0;
    value->one_d = layer->remapAt(seconds);
    return 0;
}
const AEGP_StreamSuite s_stream{newRefSlot<"GetNewEffectStreamByIndex", hsGetNewEffectStreamByIndex>,
                                aegpSlot<"GetNewStreamValue", hsGetNewStreamValue>,
                                aegpSlot<"SetStreamValue", hsSetStreamValue>,
                                hsDisposeStreamValue,
                                hsDisposeStream,
                                aegpSlot<"GetLayerStreamValue", hsGetLayerStreamValue>};

// --- AEGP Dynamic Stream Suite 2
uint32_t& dynamicFlagsOf(const AegpStream& stream)
{
    // No range check: the index was checked when the stream was created.
    return stream.instance->params[size_t(stream.index)].dynamicFlags;
}
A_Err hsSetDynamicStreamFlag(AEGP_StreamRefH stream, uint32_t flag, bool, bool set)
{
    auto* s = reinterpret_cast<AegpStream*>(stream);
    if (!s)
        return kAegpError;
    uint32_t& flags = dynamicFlagsOf(*s);
    const uint32_t before = flags;
    // Only the bits in flag change; flags 0x5 with flag 0x4 and set false become 0x1.
    flags = set ? (flags | flag) : (flags & ~flag);
    // Calls that changed nothing are marked unchanged in the journal entry.
    host().journal().call("stream.flag", std::to_string(s->index) + (before == flags ? " unchanged" : ""));
    return 0;
}
const AEGP_DynamicStreamSuite2 s_dynamicStream{readSlot<"GetDynamicStreamFlags", dynamicFlagsOf>,
                                               aegpSlot<"SetDynamicStreamFlag", hsSetDynamicStreamFlag>};

// --- AEGP Layer Suite 5
A_Err hsGetLayerSourceItem(AEGP_LayerH layerH, AEGP_ItemH* item)
{
    auto* layer = reinterpret_cast<Layer*>(layerH);
    *item = layer ? reinterpret_cast<AEGP_ItemH>(layer->source) : nullptr;
    return layer ? 0 : kAegpError;
}
A_Err hsGetLayerParentComp(AEGP_LayerH layerH, AEGP_CompH* comp)
{
    auto* layer = reinterpret_cast<Layer*>(layerH);
    *comp = layer ? reinterpret_cast<AEGP_CompH>(layer->comp) : nullptr;
    return layer ? 0 : kAegpError;
}
A_Ratio layerStretch(const Layer& layer)
{
    return {layer.stretchNum, layer.stretchDen};
}
// Stretch goes through layerStretch and flags straight from the Layer field, both through
// readSlot, so faults can fail them.
const AEGP_LayerSuite5 s_layer{newRefSlot<"GetLayerSourceItem", hsGetLayerSourceItem>,
                               aegpSlot<"GetLayerParentComp", hsGetLayerParentComp>,
                               readSlot<"GetLayerStretch", layerStretch>,
                               readSlot<"GetLayerFlags", &Layer::flags>};

// --- AEGP Item Suite 3 and 14
const AEGP_ItemSuite3 s_item3{readSlot<"GetItemType", &FootageItem::itemType>,
                              readSlot<"IsItemMissing", &FootageItem::missing>};

// Each handle gets its own copy of the text, and it is counted until FreeMemHandle.
AEGP_MemHandle newMemory(std::u16string text)
{
    host().countAegp("memory handles", 1);
    return reinterpret_cast<AEGP_MemHandle>(new AegpMemory{std::move(text)});
}
A_Err hsGetItemComment(AEGP_ItemH itemH, AEGP_MemHandle* comment)
{
    auto* item = reinterpret_cast<FootageItem*>(itemH);
    if (!item)
        return kAegpError;
    *comment = newMemory(item->comment);
    return 0;
}
A_Err hsSetItemComment(AEGP_ItemH itemH, const char16_t* comment)
{
    auto* item = reinterpret_cast<FootageItem*>(itemH);
    if (!item || !comment)
        return kAegpError;
    item->comment = comment;
    // The journal text narrows each UTF-16 unit to a single char.
    host().journal().call("item.comment", std::string(item->comment.begin(), item->comment.end()));
    return 0;
}
const AEGP_ItemSuite14 s_item14{newRefSlot<"GetItemComment", hsGetItemComment>,
                                aegpSlot<"SetItemComment", hsSetItemComment>};

// --- AEGP Footage Suite 11
A_Err hsGetMainFootageFromItem(AEGP_ItemH itemH, AEGP_FootageH* footage)
{
    *footage = reinterpret_cast<AEGP_FootageH>(itemH);
    // The item handle serves directly as its footage handle; a null item fails after null is
    // written.
    return itemH ? 0 : kAegpError;
}
A_Err hsGetFootagePath(AEGP_FootageH footageH, int32_t, int32_t, AEGP_MemHandle* path)
{
    auto* item = reinterpret_cast<FootageItem*>(footageH);
    if (!item)
        return kAegpError;
    *path = newMemory(item->path);
    return 0;
}
A_Err hsGetFootageInterpretation(AEGP_ItemH itemH, bool, AEGP_FootageInterp* interp)
{
    auto* item = reinterpret_cast<FootageItem*>(itemH);
    if (!item || !interp)
        return kAegpError;
    // Only the two frame rates are filled; interp's other fields keep what the caller passed.
    interp->native_fpsF = item->nativeFps;
    interp->conform_fpsF = item->conformFps;
    return 0;
}
const AEGP_FootageSuite11 s_footage{newRefSlot<"GetMainFootageFromItem", hsGetMainFootageFromItem>,
                                    newRefSlot<"GetFootagePath", hsGetFootagePath>,
                                    aegpSlot<"GetFootageInterpretation", hsGetFootageInterpretation>};

// --- AEGP Memory Suite 1
A_Err hsLockMemHandle(AEGP_MemHandle handle, void** pointer)
{
    auto* memory = reinterpret_cast<AegpMemory*>(handle);
    if (!memory || !pointer)
        return kAegpError;
    // Locking only sets the flag; the pointer stays valid until the handle is freed, whether
    // locked or not.
    memory->locked = true;
    *pointer = memory->text.data();
    return 0;
}
A_Err hsUnlockMemHandle(AEGP_MemHandle handle)
{
    auto* memory = reinterpret_cast<AegpMemory*>(handle);
    if (!memory)
        return kAegpError;
    memory->locked = false;
    return 0;
}
A_Err hsFreeMemHandle(AEGP_MemHandle handle)
{
    // Freeing does not look at the lock flag.
    delete reinterpret_cast<AegpMemory*>(handle);
    host().countAegp("memory handles", -1);
    return 0;
}
const AEGP_MemorySuite1 s_memory{hsLockMemHandle, hsUnlockMemHandle, hsFreeMemHandle};

// --- AEGP Comp Suite 4
const AEGP_CompSuite4 s_comp{readSlot<"GetCompFramerate", &Comp::fps>};
} // namespace

void registerEffectSuites(SuiteRegistry& suites, bool premiere)
{
    // These four PF suites go to every host. Premiere returns after its two extra suites, so it
    // never sees the GPU or AEGP suites.
    suites.add(kPFHandleSuite, kPFHandleSuiteVersion2, &s_handleSuite);
    suites.add(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3, &s_paramUtils);
    suites.add(kPFEffectSequenceDataSuite, kPFEffectSequenceDataSuiteVersion1, &s_sequenceData);
    suites.add(kPFWorldSuite, kPFWorldSuiteVersion2, &s_world);
    if (premiere)
    {
        suites.add(kPFUtilitySuite, kPFUtilitySuiteVersion8, &s_utility);
        suites.add(kPFSourceSettingsSuite, kPFSourceSettingsSuiteVersion2, &s_sourceSettings);
        return;
    }
    suites.add(kPFGPUDeviceSuite, kPFGPUDeviceSuiteVersion1, &s_gpuDevice);
    suites.add(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion7, &s_aegpUtility);
    suites.add(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1, &s_pfInterface);
    suites.add(kAEGPEffectSuite, kAEGPEffectSuiteVersion1, &s_effect);
    // The same stream table answers both version 4 and version 8.
    suites.add(kAEGPStreamSuite, kAEGPStreamSuiteVersion4, &s_stream);
    suites.add(kAEGPStreamSuite, kAEGPStreamSuiteVersion8, &s_stream);
    suites.add(kAEGPDynamicStreamSuite, kAEGPDynamicStreamSuiteVersion2, &s_dynamicStream);
    suites.add(kAEGPLayerSuite, kAEGPLayerSuiteVersion5, &s_layer);
    suites.add(kAEGPItemSuite, kAEGPItemSuiteVersion3, &s_item3);
    // Unlike the stream suite, the two item versions get different tables.
    suites.add(kAEGPItemSuite, kAEGPItemSuiteVersion14, &s_item14);
    suites.add(kAEGPFootageSuite, kAEGPFootageSuiteVersion11, &s_footage);
    suites.add(kAEGPMemorySuite, kAEGPMemorySuiteVersion1, &s_memory);
    suites.add(kAEGPCompSuite, kAEGPCompSuiteVersion4, &s_comp);
}
} // namespace hostsim
