// The per-pixel work of the layer-settings kernels in the OpenCL program (on the OpenCL device, PoCL) and in
// the host form the simulated CUDA device runs, each against one plain description of that work: every
// output value, row padding included, must be the reference's.
#define CL_TARGET_OPENCL_VERSION 120
#include "CudaRuntime.h"
#include "LayerGPU.h"
#include "LayerSettingsCuda.h"

#include <CL/cl.h>
#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace
{
constexpr float kSentinel = -7.25f;

struct CopyCase
{
    const char* name;
    uint32_t inWidth, inHeight; // the decoded frame, its pitch being its width
    uint32_t destPitch, areaWidth, areaHeight, firstX, firstY;
    float ratioX, ratioY;
};

void PrintTo(const CopyCase& c, std::ostream* out)
{
    *out << c.name;
}

const CopyCase kCopyCases[] = {
    {"Identity", 40, 20, 40, 40, 20, 0, 0, 1.0f, 1.0f},
    {"HalfSize", 64, 32, 32, 32, 16, 0, 0, 2.0f, 2.0f},
    {"RatioOneAndAHalf", 48, 24, 32, 32, 16, 0, 0, 1.5f, 1.5f},
    {"FirstPixelMovesOnlyTheSample", 64, 48, 32, 17, 9, 10, 20, 1.0f, 1.0f},
    {"FirstPixelAndRatio", 32, 24, 24, 16, 8, 4, 2, 1.5f, 1.5f},
    // A 98x54 frame shown at 1/7 of a 3/7 decode: every third position lands on a whole column and row.
    {"RatioSevenThirds", 98, 54, 42, 42, 23, 0, 0, 7.0f / 3.0f, 7.0f / 3.0f},
};

// A decoded frame whose every value differs, alpha included.
std::vector<float> decodedFrame(const CopyCase& c)
{
    std::vector<float> pixels(size_t{c.inWidth} * c.inHeight * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = float(i / 4) * 0.001f + float(i % 4) * 0.25f;
    return pixels;
}

size_t outputSize(const CopyCase& c)
{
    return size_t{c.destPitch} * c.areaHeight * 4;
}

// What the copy must write: output pixel (X, Y) of the area is decoded pixel (floor((X + firstX) * ratioX),
// floor((Y + firstY) * ratioY)); everything else keeps the sentinel.
std::vector<float> referenceCopy(const CopyCase& c, const std::vector<float>& in)
{
    std::vector<float> out(outputSize(c), kSentinel);
    for (uint32_t Y = 0; Y < c.areaHeight; ++Y)
        for (uint32_t X = 0; X < c.areaWidth; ++X)
        {
            const auto x = size_t(std::floor(float(X + c.firstX) * c.ratioX));
            const auto y = size_t(std::floor(float(Y + c.firstY) * c.ratioY));
            for (size_t ch = 0; ch < 4; ++ch)
                out[(size_t{Y} * c.destPitch + X) * 4 + ch] = in[(y * c.inWidth + x) * 4 + ch];
        }
    return out;
}

// The CUDA runtime beside the plug-ins with its simulated device, and the copies a host makes to and from it.
class SimulatedCuda
{
public:
    SimulatedCuda()
    {
        setenv("CORVANTA_CUDA_SIMULATED_DEVICE", "1", 1);
        const std::filesystem::path folder = CORVANTA_PLUGIN_DIR;
        std::string error;
        EXPECT_TRUE(loadCudaRuntime(error, folder.wstring() + L"/")) << error;
        m_library = dlopen((folder / kCudaRuntimeFileName).c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(m_library, nullptr);
    }
    ~SimulatedCuda()
    {
        for (void* memory : m_allocations)
            call<cudaFreeFn>("cudaFree")(memory);
        if (m_library != nullptr)
            dlclose(m_library);
        unsetenv("CORVANTA_CUDA_SIMULATED_DEVICE");
    }
    SimulatedCuda(const SimulatedCuda&) = delete;
    SimulatedCuda& operator=(const SimulatedCuda&) = delete;

    void* upload(const std::vector<float>& values)
    {
        void* memory = nullptr;
        EXPECT_EQ(call<cudaMallocFn>("cudaMalloc")(&memory, values.size() * sizeof(float)), cudaSuccess);
        m_allocations.push_back(memory);
        EXPECT_EQ(call<cudaMemcpyFn>("cudaMemcpy")(memory, values.data(), values.size() * sizeof(float),
                                                   cudaMemcpyHostToDevice),
                  cudaSuccess);
        return memory;
    }
    std::vector<float> download(const void* memory, size_t count)
    {
        std::vector<float> values(count);
        EXPECT_EQ(call<cudaMemcpyFn>("cudaMemcpy")(values.data(), memory, count * sizeof(float),
                                                   cudaMemcpyDeviceToHost),
                  cudaSuccess);
        return values;
    }

private:
    template <typename Function> Function call(const char* name)
    {
        return reinterpret_cast<Function>(dlsym(m_library, name));
    }
    void* m_library = nullptr;
    std::vector<void*> m_allocations;
};

// The first OpenCL device, with the program built as a device without half floats builds it.
class OpenCLProgram
{
public:
    OpenCLProgram()
    {
        cl_platform_id platform = nullptr;
        if (clGetPlatformIDs(1, &platform, nullptr) != CL_SUCCESS ||
            clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &m_device, nullptr) != CL_SUCCESS)
            return;
        cl_int status = CL_SUCCESS;
        m_context = clCreateContext(nullptr, 1, &m_device, nullptr, nullptr, &status);
        m_queue = clCreateCommandQueue(m_context, m_device, 0, &status);
        const std::string source = layerSettingsKernelSource(false);
        const char* text = source.c_str();
        const size_t length = source.size();
        m_program = clCreateProgramWithSource(m_context, 1, &text, &length, &status);
        EXPECT_EQ(clBuildProgram(m_program, 1, &m_device, kLayerSettingsBuildOptions, nullptr, nullptr),
                  CL_SUCCESS);
    }
    ~OpenCLProgram()
    {
        if (m_program != nullptr)
            clReleaseProgram(m_program);
        if (m_queue != nullptr)
            clReleaseCommandQueue(m_queue);
        if (m_context != nullptr)
            clReleaseContext(m_context);
    }
    OpenCLProgram(const OpenCLProgram&) = delete;
    OpenCLProgram& operator=(const OpenCLProgram&) = delete;
    bool available() const { return m_program != nullptr; }

    // Runs the named kernel over a width x height area in 16 x 16 work groups, on `out` (read back whole)
    // and, when given, `in`; the other arguments follow the buffers in the kernel's order.
    template <typename... Args>
    std::vector<float> run(const char* kernelName, uint32_t width, uint32_t height,
                           const std::vector<float>* in, std::vector<float> out, const Args&... args)
    {
        cl_int status = CL_SUCCESS;
        cl_kernel kernel = clCreateKernel(m_program, kernelName, &status);
        EXPECT_EQ(status, CL_SUCCESS);
        cl_mem input = in != nullptr ? clCreateBuffer(m_context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR,
                                                      in->size() * sizeof(float),
                                                      const_cast<float*>(in->data()), &status)
                                     : nullptr;
        cl_mem output = clCreateBuffer(m_context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR,
                                       out.size() * sizeof(float), out.data(), &status);
        cl_uint index = 0;
        if (input != nullptr)
            clSetKernelArg(kernel, index++, sizeof(cl_mem), &input);
        clSetKernelArg(kernel, index++, sizeof(cl_mem), &output);
        (clSetKernelArg(kernel, index++, sizeof(args), &args), ...);
        const size_t local[2] = {16, 16};
        const size_t global[2] = {(width + 15) / 16 * 16, (height + 15) / 16 * 16};
        EXPECT_EQ(clEnqueueNDRangeKernel(m_queue, kernel, 2, nullptr, global, local, 0, nullptr, nullptr),
                  CL_SUCCESS);
        EXPECT_EQ(clEnqueueReadBuffer(m_queue, output, CL_TRUE, 0, out.size() * sizeof(float), out.data(), 0,
                                      nullptr, nullptr),
                  CL_SUCCESS);
        clReleaseMemObject(output);
        if (input != nullptr)
            clReleaseMemObject(input);
        clReleaseKernel(kernel);
        return out;
    }

private:
    cl_device_id m_device = nullptr;
    cl_context m_context = nullptr;
    cl_command_queue m_queue = nullptr;
    cl_program m_program = nullptr;
};

class KernelCopy : public testing::TestWithParam<CopyCase>
{
protected:
    void SetUp() override { setenv("POCL_CACHE_DIR", KERNEL_CACHE, 0); }
};

TEST_P(KernelCopy, OpenCLProgramCopiesAsTheReference)
{
    const CopyCase c = GetParam();
    OpenCLProgram program;
    if (!program.available())
        GTEST_SKIP() << "no OpenCL device";
    const std::vector<float> in = decodedFrame(c);
    const std::vector<float> out =
        program.run("kLayerSettings_Process_CUDA", c.areaWidth, c.areaHeight, &in,
                    std::vector<float>(outputSize(c), kSentinel), cl_uint(c.inWidth), cl_uint(c.destPitch),
                    cl_int(0), cl_int(0), cl_uint(c.areaWidth), cl_uint(c.areaHeight), cl_uint(c.firstX),
                    cl_uint(c.firstY), c.ratioX, c.ratioY);
    EXPECT_EQ(out, referenceCopy(c, in));
}

TEST_P(KernelCopy, SimulatedCudaDeviceCopiesAsTheReference)
{
    const CopyCase c = GetParam();
    SimulatedCuda cuda;
    ASSERT_TRUE(prepareLayerSettingsCudaKernels("KernelCopy"));
    const std::vector<float> in = decodedFrame(c);
    void* input = cuda.upload(in);
    void* output = cuda.upload(std::vector<float>(outputSize(c), kSentinel));
    launch_kLayerSettings_Process_CUDA(input, output, c.inWidth, c.destPitch, 0, 0, c.areaWidth, c.areaHeight,
                                       c.firstX, c.firstY, c.ratioX, c.ratioY);
    EXPECT_EQ(takeCudaKernelError("KernelCopy"), 0);
    EXPECT_EQ(cuda.download(output, outputSize(c)), referenceCopy(c, in));
}

INSTANTIATE_TEST_SUITE_P(Cases, KernelCopy, testing::ValuesIn(kCopyCases),
                         [](const testing::TestParamInfo<CopyCase>& info)
                         { return std::string(info.param.name); });

// The one-colour kernel over an area of 17 x 9 in rows of 32 pixels: alpha 1, the rest untouched.
std::vector<float> referenceOneColor()
{
    std::vector<float> out(size_t{32} * 9 * 4, kSentinel);
    for (size_t y = 0; y < 9; ++y)
        for (size_t x = 0; x < 17; ++x)
        {
            float* pixel = &out[(y * 32 + x) * 4];
            pixel[0] = 0.25f;
            pixel[1] = 0.5f;
            pixel[2] = 1.0f;
            pixel[3] = 1.0f;
        }
    return out;
}

TEST(KernelOneColor, BothFormsPaintOnlyTheArea)
{
    setenv("POCL_CACHE_DIR", KERNEL_CACHE, 0);
    const std::vector<float> sentinels(size_t{32} * 9 * 4, kSentinel);
    {
        SimulatedCuda cuda;
        ASSERT_TRUE(prepareLayerSettingsCudaKernels("KernelOneColor"));
        void* output = cuda.upload(sentinels);
        launch_kDisplayOneColorImage_GPU(output, 32, 0, 17, 9, 0.25f, 0.5f, 1.0f);
        EXPECT_EQ(takeCudaKernelError("KernelOneColor"), 0);
        EXPECT_EQ(cuda.download(output, sentinels.size()), referenceOneColor());
    }
    OpenCLProgram program;
    if (!program.available())
        GTEST_SKIP() << "no OpenCL device";
    EXPECT_EQ(program.run("kDisplayOneColorImage_GPU", 17, 9, nullptr, sentinels, cl_uint(32), cl_int(0),
                          cl_uint(17), cl_uint(9), 0.25f, 0.5f, 1.0f),
              referenceOneColor());
}

// The simulated device faults on a sample past the decoded frame, as a real device would, and each launch
// reports its own error: the next, sound launch succeeds.
TEST(KernelOnSimulatedCuda, AccessOutsideDeviceMemoryFailsOnlyItsLaunch)
{
    SimulatedCuda cuda;
    ASSERT_TRUE(prepareLayerSettingsCudaKernels("KernelOnSimulatedCuda"));
    void* input = cuda.upload(std::vector<float>(size_t{8} * 8 * 4, 0.5f));
    void* output = cuda.upload(std::vector<float>(size_t{8} * 8 * 4, kSentinel));
    launch_kLayerSettings_Process_CUDA(input, output, 8, 8, 0, 0, 8, 8, 0, 0, 2.0f, 2.0f);
    EXPECT_EQ(takeCudaKernelError("KernelOnSimulatedCuda"), 1);
    launch_kLayerSettings_Process_CUDA(input, output, 8, 8, 0, 0, 8, 8, 0, 0, 1.0f, 1.0f);
    EXPECT_EQ(takeCudaKernelError("KernelOnSimulatedCuda"), 0);
    EXPECT_EQ(cuda.download(output, size_t{8} * 8 * 4), std::vector<float>(size_t{8} * 8 * 4, 0.5f));
}
} // namespace
