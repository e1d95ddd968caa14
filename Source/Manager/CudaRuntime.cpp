/*
 * Loads the CUDA runtime library from a module's folder once per process and publishes its entry
 * points as one table. loadCudaRuntime opens the library and resolves every required entry into a
 * local table. Only when all of them exist does it keep the library loaded and copy that table
 * into the global one. cudaRuntime hands out the global table, and cudaRuntimeLoadedOnFirstUse
 * combines the two calls. One mutex guards the table and its loaded flag, so concurrent first uses
 * load the library only once.
 */
#include "CudaRuntime.h"

#include "Instance.h"
#include "LoadedLibrary.h"
#include "os/Text.h"

#include <memory>
#include <mutex>

namespace
{
template <typename Function> bool resolve(const LoadedLibrary& library, const char* name, Function& entry)
{
    // The symbol is cast straight to the entry's pointer type; a missing symbol leaves the entry
    // null and reports false.
    entry = reinterpret_cast<Function>(library.symbol(name));
    return entry != nullptr;
}

bool resolveAll(const LoadedLibrary& library, CudaRuntimeApi& api)
{
    // The && chain stops at the first missing entry, so later entries stay null; on failure
    // loadCudaRuntime discards this local table.
    return resolve(library, "cudaDriverGetVersion", api.cudaDriverGetVersion) &&
           resolve(library, "cudaMemcpy", api.cudaMemcpy) &&
           resolve(library, "cudaDeviceSynchronize", api.cudaDeviceSynchronize) &&
           resolve(library, "cudaGetLastError", api.cudaGetLastError) &&
           resolve(library, "cudaPeekAtLastError", api.cudaPeekAtLastError) &&
           resolve(library, "cudaGetErrorName", api.cudaGetErrorName) &&
           resolve(library, "cudaGetErrorString", api.cudaGetErrorString) &&
           resolve(library, "__cudaRegisterFatBinary", api.registerFatBinary) &&
           resolve(library, "__cudaRegisterFatBinaryEnd", api.registerFatBinaryEnd) &&
           resolve(library, "__cudaUnregisterFatBinary", api.unregisterFatBinary) &&
           resolve(library, "__cudaRegisterFunction", api.registerFunction) &&
           resolve(library, "__cudaPushCallConfiguration", api.pushCallConfiguration) &&
           resolve(library, "__cudaPopCallConfiguration", api.popCallConfiguration) &&
           resolve(library, "cudaLaunchKernel", api.cudaLaunchKernel);
}

// Guards g_cudaApi and g_cudaLoaded; nothing in this file clears the flag, so once set the table
// stays as published.
std::mutex g_cudaMutex;
CudaRuntimeApi g_cudaApi;
bool g_cudaLoaded = false;
} // namespace

std::optional<std::wstring> cudaRuntimePath(const std::wstring& moduleFolder)
{
    const std::wstring fileName = corvanta::text::utf8ToWide(kCudaRuntimeFileName);
    if (!LoadedLibrary::isAbsoluteFolder(moduleFolder))
        return std::nullopt;
    // With the 16-character file name, a 243-character folder gives 259 and passes, while a
    // 244-character one gives 260 and yields nothing.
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
    // A missing library and a missing required entry give the same failure text.
    if (!library)
    {
        errorText = failure;
        return false;
    }
    CudaRuntimeApi api;
    if (!resolveAll(*library, api))
    {
        errorText = failure;
        return false;
    }
    // This entry is optional: its absence is no failure and leaves registerHostKernel null.
    resolve(*library, "corvantaCudaRegisterHostKernel", api.registerHostKernel);
    // The library is kept loaded before the table is published, so the resolved pointers never
    // outlive their code.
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

const CudaRuntimeApi* cudaRuntimeLoadedOnFirstUse(std::string& errorText)
{
    errorText.clear();
    if (const CudaRuntimeApi* runtime = cudaRuntime())
        return runtime;
    const dnBRAW_Instance* instance = theInstance();
    // Without an instance, the folder is the one of the module that holds this code.
    if (!loadCudaRuntime(errorText, instance != nullptr ? instance->m_moduleFolder : engineModuleFolder()))
        return nullptr;
    return cudaRuntime();
}
