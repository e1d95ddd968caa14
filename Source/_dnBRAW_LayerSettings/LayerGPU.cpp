/*
 * Renders layer settings on the host's GPU. At device setup, the device's context and queue go to
 * the decode manager; for OpenCL, the program and two kernels are also built into a block held in
 * a host handle. At render, CV_ProcessFrameInit_AE_GPU fills a GpuFrame with the device info, the
 * output's GPU memory and those kernels. A GpuRequest then decodes the frame synchronously, and
 * CV_ProcessFrame_GPU copies the decoded resource into the output with scaling. When a step fails,
 * displayOneColor paints a flat colour instead. Setdown releases the kernels, program and handle
 * that setup made.
 */
#include "LayerGPU.h"

#include "IniOptions.h"
#include "LayerSettingsCuda.h"
#include "Manager.h"
#include "OpenClLibrary.h"
#include "StringUtils.h"
#include "SuiteHandler.h"
#include "UserMessages.h"
#include "dnLogging.h"
#include "host/effect/pf_suites.h"

#include <array>
#include <cmath>
#include <cstring>

// LayerSettingsKernel.cl with the shared per-pixel work in place, as the build embeds it.
extern const unsigned char kLayerSettingsProgramText[];
// The embedded text is read with this explicit length, not up to a terminator.
extern const size_t kLayerSettingsProgramText_size;

namespace
{
// Source name passed with every log line from this file.
constexpr const char* kSourceFile = "CV_Settings_AE_SDK";

struct OpenCLErrorName
{
    int32_t code;
    const char* name;
};
// Code-to-name table for logs; getOpenCLErrorName returns "Unknown OpenCL error" for codes not
// listed.
constexpr OpenCLErrorName kOpenCLErrors[] = {
    {0, "CL_SUCCESS"},
    {-1, "CL_DEVICE_NOT_FOUND"},
    {-2, "CL_DEVICE_NOT_AVAILABLE"},
    {-3, "CL_COMPILER_NOT_AVAILABLE"},
    {-4, "CL_MEM_OBJECT_ALLOCATION_FAILURE"},
    {-5, "CL_OUT_OF_RESOURCES"},
    {-6, "CL_OUT_OF_HOST_MEMORY"},
    {-7, "CL_PROFILING_INFO_NOT_AVAILABLE"},
    {-8, "CL_MEM_COPY_OVERLAP"},
    {-9, "CL_IMAGE_FORMAT_MISMATCH"},
    {-10, "CL_IMAGE_FORMAT_NOT_SUPPORTED"},
    {-11, "CL_BUILD_PROGRAM_FAILURE"},
    {-12, "CL_MAP_FAILURE"},
    {-13, "CL_MISALIGNED_SUB_BUFFER_OFFSET"},
    {-14, "CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST"},
    {-15, "CL_COMPILE_PROGRAM_FAILURE"},
    {-16, "CL_LINKER_NOT_AVAILABLE"},
    {-17, "CL_LINK_PROGRAM_FAILURE"},
    {-18, "CL_DEVICE_PARTITION_FAILED"},
    {-19, "CL_KERNEL_ARG_INFO_NOT_AVAILABLE"},
    {-30, "CL_INVALID_VALUE"},
    {-31, "CL_INVALID_DEVICE_TYPE"},
    {-32, "CL_INVALID_PLATFORM"},
    {-33, "CL_INVALID_DEVICE"},
    {-34, "CL_INVALID_CONTEXT"},
    {-35, "CL_INVALID_QUEUE_PROPERTIES"},
    {-36, "CL_INVALID_COMMAND_QUEUE"},
    {-37, "CL_INVALID_HOST_PTR"},
    {-38, "CL_INVALID_MEM_OBJECT"},
    {-39, "CL_INVALID_IMAGE_FORMAT_DESCRIPTOR"},
    {-40, "CL_INVALID_IMAGE_SIZE"},
    {-41, "CL_INVALID_SAMPLER"},
    {-42, "CL_INVALID_BINARY"},
    {-43, "CL_INVALID_BUILD_OPTIONS"},
    {-44, "CL_INVALID_PROGRAM"},
    {-45, "CL_INVALID_PROGRAM_EXECUTABLE"},
    {-46, "CL_INVALID_KERNEL_NAME"},
    {-47, "CL_INVALID_KERNEL_DEFINITION"},
    {-48, "CL_INVALID_KERNEL"},
    {-49, "CL_INVALID_ARG_INDEX"},
    {-50, "CL_INVALID_ARG_VALUE"},
    {-51, "CL_INVALID_ARG_SIZE"},
    {-52, "CL_INVALID_KERNEL_ARGS"},
    {-53, "CL_INVALID_WORK_DIMENSION"},
    {-54, "CL_INVALID_WORK_GROUP_SIZE"},
    {-55, "CL_INVALID_WORK_ITEM_SIZE"},
    {-56, "CL_INVALID_GLOBAL_OFFSET"},
    {-57, "CL_INVALID_EVENT_WAIT_LIST"},
    {-58, "CL_INVALID_EVENT"},
    {-59, "CL_INVALID_OPERATION"},
    {-60, "CL_INVALID_GL_OBJECT"},
    {-61, "CL_INVALID_BUFFER_SIZE"},
    {-62, "CL_INVALID_MIP_LEVEL"},
    {-63, "CL_INVALID_GLOBAL_WORK_SIZE"},
    {-64, "CL_INVALID_PROPERTY"},
    {-65, "CL_INVALID_IMAGE_DESCRIPTOR"},
    {-66, "CL_INVALID_COMPILER_OPTIONS"},
    {-67, "CL_INVALID_LINKER_OPTIONS"},
    {-68, "CL_INVALID_DEVICE_PARTITION_COUNT"},
    {-1000, "CL_INVALID_GL_SHAREGROUP_REFERENCE_KHR"},
    {-1001, "CL_PLATFORM_NOT_FOUND_KHR"},
    {-1002, "CL_INVALID_D3D10_DEVICE_KHR"},
    {-1003, "CL_INVALID_D3D10_RESOURCE_KHR"},
    {-1004, "CL_D3D10_RESOURCE_ALREADY_ACQUIRED_KHR"},
    {-1005, "CL_D3D10_RESOURCE_NOT_ACQUIRED_KHR"},
};

// Widens the narrow message and logs it at error level under this file's source name.
void logErr(const std::string& text, const char* function)
{
    DN_LOG_FROM(LogLevel::Err, kSourceFile, function, stringToWString(text));
}

// The engine's framework for the host's what_gpu. Metal and unknown frameworks have no path here.
GPUFramework frameworkOf(uint32_t whatGpu)
{
    switch (whatGpu)
    {
    case PF_GPU_Framework_OPENCL:
        return GPUFramework::OpenCL;
    case PF_GPU_Framework_CUDA:
        return GPUFramework::CUDA;
    default:
        return GPUFramework::Unknown;
    }
}

// Clearing data at the end leaves every field null, so a second call on the same block releases
// nothing.
void releaseObjects(LayerSettingsGPUData& data)
{
    std::wstring reason;
    const OpenClApi* cl = openClApi(reason);
    // Kernels and programs only exist once OpenCL was loaded.
    if (cl == nullptr)
    {
        data = {};
        return;
    }
    // The kernels are released before the program they were created from.
    if (data.processKernel)
        cl->releaseKernel(static_cast<cl_kernel>(data.processKernel));
    if (data.oneColorKernel)
        cl->releaseKernel(static_cast<cl_kernel>(data.oneColorKernel));
    if (data.program)
        cl->releaseProgram(static_cast<cl_program>(data.program));
    data = {};
}

// -1 when the GPU is not to be used (option off, no path for the framework), 0 when set up, 1 on failure.
int64_t CV_GPUDeviceSetup(GPUFramework framework, const PF_GPUDeviceInfo& info, LayerSettingsGPUData* data)
{
    constexpr const char* function = "GPUDeviceSetup";
    // With the option off, the result is -1, so the host is not told of a GPU render and nothing
    // is reported as an error.
    if (!getOptions().aeLayerSettingsGPUEnabled)
    {
        DN_LOG_FROM(LogLevel::Info, kSourceFile, function, L"AE LS GPU disabled in options");
        return -1;
    }
    if (framework != GPUFramework::OpenCL && framework != GPUFramework::CUDA)
        return -1;
    const OpenClApi* cl = nullptr;
    if (framework == GPUFramework::OpenCL)
    {
        std::wstring reason;
        cl = openClApi(reason);
        if (cl == nullptr)
        {
            DN_LOG_FROM(LogLevel::Warn, kSourceFile, function,
                        L"OpenCL can not be loaded, layers render on the CPU : " + reason);
            return -1;
        }
    }
    // The host's context and queue go to the decode manager for both frameworks before any kernel
    // work; a failure here is a setup failure (1).
    if (dnBRAW_Manager::setGPUCodec(framework, info.contextPV, info.command_queuePV) != 0)
        return 1;
    // CUDA keeps no per-device objects: the result depends only on preparing the shared kernels.
    if (framework == GPUFramework::CUDA)
        return prepareLayerSettingsCudaKernels(function) ? 0 : 1;
    auto device = static_cast<cl_device_id>(info.devicePV);
    auto context = static_cast<cl_context>(info.contextPV);
    cl_uint halfWidth = 0;
    // A nonzero native half-vector width is taken as 16-bit float support and turns the program's
    // half path on.
    cl_int status =
        cl->getDeviceInfo(device, CL_DEVICE_NATIVE_VECTOR_WIDTH_HALF, sizeof(halfWidth), &halfWidth, nullptr);
    if (status != CL_SUCCESS)
    {
        logErr("GPU Setup - Error while trying to query 16-bit float support: " + getOpenCLErrorName(status),
               function);
        return 1;
    }
    // source stays alive until after createProgramWithSource, which is given pointers into it.
    const std::string source = layerSettingsKernelSource(halfWidth != 0);
    const char* text = source.c_str();
    const size_t length = source.size();
    cl_program program = cl->createProgramWithSource(context, 1, &text, &length, &status);
    if (status != CL_SUCCESS)
    {
        logErr("GPU Setup - Error while creating Program with Source: " + getOpenCLErrorName(status),
               function);
        return 1;
    }
    // The program is stored before the build, so a build failure still leaves it for the caller's
    // releaseObjects.
    data->program = program;
    status = cl->buildProgram(program, 1, &device, kLayerSettingsBuildOptions, nullptr, nullptr);
    if (status != CL_SUCCESS)
    {
        logErr("GPU Setup - Error while building program: " + getOpenCLErrorName(status), function);
        return 1;
    }
    // These kernel names must match the function names in the embedded program.
    data->processKernel = cl->createKernel(program, "kLayerSettings_Process_CUDA", &status);
    if (status != CL_SUCCESS)
    {
        logErr("GPU Setup - Error while creating Main Kernel: " + getOpenCLErrorName(status), function);
        return 1;
    }
    data->oneColorKernel = cl->createKernel(program, "kDisplayOneColorImage_GPU", &status);
    if (status != CL_SUCCESS)
    {
        logErr("GPU Setup - Error while creating ErrorImage Kernel: " + getOpenCLErrorName(status), function);
        return 1;
    }
    return 0;
}

// What a GPU render needs of the host: the device, the output's memory and this device's kernels.
struct GpuFrame
{
    PF_GPUDeviceInfo info{};
    void* outputMemory = nullptr;
    GPUFramework framework = GPUFramework::Unknown;
    // The per-device OpenCL block read from gpu_data; it stays null for CUDA, whose setup hands
    // the host no handle.
    LayerSettingsGPUData* data = nullptr;
    // Set for an OpenCL device, whose kernels exist only once OpenCL was loaded.
    const OpenClApi* cl = nullptr;
};

// 0 when the frame can be rendered on the GPU; otherwise err is set (512 for a failure the host would not
// see).
int CV_ProcessFrameInit_AE_GPU(PF_Err& err, PF_InData* in_data, PF_SmartRenderExtra* extra,
                               PF_EffectWorld* output, GpuFrame& frame)
{
    constexpr const char* function = "CV_ProcessFrameInit_AE_GPU";
    const PF_GPUDeviceSuite1* suite = nullptr;
    // A failed acquire sets err and returns without a release, since nothing was acquired.
    if (in_data->pica_basicP == nullptr ||
        in_data->pica_basicP->AcquireSuite(kPFGPUDeviceSuite, kPFGPUDeviceSuiteVersion1,
                                           reinterpret_cast<const void**>(&suite)) != 0 ||
        suite == nullptr)
    {
        err = PF_Err_INTERNAL_STRUCT_DAMAGED;
        return 1;
    }
    // Each host query runs only while err is still NONE. An err already set on entry skips both
    // queries and still fails below.
    if (err == PF_Err_NONE)
        err = suite->GetDeviceInfo(in_data->effect_ref, extra->input->device_index, &frame.info);
    if (err == PF_Err_NONE)
        err = suite->GetGPUWorldData(in_data->effect_ref, output, &frame.outputMemory);
    in_data->pica_basicP->ReleaseSuite(kPFGPUDeviceSuite, kPFGPUDeviceSuiteVersion1);
    if (err != PF_Err_NONE)
        return 1;
    // The framework is checked only after the suite is released, so the Unknown path has nothing
    // left to release.
    frame.framework = frameworkOf(extra->input->what_gpu);
    if (frame.framework == GPUFramework::Unknown)
    {
        DN_LOG_FROM(LogLevel::Err, kSourceFile, function, L"GPU Device Unknown");
        err = PF_Err_INTERNAL_STRUCT_DAMAGED;
        return 1;
    }
    DN_LOG_FROM(LogLevel::Info, kSourceFile, function,
                L"Frame asked to be rendered with " + stringToWString(getGPUFrameworkName(frame.framework)));
    // The render device's context and queue are handed to the decode manager again for every
    // frame.
    if (dnBRAW_Manager::setGPUCodec(frame.framework, frame.info.contextPV, frame.info.command_queuePV) != 0)
    {
        err = PF_Err_INTERNAL_STRUCT_DAMAGED;
        return 1;
    }
    // gpu_data is the handle from GPUDeviceSetup; dereferencing it gives the per-device block. For
    // CUDA the handle is null, so data stays null.
    const auto* handle = static_cast<void* const*>(extra->input->gpu_data);
    frame.data = handle != nullptr ? static_cast<LayerSettingsGPUData*>(*handle) : nullptr;
    if (frame.framework == GPUFramework::OpenCL)
    {
        std::wstring reason;
        frame.cl = openClApi(reason);
        // OpenCL needs the loaded API, the per-device block and its process kernel; without them
        // the frame fails here instead of dereferencing nulls later.
        if (frame.cl == nullptr || frame.data == nullptr || frame.data->processKernel == nullptr)
        {
            err = PF_Err_INTERNAL_STRUCT_DAMAGED;
            return 1;
        }
    }
    return 0;
}

// Sets the arguments in order; the first failure is logged with its argument text and stops.
template <typename... Args>
cl_int setArguments(const OpenClApi& cl, cl_kernel kernel, const char* const* texts, const Args&... args)
{
    // status carries across calls: after the first failure, the remaining set calls return at
    // once.
    cl_int status = CL_SUCCESS;
    cl_uint index = 0;
    auto set = [&](const auto& value)
    {
        if (status != CL_SUCCESS)
            return;
        // Each argument's size is that of its own C++ type, such as cl_mem, cl_uint, cl_int or
        // float.
        status = cl.setKernelArg(kernel, index, sizeof(value), &value);
        if (status != CL_SUCCESS)
            logErr(std::string(texts[index]) + " error: " + getOpenCLErrorName(status),
                   "CV_ProcessFrame_GPU");
        ++index;
    };
    (set(args), ...);
    return status;
}

cl_int enqueue2D(const GpuFrame& frame, cl_kernel kernel, uint32_t width, uint32_t height)
{
    // Work groups of 16 by 16; the global size rounds each side up to a multiple of 16, so width
    // 1000 becomes 1008 and 1920 stays 1920.
    const size_t local[2] = {16, 16};
    const size_t global[2] = {(width + 15) / 16 * 16, (height + 15) / 16 * 16};
    return frame.cl->enqueueNDRangeKernel(static_cast<cl_command_queue>(frame.info.command_queuePV), kernel,
                                          2, nullptr, global, local, 0, nullptr, nullptr);
}

uint32_t pitchOf(const PF_EffectWorld* world, TargetPixelFormat format)
{
    // Pitch in pixels: float BGRA counts 16 bytes a pixel and any other format 8. For example,
    // float rowbytes of 7680 give 480.
    return uint32_t(world->rowbytes) / (format == TargetPixelFormat::BGRA_32_UP ? 16u : 8u);
}

int displayOneColor(const GpuFrame& frame, TargetPixelFormat format, const PF_EffectWorld* output, float x,
                    float y, float z)
{
    constexpr const char* function = "CV_displayErrorImage_GPU";
    // The colour components x, y and z go straight to the kernel; the callers in this file pass
    // (0, 0, 1) or (0, 0.5, 1).
    if (frame.outputMemory == nullptr)
    {
        logErr("Error : buffers can not be nullptr in input of this function", function);
        return 1;
    }
    if (frame.framework == GPUFramework::CUDA)
    {
        if (!prepareLayerSettingsCudaKernels(function))
            return 1;
        // is16 is 0 for float BGRA and 1 otherwise, the same flag the OpenCL path sets.
        launch_kDisplayOneColorImage_GPU(frame.outputMemory, pitchOf(output, format),
                                         format == TargetPixelFormat::BGRA_32_UP ? 0 : 1,
                                         uint32_t(output->width), uint32_t(output->height), x, y, z);
        return takeCudaKernelError(function);
    }
    if (frame.framework != GPUFramework::OpenCL)
        return 1;
    // Uses the one-colour kernel from the per-device block, which frame init has already checked
    // is present.
    auto kernel = static_cast<cl_kernel>(frame.data->oneColorKernel);
    const auto dest = static_cast<cl_mem>(frame.outputMemory);
    const cl_uint pitch = pitchOf(output, format);
    const cl_int is16 = format == TargetPixelFormat::BGRA_32_UP ? 0 : 1;
    const cl_uint width = cl_uint(output->width);
    const cl_uint height = cl_uint(output->height);
    // Labels used only in logs, one per argument, in the order they are set.
    static const char* const texts[] = {"clSetKernelArg(kernel, argIndex, sizeof(cl_mem), &destBuffer)",
                                        "clSetKernelArg(kernel, argIndex, sizeof(unsigned int), &destPitch)",
                                        "clSetKernelArg(kernel, argIndex, sizeof(int), &destIs16)",
                                        "clSetKernelArg(kernel, argIndex, sizeof(unsigned int), &width)",
                                        "clSetKernelArg(kernel, argIndex, sizeof(unsigned int), &height)",
                                        "clSetKernelArg(kernel, argIndex, sizeof(unsigned int), &i_colorX)",
                                        "clSetKernelArg(kernel, argIndex, sizeof(unsigned int), &i_colorY)",
                                        "clSetKernelArg(kernel, argIndex, sizeof(unsigned int), &i_colorZ)"};
    // Argument order: destination, pitch, 16-bit flag, width, height, then the three colour
    // components.
    if (setArguments(*frame.cl, kernel, texts, dest, pitch, is16, width, height, x, y, z) != CL_SUCCESS)
        return 1;
    const cl_int status = enqueue2D(frame, kernel, width, height);
    if (status != CL_SUCCESS)
        logErr("Error while rendering Frame with OpenCL: " + getOpenCLErrorName(status), function);
    return status == CL_SUCCESS ? 0 : 1;
}

// Copies the decoded frame into the output; 1 (nothing launched) when a sample would fall outside the decoded
// frame or the output format is one the program cannot write.
int CV_ProcessFrame_GPU(const GpuFrame& frame, const dnBRAW_Request& request, TargetPixelFormat format,
                        const PF_Rect& rect, const PF_EffectWorld* output)
{
    constexpr const char* function = "CV_ProcessFrame_GPU";
    if (request.m_resource == nullptr || frame.outputMemory == nullptr)
    {
        logErr("Error : buffers can not be nullptr in input of this function", function);
        return 1;
    }
    if (frame.framework != GPUFramework::OpenCL && frame.framework != GPUFramework::CUDA)
        return 1;
    // The render area is taken from the host rect; a negative left or top is clamped to 0 for the
    // first sample.
    const cl_uint width = cl_uint(rect.right - rect.left);
    const cl_uint height = cl_uint(rect.bottom - rect.top);
    const cl_uint firstX = cl_uint(std::max(rect.left, 0));
    const cl_uint firstY = cl_uint(std::max(rect.top, 0));
    // The downscale ratios map output pixels to decoded ones. For a rect 1920 wide with ratio 0.5,
    // the farthest sample is floor(1919 * 0.5) = 959, which must be below the processed width, for
    // example 960.
    const float ratioX = request.m_downscaleX;
    const float ratioY = request.m_downscaleY;
    // The kernel cannot clamp (it lacks the decoded height): check the farthest sample here, as it computes
    // it.
    if (width == 0 || height == 0 ||
        std::floor(float(firstX + width - 1) * ratioX) >= float(request.m_processedWidth) ||
        std::floor(float(firstY + height - 1) * ratioY) >= float(request.m_processedHeight))
    {
        logErr("Render area outside the decoded frame", function);
        return 1;
    }
    // 1 for any format other than float BGRA; SmartRender_GPU only gets this far with float BGRA.
    const cl_int destIs16 = format == TargetPixelFormat::BGRA_32_UP ? 0 : 1;
    if (frame.framework == GPUFramework::CUDA)
    {
        if (!prepareLayerSettingsCudaKernels(function))
            return 1;
        // CUDA gets the decoded resource, the processed width as the input pitch, 0 as the input's
        // 16-bit flag, and the same area and ratios.
        launch_kLayerSettings_Process_CUDA(request.m_resource, frame.outputMemory, request.m_processedWidth,
                                           pitchOf(output, format), 0, destIs16, width, height, firstX,
                                           firstY, ratioX, ratioY);
        return takeCudaKernelError(function);
    }
    auto kernel = static_cast<cl_kernel>(frame.data->processKernel);
    const auto in = static_cast<cl_mem>(request.m_resource);
    const auto dest = static_cast<cl_mem>(frame.outputMemory);
    const cl_uint inPitch = request.m_processedWidth;
    const cl_uint destPitch = pitchOf(output, format);
    // The decoded input is passed as float (flag 0); only the output flag depends on the format.
    const cl_int inIs16 = 0;
    // Log labels in argument order; the two 16-bit flags share one label text.
    static const char* const texts[] = {
        "clSetKernelArg(kernelOpenCL, argIndex, sizeof(cl_mem), &incomingBuffer)",
        "clSetKernelArg(kernelOpenCL, argIndex, sizeof(cl_mem), &outgoingBuffer)",
        "clSetKernelArg(kernelOpenCL, argIndex, sizeof(unsigned int), &inPitch)",
        "clSetKernelArg(kernelOpenCL, argIndex, sizeof(unsigned int), &destPitch)",
        "clSetKernelArg(kernelOpenCL, argIndex, sizeof(int), &m16f)",
        "clSetKernelArg(kernelOpenCL, argIndex, sizeof(int), &m16f)",
        "clSetKernelArg(kernelOpenCL, argIndex, sizeof(unsigned int), &width)",
        "clSetKernelArg(kernelOpenCL, argIndex, sizeof(unsigned int), &height)",
        "clSetKernelArg(kernelOpenCL, argIndex, sizeof(unsigned int), &firstPixelX)",
        "clSetKernelArg(kernelOpenCL, argIndex, sizeof(unsigned int), &firstPixelY)",
        "clSetKernelArg(kernelOpenCL, argIndex, sizeof(float), &ratioX)",
        "clSetKernelArg(kernelOpenCL, argIndex, sizeof(float), &ratioY)"};
    if (setArguments(*frame.cl, kernel, texts, in, dest, inPitch, destPitch, inIs16, destIs16, width, height,
                     firstX, firstY, ratioX, ratioY) != CL_SUCCESS)
        return 1;
    const cl_int status = enqueue2D(frame, kernel, width, height);
    if (status != CL_SUCCESS)
    {
        logErr("Error while rendering Frame with OpenCL: " + getOpenCLErrorName(status), function);
        return 1;
    }
    return 0;
}

// The GPU frame request: the host's GPU memory as its buffer. Released on every way out.
class GpuRequest : public dnBRAW_Request_AE
{
public:
    // Releasing in the destructor covers every return of SmartRender_GPU, the early ones included.
    ~GpuRequest() override { Release(); }
    int setup_GPU(const LayerSettingsRenderInfos& infos, TargetPixelFormat format, const PF_Rect& rect,
                  uint64_t frame, const GpuFrame& gpu, const PF_EffectWorld* output)
    {
        constexpr const char* function = "setup_GPU";
        dnBRAW_Manager* manager = theManager();
        dnBRAW_Clip* clip = manager != nullptr ? manager->GetClip(infos.brawID) : nullptr;
        // A missing clip is not a setup error: image import is turned off and 0 returned, so the
        // caller carries on to the render step.
        if (clip == nullptr)
        {
            logErr("Impossible to setup Frame Request - Clip is nullptr", function);
            m_enableImageImport = false;
            return 0;
        }
        dnBRAW_Manager::createGPUClipIfNeeded(*clip);
        // A clip of zero or one frame always uses frame 0, so frame 40 of a one-frame clip becomes
        // 0.
        if (infos.brawFrameCount <= 1)
            frame = 0;
        // For longer clips, a frame out of range fails setup; for example, frame 100 of a
        // 100-frame clip.
        if (frame >= infos.brawFrameCount)
        {
            logErr("Frame number computed is not in bounds", function);
            return 1;
        }
        // Scale and dimensions are set from both downsample factors and the render rect before the
        // base setup.
        setScaleAndDimensions(
            *clip, DownsampleFactor{infos.downsampleX.ratio, infos.downsampleX.num, infos.downsampleX.den},
            DownsampleFactor{infos.downsampleY.ratio, infos.downsampleY.num, infos.downsampleY.den},
            HostRect{rect.left, rect.top, rect.right, rect.bottom});
        // The output's GPU memory and rowbytes are the request's destination.
        dnBRAW_Request::setup(frame, infos.brawFrameCount, infos.brawID, gpu.outputMemory, output->rowbytes,
                              format, true);
        // Prefs are attached only when the base setup left image import on.
        if (m_enableImageImport)
            m_prefs = infos.prefs;
        // A request that is not initialised after setup counts as a failure.
        if (!m_BMinit)
        {
            logErr("m_BMinit is false", function);
            return 1;
        }
        return 0;
    }
};
} // namespace

std::string getOpenCLErrorName(int32_t code)
{
    // Linear search over the table; the first matching code gives the name.
    for (const OpenCLErrorName& entry : kOpenCLErrors)
        if (entry.code == code)
            return entry.name;
    return "Unknown OpenCL error";
}

std::string layerSettingsKernelSource(bool halfSupported)
{
    return std::string(
               halfSupported
                   ? "#pragma OPENCL EXTENSION cl_khr_fp16 : enable\n#define GF_OPENCL_SUPPORTS_16F 1\n"
                   : "#define GF_OPENCL_SUPPORTS_16F 0\n") +
           std::string(reinterpret_cast<const char*>(kLayerSettingsProgramText),
                       kLayerSettingsProgramText_size);
}

PF_Err GPUDeviceSetup(PF_InData* in_data, PF_OutData* out_data, PF_GPUDeviceSetupExtra* extra)
{
    constexpr const char* function = "GPUDeviceSetup";
    if (in_data->pica_basicP == nullptr || extra == nullptr || extra->input == nullptr ||
        extra->output == nullptr)
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    const PF_HandleSuite2* handles = nullptr;
    const PF_GPUDeviceSuite1* devices = nullptr;
    SPBasicSuite* basic = in_data->pica_basicP;
    // Both suites are acquired before either is checked. The Release guard then releases only
    // those acquired, on every return.
    const bool haveHandles = basic->AcquireSuite(kPFHandleSuite, kPFHandleSuiteVersion2,
                                                 reinterpret_cast<const void**>(&handles)) == 0 &&
                             handles != nullptr;
    const bool haveDevices = basic->AcquireSuite(kPFGPUDeviceSuite, kPFGPUDeviceSuiteVersion1,
                                                 reinterpret_cast<const void**>(&devices)) == 0 &&
                             devices != nullptr;
    struct Release
    {
        SPBasicSuite* basic;
        bool devices, handles;
        ~Release()
        {
            if (devices)
                basic->ReleaseSuite(kPFGPUDeviceSuite, kPFGPUDeviceSuiteVersion1);
            if (handles)
                basic->ReleaseSuite(kPFHandleSuite, kPFHandleSuiteVersion2);
        }
    } release{basic, haveDevices, haveHandles};
    if (!haveHandles || !haveDevices)
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    PF_GPUDeviceInfo info{};
    devices->GetDeviceInfo(in_data->effect_ref, extra->input->device_index, &info);
    const GPUFramework framework = frameworkOf(extra->input->what_gpu);
    PF_Handle handle = nullptr;
    LayerSettingsGPUData* data = nullptr;
    // Only OpenCL gets a host handle for per-device data; CUDA runs setup with null data, and the
    // host gets a null handle.
    if (framework == GPUFramework::OpenCL)
    {
        handle = handles->host_new_handle(sizeof(LayerSettingsGPUData));
        data = handle != nullptr ? static_cast<LayerSettingsGPUData*>(*handle) : nullptr;
        // The new block is zeroed, so releaseObjects after a partial setup sees null for every
        // object not yet made.
        if (data == nullptr)
            return PF_Err_OUT_OF_MEMORY;
        *data = {};
    }
    DN_LOG_FROM(LogLevel::Info, kSourceFile, function,
                L"GPUDeviceSetup asked for " + stringToWString(getGPUFrameworkName(framework)));
    // On both -1 and 1, the block and handle are freed. -1 is the normal no-GPU case and returns
    // no error; 1 returns an internal error.
    const int64_t result = CV_GPUDeviceSetup(framework, info, data);
    if (result != 0)
    {
        if (data != nullptr)
            releaseObjects(*data);
        if (handle != nullptr)
            handles->host_dispose_handle(handle);
        if (result < 0)
        {
            DN_LOG_FROM(LogLevel::Info, kSourceFile, function,
                        L"GPUDeviceSetup not initialized but should be normal behavior");
            return PF_Err_NONE;
        }
        DN_LOG_FROM(LogLevel::Err, kSourceFile, function, L"GPUDeviceSetup not initialized !");
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    DN_LOG_FROM(LogLevel::Info, kSourceFile, function, L"GPUDeviceSetup init success");
    // The GPU render flag is set only on success; the handle given here comes back as gpu_data at
    // render and at setdown.
    out_data->out_flags2 = PF_OutFlag2_SUPPORTS_GPU_RENDER_F32;
    extra->output->gpu_data = handle;
    return PF_Err_NONE;
}

PF_Err GPUDeviceSetdown(PF_InData* in_data, PF_GPUDeviceSetdownExtra* extra)
{
    constexpr const char* function = "GPUDeviceSetdown";
    // Only OpenCL devices got a handle at setup, so other frameworks have nothing to free.
    if (extra == nullptr || extra->input == nullptr || extra->input->what_gpu != PF_GPU_Framework_OPENCL)
        return PF_Err_NONE;
    auto handle = static_cast<PF_Handle>(extra->input->gpu_data);
    if (handle == nullptr)
    {
        DN_LOG_FROM(LogLevel::Err, kSourceFile, function, L"Weird : gpu_dataH nullptr but OpenCL setdown");
        return PF_Err_NONE;
    }
    auto* data = static_cast<LayerSettingsGPUData*>(*handle);
    if (data == nullptr)
        DN_LOG_FROM(LogLevel::Err, kSourceFile, function,
                    L"Weird : cl_gpu_dataP from gpu data handle is nullptr");
    else
        releaseObjects(*data);
    // The handle is disposed of even when the block inside it was null.
    SuiteHandler suites(in_data->pica_basicP);
    suites.get<PF_HandleSuite2>(kPFHandleSuite, kPFHandleSuiteVersion2).host_dispose_handle(handle);
    return PF_Err_NONE;
}

void displayErrorImage_GPU(PF_Err& err, PF_InData* in_data, PF_SmartRenderExtra* extra,
                           TargetPixelFormat format, PF_EffectWorld* output)
{
    GpuFrame frame;
    PF_Err local = PF_Err_NONE;
    // Init's error goes to a local, so any failure here shows only as INTERNAL_STRUCT_DAMAGED; on
    // success, the (0, 0.5, 1) colour is painted.
    if (CV_ProcessFrameInit_AE_GPU(local, in_data, extra, output, frame) != 0 ||
        displayOneColor(frame, format, output, 0.0f, 0.5f, 1.0f) != 0)
        err = PF_Err_INTERNAL_STRUCT_DAMAGED;
}

void SmartRender_GPU(PF_Err& err, PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra,
                     const LayerSettingsRenderInfos& infos, TargetPixelFormat format, const PF_Rect& rect,
                     uint64_t frameIndex, PF_EffectWorld* output)
{
    constexpr const char* function = "SmartRender_GPU";
    GpuFrame frame;
    // An init failure keeps the err that init set.
    if (CV_ProcessFrameInit_AE_GPU(err, in_data, extra, output, frame) != 0)
        return;
    // The program writes half floats only where the device has them: anything but float BGRA is refused.
    if (format != TargetPixelFormat::BGRA_32_UP)
    {
        err = PF_Err_INTERNAL_STRUCT_DAMAGED;
        return;
    }
    GpuRequest request;
    if (request.setup_GPU(infos, format, rect, frameIndex, frame, output) != 0)
    {
        DN_LOG_FROM(LogLevel::Warn, kSourceFile, function, L"Render - Setup returned error !");
        err = PF_Err_INTERNAL_STRUCT_DAMAGED;
        return;
    }
    dnBRAW_Manager* manager = theManager();
    // The decode runs synchronously into the request; a null manager, a nonzero result or a decode
    // failure all count as not decoded.
    const bool decoded = manager != nullptr && manager->ProcessFrameSync(&request, false, false) == 0 &&
                         !request.m_decodeFailed;
    bool drawn = true;
    // A failed decode and a corrupted-frame read both get a user message and the (0, 0, 1) colour;
    // the text says which case it was.
    if (!decoded || request.m_readFailed)
    {
        const char* text = !decoded ? "Processing Frame Error, displayed in red here"
                                    : "The BRAW Footage has a corrupted Frame, displayed in red here";
        logErr(text, function);
        displayMessageToTheUser(err, in_data, out_data, 0, std::string(text), true);
        drawn = displayOneColor(frame, format, output, 0.0f, 0.0f, 1.0f) == 0;
    }
    else if (!request.m_enableImageImport || CV_ProcessFrame_GPU(frame, request, format, rect, output) != 0)
    {
        // Decoded, but import is off or the copy refused the area: the frame gets the (0, 0.5, 1)
        // colour instead.
        drawn = displayOneColor(frame, format, output, 0.0f, 0.5f, 1.0f) == 0;
    }
    // err is set here only when even the colour fill fails; otherwise it keeps whatever the calls
    // above left in it.
    if (!drawn)
        err = PF_Err_INTERNAL_STRUCT_DAMAGED;
}
