#pragma once
// The CUDA runtime 10.2, resolved on first use from the plug-in's own folder. A missing runtime is a
// failure text, never a crash: the plug-in runs without CUDA.
#include "cuda/CudaRuntime.h"

#include <cstddef>
#include <optional>
#include <string>

constexpr const char* kCudaRuntimeFileName = "cudart64_102.dll";
constexpr size_t kMaxModulePathLength = 259;

struct CudaRuntimeApi
{
    cudaDriverGetVersionFn cudaDriverGetVersion = nullptr;
    cudaMemcpyFn cudaMemcpy = nullptr;
    cudaDeviceSynchronizeFn cudaDeviceSynchronize = nullptr;
    cudaGetLastErrorFn cudaGetLastError = nullptr;
    cudaGetLastErrorFn cudaPeekAtLastError = nullptr;
    cudaGetErrorTextFn cudaGetErrorName = nullptr;
    cudaGetErrorTextFn cudaGetErrorString = nullptr;
    // What the compiler's launch syntax calls: module and kernel registration, then configuration and launch.
    cudaRegisterFatBinaryFn registerFatBinary = nullptr;
    cudaRegisterFatBinaryEndFn registerFatBinaryEnd = nullptr;
    cudaUnregisterFatBinaryFn unregisterFatBinary = nullptr;
    cudaRegisterFunctionFn registerFunction = nullptr;
    cudaPushCallConfigurationFn pushCallConfiguration = nullptr;
    cudaPopCallConfigurationFn popCallConfiguration = nullptr;
    cudaLaunchKernelFn cudaLaunchKernel = nullptr;
    // Only the stand-in's simulated device has it (null with a real runtime).
    corvantaCudaRegisterHostKernelFn registerHostKernel = nullptr;
};

// The runtime's full path beside the module in `moduleFolder` (ending with "/"), or nothing when the folder
// is not absolute or the path would pass the system's path limit.
std::optional<std::wstring> cudaRuntimePath(const std::wstring& moduleFolder);

// Resolves every entry of the runtime at once; `errorText` is "" on success and the failure otherwise.
bool loadCudaRuntime(std::string& errorText, const std::wstring& moduleFolder);

// The resolved entries, or null before a successful loadCudaRuntime.
const CudaRuntimeApi* cudaRuntime();

// The resolved entries, loading the runtime on first use from the SDK instance's module folder (the engine's
// own folder before an instance exists); null with `errorText` set when it cannot be loaded.
const CudaRuntimeApi* cudaRuntimeLoadedOnFirstUse(std::string& errorText);
