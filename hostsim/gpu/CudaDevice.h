#pragma once
// The simulator's CUDA device: the CUDA runtime beside the plug-ins (the same file their engine loads, so
// both sides share its memory), offered only when that runtime reports a device. GPU worlds on it are
// device memory the simulator fills and reads back through the runtime's copies.
#include <cstddef>
#include <filesystem>

namespace hostsim
{
class CudaDevice
{
public:
    // The device of the runtime in `folder`, found by a call that names the folder; later calls may leave
    // the folder out. Null when the runtime cannot be loaded or has no device (yet).
    static CudaDevice* get(const std::filesystem::path& folder = {});

    // `size` bytes of device memory filled with `sentinel` floats; null on failure.
    void* newBuffer(size_t size, float sentinel) const;
    void releaseBuffer(void* buffer) const;
    bool readBack(const void* buffer, void* out, size_t size) const;

private:
    CudaDevice() = default;
    void* m_malloc = nullptr;
    void* m_free = nullptr;
    void* m_memcpy = nullptr;
};
} // namespace hostsim
