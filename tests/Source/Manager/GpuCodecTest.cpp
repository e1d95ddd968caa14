// Checks how the manager sets up, switches and uses its GPU codec, on top of the GPU-capable
// engine fixture. Tests watch the SDK library's live-object counts and the engine log to see what
// each setGPUCodec call created, kept or released. Error paths swap the instance's factory for one
// that fails at a chosen step and put the real one back before asserting. Pixel tests decode frame
// 0 on the CPU, read the same frame back from OpenCL or CUDA memory, and demand every byte within
// 1 of the CPU result.
#define CL_TARGET_OPENCL_VERSION 120
#include "CudaRuntime.h"
#include "EngineTestSupport.h"
#include "FailingFactory.h"
#include "GpuTestSupport.h"

#include <CL/cl.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <thread>

namespace fs = std::filesystem;
using corvanta::com::ComPtr;
using namespace corvanta::test;

namespace
{
std::vector<uint8_t> cpuPixels(const dnBRAW_Request& request)
{
    // The CPU resource is read as m_resourceSizeBytes bytes in host memory.
    const auto* bytes = static_cast<const uint8_t*>(request.m_resource);
    return {bytes, bytes + request.m_resourceSizeBytes};
}

std::vector<uint8_t> openClPixels(const dnBRAW_Request& request, cl_command_queue queue)
{
    std::vector<uint8_t> bytes(request.m_resourceSizeBytes);
    // A blocking read (CL_TRUE), so the bytes are complete when the call returns.
    EXPECT_EQ(clEnqueueReadBuffer(queue, static_cast<cl_mem>(request.m_resource), CL_TRUE, 0, bytes.size(),
                                  bytes.data(), 0, nullptr, nullptr),
              CL_SUCCESS);
    return bytes;
}

std::vector<uint8_t> cudaPixels(const dnBRAW_Request& request)
{
    std::vector<uint8_t> bytes(request.m_resourceSizeBytes);
    // The CUDA runtime's device-to-host copy kind.
    constexpr int kDeviceToHost = 2;
    EXPECT_NE(cudaRuntime(), nullptr);
    EXPECT_EQ(cudaRuntime()->cudaMemcpy(bytes.data(), request.m_resource, bytes.size(), kDeviceToHost), 0);
    return bytes;
}

void expectClose(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    // On a size mismatch the ASSERT returns from this helper and the byte comparison is skipped.
    ASSERT_EQ(a.size(), b.size());
    size_t far = 0;
    for (size_t i = 0; i < a.size(); ++i)
        far += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i])) > 1 ? 1 : 0;
    EXPECT_EQ(far, 0u);
}
} // namespace

class GpuCodecTest : public GpuEngineTest
{
protected:
    // Decodes frame 0 of `clipID` as 8-bit RGBA and keeps the processed image in the request.
    void decode(dnBRAW_Request& request, uint64_t clipID, bool gpu)
    {
        // Frame 0 of a two-frame clip, with no host buffer; gpu selects the GPU codec.
        request.setup(0, 2, clipID, nullptr, 0, TargetPixelFormat::BGRA_32_UP, gpu);
        request.m_resourceFormat = blackmagicRawResourceFormatRGBAU8;
        request.m_decodeScale = blackmagicRawResolutionScaleFull;
        ASSERT_EQ(theManager()->ProcessFrameSync(&request, false, false), 0u);
        ASSERT_FALSE(request.failed());
        ASSERT_TRUE(request.m_processedImage);
    }
};

TEST_F(GpuCodecTest, SameFrameworkCreatesNothing)
{
    bringUp(PluginKind::SourceSettings);
    const int64_t codecs = sdkLiveObjects("codec");
    // After a SourceSettings bring-up the GPU framework is already Unknown, so asking for Unknown
    // again creates no codec.
    EXPECT_EQ(dnBRAW_Manager::setGPUCodec(GPUFramework::Unknown, nullptr, nullptr), 0u);
    EXPECT_TRUE(logHas("GPU Codec is already set to the good framework"));
    EXPECT_EQ(sdkLiveObjects("codec"), codecs);
}

TEST_F(GpuCodecTest, AnotherOpenClQueueGetsACodecOfItsOwn)
{
    bringUpWithGpu();
    OpenClQueue first;
    OpenClQueue second;
    ASSERT_TRUE(first.ok() && second.ok());
    ASSERT_EQ(dnBRAW_Manager::setGPUCodec(GPUFramework::OpenCL, first.context, first.queue), 0u);
    const int64_t codecs = sdkLiveObjects("codec");
    // The same context and queue again is skipped: no new codec and no second log line.
    ASSERT_EQ(dnBRAW_Manager::setGPUCodec(GPUFramework::OpenCL, first.context, first.queue), 0u);
    EXPECT_EQ(sdkLiveObjects("codec"), codecs);
    ASSERT_EQ(dnBRAW_Manager::setGPUCodec(GPUFramework::OpenCL, second.context, second.queue), 0u);
    // A different queue sets up a fresh codec, yet the count stays the same, so the previous GPU
    // codec is gone by then; the two log lines are the first call and this one.
    EXPECT_EQ(sdkLiveObjects("codec"), codecs);
    EXPECT_EQ(logCount("Setting GPU Codec to OPENCL"), 2u);
}

struct MissingDeviceCase
{
    const char* name;
    GPUFramework framework;
    const char* pipelineLine;
};

// Test names and failure messages show the case by its name.
void PrintTo(const MissingDeviceCase& c, std::ostream* out)
{
    *out << c.name;
}

class GpuCodecMissingDeviceTest : public GpuCodecTest, public testing::WithParamInterface<MissingDeviceCase>
{
};

// A deliverable that never brought GPU pipelines up has no device records.
TEST_P(GpuCodecMissingDeviceTest, RefusesWithoutTouchingTheCodec)
{
    bringUp(PluginKind::SourceSettings);
    // Without device records every framework is refused with 1 and the GPU framework stays
    // Unknown.
    EXPECT_EQ(dnBRAW_Manager::setGPUCodec(GetParam().framework, nullptr, nullptr), 1u);
    EXPECT_TRUE(logHas(GetParam().pipelineLine));
    // The device line is expected for each named framework and not for the value cast from 9,
    // which only gets "Framework unknown !".
    EXPECT_EQ(logHas("Device is nullptr - Impossible to setup GPU Codec"),
              GetParam().framework != static_cast<GPUFramework>(9));
    EXPECT_EQ(gpuFramework(), GPUFramework::Unknown);
}

INSTANTIATE_TEST_SUITE_P(
    Frameworks, GpuCodecMissingDeviceTest,
    testing::Values(MissingDeviceCase{"CUDA", GPUFramework::CUDA, "Pipeline CUDA Nullptr !"},
                    MissingDeviceCase{"OpenCL", GPUFramework::OpenCL, "Pipeline OpenCL Nullptr !"},
                    MissingDeviceCase{"Metal", GPUFramework::Metal, "Pipeline Metal Nullptr !"},
                    MissingDeviceCase{"Unknown", static_cast<GPUFramework>(9), "Framework unknown !"}),
    [](const testing::TestParamInfo<MissingDeviceCase>& info) { return std::string(info.param.name); });

struct SetupFailureCase
{
    const char* name;
    FailingStep step;
    GPUFramework working;
    GPUFramework framework;
    const char* line;
};

// Test names and failure messages show the case by its name.
void PrintTo(const SetupFailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class GpuCodecSetupFailureTest : public GpuCodecTest, public testing::WithParamInterface<SetupFailureCase>
{
};

TEST_P(GpuCodecSetupFailureTest, KeepsTheWorkingCodecAndItsClips)
{
    const SetupFailureCase& c = GetParam();
    bringUpWithGpu();
    const uint64_t clipID = addClip("kept.braw", 2);
    OpenClQueue openCl;
    ASSERT_TRUE(openCl.ok());
    // The working framework is set with the OpenCL queue, which the CUDA cases also pass.
    ASSERT_EQ(dnBRAW_Manager::setGPUCodec(c.working, openCl.context, openCl.queue), 0u);
    IBlackmagicRawClip* gpuClip = gpuClipOf(clipID);
    ASSERT_NE(gpuClip, nullptr);

    dnBRAW_Instance& instance = *theInstance();
    ComPtr<IBlackmagicRawFactory> real = instance.m_factory;
    // The failing factory serves only this one call; the real one is put back before any check, so
    // later codecs and teardown use it.
    instance.m_factory = failingFactory(c.step);
    EXPECT_EQ(dnBRAW_Manager::setGPUCodec(c.framework, openCl.context, openCl.queue), 1u);
    instance.m_factory = real;
    EXPECT_TRUE(logHas(c.line)) << c.line;
    // A failed switch leaves the previous framework and the very same GPU clip object in place.
    EXPECT_EQ(gpuFramework(), c.working);
    EXPECT_EQ(gpuClipOf(clipID), gpuClip);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, GpuCodecSetupFailureTest,
    testing::Values(SetupFailureCase{"Create", FailingStep::CreateCodec, GPUFramework::CUDA,
                                     GPUFramework::OpenCL, "Impossible to create new Codec : "},
                    SetupFailureCase{"Callback", FailingStep::SetCallback, GPUFramework::CUDA,
                                     GPUFramework::OpenCL, "Impossible to set Callback on new Codec : "},
                    SetupFailureCase{"Config", FailingStep::QueryConfiguration, GPUFramework::OpenCL,
                                     GPUFramework::CUDA, "Impossible to query Config on new Codec : "},
                    SetupFailureCase{"OpenClPipeline", FailingStep::SetDevice, GPUFramework::CUDA,
                                     GPUFramework::OpenCL,
                                     "Impossible to Set OpenCL pipeline on new Codec: "},
                    SetupFailureCase{"CudaDevice", FailingStep::SetDevice, GPUFramework::OpenCL,
                                     GPUFramework::CUDA, "Impossible to SetFromDevice on new Codec : "}),
    [](const testing::TestParamInfo<SetupFailureCase>& info) { return std::string(info.param.name); });

TEST_F(GpuCodecTest, OpenClPipelineNeedsTheHostsQueue)
{
    bringUpWithGpu();
    // Null context and queue make the OpenCL pipeline step fail, so no GPU codec is set.
    EXPECT_EQ(dnBRAW_Manager::setGPUCodec(GPUFramework::OpenCL, nullptr, nullptr), 1u);
    EXPECT_TRUE(logHas("Impossible to Set OpenCL pipeline on new Codec: "));
    EXPECT_EQ(gpuFramework(), GPUFramework::Unknown);
}

TEST_F(GpuCodecTest, SwitchingReopensEveryClipOnTheNewCodec)
{
    bringUpWithGpu();
    std::vector<uint64_t> clips;
    for (int i = 0; i < 3; ++i)
        clips.push_back(addClip("clip" + std::to_string(i) + ".braw", 2));
    ASSERT_EQ(dnBRAW_Manager::setGPUCodec(GPUFramework::CUDA, nullptr, nullptr), 0u);
    std::vector<IBlackmagicRawClip*> onCuda;
    for (uint64_t clip : clips)
    {
        onCuda.push_back(gpuClipOf(clip));
        EXPECT_NE(onCuda.back(), nullptr);
    }
    // Two codecs: the manager's main one and the single GPU codec.
    EXPECT_EQ(sdkLiveObjects("codec"), 2);

    const uint64_t late = addClip("late.braw", 2);
    // A clip added after the GPU codec exists is not opened on it until createGPUClipIfNeeded is
    // called.
    EXPECT_EQ(gpuClipOf(late), nullptr);
    dnBRAW_Manager::createGPUClipIfNeeded(*theManager()->GetClip(late));
    EXPECT_NE(gpuClipOf(late), nullptr);
    EXPECT_TRUE(logHas("Opening Clip on GPU Codec"));
    clips.push_back(late);

    OpenClQueue openCl;
    ASSERT_TRUE(openCl.ok());
    ASSERT_EQ(dnBRAW_Manager::setGPUCodec(GPUFramework::OpenCL, openCl.context, openCl.queue), 0u);
    EXPECT_EQ(gpuFramework(), GPUFramework::OpenCL);
    // Still two codecs after the switch, so the CUDA codec was released; 8 clips are the 4 clips
    // open on both the main and the GPU codec.
    EXPECT_EQ(sdkLiveObjects("codec"), 2);
    EXPECT_EQ(sdkLiveObjects("clip"), 8);
    for (size_t i = 0; i < clips.size(); ++i)
    {
        EXPECT_NE(gpuClipOf(clips[i]), nullptr);
        if (i < onCuda.size())
        {
            // Each clip opened on CUDA was reopened on the OpenCL codec as a new clip object.
            EXPECT_NE(gpuClipOf(clips[i]), onCuda[i]);
        }
    }
    EXPECT_TRUE(logHas("Setting GPU Codec to OPENCL"));

    ASSERT_EQ(dnBRAW_Manager::setGPUCodec(GPUFramework::CUDA, nullptr, nullptr), 0u);
    EXPECT_EQ(gpuFramework(), GPUFramework::CUDA);
    // Switching back reopens the 4 clips again without leaving the OpenCL copies alive.
    EXPECT_EQ(sdkLiveObjects("clip"), 8);
}

TEST_F(GpuCodecTest, AClipThatCannotBeReopenedStaysOffTheGpu)
{
    bringUpWithGpu();
    const uint64_t kept = addClip("kept.braw", 2);
    const uint64_t gone = addClip("gone.braw", 2);
    const std::wstring gonePath = theManager()->GetClip(gone)->m_path;
    // The file disappears after the clip was added, so only its reopening on the new codec fails.
    fs::remove(gonePath);
    // One clip that cannot be reopened does not fail the switch; the other clip still reaches the
    // GPU.
    ASSERT_EQ(dnBRAW_Manager::setGPUCodec(GPUFramework::CUDA, nullptr, nullptr), 0u);
    EXPECT_NE(gpuClipOf(kept), nullptr);
    EXPECT_EQ(gpuClipOf(gone), nullptr);
    EXPECT_TRUE(logHas("Impossible to OpenClip : " + fs::path(gonePath).string() + " : "));
}

TEST_F(GpuCodecTest, JoinAndSubmitWithoutAGpuCodecFail)
{
    bringUp(PluginKind::SourceSettings);
    const uint64_t clipID = addClip("cpu.braw", 2);
    EXPECT_EQ(theManager()->Join(true), 1u);
    EXPECT_TRUE(logHas("Join - No GPU Codec to join"));
    // The failed Join leaves the manager's last result at 0.
    EXPECT_EQ(theManager()->m_lastResult.load(), 0);
    dnBRAW_Request request(true);
    request.setup(0, 2, clipID, nullptr, 0, TargetPixelFormat::BGRA_32_UP, true);
    // The inner catch checks the message and rethrows, so EXPECT_THROW still sees the
    // runtime_error.
    EXPECT_THROW(
        {
            try
            {
                theManager()->AddProcessFrameAsync(&request, false, false);
            }
            catch (const std::runtime_error& error)
            {
                EXPECT_STREQ(error.what(), "AddProcessFrameAsync - GPUbmClip is nullptr");
                throw;
            }
        },
        std::runtime_error);
}

TEST_F(GpuCodecTest, OpenClAndCudaDecodeTheCpuPixels)
{
    bringUpWithGpu();
    const uint64_t clipID = addClip("pixels.braw", 2);
    dnBRAW_Request cpu(true);
    decode(cpu, clipID, false);
    EXPECT_EQ(cpu.m_resourceType, blackmagicRawResourceTypeBufferCPU);
    const std::vector<uint8_t> expected = cpuPixels(cpu);
    // 64 × 36 pixels at 4 bytes each, 9216 bytes.
    EXPECT_EQ(expected.size(), 64u * 36u * 4u);
    // Released only after its pixels were copied out.
    cpu.Release();

    OpenClQueue openCl;
    ASSERT_TRUE(openCl.ok());
    ASSERT_EQ(dnBRAW_Manager::setGPUCodec(GPUFramework::OpenCL, openCl.context, openCl.queue), 0u);
    dnBRAW_Request onOpenCl(true);
    decode(onOpenCl, clipID, true);
    EXPECT_EQ(onOpenCl.m_resourceType, blackmagicRawResourceTypeBufferOpenCL);
    EXPECT_TRUE(onOpenCl.m_onGPU);
    expectClose(openClPixels(onOpenCl, static_cast<cl_command_queue>(openCl.queue)), expected);
    onOpenCl.Release();

    // The CUDA switch passes no context or queue.
    ASSERT_EQ(dnBRAW_Manager::setGPUCodec(GPUFramework::CUDA, nullptr, nullptr), 0u);
    dnBRAW_Request onCuda(true);
    decode(onCuda, clipID, true);
    EXPECT_EQ(onCuda.m_resourceType, blackmagicRawResourceTypeBufferCUDA);
    expectClose(cudaPixels(onCuda), expected);
    onCuda.Release();
}

// The user edits the sidecar of a clip an effect's GPU render holds on the GPU codec too: the reload reaches
// that copy as well, whose frames then follow the new sidecar as the main codec's do.
TEST_F(GpuCodecTest, SidecarReloadReachesTheClipOnTheGpuCodec)
{
    bringUpWithGpu();
    const uint64_t clipID = addClip("edited.braw", 2);
    ASSERT_EQ(dnBRAW_Manager::setGPUCodec(GPUFramework::CUDA, nullptr, nullptr), 0u);
    dnBRAW_Request opened(true);
    decode(opened, clipID, true);
    // Pixels from before the edit, kept to show the sidecar changes the image.
    const std::vector<uint8_t> before = cudaPixels(opened);
    opened.Release();

    writeFile(fs::path(theManager()->GetClip(clipID)->m_path).replace_extension(".sidecar"),
              R"({"iso": {"00:00:00:00": 1600}, "white_balance_kelvin": {"00:00:00:00": 3200}})");
    ASSERT_EQ(theManager()->ReloadSidecar(clipID), S_OK);
    dnBRAW_Request cpu(true);
    decode(cpu, clipID, false);
    const std::vector<uint8_t> expected = cpuPixels(cpu);
    cpu.Release();
    // The reloaded CPU frame must differ, or the GPU comparison would prove nothing.
    EXPECT_NE(before, expected);
    dnBRAW_Request onCuda(true);
    decode(onCuda, clipID, true);
    expectClose(cudaPixels(onCuda), expected);
    onCuda.Release();
}

// An image the SDK cannot describe fails the decode on the GPU paths as on the CPU path; none of them hands
// the host an empty success.
TEST_F(GpuCodecTest, ImageThatCannotBeDescribedFailsTheDecodeOnEveryPath)
{
    bringUpWithGpu();
    // The clip's GetResourceType failure switch makes the SDK unable to describe its images.
    const uint64_t clipID = addClip("undescribed.braw", 2, {{"GetResourceType", -1}});
    OpenClQueue openCl;
    ASSERT_TRUE(openCl.ok());
    const struct
    {
        const char* name;
        bool gpu;
        GPUFramework framework;
    } paths[] = {{"CPU", false, GPUFramework::Unknown},
                 {"OpenCL", true, GPUFramework::OpenCL},
                 {"CUDA", true, GPUFramework::CUDA}};
    for (const auto& path : paths)
    {
        SCOPED_TRACE(path.name);
        if (path.gpu)
        {
            // Switching on each GPU pass also reopens the clip on that framework's codec.
            ASSERT_EQ(dnBRAW_Manager::setGPUCodec(path.framework, openCl.context, openCl.queue), 0u);
        }
        dnBRAW_Request request(true);
        request.setup(0, 2, clipID, nullptr, 0, TargetPixelFormat::BGRA_32_UP, path.gpu);
        // ProcessFrameSync still returns 0; the failure shows only on the request itself.
        EXPECT_EQ(theManager()->ProcessFrameSync(&request, false, false), 0u);
        EXPECT_TRUE(request.failed());
        EXPECT_TRUE(request.m_decodeFailed);
        EXPECT_FALSE(request.m_processedImage);
        EXPECT_EQ(request.m_resource, nullptr);
        request.Release();
    }
    // One ProcessComplete error line per path, three in all.
    EXPECT_EQ(logCount("] Result Error during ProcessComplete : "), 3u);
    // No SDK image may outlive the failed decodes.
    EXPECT_EQ(sdkLiveObjects("image"), 0);
}

// Hosts ask for the GPU codec before every GPU render: asking for the one already set never waits for the
// GPU decodes of other threads, which hold the codec's lock shared while they wait for their jobs.
TEST_F(GpuCodecTest, UnchangedFrameworkDoesNotWaitForGpuDecodes)
{
    bringUpWithGpu();
    ASSERT_EQ(dnBRAW_Manager::setGPUCodec(GPUFramework::CUDA, nullptr, nullptr), 0u);
    dnBRAW_Manager& manager = *theManager();
    std::atomic<bool> done{false};
    uint32_t result = 1;
    std::thread render;
    {
        // The shared lock plays a GPU decode in progress and is held until this block ends.
        dnSharedLock decoding(manager.GPUCodecMutex, "GPUCodecMutex", __FILE__, "decoding");
        render = std::thread(
            [&]
            {
                result = dnBRAW_Manager::setGPUCodec(GPUFramework::CUDA, nullptr, nullptr);
                done = true;
            });
        // A render that waits for the lock says so in the log; the decode then lets go so the test ends.
        while (!done && !logHas("No try_lock GPUCodecMutex Will wait for it !"))
            std::this_thread::yield();
    }
    render.join();
    EXPECT_EQ(result, 0u);
    // The unchanged framework returned without ever waiting for the lock.
    EXPECT_FALSE(logHas("No try_lock GPUCodecMutex Will wait for it !"));
    EXPECT_EQ(gpuFramework(), GPUFramework::CUDA);
}

// The old GPU codec is flushed before it is released: the stand-in records any codec released with a job
// still running, as the real SDK does not wait for them.
TEST_F(GpuCodecTest, SwitchingFlushesTheOldCodecFirst)
{
    dnBRAW_Manager& manager = bringUpWithGpu();
    // The clip's SlowDecode switch keeps the job running while the switch happens.
    const uint64_t clipID = addClip("slow.braw", 2, {{"SlowDecode", 0}});
    ASSERT_EQ(dnBRAW_Manager::setGPUCodec(GPUFramework::CUDA, nullptr, nullptr), 0u);
    const int64_t before = sdkViolations();
    CountingRequest* request = new CountingRequest(&m_counters);
    request->setup(0, 2, clipID, nullptr, 0, TargetPixelFormat::BGRA_32_UP, true);
    // The request goes to the CUDA codec's queue and is still running when the switch begins.
    ASSERT_EQ(manager.AddProcessFrameAsync(request, false, false), 0u);
    OpenClQueue openCl;
    ASSERT_TRUE(openCl.ok());
    ASSERT_EQ(dnBRAW_Manager::setGPUCodec(GPUFramework::OpenCL, openCl.context, openCl.queue), 0u);
    std::string violation;
    // No new misuse means the old codec had no running job when it was released.
    EXPECT_EQ(sdkViolations(&violation), before) << violation;
    // The queued request was converted once, on the old codec, before the switch returned.
    EXPECT_EQ(m_counters.processed.load(), 1);
    // Flushed here so the request's job finishes before the fixture tears the engine down.
    manager.FlushQueue(kAllQueues);
}
