#pragma once
// Puts a test's work at an exact point of the engine's calls into the RAW SDK stand-in: the hook runs once,
// the next time any clip answers `call` (a call name of the stand-in's failure switches), before it answers.
#include "braw/StandInHooks.h"

#include <dlfcn.h>
#include <filesystem>

namespace corvanta::test
{
// False when the stand-in at `library` is not loaded in the process (the hook is then not armed).
inline bool armSdkClipCallHook(const std::filesystem::path& library, const char* call,
                               void (*hook)(void* context), void* context)
{
    void* loaded = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (loaded == nullptr)
        return false;
    auto arm = reinterpret_cast<CorvantaBrawOnClipCallFn>(dlsym(loaded, kBrawOnClipCallName));
    if (arm != nullptr)
        arm(call, hook, context);
    dlclose(loaded);
    return arm != nullptr;
}
} // namespace corvanta::test
