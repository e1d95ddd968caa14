// cudart64_102.dll: the CUDA runtime stand-in. Without a simulated device every call that needs
// the GPU reports the missing driver, as the real runtime does on a machine without one.
#include "cuda/CudaRuntime.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

// Gives each entry point C linkage and default visibility, so callers resolve the runtime's names
// unmangled.
#define CORVANTA_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
// Last failure passed through record(); cudaGetLastError reads and resets it, while
// cudaPeekAtLastError only reads it.
std::atomic<cudaError_t> g_lastError{cudaSuccess};

// The device exists only when the variable is exactly "1". It is read on every call, so a test can
// switch it while the program runs.
bool deviceSimulated()
{
    const char* value = std::getenv("CORVANTA_CUDA_SIMULATED_DEVICE");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// Stores only failures, so a later success does not hide an earlier error; it returns its argument
// so callers can write return record(...).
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
    // Bytes the caller asked for; shadowOf bounds every lookup by this, not by mappedSize.
    size_t size = 0;
    // size rounded up to whole pages, at least one page; both mmap and munmap use it.
    size_t mappedSize = 0;
    std::unique_ptr<uint8_t[]> shadow;
};

std::mutex g_memoryMutex;
std::map<uintptr_t, DeviceAllocation> g_allocations;

// The shadow bytes behind [pointer, pointer + count) when that range lies inside one device allocation.
uint8_t* shadowOf(const void* pointer, size_t count)
{
    const auto address = reinterpret_cast<uintptr_t>(pointer);
    // upper_bound finds the first allocation above the address, so the one before it is the only
    // candidate that can contain it.
    auto it = g_allocations.upper_bound(address);
    if (it == g_allocations.begin())
    {
        return nullptr;
    }
    --it;
    const size_t offset = address - it->first;
    // Rejects ranges that start at or past the end, or run over it. Even with count 0 it needs
    // offset < size, so the address of a zero-size allocation never counts as device memory.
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

// A kernel's host-side view of device memory while the launch holds g_memoryMutex.
CorvantaDeviceBytes deviceBytesDuringLaunch(const void* pointer)
{
    // The caller must hold g_memoryMutex, as runOnHost does, since this reads g_allocations.
    uint8_t* bytes = shadowOf(pointer, 0);
    if (bytes == nullptr)
    {
        return {nullptr, 0};
    }
    const auto address = reinterpret_cast<uintptr_t>(pointer);
    const auto allocation = std::prev(g_allocations.upper_bound(address));
    // The length runs from the pointer to its allocation's end, giving the kernel a bound for its
    // accesses.
    return {bytes, allocation->second.size - (address - allocation->first)};
}

struct CallConfiguration
{
    dim3 gridDim;
    dim3 blockDim;
    size_t sharedMem = 0;
    cudaStream_t stream = nullptr;
};

struct Kernel
{
    std::string name;
    void** module = nullptr;
    // Set later by corvantaCudaRegisterHostKernel; while null, launching the kernel gives
    // cudaErrorNoKernelImageForDevice.
    CorvantaHostKernelFn hostForm = nullptr;
};

// Kernels by the address of their host-side stub, and the launch configuration each thread pushed last. The
// configurations live here rather than in thread-local storage, which a library loaded at run time allocates
// behind the leak checker's back (its tracer then crashes).
struct Registry
{
    std::mutex mutex;
    std::map<std::thread::id, CallConfiguration> configurations;
    std::map<const void*, Kernel> kernels;
    // Owns each module handle, so its address stays unique while it is registered.
    std::map<void**, std::unique_ptr<void*>> modules;
};

// Never destroyed: modules unregister from static destructors that may run after this library's own.
Registry& registry()
{
    static Registry& instance = *new Registry;
    return instance;
}

// Runs every work item of the grid, block by block; false at the first access outside device memory.
bool runOnHost(CorvantaHostKernelFn kernel, void** arguments, dim3 gridDim, dim3 blockDim)
{
    // Holds the memory lock for the whole grid, so no cudaMalloc, cudaFree or cudaMemcpy can
    // change g_allocations during a launch.
    std::lock_guard lock(g_memoryMutex);
    CorvantaWorkItem item{};
    item.gridDim = gridDim;
    item.blockDim = blockDim;
    // threadIdx.x varies fastest. For grid (2,1,1) and block (3,1,1), block 0 runs threads 0 to 2,
    // then block 1 runs them; a nonzero kernel return skips every remaining item.
    for (item.blockIdx.z = 0; item.blockIdx.z < gridDim.z; ++item.blockIdx.z)
        for (item.blockIdx.y = 0; item.blockIdx.y < gridDim.y; ++item.blockIdx.y)
            for (item.blockIdx.x = 0; item.blockIdx.x < gridDim.x; ++item.blockIdx.x)
                for (item.threadIdx.z = 0; item.threadIdx.z < blockDim.z; ++item.threadIdx.z)
                    for (item.threadIdx.y = 0; item.threadIdx.y < blockDim.y; ++item.threadIdx.y)
                        for (item.threadIdx.x = 0; item.threadIdx.x < blockDim.x; ++item.threadIdx.x)
                            if (kernel(arguments, item, deviceBytesDuringLaunch) != 0)
                            {
                                return false;
                            }
    return true;
}

bool validConfiguration(dim3 gridDim, dim3 blockDim)
{
    constexpr uint64_t kMaxThreadsPerBlock = 1024;
    // Computed in 64 bits, so the product of three 32-bit dimensions cannot overflow.
    const uint64_t threads = uint64_t{blockDim.x} * blockDim.y * blockDim.z;
    // Block (32,32,1) has 1024 threads and passes, while (32,32,2) has 2048 and fails; any zero
    // grid or block dimension fails too.
    return gridDim.x != 0 && gridDim.y != 0 && gridDim.z != 0 && threads != 0 &&
           threads <= kMaxThreadsPerBlock;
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
    // The count is written either way: 1 with success, or 0 with cudaErrorInsufficientDriver.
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
    // With 4096-byte pages, size 5000 maps 8192 bytes, and size 0 still maps one page, so each
    // allocation gets its own address.
    allocation.mappedSize = (std::max<size_t>(size, 1) + page - 1) / page * page;
    // nothrow, so an oversized request ends in cudaErrorMemoryAllocation rather than an exception.
    allocation.shadow.reset(new (std::nothrow) uint8_t[allocation.mappedSize]);
    // PROT_NONE makes host reads or writes of the returned address fault; MAP_NORESERVE keeps the
    // mapping from reserving swap space.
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
    // The mapping is made outside the lock; only the map insertion needs it.
    std::lock_guard lock(g_memoryMutex);
    g_allocations.emplace(reinterpret_cast<uintptr_t>(address), std::move(allocation));
    *devPtr = address;
    return cudaSuccess;
}

CORVANTA_EXPORT cudaError_t cudaFree(void* devPtr)
{
    // Unlike the other memory calls, cudaFree does not check for the simulated device.
    if (devPtr == nullptr)
    {
        return cudaSuccess;
    }
    std::lock_guard lock(g_memoryMutex);
    // Only an allocation's start address is found; an interior pointer gives
    // cudaErrorInvalidValue.
    const auto it = g_allocations.find(reinterpret_cast<uintptr_t>(devPtr));
    if (it == g_allocations.end())
    {
        return record(cudaErrorInvalidValue);
    }
    munmap(devPtr, it->second.mappedSize);
    // Erasing the entry frees the shadow through its unique_ptr.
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
    // Relies on cudaMemcpyHostToHost and cudaMemcpyDefault bounding the kind values.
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
    // Asking shadowOf for the full count rejects device ranges that run past their allocation;
    // host pointers are used as given.
    const uint8_t* from = sourceOnDevice ? shadowOf(src, count) : static_cast<const uint8_t*>(src);
    uint8_t* to = targetOnDevice ? shadowOf(dst, count) : static_cast<uint8_t*>(dst);
    if (from == nullptr || to == nullptr)
    {
        return record(cudaErrorInvalidValue);
    }
    if (count > 0)
    {
        // memmove, because a device-to-device copy may overlap within one shadow.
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
    // Reads and resets in one atomic step, so a failure recorded between the read and the reset is
    // not lost.
    return g_lastError.exchange(cudaSuccess);
}

CORVANTA_EXPORT cudaError_t cudaPeekAtLastError()
{
    return g_lastError.load();
}

CORVANTA_EXPORT void** __cudaRegisterFatBinary(void* fatBinaryWrapper)
{
    // The module handle only has to be unique and live until the module is unregistered.
    auto module = std::make_unique<void*>(fatBinaryWrapper);
    // The heap slot's address is the handle; the Registry owns the slot until
    // __cudaUnregisterFatBinary erases it.
    void** handle = module.get();
    Registry& kernels = registry();
    std::lock_guard lock(kernels.mutex);
    kernels.modules.emplace(handle, std::move(module));
    return handle;
}

CORVANTA_EXPORT void __cudaRegisterFatBinaryEnd(void**) {}

CORVANTA_EXPORT void __cudaUnregisterFatBinary(void** module)
{
    Registry& kernels = registry();
    std::lock_guard lock(kernels.mutex);
    // Drops this module's kernels before the module, so no kernel keeps a handle that is no longer
    // registered.
    std::erase_if(kernels.kernels, [module](const auto& entry) { return entry.second.module == module; });
    kernels.modules.erase(module);
}

CORVANTA_EXPORT void __cudaRegisterFunction(void** module, const char* hostFunction, char*,
                                            const char* deviceName, int, void*, void*, dim3*, dim3*, int*)
{
    Registry& kernels = registry();
    std::lock_guard lock(kernels.mutex);
    // Registrations for unknown modules or with null names are ignored. Registering the same host
    // function again replaces its entry and clears any host form it had.
    if (kernels.modules.contains(module) && hostFunction != nullptr && deviceName != nullptr)
    {
        kernels.kernels[hostFunction] = Kernel{deviceName, module, nullptr};
    }
}

CORVANTA_EXPORT void corvantaCudaRegisterHostKernel(void** module, const void* hostFunction,
                                                    CorvantaHostKernelFn kernel)
{
    Registry& kernels = registry();
    std::lock_guard lock(kernels.mutex);
    const auto found = kernels.kernels.find(hostFunction);
    // Attaches only to a kernel already registered under the same module, so
    // __cudaRegisterFunction must come first; anything else is ignored.
    if (found != kernels.kernels.end() && found->second.module == module)
    {
        found->second.hostForm = kernel;
    }
}

CORVANTA_EXPORT unsigned int __cudaPushCallConfiguration(dim3 gridDim, dim3 blockDim, size_t sharedMem,
                                                         cudaStream_t stream)
{
    Registry& kernels = registry();
    std::lock_guard lock(kernels.mutex);
    // One slot per thread: a second push before a pop overwrites the first.
    kernels.configurations[std::this_thread::get_id()] =
        CallConfiguration{gridDim, blockDim, sharedMem, stream};
    return 0;
}

CORVANTA_EXPORT cudaError_t __cudaPopCallConfiguration(dim3* gridDim, dim3* blockDim, size_t* sharedMem,
                                                       cudaStream_t* stream)
{
    Registry& kernels = registry();
    std::lock_guard lock(kernels.mutex);
    const auto pushed = kernels.configurations.find(std::this_thread::get_id());
    if (pushed == kernels.configurations.end() || gridDim == nullptr || blockDim == nullptr ||
        sharedMem == nullptr || stream == nullptr)
    {
        return record(cudaErrorInvalidValue);
    }
    *gridDim = pushed->second.gridDim;
    *blockDim = pushed->second.blockDim;
    *sharedMem = pushed->second.sharedMem;
    *stream = pushed->second.stream;
    // The pop consumes the configuration, so a second pop with no push in between fails.
    kernels.configurations.erase(pushed);
    return cudaSuccess;
}

// The simulated device runs a kernel's host form, work item by work item, before the launch returns; a
// kernel it has no host form for has no image for this device. Without the device every launch fails.
CORVANTA_EXPORT cudaError_t cudaLaunchKernel(const void* function, dim3 gridDim, dim3 blockDim,
                                             void** arguments, size_t, cudaStream_t)
{
    if (!deviceSimulated())
    {
        return record(cudaErrorInsufficientDriver);
    }
    // The host form is copied out under the registry lock, which is released before the run; the
    // registry and memory locks are never held together here.
    CorvantaHostKernelFn hostForm = nullptr;
    {
        Registry& kernels = registry();
        std::lock_guard lock(kernels.mutex);
        const auto found = kernels.kernels.find(function);
        if (found == kernels.kernels.end())
        {
            // Checks run in a fixed order: unknown function, then missing host form, then bad
            // configuration or null arguments.
            return record(cudaErrorInvalidDeviceFunction);
        }
        hostForm = found->second.hostForm;
    }
    if (hostForm == nullptr)
    {
        return record(cudaErrorNoKernelImageForDevice);
    }
    if (!validConfiguration(gridDim, blockDim) || arguments == nullptr)
    {
        return record(cudaErrorInvalidConfiguration);
    }
    // The grid runs synchronously, so every work item has finished when the launch returns; the
    // shared memory size and stream are not used.
    return runOnHost(hostForm, arguments, gridDim, blockDim) ? cudaSuccess : record(cudaErrorIllegalAddress);
}

CORVANTA_EXPORT const char* cudaGetErrorName(cudaError_t error)
{
    // Codes without a case here are all named cudaErrorUnknown.
    switch (error)
    {
    case cudaSuccess:
        return "cudaSuccess";
    case cudaErrorInvalidValue:
        return "cudaErrorInvalidValue";
    case cudaErrorMemoryAllocation:
        return "cudaErrorMemoryAllocation";
    case cudaErrorInvalidConfiguration:
        return "cudaErrorInvalidConfiguration";
    case cudaErrorInsufficientDriver:
        return "cudaErrorInsufficientDriver";
    case cudaErrorInvalidDeviceFunction:
        return "cudaErrorInvalidDeviceFunction";
    case cudaErrorNoDevice:
        return "cudaErrorNoDevice";
    case cudaErrorNoKernelImageForDevice:
        return "cudaErrorNoKernelImageForDevice";
    case cudaErrorIllegalAddress:
        return "cudaErrorIllegalAddress";
    default:
        return "cudaErrorUnknown";
    }
}

CORVANTA_EXPORT const char* cudaGetErrorString(cudaError_t error)
{
    // Codes without a case here all get the text "unknown error".
    switch (error)
    {
    case cudaSuccess:
        return "no error";
    case cudaErrorInvalidValue:
        return "invalid argument";
    case cudaErrorMemoryAllocation:
        return "out of memory";
    case cudaErrorInvalidConfiguration:
        return "invalid configuration argument";
    case cudaErrorInsufficientDriver:
        return "CUDA driver version is insufficient for CUDA runtime version";
    case cudaErrorInvalidDeviceFunction:
        return "invalid device function";
    case cudaErrorNoDevice:
        return "no CUDA-capable device is detected";
    case cudaErrorNoKernelImageForDevice:
        return "no kernel image is available for execution on the device";
    case cudaErrorIllegalAddress:
        return "an illegal memory access was encountered";
    default:
        return "unknown error";
    }
}
