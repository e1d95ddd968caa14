#pragma once
// The optional record a host simulator exports as `hostsim_hooks`. The plug-ins' platform layer looks it up
// with dlsym(RTLD_DEFAULT); without it they behave as in a real host (real windows, host version 0.0.0.0).
#include <cstdint>

extern "C"
{
    struct HostsimHooks
    {
        uint32_t version; // kHostsimHooksVersion
        // Stands in for the version resource of the host executable, e.g. "22.6.0.0"; null means unknown.
        const char* hostExecutableVersion;
        // The temporary tree standing for the system drive; null leaves the plug-in's default.
        const char* systemRoot;
        // Stands in for the settings and preset windows: returns 0 when the window ran, and sets *changed to
        // 1 when the user accepted a change. `hostKind` and `page` are the values the plug-in would open
        // with.
        int32_t (*modalWindow)(void* ctx, int32_t hostKind, int32_t page, uint8_t* changed);
        void* ctx;
    };
}

namespace host
{
constexpr uint32_t kHostsimHooksVersion = 1;
constexpr const char* kHostsimHooksSymbol = "hostsim_hooks";
} // namespace host
