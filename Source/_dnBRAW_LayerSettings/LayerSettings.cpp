// The After Effects layer-settings effect: its registration, PiPL and entry points.
#include "EffectFramework.h"
#include "EffectPiPL.h"

namespace
{
constexpr EffectRegistration kRegistration{
    "Corvanta Layer Settings", "Corvanta_Layer_Settings",
    PF_OutFlag_SEQUENCE_DATA_NEEDS_FLATTENING | PF_OutFlag_I_DO_DIALOG | PF_OutFlag_USE_OUTPUT_EXTENT |
        PF_OutFlag_PIX_INDEPENDENT | PF_OutFlag_I_SHRINK_BUFFER | PF_OutFlag_DEEP_COLOR_AWARE,
    PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG | PF_OutFlag2_PRESERVES_FULLY_OPAQUE_PIXELS |
        PF_OutFlag2_SUPPORTS_SMART_RENDER | PF_OutFlag2_FLOAT_COLOR_AWARE |
        PF_OutFlag2_SUPPORTS_GET_FLATTENED_SEQUENCE_DATA | PF_OutFlag2_SUPPORTS_GPU_RENDER_F32 |
        PF_OutFlag2_SUPPORTS_THREADED_RENDERING};
static_assert(kRegistration.outFlags == 0x02001470 && kRegistration.outFlags2 == 0x0A801508);

[[gnu::section(".pipl"), gnu::used]] constexpr auto kPipl =
    buildEffectPipl<effectPiplSize(kRegistration)>(kRegistration);
} // namespace

extern "C" [[gnu::visibility("default")]] PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data,
                                                            PF_OutData* out_data, PF_ParamDef* params[],
                                                            PF_LayerDef* output, void* extra)
{
    return effectMain(EffectVariant::LayerSettings, cmd, in_data, out_data, params, output, extra);
}

extern "C" [[gnu::visibility("default")]] PF_Err PluginDataEntryFunction(void* inPtr, PF_PluginDataCB cb,
                                                                         SPBasicSuite* basicSuite,
                                                                         const char* hostName,
                                                                         const char* hostVersion)
{
    (void)basicSuite;
    (void)hostName;
    (void)hostVersion;
    return registerEffect(kRegistration, inPtr, cb);
}
