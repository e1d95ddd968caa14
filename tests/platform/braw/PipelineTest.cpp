/*
 * Checks which decode pipelines the loaded RAW SDK library lists and what their decoded images
 * hold. Each test gets its own codec from the process-wide StandIn, the codec's configuration
 * interface and a small synthetic clip written into the temporary profile; frames 0 and 1 of it
 * are decoded. The tests expect CPU listed first, CUDA only while the simulated-device environment
 * variable is set, and OpenCL only when the host has an OpenCL platform. Images from each pipeline
 * are compared byte for byte with a CPU decode of the same frame. The CUDA tests also open the
 * CUDA runtime library directly to check its error state and which copies it accepts.
 */
#include "StandIn.h"
#include "braw/clip/ClipWriter.h"
#include "cuda/CudaRuntime.h"
#include "support/SdkCallbackDouble.h"
#include "support/TempProfile.h"

// CL/cl.h reads this define to choose which OpenCL API version it declares, so it has to come
// before the include.
#define CL_TARGET_OPENCL_VERSION 120
#include <CL/cl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace corvanta;
using namespace corvanta::test;

namespace
{
class BrawPipeline : public TempProfileTest
{
protected:
    void SetUp() override
    {
        TempProfileTest::SetUp();
        // Every test changes the pipeline through this interface, so SetUp stops the test if the
        // codec cannot provide it.
        ASSERT_EQ(m_codec->QueryInterface(IID_IBlackmagicRawConfiguration, m_config.putVoid()), S_OK);
        m_clip =
            openClip(m_codec.get(), writeClip(profile(), "p.braw", braw::makeClipDescription(64, 36, 24, 2)));
    }

    // Lists the pipelines in the order the iterator reports them, so front() is the first one
    // listed. Each call builds a new factory from the library.
    std::vector<BlackmagicRawPipeline> pipelines()
    {
        ComPtr<IBlackmagicRawPipelineIterator> it;
        EXPECT_EQ(StandIn::instance().factory()->CreatePipelineIterator(blackmagicRawInteropNone, it.put()),
                  S_OK);
        std::vector<BlackmagicRawPipeline> found;
        BlackmagicRawPipeline p = 0;
        // The walk ends when GetPipeline fails or yields 0. The result of Next is ignored, so only
        // GetPipeline can end the loop.
        while (it->GetPipeline(&p) == S_OK && p != 0)
        {
            found.push_back(p);
            it->Next();
        }
        return found;
    }

    // Returns an empty pointer when the factory has no device iterator for the pipeline, which is
    // how the tests check that a pipeline is absent. CreateDevice is only expected to succeed once
    // an iterator exists.
    ComPtr<IBlackmagicRawPipelineDevice> device(BlackmagicRawPipeline pipeline)
    {
        ComPtr<IBlackmagicRawPipelineDeviceIterator> it;
        ComPtr<IBlackmagicRawPipelineDevice> device;
        if (StandIn::instance().factory()->CreatePipelineDeviceIterator(pipeline, blackmagicRawInteropNone,
                                                                        it.put()) == S_OK)
        {
            EXPECT_EQ(it->CreateDevice(device.put()), S_OK);
        }
        return device;
    }

    // The default member initializer runs before SetUp, so the codec already exists when SetUp
    // queries it.
    ComPtr<IBlackmagicRaw> m_codec = StandIn::instance().codec();
    ComPtr<IBlackmagicRawConfiguration> m_config;
    ComPtr<IBlackmagicRawClip> m_clip;
};

// A first call with no output array only asks for the platform count. A failed call and a count of
// 0 both mean that OpenCL is not present.
bool openClPresent()
{
    cl_uint count = 0;
    return clGetPlatformIDs(0, nullptr, &count) == CL_SUCCESS && count > 0;
}

// Casts a symbol looked up in the opened runtime to the function type F; the result is null if the
// library does not export that name.
template <typename F> F cudaCall(void* library, const char* name)
{
    return reinterpret_cast<F>(dlsym(library, name));
}
} // namespace

// Compares the library file's size in bytes with a fixed expected value, so a library file of any
// other size in the plugin directory fails here.
TEST_F(BrawPipeline, LibraryHasTheSizeOfTheCurrentSdk)
{
    struct stat info = {};
    ASSERT_EQ(stat((pluginDir() / kBlackmagicRawLibraryName).c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 5836832);
}

TEST_F(BrawPipeline, CpuPipelineAlwaysAndCudaOnlyWhenSimulated)
{
    // Cleared first so that a value left set by another test in the same process cannot add a CUDA
    // pipeline.
    unsetenv("CORVANTA_CUDA_SIMULATED_DEVICE");
    const auto found = pipelines();
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front(), blackmagicRawPipelineCPU);
    EXPECT_EQ(std::count(found.begin(), found.end(), blackmagicRawPipelineCUDA), 0);
    EXPECT_EQ(std::count(found.begin(), found.end(), blackmagicRawPipelineOpenCL), openClPresent() ? 1 : 0);
    const auto cpu = device(blackmagicRawPipelineCPU);
    ASSERT_TRUE(cpu);
    BlackmagicRawInstructionSet set = 0;
    com::UniqueBstr name;
    ASSERT_EQ(cpu->GetInstructionSet(&set), S_OK);
    ASSERT_EQ(cpu->GetPipelineName(name.put()), S_OK);
    // Any of the three instruction sets passes, because which one the CPU device reports can
    // depend on the machine.
    EXPECT_TRUE(set == blackmagicRawInstructionSetAVX2 || set == blackmagicRawInstructionSetAVX ||
                set == blackmagicRawInstructionSetSSE41);
    EXPECT_EQ(name.str(), L"CPU");
    EXPECT_FALSE(device(blackmagicRawPipelineCUDA));
    // Without the simulated device, asking for CUDA or Metal fails with E_FAIL. The OpenCL test
    // gets E_INVALIDARG for its own null context.
    EXPECT_EQ(m_config->SetPipeline(blackmagicRawPipelineCUDA, nullptr, nullptr), E_FAIL);
    EXPECT_EQ(m_config->SetPipeline(blackmagicRawPipelineMetal, nullptr, nullptr), E_FAIL);
}

TEST_F(BrawPipeline, SimulatedCudaDeliversCudaTypedImagesTheRuntimeCopies)
{
    // The reference is decoded before the variable is set and the configuration changed, so it
    // comes from the default pipeline.
    const DecodedImage onCpu =
        decodeFrame(m_codec.get(), m_clip.get(), 0, {.format = blackmagicRawResourceFormatBGRAF32});
    setenv("CORVANTA_CUDA_SIMULATED_DEVICE", "1", 1);
    const auto cuda = device(blackmagicRawPipelineCUDA);
    ASSERT_TRUE(cuda);
    ASSERT_EQ(m_config->SetFromDevice(cuda.get()), S_OK);
    // The recording callback copies CUDA images out with the runtime's cudaMemcpy.
    const DecodedImage image =
        decodeFrame(m_codec.get(), m_clip.get(), 0, {.format = blackmagicRawResourceFormatBGRAF32});
    ASSERT_EQ(image.processResult, S_OK);
    EXPECT_EQ(image.type, blackmagicRawResourceTypeBufferCUDA);
    // The bytes can only match because RecordingCallback copied the CUDA buffer out through the
    // runtime's cudaMemcpy. Reading the buffer directly is what the next test shows to fault.
    EXPECT_EQ(image.bytes, onCpu.bytes);

    // dlopen of a path that is already loaded returns the same library with its reference count
    // raised. The error state checked below is therefore the one the recording callback's copy
    // also uses.
    void* runtime = dlopen((pluginDir() / kCudaRuntimeLibraryName).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(runtime, nullptr);
    int version = 0;
    ASSERT_EQ(cudaCall<cudaDriverGetVersionFn>(runtime, "cudaDriverGetVersion")(&version), cudaSuccess);
    EXPECT_EQ(version, kSimulatedCudaDriverVersion);
    std::vector<uint8_t> copy(image.bytes.size());
    const auto memcpyFn = cudaCall<cudaMemcpyFn>(runtime, "cudaMemcpy");
    // Host memory passed as the device side is refused, never read.
    EXPECT_EQ(memcpyFn(copy.data(), image.bytes.data(), copy.size(), cudaMemcpyDeviceToHost),
              cudaErrorInvalidValue);
    // cudaGetLastError reports the error left by the failed copy.
    EXPECT_EQ(cudaCall<cudaError_t (*)()>(runtime, "cudaGetLastError")(), cudaErrorInvalidValue);

    unsetenv("CORVANTA_CUDA_SIMULATED_DEVICE");
    ASSERT_EQ(cudaCall<cudaDriverGetVersionFn>(runtime, "cudaDriverGetVersion")(&version), cudaSuccess);
    // The same handle now reports driver version 0. The runtime therefore reads the variable on
    // each call, not once when it is loaded.
    EXPECT_EQ(version, 0);
    EXPECT_EQ(memcpyFn(copy.data(), image.bytes.data(), copy.size(), cudaMemcpyDeviceToHost),
              cudaErrorInsufficientDriver);
    using ErrorFn = cudaError_t (*)();
    using NameFn = const char* (*)(cudaError_t);
    // Peek returns the pending error and leaves it in place. The first Get returns it and clears
    // it, so the second Get sees cudaSuccess.
    EXPECT_EQ(cudaCall<ErrorFn>(runtime, "cudaPeekAtLastError")(), cudaErrorInsufficientDriver);
    EXPECT_EQ(cudaCall<ErrorFn>(runtime, "cudaGetLastError")(), cudaErrorInsufficientDriver);
    EXPECT_EQ(cudaCall<ErrorFn>(runtime, "cudaGetLastError")(), cudaSuccess);
    EXPECT_STREQ(cudaCall<NameFn>(runtime, "cudaGetErrorName")(cudaErrorInsufficientDriver),
                 "cudaErrorInsufficientDriver");
    // Drops only this test's reference. The handle held by the recording callback keeps the
    // library loaded.
    dlclose(runtime);
}

// Simulated device memory is no host memory: host code that reads it faults, as an engine that copied a CUDA
// image with memcpy would; only the runtime's copies reach it, in both directions and at any offset.
TEST_F(BrawPipeline, SimulatedCudaMemoryIsReachableOnlyThroughTheRuntime)
{
    setenv("CORVANTA_CUDA_SIMULATED_DEVICE", "1", 1);
    void* runtime = dlopen((pluginDir() / kCudaRuntimeLibraryName).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(runtime, nullptr);
    const auto mallocFn = cudaCall<cudaMallocFn>(runtime, "cudaMalloc");
    const auto memcpyFn = cudaCall<cudaMemcpyFn>(runtime, "cudaMemcpy");
    const auto freeFn = cudaCall<cudaFreeFn>(runtime, "cudaFree");
    void* device = nullptr;
    // A 100-byte allocation. The copies below use offsets up to its last byte and one beyond it.
    ASSERT_EQ(mallocFn(&device, 100), cudaSuccess);
    std::vector<uint8_t> bytes(100);
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        // The values wrap at 256. For example, i = 90 gives 630, which is stored as 118.
        bytes[i] = static_cast<uint8_t>(i * 7);
    }
    ASSERT_EQ(memcpyFn(device, bytes.data(), bytes.size(), cudaMemcpyHostToDevice), cudaSuccess);
    std::vector<uint8_t> back(10);
    // Offset 90 plus 10 bytes ends exactly at byte 100, the end of the allocation.
    ASSERT_EQ(memcpyFn(back.data(), static_cast<uint8_t*>(device) + 90, 10, cudaMemcpyDeviceToHost),
              cudaSuccess);
    EXPECT_EQ(back, std::vector<uint8_t>(bytes.begin() + 90, bytes.end()));
    // Offset 91 plus 10 bytes reaches byte 101, one beyond the allocation, so the copy is refused.
    EXPECT_EQ(memcpyFn(back.data(), static_cast<uint8_t*>(device) + 91, 10, cudaMemcpyDeviceToHost),
              cudaErrorInvalidValue);
    // A host-to-host copy whose source is device memory is refused as well.
    EXPECT_EQ(memcpyFn(back.data(), device, 10, cudaMemcpyHostToHost), cudaErrorInvalidValue);
    // The block runs in a child process that must die. Printing host[5] uses the value read, so
    // the compiler cannot drop the plain memcpy from device memory.
    EXPECT_DEATH(
        {
            std::vector<uint8_t> host(bytes.size());
            std::memcpy(host.data(), device, host.size());
            std::fprintf(stderr, "%d", host[5]);
        },
        "");
    EXPECT_EQ(freeFn(device), cudaSuccess);
    // A second free of the same pointer reports an invalid value.
    EXPECT_EQ(freeFn(device), cudaErrorInvalidValue);
    unsetenv("CORVANTA_CUDA_SIMULATED_DEVICE");
    dlclose(runtime);
}

TEST_F(BrawPipeline, OpenClImagesLiveInTheHostContext)
{
    if (!openClPresent())
    {
        GTEST_SKIP() << "no OpenCL platform";
    }
    // With OpenCL, a null context and queue fail as an invalid argument rather than with E_FAIL.
    EXPECT_EQ(m_config->SetPipeline(blackmagicRawPipelineOpenCL, nullptr, nullptr), E_INVALIDARG);
    const auto host = device(blackmagicRawPipelineOpenCL);
    ASSERT_TRUE(host);
    BlackmagicRawPipeline pipeline = 0;
    void* context = nullptr;
    void* queue = nullptr;
    // The device supplies its own context and queue, and the configuration gets them two lines
    // below.
    ASSERT_EQ(host->GetPipeline(&pipeline, &context, &queue), S_OK);
    ASSERT_NE(context, nullptr);
    // The reference for frame 1 is decoded before the pipeline changes, so it comes from the CPU.
    const DecodedImage cpu =
        decodeFrame(m_codec.get(), m_clip.get(), 1, {.format = blackmagicRawResourceFormatBGRAF32});
    ASSERT_EQ(m_config->SetPipeline(blackmagicRawPipelineOpenCL, context, queue), S_OK);

    std::vector<uint8_t> readBack;
    // RecordingCallback records no bytes for OpenCL buffers, so this callback reads the buffer
    // back itself. It chains the decode with default attributes and releases each job in its own
    // completion.
    struct Reader final : public SdkCallbackDouble
    {
        void ReadComplete(IBlackmagicRawJob* job, HRESULT, IBlackmagicRawFrame* frame) override
        {
            frame->SetResourceFormat(blackmagicRawResourceFormatBGRAF32);
            IBlackmagicRawJob* decode = nullptr;
            frame->CreateJobDecodeAndProcessFrame(nullptr, nullptr, &decode);
            decode->Submit();
            job->Release();
        }
        void ProcessComplete(IBlackmagicRawJob* job, HRESULT, IBlackmagicRawProcessedImage* image) override
        {
            BlackmagicRawResourceType type = 0;
            uint32_t size = 0;
            void* buffer = nullptr;
            void* ctx = nullptr;
            void* queue = nullptr;
            image->GetResourceType(&type);
            image->GetResourceSizeBytes(&size);
            image->GetResource(&buffer);
            image->GetResourceContextAndCommandQueue(&ctx, &queue);
            EXPECT_EQ(type, blackmagicRawResourceTypeBufferOpenCL);
            EXPECT_EQ(ctx, m_context);
            m_bytes->resize(size);
            // The read is blocking (CL_TRUE), so the bytes are in readBack before the job is
            // released and before FlushJobs returns.
            EXPECT_EQ(clEnqueueReadBuffer(static_cast<cl_command_queue>(queue), static_cast<cl_mem>(buffer),
                                          CL_TRUE, 0, size, m_bytes->data(), 0, nullptr, nullptr),
                      CL_SUCCESS);
            job->Release();
        }
        void* m_context = nullptr;
        std::vector<uint8_t>* m_bytes = nullptr;
    } reader;
    // Set after construction because the local struct has no constructor. readBack outlives the
    // callback's use of it because FlushJobs waits for both jobs.
    reader.m_context = context;
    reader.m_bytes = &readBack;
    ASSERT_EQ(m_codec->SetCallback(&reader), S_OK);
    IBlackmagicRawJob* job = nullptr;
    ASSERT_EQ(m_clip->CreateJobReadFrame(1, &job), S_OK);
    ASSERT_EQ(job->Submit(), S_OK);
    ASSERT_EQ(m_codec->FlushJobs(), S_OK);
    // The callback is detached before reader goes out of scope, so the codec keeps no pointer to
    // it.
    m_codec->SetCallback(nullptr);
    EXPECT_EQ(readBack, cpu.bytes);
}
