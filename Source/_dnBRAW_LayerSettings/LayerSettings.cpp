// The After Effects layer-settings effect: its registration, PiPL and handlers (the shared entry points serve
// it).
#include "EffectEntry.h"
#include "LayerGPU.h"
#include "LayerRender.h"

namespace
{
// These flags go both into the reply to the host and into the registration, and the static_assert
// below pins their combined value.
constexpr uint32_t kOutFlags = PF_OutFlag_SEQUENCE_DATA_NEEDS_FLATTENING | PF_OutFlag_I_DO_DIALOG |
                               PF_OutFlag_USE_OUTPUT_EXTENT | PF_OutFlag_PIX_INDEPENDENT |
                               PF_OutFlag_I_SHRINK_BUFFER | PF_OutFlag_DEEP_COLOR_AWARE;
constexpr uint32_t kOutFlags2 = PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG |
                                PF_OutFlag2_PRESERVES_FULLY_OPAQUE_PIXELS |
                                PF_OutFlag2_SUPPORTS_SMART_RENDER | PF_OutFlag2_FLOAT_COLOR_AWARE |
                                PF_OutFlag2_SUPPORTS_GET_FLATTENED_SEQUENCE_DATA |
                                PF_OutFlag2_SUPPORTS_GPU_RENDER_F32 | PF_OutFlag2_SUPPORTS_THREADED_RENDERING;

// Premiere Pro has its own source-settings effect: there this one declares itself obsolete.
PF_Err acceptLayerSettingsHost(HostApp host, PF_InData*, PF_OutData* out_data)
{
    // Both flag sets are written before the host check, so the Premiere Pro reply carries them
    // too, with the obsolete flag added.
    out_data->out_flags = kOutFlags;
    out_data->out_flags2 = kOutFlags2;
    if (host != HostApps::PremierePro)
        return PF_Err_NONE;
    out_data->out_flags |= PF_OutFlag_I_AM_OBSOLETE;
    // For Premiere Pro the function returns an error as well as setting the obsolete flag.
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
}
} // namespace

// The second group is the registration that the PiPL is built from, and its flags are the same
// constants the host reply sets.
constexpr EffectModule kEffectModule{
    {"(Layer Settings) PF_Cmd_SEQUENCE_RESETUP", L"Corvanta_Layer_Settings.log", PluginKind::LayerSettings,
     acceptLayerSettingsHost, nullptr, Render, SmartPreRender, SmartRender, GPUDeviceSetup, GPUDeviceSetdown,
     nullptr},
    {"Corvanta Layer Settings", "Corvanta_Layer_Settings", kOutFlags, kOutFlags2}};
// Any change to the flag sets must update these numbers, or the build fails.
static_assert(kEffectModule.registration.outFlags == 0x02001470 &&
              kEffectModule.registration.outFlags2 == 0x0A801508);

// Built at compile time into the ".pipl" section, and gnu::used keeps the unreferenced constant
// from being dropped.
[[gnu::section(".pipl"), gnu::used]] constexpr auto kPipl =
    buildEffectPipl<effectPiplSize(kEffectModule.registration)>(kEffectModule.registration);
