// cudart64_102.dll: the CUDA runtime stand-in. Without a simulated device every call that needs
// the GPU reports the missing driver, as the real runtime does on a machine without one.
#include "cuda/CudaRuntime.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#define CORVANTA_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
std::atomic<cudaError_t> g_lastError{cudaSuccess};

bool deviceSimulated()
{
    const char* value = std::getenv("CORVANTA_CUDA_SIMULATED_DEVICE");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

cudaError_t record(cudaError_t error)
{
    if (error != cudaSuccess)
    {
        g_lastError = error;
    }
    return error;
}
} // namespace

CORVANTA_EXPORT cudaError_t cudaDriverGetVersion(int* driverVersion)
{
    if (driverVersion == nullptr)
    {
        return record(cudaErrorInvalidValue);
    }
    // Without a driver the runtime reports version 0 and success.
    *driverVersion = deviceSimulated() ? kSimulatedCudaDriverVersion : 0;
    return cudaSuccess;
}

CORVANTA_EXPORT cudaError_t cudaRuntimeGetVersion(int* runtimeVersion)
{
    if (runtimeVersion == nullptr)
    {
        return record(cudaErrorInvalidValue);
    }
    *runtimeVersion = kSimulatedCudaDriverVersion;
    return cudaSuccess;
}

CORVANTA_EXPORT cudaError_t cudaGetDeviceCount(int* count)
{
    if (count == nullptr)
    {
        return record(cudaErrorInvalidValue);
    }
    *count = deviceSimulated() ? 1 : 0;
    return deviceSimulated() ? cudaSuccess : record(cudaErrorInsufficientDriver);
}

CORVANTA_EXPORT cudaError_t cudaMemcpy(void* dst, const void* src, size_t count, cudaMemcpyKind kind)
{
    if (!deviceSimulated())
    {
        return record(cudaErrorInsufficientDriver);
    }
    if ((dst == nullptr || src == nullptr) && count > 0)
    {
        return record(cudaErrorInvalidValue);
    }
    if (kind < cudaMemcpyHostToHost || kind > cudaMemcpyDefault)
    {
        return record(cudaErrorInvalidValue);
    }
    if (count > 0)
    {
        std::memmove(dst, src, count);
    }
    return cudaSuccess;
}

CORVANTA_EXPORT cudaError_t cudaDeviceSynchronize()
{
    return deviceSimulated() ? cudaSuccess : record(cudaErrorInsufficientDriver);
}

CORVANTA_EXPORT cudaError_t cudaGetLastError()
{
    return g_lastError.exchange(cudaSuccess);
}

CORVANTA_EXPORT cudaError_t cudaPeekAtLastError()
{
    return g_lastError.load();
}

CORVANTA_EXPORT const char* cudaGetErrorName(cudaError_t error)
{
    switch (error)
    {
    case cudaSuccess:
        return "cudaSuccess";
    case cudaErrorInvalidValue:
        return "cudaErrorInvalidValue";
    case cudaErrorInsufficientDriver:
        return "cudaErrorInsufficientDriver";
    case cudaErrorNoDevice:
        return "cudaErrorNoDevice";
    default:
        return "cudaErrorUnknown";
    }
}

CORVANTA_EXPORT const char* cudaGetErrorString(cudaError_t error)
{
    switch (error)
    {
    case cudaSuccess:
        return "no error";
    case cudaErrorInvalidValue:
        return "invalid argument";
    case cudaErrorInsufficientDriver:
        return "CUDA driver version is insufficient for CUDA runtime version";
    case cudaErrorNoDevice:
        return "no CUDA-capable device is detected";
    default:
        return "unknown error";
    }
}
