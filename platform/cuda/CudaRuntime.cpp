// cudart64_102.dll: the CUDA runtime stand-in. Without a simulated device every call that needs
// the GPU reports the missing driver, as the real runtime does on a machine without one.
#include "cuda/CudaRuntime.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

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

// One allocation of the simulated device: the address the caller gets is mapped without any access, so
// host code that reads or writes it faults; its bytes live in a shadow only cudaMemcpy touches.
struct DeviceAllocation
{
    size_t size = 0;
    size_t mappedSize = 0;
    std::unique_ptr<uint8_t[]> shadow;
};

std::mutex g_memoryMutex;
std::map<uintptr_t, DeviceAllocation> g_allocations;

// The shadow bytes behind [pointer, pointer + count) when that range lies inside one device allocation.
uint8_t* shadowOf(const void* pointer, size_t count)
{
    const auto address = reinterpret_cast<uintptr_t>(pointer);
    auto it = g_allocations.upper_bound(address);
    if (it == g_allocations.begin())
    {
        return nullptr;
    }
    --it;
    const size_t offset = address - it->first;
    if (offset >= it->second.size || count > it->second.size - offset)
    {
        return nullptr;
    }
    return it->second.shadow.get() + offset;
}

bool onDevice(const void* pointer)
{
    return shadowOf(pointer, 0) != nullptr;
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

CORVANTA_EXPORT cudaError_t cudaMalloc(void** devPtr, size_t size)
{
    if (!deviceSimulated())
    {
        return record(cudaErrorInsufficientDriver);
    }
    if (devPtr == nullptr)
    {
        return record(cudaErrorInvalidValue);
    }
    *devPtr = nullptr;
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    DeviceAllocation allocation;
    allocation.size = size;
    allocation.mappedSize = (std::max<size_t>(size, 1) + page - 1) / page * page;
    allocation.shadow.reset(new (std::nothrow) uint8_t[allocation.mappedSize]);
    void* address =
        mmap(nullptr, allocation.mappedSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (address == MAP_FAILED || !allocation.shadow)
    {
        if (address != MAP_FAILED)
        {
            munmap(address, allocation.mappedSize);
        }
        return record(cudaErrorMemoryAllocation);
    }
    std::lock_guard lock(g_memoryMutex);
    g_allocations.emplace(reinterpret_cast<uintptr_t>(address), std::move(allocation));
    *devPtr = address;
    return cudaSuccess;
}

CORVANTA_EXPORT cudaError_t cudaFree(void* devPtr)
{
    if (devPtr == nullptr)
    {
        return cudaSuccess;
    }
    std::lock_guard lock(g_memoryMutex);
    const auto it = g_allocations.find(reinterpret_cast<uintptr_t>(devPtr));
    if (it == g_allocations.end())
    {
        return record(cudaErrorInvalidValue);
    }
    munmap(devPtr, it->second.mappedSize);
    g_allocations.erase(it);
    return cudaSuccess;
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
    std::lock_guard lock(g_memoryMutex);
    const bool sourceOnDevice = onDevice(src);
    const bool targetOnDevice = onDevice(dst);
    // As on a real device, a pointer on the wrong side of the copy is refused, never read as host memory.
    if (kind != cudaMemcpyDefault &&
        (sourceOnDevice != (kind == cudaMemcpyDeviceToHost || kind == cudaMemcpyDeviceToDevice) ||
         targetOnDevice != (kind == cudaMemcpyHostToDevice || kind == cudaMemcpyDeviceToDevice)))
    {
        return record(cudaErrorInvalidValue);
    }
    const uint8_t* from = sourceOnDevice ? shadowOf(src, count) : static_cast<const uint8_t*>(src);
    uint8_t* to = targetOnDevice ? shadowOf(dst, count) : static_cast<uint8_t*>(dst);
    if (from == nullptr || to == nullptr)
    {
        return record(cudaErrorInvalidValue);
    }
    if (count > 0)
    {
        std::memmove(to, from, count);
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
    case cudaErrorMemoryAllocation:
        return "cudaErrorMemoryAllocation";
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
    case cudaErrorMemoryAllocation:
        return "out of memory";
    case cudaErrorInsufficientDriver:
        return "CUDA driver version is insufficient for CUDA runtime version";
    case cudaErrorNoDevice:
        return "no CUDA-capable device is detected";
    default:
        return "unknown error";
    }
}
