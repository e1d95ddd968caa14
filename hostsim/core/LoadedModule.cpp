/*
 * Wraps dlopen handles and keeps a process-wide set of the image bases of live modules, against
 * which any address can be checked. A thread-local name records the plug-in being called, the
 * fallback for callerModule.
 */
#include "LoadedModule.h"

#include <dlfcn.h>
#include <link.h>
#include <mutex>
#include <set>

namespace hostsim
{
namespace
{
std::mutex s_loadedMutex;
// Written by constructors and destructors, read by holds, always under s_loadedMutex.
std::set<const void*> s_loadedBases;

const void* baseOf(const void* address)
{
    Dl_info info{};
    return address && dladdr(address, &info) != 0 ? info.dli_fbase : nullptr;
}
} // namespace

std::unique_ptr<LoadedModule> LoadedModule::open(const std::filesystem::path& path, std::string& error)
{
    if (!path.is_absolute())
    {
        error = "refusing to load a module by a relative path: " + path.string();
        return nullptr;
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
    {
        const char* why = dlerror();
        error = why ? why : "dlopen failed";
        return nullptr;
    }
    const void* base = nullptr;
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map)
        base = reinterpret_cast<const void*>(map->l_addr);
    return std::unique_ptr<LoadedModule>(new LoadedModule(handle, path, base));
}

LoadedModule::LoadedModule(void* handle, std::filesystem::path path, const void* base)
    : m_handle(handle), m_path(std::move(path)), m_base(base)
{
    std::lock_guard lock(s_loadedMutex);
    s_loadedBases.insert(m_base);
}

LoadedModule::~LoadedModule()
{
    {
        std::lock_guard lock(s_loadedMutex);
        // The base leaves the set before dlclose, so holds stops answering true for this image
        // before it is unmapped.
        s_loadedBases.erase(m_base);
    }
    dlclose(m_handle);
}

bool LoadedModule::holds(const void* address)
{
    const void* base = baseOf(address);
    std::lock_guard lock(s_loadedMutex);
    return base && s_loadedBases.contains(base);
}

void* LoadedModule::symbol(const char* name) const
{
    return dlsym(m_handle, name);
}

bool LoadedModule::contains(const void* address) const
{
    const void* base = baseOf(address);
    return base && base == m_base;
}

bool LoadedModule::isResident(const std::filesystem::path& path)
{
    // RTLD_NOLOAD only looks up a file already loaded; the handle it returns adds a reference,
    // which dlclose gives back.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    dlclose(handle);
    return true;
}

namespace
{
thread_local std::string t_pluginInCall;
} // namespace

// Saving the previous name and restoring it in the destructor lets scopes nest: on leaving an
// inner call the outer plug-in is named again.
PluginCallScope::PluginCallScope(std::string module) : m_previous(std::move(t_pluginInCall))
{
    t_pluginInCall = std::move(module);
}

bool inPluginCall()
{
    return !t_pluginInCall.empty();
}

PluginCallScope::~PluginCallScope()
{
    t_pluginInCall = std::move(m_previous);
}

std::string callerModule(const void* returnAddress)
{
    // Computed once from this function's own address, so it names the module holding the host
    // code.
    static const std::string host = moduleOf(reinterpret_cast<const void*>(&callerModule));
    std::string module = moduleOf(returnAddress);
    if ((module.empty() || module == host) && !t_pluginInCall.empty())
        return t_pluginInCall;
    return module;
}

std::string moduleOf(const void* address)
{
    Dl_info info{};
    if (!address || dladdr(address, &info) == 0 || !info.dli_fname)
        return {};
    return info.dli_fname;
}
} // namespace hostsim
