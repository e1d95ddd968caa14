// The Premiere Pro source-settings effect: its registration, PiPL and entry points.
#include "EffectFramework.h"
#include "EffectPiPL.h"

namespace
{
constexpr EffectRegistration kRegistration{
    "Corvanta Source Settings", "ADBE_BRAW_Source_Settings",
    PF_OutFlag_NON_PARAM_VARY | PF_OutFlag_SEQUENCE_DATA_NEEDS_FLATTENING | PF_OutFlag_I_DO_DIALOG |
        PF_OutFlag_I_AM_OBSOLETE,
    PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG | PF_OutFlag2_SUPPORTS_GET_FLATTENED_SEQUENCE_DATA};
static_assert(kRegistration.outFlags == 0x00200034 && kRegistration.outFlags2 == 0x00800008);

[[gnu::section(".pipl"), gnu::used]] constexpr auto kPipl =
    buildEffectPipl<effectPiplSize(kRegistration)>(kRegistration);
} // namespace

extern "C" [[gnu::visibility("default")]] PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data,
                                                            PF_OutData* out_data, PF_ParamDef* params[],
                                                            PF_LayerDef* output, void* extra)
{
    return effectMain(EffectVariant::SourceSettings, cmd, in_data, out_data, params, output, extra);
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
