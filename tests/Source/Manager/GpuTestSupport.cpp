// Sets up the GPU side of the engine tests. OpenClQueue takes a context and a command queue on the
// first device of the first OpenCL platform, and releases whichever of them it holds when it is
// destroyed. GpuEngineTest brings the engine up with GPU rendering on, then reads the manager's
// GPU clips and framework under the same mutexes the engine itself takes.
#define CL_TARGET_OPENCL_VERSION 120
#include "GpuTestSupport.h"

#include "IniOptions.h"

#include <CL/cl.h>
#include <cstdlib>

namespace corvanta::test
{
OpenClQueue::OpenClQueue()
{
    cl_platform_id platform = nullptr;
    cl_device_id device = nullptr;
    cl_uint count = 0;
    // Only one platform and one device are asked for. A failed call or a zero count returns at
    // once, leaving both handles null so that ok() is false.
    if (clGetPlatformIDs(1, &platform, &count) != CL_SUCCESS || count == 0 ||
        clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, &count) != CL_SUCCESS || count == 0)
        return;
    cl_int status = CL_SUCCESS;
    cl_context clContext = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &status);
    if (status != CL_SUCCESS)
        return;
    // Properties of 0 give an in-order queue. On failure the context is released here, because the
    // fields are still null and the destructor would never see it.
    cl_command_queue clQueue = clCreateCommandQueue(clContext, device, 0, &status);
    if (status != CL_SUCCESS)
    {
        clReleaseContext(clContext);
        return;
    }
    context = clContext;
    queue = clQueue;
}

OpenClQueue::~OpenClQueue()
{
    if (queue != nullptr)
        clReleaseCommandQueue(static_cast<cl_command_queue>(queue));
    if (context != nullptr)
        clReleaseContext(static_cast<cl_context>(context));
}

dnBRAW_Manager& GpuEngineTest::bringUpWithGpu()
{
    // The simulated CUDA device is switched on before bring-up so the instance can find one.
    // setenv changes the whole process and nothing here unsets it.
    setenv("CORVANTA_CUDA_SIMULATED_DEVICE", "1", 1);
    IniOptions options = getOptions();
    options.aeLayerSettingsGPUEnabled = true;
    setOptions(options);
    dnBRAW_Manager& manager = bringUp(PluginKind::LayerSettings);
    EXPECT_TRUE(theInstance()->m_cudaDevice);
    EXPECT_TRUE(theInstance()->m_openCLDevice);
    return manager;
}

IBlackmagicRawClip* GpuEngineTest::gpuClipOf(uint64_t clipID)
{
    dnBRAW_Manager& manager = *theManager();
    // ClipsMutex guards m_clips. An ID at or past its size yields null instead of indexing out of
    // range.
    dnMutexLock lock(manager.ClipsMutex, "ClipsMutex", __FILE__, "gpuClipOf");
    return clipID < manager.m_clips.size() ? manager.m_clips[clipID]->m_GPUClip.get() : nullptr;
}

GPUFramework GpuEngineTest::gpuFramework()
{
    dnBRAW_Manager& manager = *theManager();
    dnSharedLock lock(manager.GPUCodecMutex, "GPUCodecMutex", __FILE__, "gpuFramework");
    return manager.m_GPUFramework;
}
} // namespace corvanta::test
