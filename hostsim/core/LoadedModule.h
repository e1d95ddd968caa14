#pragma once
// A plug-in file loaded as a host loads it: by absolute path only, every symbol bound at once, and its
// globals kept private to it (RTLD_LOCAL), so two plug-ins in one process never share state.
#include <filesystem>
#include <memory>
#include <string>

namespace hostsim
{
class LoadedModule
{
public:
    // Null with `error` set when the path is relative or the loader refuses the file.
    static std::unique_ptr<LoadedModule> open(const std::filesystem::path& path, std::string& error);
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    void* symbol(const char* name) const;
    const std::filesystem::path& path() const { return m_path; }
    // True when `address` lies inside this module's image.
    bool contains(const void* address) const;

    // True while some handle still keeps the file mapped in this process.
    static bool isResident(const std::filesystem::path& path);
    // True when `address` lies inside a module loaded here and not yet unloaded.
    static bool holds(const void* address);

private:
    LoadedModule(void* handle, std::filesystem::path path, const void* base);
    void* m_handle;
    std::filesystem::path m_path;
    const void* m_base;
};

// The file of the module holding `address` (the executable's own path for the executable); empty when none.
std::string moduleOf(const void* address);

// Names the plug-in module the current thread is calling into, for the length of the scope. A plug-in
// function that ends in a call to a host function may be compiled into a jump, so the return address the
// host sees is the host's own; the caller is then the plug-in of the innermost scope.
class PluginCallScope
{
public:
    explicit PluginCallScope(std::string module);
    ~PluginCallScope();
    PluginCallScope(const PluginCallScope&) = delete;
    PluginCallScope& operator=(const PluginCallScope&) = delete;

private:
    std::string m_previous;
};

// True on a thread the host is calling a plug-in on; false on the plug-in's own threads.
bool inPluginCall();

// The module a host function was called from, given its return address.
std::string callerModule(const void* returnAddress);
} // namespace hostsim
