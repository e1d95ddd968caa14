/*
 * Runs the two layer-settings kernels on a CUDA runtime loaded at run time, making the same
 * registration and launch calls that compiler-made host code would. The first call to
 * KernelModule::registered, from prepareLayerSettingsCudaKernels or from a launch, loads the
 * runtime and registers the fat binary and each kernel under its launch function's address. That
 * call then caches the runtime under a mutex, and the global module unregisters itself when
 * destroyed. Each launch function packs pointers to its parameters, pushes and pops a 16 x 16
 * block configuration, launches, then waits for the device. Launches return nothing:
 * takeCudaKernelError reads and clears the runtime's last error afterwards.
 */
#include "LayerSettingsCuda.h"

#include "CudaRuntime.h"
#include "StringUtils.h"
#include "dnLogging.h"

#include <mutex>
#include <string>

// The fat binary nvcc made of LayerSettingsKernel.cu; empty in a build without nvcc.
extern const unsigned char kLayerSettingsFatBinary[];
// A size of 0 means there is no device image, so registration then depends on the runtime offering
// registerHostKernel.
extern const size_t kLayerSettingsFatBinary_size;

namespace
{
// The source name that this file's log entries carry.
constexpr const char* kSourceFile = "CV_Settings_AE_SDK";
constexpr unsigned int kBlockSide = 16;

// The runtime's names for the kernels, registered under the addresses of their launch functions, which
// stand for the host-side stubs the compiler would make.
struct KernelEntry
{
    const char* name;
    const void* stub;
    // Registered beside the stub only when the runtime offers registerHostKernel.
    CorvantaHostKernelFn hostForm;
};
// The launch functions below pick their stub by index, so entry 0 must stay the process kernel and
// entry 1 the one-colour kernel.
const KernelEntry kKernels[] = {
    {"kLayerSettings_Process_CUDA", reinterpret_cast<const void*>(&launch_kLayerSettings_Process_CUDA),
     kLayerSettings_Process_CUDA_OnHost},
    {"kDisplayOneColorImage_GPU", reinterpret_cast<const void*>(&launch_kDisplayOneColorImage_GPU),
     kDisplayOneColorImage_GPU_OnHost},
};

// The module registered with the runtime once, and unregistered when the plug-in unloads.
class KernelModule
{
public:
    // Both pointers are needed: m_handle exists after registerFatBinary, and m_runtime is set only
    // after registerFatBinaryEnd.
    ~KernelModule()
    {
        if (m_runtime != nullptr && m_handle != nullptr)
            m_runtime->unregisterFatBinary(m_handle);
    }

    // The runtime with the kernels registered, or null with `errorText` set.
    const CudaRuntimeApi* registered(std::string& errorText)
    {
        // The lock makes the first registration happen once when render threads call in together;
        // later calls return the cached runtime.
        std::lock_guard lock(m_mutex);
        if (m_runtime != nullptr)
            return m_runtime;
        const CudaRuntimeApi* runtime = cudaRuntimeLoadedOnFirstUse(errorText);
        if (runtime == nullptr)
            return nullptr;
        // Without nvcc the module has no machine code: only a device that runs the kernels' host form can
        // launch them.
        if (kLayerSettingsFatBinary_size == 0 && runtime->registerHostKernel == nullptr)
        {
            errorText = "the CUDA kernels are not part of this build";
            return nullptr;
        }
        // Kept as a member of the global module, so the address passed to registerFatBinary lives
        // as long as the module does.
        m_wrapper = CudaFatBinaryWrapper{
            kCudaFatBinaryWrapperMagic, 1,
            kLayerSettingsFatBinary_size != 0 ? kLayerSettingsFatBinary : nullptr, nullptr};
        m_handle = runtime->registerFatBinary(&m_wrapper);
        for (const KernelEntry& kernel : kKernels)
        {
            // Each kernel is registered by name under its stub address, the key that
            // cudaLaunchKernel is later given.
            runtime->registerFunction(m_handle, static_cast<const char*>(kernel.stub),
                                      const_cast<char*>(kernel.name), kernel.name, -1, nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
            if (runtime->registerHostKernel != nullptr)
                runtime->registerHostKernel(m_handle, kernel.stub, kernel.hostForm);
        }
        runtime->registerFatBinaryEnd(m_handle);
        // Set last, so the early returns above leave it null and the next call tries the whole
        // registration again.
        m_runtime = runtime;
        return runtime;
    }

private:
    std::mutex m_mutex;
    const CudaRuntimeApi* m_runtime = nullptr;
    CudaFatBinaryWrapper m_wrapper{};
    void** m_handle = nullptr;
};

KernelModule g_kernelModule;

// When registration fails, the launch is skipped without a trace here and the error text is
// dropped.
void launch(const void* stub, uint32_t width, uint32_t height, void** arguments)
{
    std::string errorText;
    const CudaRuntimeApi* runtime = g_kernelModule.registered(errorText);
    if (runtime == nullptr)
        return;
    const dim3 block{kBlockSide, kBlockSide, 1};
    // Rounds up to whole blocks: 1920 x 1080 gives a grid of 120 x 68, since (1080 + 15) / 16 =
    // 68, and the kernels' bounds check skips the 8 surplus rows.
    const dim3 grid{(width + kBlockSide - 1) / kBlockSide, (height + kBlockSide - 1) / kBlockSide, 1};
    // Push then pop follows the compiler's launch sequence, and the popped values, not the locals,
    // go to cudaLaunchKernel.
    if (runtime->pushCallConfiguration(grid, block, 0, nullptr) == 0)
    {
        dim3 pushedGrid;
        dim3 pushedBlock;
        size_t sharedMem = 0;
        cudaStream_t stream = nullptr;
        if (runtime->popCallConfiguration(&pushedGrid, &pushedBlock, &sharedMem, &stream) == cudaSuccess)
            runtime->cudaLaunchKernel(stub, pushedGrid, pushedBlock, arguments, sharedMem, stream);
    }
    // Runs even when the launch was skipped, so the caller returns only after the device is idle.
    runtime->cudaDeviceSynchronize();
}
} // namespace

bool prepareLayerSettingsCudaKernels(const char* function)
{
    std::string errorText;
    const CudaRuntimeApi* runtime = g_kernelModule.registered(errorText);
    if (runtime == nullptr)
    {
        DN_LOG_FROM(LogLevel::Err, kSourceFile, function,
                    stringToWString("ERROR in Cuda fct : " + errorText));
        return false;
    }
    // An error an earlier call left behind must not be taken for the next launch's.
    runtime->cudaGetLastError();
    return true;
}

void launch_kLayerSettings_Process_CUDA(const void* inImg, void* destImg, uint32_t inPitch,
                                        uint32_t destPitch, int32_t inIs16f, int32_t destIs16f,
                                        uint32_t inWidth, uint32_t inHeight, uint32_t inFirstPixelX,
                                        uint32_t inFirstPixelY, float inRatioWidth, float inRatioHeight)
{
    // The runtime reads each argument through these pointers to the parameters' own copies, which
    // outlive the launch because launch waits for the device.
    void* arguments[] = {&inImg,   &destImg,  &inPitch,       &destPitch,     &inIs16f,      &destIs16f,
                         &inWidth, &inHeight, &inFirstPixelX, &inFirstPixelY, &inRatioWidth, &inRatioHeight};
    // The grid covers inWidth x inHeight, the area written, not the input image's size.
    launch(kKernels[0].stub, inWidth, inHeight, arguments);
}

void launch_kDisplayOneColorImage_GPU(void* destImg, uint32_t destPitch, int32_t destIs16f, uint32_t inWidth,
                                      uint32_t inHeight, float xColor, float yColor, float zColor)
{
    void* arguments[] = {&destImg, &destPitch, &destIs16f, &inWidth, &inHeight, &xColor, &yColor, &zColor};
    launch(kKernels[1].stub, inWidth, inHeight, arguments);
}

int takeCudaKernelError(const char* function)
{
    const CudaRuntimeApi* runtime = cudaRuntime();
    if (runtime == nullptr)
    {
        DN_LOG_FROM(LogLevel::Err, kSourceFile, function,
                    L"ERROR in Cuda fct : the CUDA runtime is not loaded");
        return 1;
    }
    // Reading the error also resets it to cudaSuccess, so a second call in a row returns 0.
    const cudaError_t error = runtime->cudaGetLastError();
    if (error == cudaSuccess)
        return 0;
    DN_LOG_FROM(LogLevel::Err, kSourceFile, function,
                stringToWString(std::string("ERROR in Cuda fct : ") + runtime->cudaGetErrorName(error) +
                                " : " + runtime->cudaGetErrorString(error)));
    return 1;
}
