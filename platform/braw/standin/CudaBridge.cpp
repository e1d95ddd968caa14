/*
 * Copies host bytes into CUDA device memory through a CUDA runtime loaded at run time from the
 * folder that holds this library. The runtime and its three entry points are resolved once, on
 * first use. Any failure is kept with its message and reported by every later upload. Buffers
 * returned by uploadCudaBuffer are freed with releaseCudaBuffer.
 */
#include "braw/standin/CudaBridge.h"

#include "cuda/CudaRuntime.h"

#include <dlfcn.h>
#include <filesystem>
#include <mutex>

namespace corvanta::braw
{
namespace
{
struct CudaRuntimeCalls
{
    cudaMallocFn malloc = nullptr;
    cudaMemcpyFn memcpy = nullptr;
    cudaFreeFn free = nullptr;
    std::string error;
};

// The runtime beside this library, loaded once by its absolute path and kept for the process.
const CudaRuntimeCalls& runtime()
{
    // A function-local static is initialized once even with concurrent callers, and a failed load
    // is never retried.
    static const CudaRuntimeCalls calls = []
    {
        CudaRuntimeCalls loaded;
        Dl_info info{};
        // dladdr on one of this library's own functions gives the path of the file it was loaded
        // from.
        if (dladdr(reinterpret_cast<const void*>(&uploadCudaBuffer), &info) == 0 || info.dli_fname == nullptr)
        {
            loaded.error = "Cannot find the stand-in's own folder";
            return loaded;
        }
        const std::filesystem::path path =
            std::filesystem::path(info.dli_fname).parent_path() / kCudaRuntimeLibraryName;
        // RTLD_NOW resolves all symbols at load time. The handle is never closed, so the entry
        // points stay valid for the life of the process.
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
        {
            loaded.error = "Cannot load the CUDA runtime " + path.string();
            return loaded;
        }
        loaded.malloc = reinterpret_cast<cudaMallocFn>(dlsym(library, "cudaMalloc"));
        loaded.memcpy = reinterpret_cast<cudaMemcpyFn>(dlsym(library, "cudaMemcpy"));
        loaded.free = reinterpret_cast<cudaFreeFn>(dlsym(library, "cudaFree"));
        if (loaded.malloc == nullptr || loaded.memcpy == nullptr || loaded.free == nullptr)
        {
            loaded.error = "The CUDA runtime " + path.string() + " lacks cudaMalloc, cudaMemcpy or cudaFree";
            // Clearing malloc alone marks the whole load as failed, since uploadCudaBuffer tests
            // only that pointer.
            loaded.malloc = nullptr;
        }
        return loaded;
    }();
    return calls;
}
} // namespace

void* uploadCudaBuffer(const void* bytes, size_t size, std::string& error)
{
    const CudaRuntimeCalls& calls = runtime();
    if (calls.malloc == nullptr)
    {
        error = calls.error;
        return nullptr;
    }
    void* device = nullptr;
    if (calls.malloc(&device, size) != cudaSuccess || device == nullptr)
    {
        error = "cudaMalloc of " + std::to_string(size) + " bytes failed";
        return nullptr;
    }
    if (calls.memcpy(device, bytes, size, cudaMemcpyHostToDevice) != cudaSuccess)
    {
        // Frees the allocation before reporting, so a failed copy leaves nothing behind on the
        // device.
        calls.free(device);
        error = "cudaMemcpy to the device failed";
        return nullptr;
    }
    return device;
}

void releaseCudaBuffer(void* buffer)
{
    // A null buffer, or a runtime that never loaded, makes this a no-op.
    if (buffer != nullptr && runtime().free != nullptr)
    {
        runtime().free(buffer);
    }
}
} // namespace corvanta::braw
