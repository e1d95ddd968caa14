#pragma once
// The CUDA runtime 10.2, resolved on first use from the plug-in's own folder. A missing runtime is a
// failure text, never a crash: the plug-in runs without CUDA.
#include <cstddef>
#include <optional>
#include <string>

constexpr const char* kCudaRuntimeFileName = "cudart64_102.dll";
constexpr size_t kMaxModulePathLength = 259;

struct CudaRuntimeApi
{
    int (*cudaDriverGetVersion)(int* driverVersion) = nullptr;
    int (*cudaMemcpy)(void* destination, const void* source, size_t count, int kind) = nullptr;
};

// The runtime's full path beside the module in `moduleFolder` (ending with "/"), or nothing when the folder
// is not absolute or the path would pass the system's path limit.
std::optional<std::wstring> cudaRuntimePath(const std::wstring& moduleFolder);

// Resolves every entry of the runtime at once; `errorText` is "" on success and the failure otherwise.
bool loadCudaRuntime(std::string& errorText, const std::wstring& moduleFolder);

// The resolved entries, or null before a successful loadCudaRuntime.
const CudaRuntimeApi* cudaRuntime();
