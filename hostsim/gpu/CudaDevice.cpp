/*
 * Loads the CUDA runtime from the plug-ins' folder and builds one device for the process, but only
 * once the runtime reports at least one device and exports cudaMalloc, cudaFree and cudaMemcpy.
 * The device keeps those three as raw symbols and casts them back to typed pointers on each use.
 * Buffers are therefore made, filled, read back and freed through the runtime the plug-ins load. A
 * static mutex serialises get; a failed lookup answers null but keeps the library loaded for the
 * next try.
 */
#include "CudaDevice.h"

#include "cuda/CudaRuntime.h"

#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <vector>

namespace hostsim
{
CudaDevice* CudaDevice::get(const std::filesystem::path& folder)
{
    static std::mutex mutex;
    static void* library = nullptr;
    static CudaDevice* device = nullptr;
    std::lock_guard lock(mutex);
    // A call with an empty folder never loads anything: it answers the device an earlier named
    // call made, or null.
    if (device != nullptr || folder.empty())
        return device;
    // Kept for the process, as the plug-ins' engine keeps it. The device is looked for again on each call
    // until it exists: the runtime offers one only while the environment asks it to simulate one.
    if (library == nullptr)
        library = dlopen((folder / kCudaRuntimeLibraryName).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return nullptr;
    auto count = reinterpret_cast<cudaGetDeviceCountFn>(dlsym(library, "cudaGetDeviceCount"));
    int devices = 0;
    if (count == nullptr || count(&devices) != cudaSuccess || devices < 1)
        return nullptr;
    auto made = std::unique_ptr<CudaDevice>(new CudaDevice);
    made->m_malloc = dlsym(library, "cudaMalloc");
    made->m_free = dlsym(library, "cudaFree");
    made->m_memcpy = dlsym(library, "cudaMemcpy");
    // Returning here drops `made`, so no half-built device is kept and a later call tries again.
    if (made->m_malloc == nullptr || made->m_free == nullptr || made->m_memcpy == nullptr)
        return nullptr;
    device = made.release();
    return device;
}

void* CudaDevice::newBuffer(size_t size, float sentinel) const
{
    void* buffer = nullptr;
    if (reinterpret_cast<cudaMallocFn>(m_malloc)(&buffer, size) != cudaSuccess)
        return nullptr;
    // The fill covers size / 4 whole floats, so for a size of 10 the first 8 bytes get the
    // sentinel.
    const std::vector<float> fill(size / sizeof(float), sentinel);
    if (reinterpret_cast<cudaMemcpyFn>(m_memcpy)(buffer, fill.data(), fill.size() * sizeof(float),
                                                 cudaMemcpyHostToDevice) != cudaSuccess)
    {
        // A failed fill frees the memory before answering null, so the caller never owns a buffer
        // on failure.
        releaseBuffer(buffer);
        return nullptr;
    }
    return buffer;
}

void CudaDevice::releaseBuffer(void* buffer) const
{
    reinterpret_cast<cudaFreeFn>(m_free)(buffer);
}

bool CudaDevice::readBack(const void* buffer, void* out, size_t size) const
{
    return reinterpret_cast<cudaMemcpyFn>(m_memcpy)(out, buffer, size, cudaMemcpyDeviceToHost) == cudaSuccess;
}
} // namespace hostsim
