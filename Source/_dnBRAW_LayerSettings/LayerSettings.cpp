// The After Effects layer-settings effect: its registration and PiPL (the shared entry points serve it).
#include "EffectEntry.h"

constexpr EffectModule kEffectModule{
    EffectVariant::LayerSettings,
    {"Corvanta Layer Settings", "Corvanta_Layer_Settings",
     PF_OutFlag_SEQUENCE_DATA_NEEDS_FLATTENING | PF_OutFlag_I_DO_DIALOG | PF_OutFlag_USE_OUTPUT_EXTENT |
         PF_OutFlag_PIX_INDEPENDENT | PF_OutFlag_I_SHRINK_BUFFER | PF_OutFlag_DEEP_COLOR_AWARE,
     PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG | PF_OutFlag2_PRESERVES_FULLY_OPAQUE_PIXELS |
         PF_OutFlag2_SUPPORTS_SMART_RENDER | PF_OutFlag2_FLOAT_COLOR_AWARE |
         PF_OutFlag2_SUPPORTS_GET_FLATTENED_SEQUENCE_DATA | PF_OutFlag2_SUPPORTS_GPU_RENDER_F32 |
         PF_OutFlag2_SUPPORTS_THREADED_RENDERING}};
static_assert(kEffectModule.registration.outFlags == 0x02001470 &&
              kEffectModule.registration.outFlags2 == 0x0A801508);

[[gnu::section(".pipl"), gnu::used]] constexpr auto kPipl =
    buildEffectPipl<effectPiplSize(kEffectModule.registration)>(kEffectModule.registration);
