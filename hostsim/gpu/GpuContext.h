#pragma once
// The simulator's OpenCL device: the PoCL platform (or the one named by `--cl-platform`), its first device,
// one context and one in-order queue for the whole process, reached through the ICD loader the plug-ins use
// too, so both sides share the objects.
#include <cstdint>
#include <string>

namespace hostsim
{
class GpuContext
{
public:
    // The process's context, made at the first call; null when no OpenCL device exists.
    static GpuContext* get(const std::string& platformName = {});

    void* platform() const { return m_platform; }
    void* device() const { return m_device; }
    void* context() const { return m_context; }
    void* queue() const { return m_queue; }
    uint64_t memory() const { return m_memory; }
    // CL_CONTEXT_REFERENCE_COUNT: programs, kernels and buffers left in the context raise it.
    uint32_t referenceCount() const;
    // A buffer of `size` bytes filled with `sentinel` floats; null on failure.
    void* newBuffer(size_t size, float sentinel) const;
    void releaseBuffer(void* buffer) const;
    // Waits for the queue, then reads the whole buffer back.
    bool readBack(void* buffer, void* out, size_t size) const;

private:
    GpuContext() = default;
    void* m_platform = nullptr;
    void* m_device = nullptr;
    void* m_context = nullptr;
    void* m_queue = nullptr;
    uint64_t m_memory = 0;
};
} // namespace hostsim
