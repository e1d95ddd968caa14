// The entry points a host finds by name in a settings effect module. This file is built into each module
// rather than into the framework library, because a module keeps every symbol of that library hidden.
#include "EffectEntry.h"

#include "ToolkitLifetime.h"

// A host may unload the module at any moment after loading it, with or without a global set-up.
[[gnu::constructor]] static void keepToolkitFromLoad()
{
    keepWindowToolkitLoaded();
}

extern "C" [[gnu::visibility("default")]] PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data,
                                                            PF_OutData* out_data, PF_ParamDef* params[],
                                                            PF_LayerDef* output, void* extra)
{
    return effectMain(kEffectModule.handlers, cmd, in_data, out_data, params, output, extra);
}

// The basic suite and the host's name and version are not needed to register.
extern "C" [[gnu::visibility("default")]] PF_Err
PluginDataEntryFunction(void* inPtr, PF_PluginDataCB cb, SPBasicSuite*, const char*, const char*)
{
    return registerEffect(kEffectModule.registration, inPtr, cb);
}
