/*
 * Lends the exported hooks record to a scope: the constructor points it at the scope and its
 * strings, the thunk routes window requests back, and the destructor empties it.
 */
#include "HostHooks.h"

extern "C"
{
    __attribute__((visibility("default")))
    HostsimHooks hostsim_hooks{host::kHostsimHooksVersion, nullptr, nullptr, nullptr, nullptr};
}

namespace hostsim
{
HostHooksScope::HostHooksScope(Journal& journal, std::string hostExecutableVersion, std::string systemRoot)
    : m_journal(journal), m_version(std::move(hostExecutableVersion)), m_root(std::move(systemRoot))
{
    hostsim_hooks.version = host::kHostsimHooksVersion;
    // Empty strings export as null, leaving the plug-in's default; the strings are members, so
    // these pointers stay valid for the scope's life.
    hostsim_hooks.hostExecutableVersion = m_version.empty() ? nullptr : m_version.c_str();
    hostsim_hooks.systemRoot = m_root.empty() ? nullptr : m_root.c_str();
    hostsim_hooks.modalWindow = &HostHooksScope::modalWindowThunk;
    hostsim_hooks.ctx = this;
}

HostHooksScope::~HostHooksScope()
{
    hostsim_hooks = HostsimHooks{host::kHostsimHooksVersion, nullptr, nullptr, nullptr, nullptr};
}

void HostHooksScope::showRealWindows()
{
    hostsim_hooks.modalWindow = nullptr;
}

int32_t HostHooksScope::modalWindowThunk(void* ctx, int32_t hostKind, int32_t page, uint8_t* changed)
{
    auto* self = static_cast<HostHooksScope*>(ctx);
    ++self->m_windows;
    self->m_journal.call("hook.modalWindow",
                         "hostKind " + std::to_string(hostKind) + ", page " + std::to_string(page));
    // *changed is cleared first, so with no window set the result is 0 and nothing changed.
    if (changed)
        *changed = 0;
    return self->m_window ? self->m_window(hostKind, page, changed) : 0;
}
} // namespace hostsim
