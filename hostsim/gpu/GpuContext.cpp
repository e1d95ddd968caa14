// Picks one OpenCL platform and device at the first call and wraps its context, its in-order queue
// and the device's global memory size. Buffers are cl_mem objects made in that context, filled on
// the queue and read back after the queue drains. std::call_once runs the search only once, so the
// platform name matters only to the first call; every later call answers the same result, null
// included. platformInfo reads a platform string with the usual two-step query: first the size,
// then the text.
#define CL_TARGET_OPENCL_VERSION 120
#include "GpuContext.h"

#include <CL/cl.h>
#include <memory>
#include <mutex>
#include <vector>

namespace hostsim
{
namespace
{
std::string platformInfo(cl_platform_id platform, cl_platform_info what)
{
    size_t size = 0;
    // A failed query or a zero size answers an empty string, which then matches no wanted name.
    if (clGetPlatformInfo(platform, what, 0, nullptr, &size) != CL_SUCCESS || size == 0)
        return {};
    std::string text(size, '\0');
    clGetPlatformInfo(platform, what, size, text.data(), nullptr);
    // The reported size counts the terminating NUL, so it is dropped: a size of 5 for "pocl"
    // leaves four characters.
    text.resize(size - 1);
    return text;
}
} // namespace

GpuContext* GpuContext::get(const std::string& platformName)
{
    static std::once_flag once;
    static GpuContext* context = nullptr;
    std::call_once(once,
                   [&]
                   {
                       cl_uint count = 0;
                       if (clGetPlatformIDs(0, nullptr, &count) != CL_SUCCESS || count == 0)
                           return;
                       std::vector<cl_platform_id> platforms(count);
                       clGetPlatformIDs(count, platforms.data(), nullptr);
                       cl_platform_id chosen = nullptr;
                       for (cl_platform_id p : platforms)
                       {
                           const std::string name = platformInfo(p, CL_PLATFORM_NAME);
                           // With no name asked for, a platform counts when its name or its vendor
                           // mentions PoCL; otherwise only an exact name match counts. When
                           // several platforms match, the last one wins.
                           const bool wanted =
                               platformName.empty()
                                   ? name.find("Portable Computing Language") != std::string::npos ||
                                         platformInfo(p, CL_PLATFORM_VENDOR).find("pocl") != std::string::npos
                                   : name == platformName;
                           if (wanted)
                               chosen = p;
                       }
                       // With no name asked for and no PoCL platform, the first listed platform is
                       // used; a named platform that is absent leaves the context null.
                       if (chosen == nullptr && platformName.empty())
                           chosen = platforms.front();
                       cl_device_id device = nullptr;
                       // Only the first device of any type on the chosen platform is taken.
                       if (chosen == nullptr ||
                           clGetDeviceIDs(chosen, CL_DEVICE_TYPE_ALL, 1, &device, nullptr) != CL_SUCCESS)
                           return;
                       cl_int status = CL_SUCCESS;
                       cl_context clContext = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &status);
                       if (status != CL_SUCCESS)
                           return;
                       // The queue is made without properties, so it is in-order and commands on
                       // it run one after another.
                       cl_command_queue queue = clCreateCommandQueue(clContext, device, 0, &status);
                       if (status != CL_SUCCESS)
                       {
                           clReleaseContext(clContext);
                           return;
                       }
                       // The context lives as long as the process, as a host's does.
                       context = new GpuContext();
                       context->m_platform = chosen;
                       context->m_device = device;
                       context->m_context = clContext;
                       context->m_queue = queue;
                       cl_ulong memory = 0;
                       // A failed query leaves the memory size at 0.
                       clGetDeviceInfo(device, CL_DEVICE_GLOBAL_MEM_SIZE, sizeof(memory), &memory, nullptr);
                       context->m_memory = memory;
                   });
    return context;
}

uint32_t GpuContext::referenceCount() const
{
    cl_uint count = 0;
    // A failed query answers 0.
    clGetContextInfo(static_cast<cl_context>(m_context), CL_CONTEXT_REFERENCE_COUNT, sizeof(count), &count,
                     nullptr);
    return count;
}

void* GpuContext::newBuffer(size_t size, float sentinel) const
{
    cl_int status = CL_SUCCESS;
    cl_mem buffer =
        clCreateBuffer(static_cast<cl_context>(m_context), CL_MEM_READ_WRITE, size, nullptr, &status);
    if (status != CL_SUCCESS)
        return nullptr;
    // The pattern is one float, so under the OpenCL rules `size` must be a whole number of floats
    // for the fill to succeed; on failure the buffer is released and null is answered.
    if (clEnqueueFillBuffer(static_cast<cl_command_queue>(m_queue), buffer, &sentinel, sizeof(sentinel), 0,
                            size, 0, nullptr, nullptr) != CL_SUCCESS)
    {
        clReleaseMemObject(buffer);
        return nullptr;
    }
    return buffer;
}

void GpuContext::releaseBuffer(void* buffer) const
{
    if (buffer)
        clReleaseMemObject(static_cast<cl_mem>(buffer));
}

bool GpuContext::readBack(void* buffer, void* out, size_t size) const
{
    auto queue = static_cast<cl_command_queue>(m_queue);
    // clFinish drains earlier work on the queue, kernels included, before the blocking read
    // (CL_TRUE), so `out` holds the final contents whenever this answers true.
    return clFinish(queue) == CL_SUCCESS &&
           clEnqueueReadBuffer(queue, static_cast<cl_mem>(buffer), CL_TRUE, 0, size, out, 0, nullptr,
                               nullptr) == CL_SUCCESS;
}
} // namespace hostsim
