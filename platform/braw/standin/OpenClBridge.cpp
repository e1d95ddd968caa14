/*
 * Wraps the OpenCL C API behind void pointers so callers need no OpenCL headers. A cached check
 * reports whether any platform exists. A device opened here gets its own context and queue, which
 * close releases in reverse order. Processed images become buffers created in a caller's context
 * and filled through the caller's queue. Each failing step gives back the reason as text and
 * releases what that step had already created.
 */
#include "braw/standin/OpenClBridge.h"

// Targets the OpenCL 1.2 API, the level clCreateCommandQueue belongs to.
#define CL_TARGET_OPENCL_VERSION 120
#include <CL/cl.h>

namespace corvanta::braw
{
bool openClPlatformPresent()
{
    // A function-local static is set once, on the first call, so later calls do not query the
    // platform again.
    static const bool present = []
    {
        cl_uint count = 0;
        return clGetPlatformIDs(0, nullptr, &count) == CL_SUCCESS && count > 0;
    }();
    return present;
}

bool openOpenClDevice(OpenClDevice& device, std::string& error)
{
    cl_platform_id platform = nullptr;
    cl_device_id id = nullptr;
    // Takes only the first platform and its first device of any type.
    if (clGetPlatformIDs(1, &platform, nullptr) != CL_SUCCESS ||
        clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &id, nullptr) != CL_SUCCESS)
    {
        error = "No OpenCL device answers";
        return false;
    }
    char name[256] = {};
    // One byte is held back so the name always ends with a zero.
    clGetDeviceInfo(id, CL_DEVICE_NAME, sizeof(name) - 1, name, nullptr);
    cl_int status = CL_SUCCESS;
    cl_context context = clCreateContext(nullptr, 1, &id, nullptr, nullptr, &status);
    if (status != CL_SUCCESS)
    {
        error = "OpenCL context creation failed with " + std::to_string(status);
        return false;
    }
    cl_command_queue queue = clCreateCommandQueue(context, id, 0, &status);
    if (status != CL_SUCCESS)
    {
        // The context is released here, so a failed queue leaves nothing open; device is written
        // only after both succeed.
        clReleaseContext(context);
        error = "OpenCL queue creation failed with " + std::to_string(status);
        return false;
    }
    device.context = context;
    device.commandQueue = queue;
    device.name = name;
    return true;
}

void closeOpenClDevice(OpenClDevice& device)
{
    if (device.commandQueue != nullptr)
    {
        clReleaseCommandQueue(static_cast<cl_command_queue>(device.commandQueue));
    }
    if (device.context != nullptr)
    {
        clReleaseContext(static_cast<cl_context>(device.context));
    }
    // Resetting to empty makes a second close, or a close of a device never opened, do nothing.
    device = OpenClDevice{};
}

bool openClQueueBelongsTo(void* context, void* commandQueue)
{
    cl_context owner = nullptr;
    // A queue whose context cannot be queried counts as not belonging.
    return clGetCommandQueueInfo(static_cast<cl_command_queue>(commandQueue), CL_QUEUE_CONTEXT, sizeof(owner),
                                 &owner, nullptr) == CL_SUCCESS &&
           owner == static_cast<cl_context>(context);
}

void* uploadOpenClBuffer(void* context, void* commandQueue, const void* bytes, size_t size,
                         std::string& error)
{
    cl_int status = CL_SUCCESS;
    cl_mem buffer =
        clCreateBuffer(static_cast<cl_context>(context), CL_MEM_READ_WRITE, size, nullptr, &status);
    if (status != CL_SUCCESS)
    {
        error = "OpenCL buffer creation failed with " + std::to_string(status);
        return nullptr;
    }
    // A blocking write, so the caller's bytes may be freed as soon as this returns; a failed write
    // releases the new buffer.
    status = clEnqueueWriteBuffer(static_cast<cl_command_queue>(commandQueue), buffer, CL_TRUE, 0, size,
                                  bytes, 0, nullptr, nullptr);
    if (status != CL_SUCCESS)
    {
        clReleaseMemObject(buffer);
        error = "OpenCL buffer write failed with " + std::to_string(status);
        return nullptr;
    }
    return buffer;
}

void releaseOpenClBuffer(void* buffer)
{
    if (buffer != nullptr)
    {
        clReleaseMemObject(static_cast<cl_mem>(buffer));
    }
}
} // namespace corvanta::braw
