#include "CudaRuntime.h"

#include "LoadedLibrary.h"
#include "os/Text.h"

#include <memory>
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
    if (!LoadedLibrary::isAbsoluteFolder(moduleFolder))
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
    // A path past the limit has no fallback search: the runtime is loaded from the module's folder or not at
    // all.
    ResultStatus status;
    std::unique_ptr<LoadedLibrary> library =
        cudaRuntimePath(moduleFolder)
            ? LoadedLibrary::open(moduleFolder, corvanta::text::utf8ToWide(kCudaRuntimeFileName), status)
            : nullptr;
    // The delayed loader this replaces raised an exception both for a missing library and for a missing
    // entry, and the text says so; it had no other way to fail here.
    const std::string failure = std::string(kCudaRuntimeFileName) + " __HrLoadAllImportsForDll exception";
    if (!library)
    {
        errorText = failure;
        return false;
    }
    CudaRuntimeApi api;
    api.cudaDriverGetVersion = reinterpret_cast<int (*)(int*)>(library->symbol("cudaDriverGetVersion"));
    api.cudaMemcpy =
        reinterpret_cast<int (*)(void*, const void*, size_t, int)>(library->symbol("cudaMemcpy"));
    if (api.cudaDriverGetVersion == nullptr || api.cudaMemcpy == nullptr)
    {
        errorText = failure;
        return false;
    }
    LoadedLibrary::keepForProcessLifetime(std::move(library));
    g_cudaApi = api;
    g_cudaLoaded = true;
    return true;
}

const CudaRuntimeApi* cudaRuntime()
{
    std::lock_guard lock(g_cudaMutex);
    return g_cudaLoaded ? &g_cudaApi : nullptr;
}
