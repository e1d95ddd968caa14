/*
 * Loads the OpenCL library from the system library folder once per process and resolves the eight
 * entry points the render calls. load opens the library and looks up every name, with a
 * simulator's entry point taking precedence. On the first missing name it records the reason and
 * returns unloaded, dropping the library handle. Only when every name is found is the library kept
 * for the process. openClApi caches that result in a function-local static, so success or failure
 * is decided once and every caller gets the same table and reason.
 */
#include "OpenClLibrary.h"

#include "LoadedLibrary.h"
#include "os/System.h"

#include <mutex>

namespace
{
struct LoadedApi
{
    OpenClApi api;
    bool loaded = false;
    std::wstring reason;
};

// A host simulator may stand in for an entry point, so that it can make it fail.
template <typename Function> bool lookUp(const LoadedLibrary& library, const char* name, Function& entry)
{
    void* address = corvanta::os::simulatorEntryPoint(name);
    if (address == nullptr)
        address = library.symbol(name);
    // entry is assigned even when the lookup finds nothing, leaving the member null.
    entry = reinterpret_cast<Function>(address);
    return entry != nullptr;
}

LoadedApi load()
{
    LoadedApi result;
    ResultStatus status;
    std::unique_ptr<LoadedLibrary> library =
        LoadedLibrary::open(corvanta::os::systemLibraryFolder(), kOpenClLibraryFileName, status);
    if (library == nullptr)
    {
        result.reason = status.message;
        return result;
    }
    OpenClApi& api = result.api;
    // All eight lookups run as the array is built, before any check. The loop then reports only
    // the first missing name in this order.
    const struct
    {
        const char* name;
        bool found;
    } entries[] = {
        {"clGetDeviceInfo", lookUp(*library, "clGetDeviceInfo", api.getDeviceInfo)},
        {"clCreateProgramWithSource",
         lookUp(*library, "clCreateProgramWithSource", api.createProgramWithSource)},
        {"clBuildProgram", lookUp(*library, "clBuildProgram", api.buildProgram)},
        {"clCreateKernel", lookUp(*library, "clCreateKernel", api.createKernel)},
        {"clSetKernelArg", lookUp(*library, "clSetKernelArg", api.setKernelArg)},
        {"clEnqueueNDRangeKernel", lookUp(*library, "clEnqueueNDRangeKernel", api.enqueueNDRangeKernel)},
        {"clReleaseKernel", lookUp(*library, "clReleaseKernel", api.releaseKernel)},
        {"clReleaseProgram", lookUp(*library, "clReleaseProgram", api.releaseProgram)},
    };
    for (const auto& entry : entries)
        if (!entry.found)
        {
            // The ASCII entry name is widened character by character to join the wide path.
            result.reason = library->path() + L" has no entry point " +
                            std::wstring(entry.name, entry.name + std::char_traits<char>::length(entry.name));
            return result;
        }
    LoadedLibrary::keepForProcessLifetime(std::move(library));
    result.loaded = true;
    return result;
}
} // namespace

const OpenClApi* openClApi(std::wstring& reason)
{
    // Initialised once, thread-safely under C++ rules; a failed load is never retried.
    static const LoadedApi loaded = load();
    reason = loaded.reason;
    // The pointer is into the static, so it stays valid for the life of the process.
    return loaded.loaded ? &loaded.api : nullptr;
}
