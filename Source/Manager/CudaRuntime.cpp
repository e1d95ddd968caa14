#include "CudaRuntime.h"

#include "os/Text.h"

#include <dlfcn.h>
#include <mutex>

namespace
{
std::mutex g_cudaMutex;
CudaRuntimeApi g_cudaApi;
bool g_cudaLoaded = false;
} // namespace

std::optional<std::wstring> cudaRuntimePath(const std::wstring& moduleFolder)
{
    const std::wstring fileName = corvanta::text::utf8ToWide(kCudaRuntimeFileName);
    // A bare or relative name would let the loader's search path or the current folder pick the runtime.
    if (moduleFolder.empty() || moduleFolder.front() != L'/')
        return std::nullopt;
    if (moduleFolder.size() + fileName.size() > kMaxModulePathLength)
        return std::nullopt;
    return moduleFolder + fileName;
}

bool loadCudaRuntime(std::string& errorText, const std::wstring& moduleFolder)
{
    errorText.clear();
    std::lock_guard lock(g_cudaMutex);
    if (g_cudaLoaded)
        return true;
    // Libraries are only ever loaded by absolute path, so a path past the limit has no fallback search.
    const std::optional<std::wstring> path = cudaRuntimePath(moduleFolder);
    // The delayed loader this replaces raised an exception both for a missing library and for a missing
    // entry, and the text says so; it had no other way to fail here.
    const std::string failure = std::string(kCudaRuntimeFileName) + " __HrLoadAllImportsForDll exception";
    void* library = path ? dlopen(corvanta::text::wideToUtf8(*path).c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (library == nullptr)
    {
        errorText = failure;
        return false;
    }
    CudaRuntimeApi api;
    api.cudaDriverGetVersion = reinterpret_cast<int (*)(int*)>(dlsym(library, "cudaDriverGetVersion"));
    api.cudaMemcpy = reinterpret_cast<int (*)(void*, const void*, size_t, int)>(dlsym(library, "cudaMemcpy"));
    if (api.cudaDriverGetVersion == nullptr || api.cudaMemcpy == nullptr)
    {
        dlclose(library);
        errorText = failure;
        return false;
    }
    g_cudaApi = api;
    g_cudaLoaded = true;
    return true;
}

const CudaRuntimeApi* cudaRuntime()
{
    std::lock_guard lock(g_cudaMutex);
    return g_cudaLoaded ? &g_cudaApi : nullptr;
}
