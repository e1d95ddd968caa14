// The layer-settings GPU render on the simulator's OpenCL device (PoCL) and on the simulated CUDA device:
// set-up, the copy kernel against the CPU render, the error image, the fall-back after a failure, and a clean
// set-down.
#include "EffectFixture.h"
#include "GpuContext.h"
#include "host/effect/pf_suites.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace corvanta::test;
using namespace hostsim;

namespace
{
constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 36;
constexpr int32_t kFrames = 4;
constexpr float kSentinel = -7.0f;

class LayerGpuRender : public EffectIntegrationTest
{
protected:
    void SetUp() override
    {
        EffectIntegrationTest::SetUp();
        setenv("POCL_CACHE_DIR", KERNEL_CACHE, 0);
        writeFile(profile() / "AppData/Roaming/Dorunel/Corvanta/Corvanta_options.ini",
                  "[AfterEffects]\naeLayerSettingsGPUEnabled2=true\n");
    }

    // After Effects with the layer-settings effect, on a clip of kFrames frames made with `clipArguments`.
    EffectProcessOptions layerOptions(const std::vector<std::string>& clipArguments = {})
    {
        std::vector<std::string> arguments = {"--frames", std::to_string(kFrames)};
        arguments.insert(arguments.end(), clipArguments.begin(), clipArguments.end());
        return options(host::fourCC("FXTC"), "Corvanta_Layer_Settings.aex", makeClip("A001.braw", arguments));
    }

    // Loads the effect and applies it to the layer of a kWidth x kHeight comp as long as the clip.
    static void apply(EffectProcess& process)
    {
        ASSERT_TRUE(process.load()) << process.error();
        Comp& comp = *process.host().project().comps.front();
        comp.width = kWidth;
        comp.height = kHeight;
        comp.durationSeconds = double(kFrames) / comp.fps;
        ASSERT_EQ(process.globalSetup(), PF_Err_NONE);
        ASSERT_EQ(process.apply(), PF_Err_NONE);
    }

    std::unique_ptr<EffectProcess> applied(std::vector<std::string> faults = {},
                                           const std::filesystem::path& systemRoot = {})
    {
        auto o = layerOptions();
        o.faults = std::move(faults);
        o.systemRoot = systemRoot;
        auto process = std::make_unique<EffectProcess>(std::move(o));
        apply(*process);
        return process;
    }
};

class LayerGpu : public LayerGpuRender
{
protected:
    void SetUp() override
    {
        LayerGpuRender::SetUp();
        if (GpuContext::get() == nullptr)
            GTEST_SKIP() << "no OpenCL device";
    }
};

// The CUDA runtime beside the plug-in simulates its device, which runs the kernels' host form.
class LayerCuda : public LayerGpuRender
{
protected:
    void SetUp() override
    {
        setenv("CORVANTA_CUDA_SIMULATED_DEVICE", "1", 1);
        LayerGpuRender::SetUp();
    }
    void TearDown() override
    {
        LayerGpuRender::TearDown();
        unsetenv("CORVANTA_CUDA_SIMULATED_DEVICE");
    }
};

// The largest difference between the first width x height pixels of a GPU world read back and a float CPU
// render, channel by channel.
float largestDifference(const HostWorld& gpu, const HostWorld& cpu, int32_t width, int32_t height)
{
    float most = 0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                most = std::max(most, std::fabs(gpu.channel(x, y, c) - cpu.channel(x, y, c)));
    return most;
}

// Values past each row's first `width` pixels that no longer hold the sentinel.
size_t writtenPastTheArea(const HostWorld& world, int32_t width)
{
    size_t written = 0;
    for (int32_t y = 0; y < world.world.height; ++y)
        for (size_t offset = size_t(width) * 16; offset < size_t(world.world.rowbytes); offset += 4)
        {
            float v = 0;
            std::memcpy(&v, world.buffer.data() + size_t(y) * size_t(world.world.rowbytes) + offset,
                        sizeof(v));
            written += v == kSentinel ? 0 : 1;
        }
    return written;
}

TEST_F(LayerGpu, OpenCLRenderEqualsTheFloatCpuRender)
{
    auto process = applied();
    const uint32_t baseline = GpuContext::get()->referenceCount();
    ASSERT_EQ(process->host().gpuDeviceSetup(PF_GPU_Framework_OPENCL), PF_Err_NONE);
    ASSERT_TRUE(process->host().gpuReady());
    HostWorld cpu(kWidth, kHeight, PF_PixelFormat_ARGB128);
    ASSERT_EQ(process->host().renderSmart(*process->instance(), 2, cpu), PF_Err_NONE);
    HostWorld gpu = HostWorld::gpu(kWidth, kHeight, 32, kSentinel);
    ASSERT_EQ(process->host().renderSmartGpu(*process->instance(), 2, gpu), PF_Err_NONE);
    EXPECT_NE(process->host().lastPreRender().flags & PF_RenderOutputFlag_GPU_RENDER_POSSIBLE, 0u);
    EXPECT_LE(largestDifference(gpu, cpu, kWidth, kHeight), 1e-6f);
    // The row padding past each row's pixels is never written.
    float padding = 0;
    std::memcpy(&padding, gpu.buffer.data() + kWidth * 16, sizeof(padding));
    EXPECT_EQ(padding, kSentinel);
    ASSERT_EQ(process->host().gpuDeviceSetdown(), PF_Err_NONE);
    gpu.gpuMemory.reset();
    // The decoder's own pipeline keeps the context until the effect's global set-down.
    EXPECT_EQ(process->finish(), "");
    EXPECT_EQ(GpuContext::get()->referenceCount(), baseline);
}

// A machine without an OpenCL loader: the system folder holds none, so the effect cannot load OpenCL. It
// still sets up, declines the host's OpenCL device with the reason in its log, and the layer renders on the
// CPU.
TEST_F(LayerGpu, WithoutAnOpenCLLoaderTheLayerRendersOnTheCpuAndTheLogSaysWhy)
{
    const std::filesystem::path root = profile() / "system-without-opencl";
    std::filesystem::create_directories(root);
    writeFile(profile() / "AppData/Roaming/Dorunel/Corvanta/Corvanta_options.ini",
              "[General]\nlogging=INFO\n[AfterEffects]\naeLayerSettingsGPUEnabled2=true\n");
    auto process = applied({}, root);
    ASSERT_EQ(process->host().gpuDeviceSetup(PF_GPU_Framework_OPENCL), PF_Err_NONE);
    EXPECT_FALSE(process->host().gpuReady());
    HostWorld cpu(kWidth, kHeight, PF_PixelFormat_ARGB128);
    ASSERT_EQ(process->host().renderSmart(*process->instance(), 2, cpu), PF_Err_NONE);
    EXPECT_EQ(process->host().lastPreRender().flags & PF_RenderOutputFlag_GPU_RENDER_POSSIBLE, 0u);
    EXPECT_EQ(process->finish(), "");
    const std::string log =
        readFile(profile() / "AppData/Roaming/Dorunel/Corvanta/Logs/Corvanta_Layer_Settings.log");
    EXPECT_NE(log.find("OpenCL can not be loaded, layers render on the CPU"), std::string::npos) << log;
    EXPECT_NE(log.find("system-without-opencl/"), std::string::npos) << log;
}

// Pixels of a GPU world read back, counted where they still hold the sentinel in every channel.
size_t sentinelPixels(const HostWorld& world)
{
    size_t count = 0;
    for (int32_t y = 0; y < world.world.height; ++y)
        for (int32_t x = 0; x < world.world.width; ++x)
        {
            bool untouched = true;
            for (int c = 0; c < 4; ++c)
            {
                float v = 0;
                std::memcpy(&v,
                            world.buffer.data() + size_t(y) * size_t(world.world.rowbytes) + size_t(x) * 16 +
                                size_t(c) * 4,
                            sizeof(v));
                untouched = untouched && v == kSentinel;
            }
            count += untouched ? 1 : 0;
        }
    return count;
}

TEST_F(LayerGpu, GpuOutputOtherThanFloatBgraIsRefusedUntouched)
{
    for (uint32_t format : {uint32_t(PF_PixelFormat_ARGB128), uint32_t(PF_PixelFormat_ARGB64)})
    {
        SCOPED_TRACE(format);
        auto process = applied();
        ASSERT_EQ(process->host().gpuDeviceSetup(PF_GPU_Framework_OPENCL), PF_Err_NONE);
        HostWorld gpu = HostWorld::gpu(kWidth, kHeight, 0, kSentinel);
        gpu.pixelFormat = format; // the host hands a GPU world of another layout
        EXPECT_EQ(process->host().renderSmartGpu(*process->instance(), 1, gpu),
                  PF_Err_INTERNAL_STRUCT_DAMAGED);
        EXPECT_EQ(sentinelPixels(gpu), size_t(kWidth) * size_t(kHeight)); // nothing launched
        HostWorld next = HostWorld::gpu(kWidth, kHeight, 0, kSentinel);
        EXPECT_EQ(process->host().renderSmartGpu(*process->instance(), 2, next), PF_Err_NONE);
        EXPECT_EQ(process->host().lastPreRender().flags & PF_RenderOutputFlag_GPU_RENDER_POSSIBLE, 0u);
        EXPECT_EQ(process->finish(), "");
    }
}

// A render area wider or taller than the decoded frame, by one pixel or more, would make the copy kernel read
// past the decoded image: it is refused before any launch as a failed copy (the orange error image, answered
// with 0), and every decoded image is given back (the context's count returns to its baseline).
TEST_F(LayerGpu, RenderAreaPastTheDecodedFrameIsRefusedAndReleasesTheImage)
{
    struct Case
    {
        int32_t width, height;
    };
    for (const Case c : {Case{kWidth + 8, kHeight}, Case{kWidth, kHeight + 4}, Case{kWidth + 1, kHeight},
                         Case{kWidth, kHeight + 1}})
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        auto process = applied();
        const uint32_t baseline = GpuContext::get()->referenceCount();
        ASSERT_EQ(process->host().gpuDeviceSetup(PF_GPU_Framework_OPENCL), PF_Err_NONE);
        {
            HostWorld gpu = HostWorld::gpu(c.width, c.height, 0, kSentinel);
            EXPECT_EQ(process->host().renderSmartGpu(*process->instance(), 1, gpu), PF_Err_NONE);
            EXPECT_EQ(gpu.channel(c.width - 1, c.height - 1, 1), 1.0f); // orange error image
            EXPECT_EQ(gpu.channel(c.width - 1, c.height - 1, 2), 0.5f);
            EXPECT_EQ(gpu.channel(c.width - 1, c.height - 1, 3), 0.0f);
        }
        ASSERT_EQ(process->host().gpuDeviceSetdown(), PF_Err_NONE);
        EXPECT_EQ(process->finish(), "");
        EXPECT_EQ(GpuContext::get()->referenceCount(), baseline);
    }
}

// An area 17 x 9 runs two work groups across and one down: the work items past it write nothing, so the
// row padding (room for 15 more pixels) keeps the sentinel while the area shows the layer's first pixels.
TEST_F(LayerGpu, PartialAreaWritesOnlyItsPixels)
{
    constexpr int32_t kAreaWidth = 17;
    constexpr int32_t kAreaHeight = 9;
    auto process = applied();
    ASSERT_EQ(process->host().gpuDeviceSetup(PF_GPU_Framework_OPENCL), PF_Err_NONE);
    HostWorld cpu(kWidth, kHeight, PF_PixelFormat_ARGB128);
    ASSERT_EQ(process->host().renderSmart(*process->instance(), 2, cpu), PF_Err_NONE);
    HostWorld gpu = HostWorld::gpu(kAreaWidth, kAreaHeight, 15 * 16, kSentinel);
    ASSERT_EQ(process->host().renderSmartGpu(*process->instance(), 2, gpu), PF_Err_NONE);
    ASSERT_NE(process->host().lastPreRender().flags & PF_RenderOutputFlag_GPU_RENDER_POSSIBLE, 0u);
    EXPECT_LE(largestDifference(gpu, cpu, kAreaWidth, kAreaHeight), 1e-6f);
    EXPECT_EQ(writtenPastTheArea(gpu, kAreaWidth), 0u) << "values written outside the area";
    ASSERT_EQ(process->host().gpuDeviceSetdown(), PF_Err_NONE);
    EXPECT_EQ(process->finish(), "");
}

TEST_F(LayerGpu, OfflineSourcePaintsTheGpuErrorImage)
{
    auto process = applied();
    ASSERT_EQ(process->host().gpuDeviceSetup(PF_GPU_Framework_OPENCL), PF_Err_NONE);
    process->host().project().footage.front()->missing = true;
    HostWorld gpu = HostWorld::gpu(kWidth, kHeight, 0, kSentinel);
    ASSERT_EQ(process->host().renderSmartGpu(*process->instance(), 0, gpu), PF_Err_NONE);
    EXPECT_EQ(gpu.channel(5, 5, 1), 1.0f); // red
    EXPECT_EQ(gpu.channel(5, 5, 2), 0.5f); // green
    EXPECT_EQ(gpu.channel(5, 5, 3), 0.0f); // blue
    EXPECT_EQ(gpu.channel(5, 5, 0), 1.0f); // alpha
    EXPECT_EQ(process->finish(), "");
}

TEST_F(LayerGpu, FailedGpuRenderSendsLaterFramesToTheCpu)
{
    auto process = applied({"gpu.world_data"});
    ASSERT_EQ(process->host().gpuDeviceSetup(PF_GPU_Framework_OPENCL), PF_Err_NONE);
    HostWorld gpu = HostWorld::gpu(kWidth, kHeight, 0, kSentinel);
    EXPECT_NE(process->host().renderSmartGpu(*process->instance(), 1, gpu), PF_Err_NONE);
    HostWorld next = HostWorld::gpu(kWidth, kHeight, 0, kSentinel);
    process->host().renderSmartGpu(*process->instance(), 2, next);
    EXPECT_EQ(process->host().lastPreRender().flags & PF_RenderOutputFlag_GPU_RENDER_POSSIBLE, 0u);
    EXPECT_EQ(process->finish(), "");
}

TEST_F(LayerGpu, OptionOffKeepsTheDeviceForTheCpu)
{
    writeFile(profile() / "AppData/Roaming/Dorunel/Corvanta/Corvanta_options.ini", "[AfterEffects]\n");
    auto process = applied();
    const uint32_t baseline = GpuContext::get()->referenceCount();
    EXPECT_EQ(process->host().gpuDeviceSetup(PF_GPU_Framework_OPENCL), PF_Err_NONE);
    EXPECT_FALSE(process->host().gpuReady());
    EXPECT_EQ(GpuContext::get()->referenceCount(), baseline);
    EXPECT_EQ(process->finish(), "");
}

TEST_F(LayerGpu, CudaAndMetalWithoutADeviceFallBackCleanly)
{
    // A CUDA device without a driver is refused as a failure; Metal has no path here and is declined.
    for (const auto& [what, setupResult] :
         {std::pair{uint32_t(PF_GPU_Framework_CUDA), PF_Err_INTERNAL_STRUCT_DAMAGED},
          std::pair{uint32_t(PF_GPU_Framework_METAL), PF_Err_NONE}})
    {
        SCOPED_TRACE(what);
        auto process = applied();
        EXPECT_EQ(process->host().gpuDeviceSetup(what), setupResult);
        EXPECT_FALSE(process->host().gpuReady());
        HostWorld cpu(kWidth, kHeight, PF_PixelFormat_ARGB32);
        EXPECT_EQ(process->host().renderSmart(*process->instance(), 0, cpu), PF_Err_NONE);
        EXPECT_EQ(process->finish(), "");
    }
}
} // namespace

namespace
{
struct CudaArea
{
    const char* name;
    int32_t width, height, rowPadding;
};

void PrintTo(const CudaArea& area, std::ostream* out)
{
    *out << area.name;
}

class LayerCudaArea : public LayerCuda, public testing::WithParamInterface<CudaArea>
{
};

// The CUDA render on the simulated device, read back, equals the float CPU render in the GPU world's channel
// order, and writes nothing past its area: the whole frame, and an area 17 x 9 whose second block across and
// row padding stay untouched.
TEST_P(LayerCudaArea, CudaRenderEqualsTheFloatCpuRender)
{
    const CudaArea area = GetParam();
    auto process = applied();
    ASSERT_EQ(process->host().gpuDeviceSetup(PF_GPU_Framework_CUDA), PF_Err_NONE);
    ASSERT_TRUE(process->host().gpuReady());
    HostWorld cpu(kWidth, kHeight, PF_PixelFormat_ARGB128);
    ASSERT_EQ(process->host().renderSmart(*process->instance(), 2, cpu), PF_Err_NONE);
    HostWorld gpu =
        HostWorld::gpu(area.width, area.height, area.rowPadding, kSentinel, PF_GPU_Framework_CUDA);
    ASSERT_TRUE(gpu.gpuMemory);
    ASSERT_EQ(process->host().renderSmartGpu(*process->instance(), 2, gpu), PF_Err_NONE);
    ASSERT_NE(process->host().lastPreRender().flags & PF_RenderOutputFlag_GPU_RENDER_POSSIBLE, 0u);
    EXPECT_LE(largestDifference(gpu, cpu, area.width, area.height), 1e-6f);
    EXPECT_EQ(writtenPastTheArea(gpu, area.width), 0u);
    ASSERT_EQ(process->host().gpuDeviceSetdown(), PF_Err_NONE);
    EXPECT_EQ(process->finish(), "");
}

INSTANTIATE_TEST_SUITE_P(Areas, LayerCudaArea,
                         testing::Values(CudaArea{"WholeFrame", kWidth, kHeight, 16},
                                         CudaArea{"Partial17x9", 17, 9, 15 * 16}),
                         [](const testing::TestParamInfo<CudaArea>& info)
                         { return std::string(info.param.name); });

TEST_F(LayerCuda, OfflineSourcePaintsTheErrorImageWithTheCudaKernel)
{
    auto process = applied();
    ASSERT_EQ(process->host().gpuDeviceSetup(PF_GPU_Framework_CUDA), PF_Err_NONE);
    process->host().project().footage.front()->missing = true;
    HostWorld gpu = HostWorld::gpu(kWidth, kHeight, 0, kSentinel, PF_GPU_Framework_CUDA);
    ASSERT_EQ(process->host().renderSmartGpu(*process->instance(), 0, gpu), PF_Err_NONE);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{kWidth - 1, kHeight - 1}})
    {
        EXPECT_EQ(gpu.channel(x, y, 0), 1.0f); // alpha
        EXPECT_EQ(gpu.channel(x, y, 1), 1.0f); // red
        EXPECT_EQ(gpu.channel(x, y, 2), 0.5f); // green
        EXPECT_EQ(gpu.channel(x, y, 3), 0.0f); // blue
    }
    EXPECT_EQ(process->finish(), "");
}

// A program that does not build, or a kernel that cannot be made, refuses the device with 512 and leaves no
// program or kernel in the context; the frames are then rendered on the CPU.
TEST_F(LayerGpu, KernelCreationFailureRefusesTheDeviceAndRendersOnTheCpu)
{
    for (const char* fault : {"opencl.build", "opencl.create_kernel,name=kLayerSettings_Process_CUDA",
                              "opencl.create_kernel,name=kDisplayOneColorImage_GPU"})
    {
        SCOPED_TRACE(fault);
        auto process = applied({fault});
        const uint32_t baseline = GpuContext::get()->referenceCount();
        EXPECT_EQ(process->host().gpuDeviceSetup(PF_GPU_Framework_OPENCL), PF_Err_INTERNAL_STRUCT_DAMAGED);
        EXPECT_FALSE(process->host().gpuReady());
        HostWorld cpu(kWidth, kHeight, PF_PixelFormat_ARGB128);
        ASSERT_EQ(process->host().renderSmart(*process->instance(), 1, cpu), PF_Err_NONE);
        HostWorld gpu = HostWorld::gpu(kWidth, kHeight, 0, kSentinel);
        EXPECT_EQ(process->host().renderSmartGpu(*process->instance(), 1, gpu), PF_Err_NONE);
        EXPECT_EQ(process->host().lastPreRender().flags & PF_RenderOutputFlag_GPU_RENDER_POSSIBLE, 0u);
        EXPECT_LE(largestDifference(gpu, cpu, kWidth, kHeight), 1e-6f);
        gpu.gpuMemory.reset();
        EXPECT_EQ(process->finish(), "");
        EXPECT_EQ(GpuContext::get()->referenceCount(), baseline);
    }
}

// The suites only GPU renders take, refused by the host in turn: the device set-up and the GPU render may
// answer with an error, but they never take the host down and leave nothing behind, in the heap or in the
// OpenCL context.
TEST_F(LayerGpu, RefusedSuitesNeitherAbortNorLeak)
{
    for (const char* suite : {"name=PF GPU Device Suite,version=1", "name=PF Handle Suite,version=2",
                              "name=PF World Suite,version=2"})
    {
        SCOPED_TRACE(suite);
        auto o = layerOptions();
        o.faults = {std::string("suite.refuse,") + suite};
        EffectProcess process(std::move(o));
        ASSERT_TRUE(process.load()) << process.error();
        const uint32_t baseline = GpuContext::get()->referenceCount();
        if (process.globalSetup() == PF_Err_NONE && process.apply() == PF_Err_NONE)
        {
            process.host().gpuDeviceSetup(PF_GPU_Framework_OPENCL);
            HostWorld gpu = HostWorld::gpu(kWidth, kHeight, 0, kSentinel);
            process.host().renderSmartGpu(*process.instance(), 1, gpu);
            process.host().gpuDeviceSetdown();
        }
        EXPECT_EQ(process.finish(), "");
        EXPECT_EQ(GpuContext::get()->referenceCount(), baseline);
    }
}

// GPU renders need After Effects 16 (effect API 13.16) or later: an older host renders the layer on the CPU.
TEST_F(LayerGpu, OldestHostForGpuRendersIsAfterEffects16)
{
    for (const auto& [minor, offered] : {std::pair{int16_t(15), false}, std::pair{int16_t(16), true}})
    {
        SCOPED_TRACE(minor);
        auto o = layerOptions();
        o.host.versionMinor = minor;
        EffectProcess process(std::move(o));
        ASSERT_NO_FATAL_FAILURE(apply(process));
        ASSERT_EQ(process.host().gpuDeviceSetup(PF_GPU_Framework_OPENCL), PF_Err_NONE);
        HostWorld gpu = HostWorld::gpu(kWidth, kHeight, 0, kSentinel);
        EXPECT_EQ(process.host().renderSmartGpu(*process.instance(), 1, gpu), PF_Err_NONE);
        EXPECT_EQ((process.host().lastPreRender().flags & PF_RenderOutputFlag_GPU_RENDER_POSSIBLE) != 0,
                  offered);
        ASSERT_EQ(process.host().gpuDeviceSetdown(), PF_Err_NONE);
        gpu.gpuMemory.reset();
        EXPECT_EQ(process.finish(), "");
    }
}

// A copy kernel the queue refuses draws the orange error image and answers 0, as a failed copy does: the
// device stays the effect's, and the next frames render on the GPU again.
TEST_F(LayerGpu, FailedCopyShowsOrangeAndKeepsTheGpu)
{
    auto process = applied({"opencl.enqueue,call=1"});
    ASSERT_EQ(process->host().gpuDeviceSetup(PF_GPU_Framework_OPENCL), PF_Err_NONE);
    HostWorld failed = HostWorld::gpu(kWidth, kHeight, 0, kSentinel);
    EXPECT_EQ(process->host().renderSmartGpu(*process->instance(), 1, failed), PF_Err_NONE);
    EXPECT_EQ(failed.channel(3, 3, 1), 1.0f);
    EXPECT_EQ(failed.channel(3, 3, 2), 0.5f);
    EXPECT_EQ(failed.channel(3, 3, 3), 0.0f);
    HostWorld cpu(kWidth, kHeight, PF_PixelFormat_ARGB128);
    ASSERT_EQ(process->host().renderSmart(*process->instance(), 2, cpu), PF_Err_NONE);
    HostWorld next = HostWorld::gpu(kWidth, kHeight, 0, kSentinel);
    EXPECT_EQ(process->host().renderSmartGpu(*process->instance(), 2, next), PF_Err_NONE);
    EXPECT_NE(process->host().lastPreRender().flags & PF_RenderOutputFlag_GPU_RENDER_POSSIBLE, 0u);
    EXPECT_LE(largestDifference(next, cpu, kWidth, kHeight), 1e-6f);
    EXPECT_TRUE(process->host().messages().empty());
    EXPECT_EQ(process->finish(), "");
}
} // namespace

namespace
{
// The GPU error image tells its cause by its colour, on either device: red for a frame that could not be
// decoded or is damaged (with the reason shown), orange for an offline source or a failed copy (nothing
// shown). Each answers 0 and keeps the GPU for the next frame.
struct GpuErrorCase
{
    const char* name;
    uint32_t framework;
    std::vector<std::string> clipArguments;
    std::vector<std::string> faults;
    bool offline;
    float red, green;
    const char* message;
};
void PrintTo(const GpuErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

class LayerGpuErrorColour : public LayerGpuRender, public testing::WithParamInterface<GpuErrorCase>
{
protected:
    void SetUp() override
    {
        if (GetParam().framework == PF_GPU_Framework_CUDA)
            setenv("CORVANTA_CUDA_SIMULATED_DEVICE", "1", 1);
        LayerGpuRender::SetUp();
        if (GetParam().framework == PF_GPU_Framework_OPENCL && GpuContext::get() == nullptr)
            GTEST_SKIP() << "no OpenCL device";
    }
    void TearDown() override
    {
        LayerGpuRender::TearDown();
        unsetenv("CORVANTA_CUDA_SIMULATED_DEVICE");
    }
};

TEST_P(LayerGpuErrorColour, ShowsItsCauseAndKeepsTheGpu)
{
    const GpuErrorCase& c = GetParam();
    auto o = layerOptions(c.clipArguments);
    o.faults = c.faults;
    EffectProcess process(std::move(o));
    ASSERT_NO_FATAL_FAILURE(apply(process));
    ASSERT_EQ(process.host().gpuDeviceSetup(c.framework), PF_Err_NONE);
    ASSERT_TRUE(process.host().gpuReady());
    process.host().project().footage.front()->missing = c.offline;
    HostWorld gpu = HostWorld::gpu(kWidth, kHeight, 0, kSentinel, c.framework);
    EXPECT_EQ(process.host().renderSmartGpu(*process.instance(), 1, gpu), PF_Err_NONE);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{kWidth - 1, kHeight - 1}})
    {
        EXPECT_EQ(gpu.channel(x, y, 0), 1.0f);
        EXPECT_EQ(gpu.channel(x, y, 1), c.red);
        EXPECT_EQ(gpu.channel(x, y, 2), c.green);
        EXPECT_EQ(gpu.channel(x, y, 3), 0.0f);
    }
    if (c.message == nullptr)
    {
        EXPECT_TRUE(process.host().messages().empty());
    }
    else
    {
        ASSERT_FALSE(process.host().messages().empty());
        EXPECT_EQ(process.host().messages().front().text, c.message);
    }
    process.host().project().footage.front()->missing = false;
    HostWorld next = HostWorld::gpu(kWidth, kHeight, 0, kSentinel, c.framework);
    EXPECT_EQ(process.host().renderSmartGpu(*process.instance(), 2, next), PF_Err_NONE);
    EXPECT_NE(process.host().lastPreRender().flags & PF_RenderOutputFlag_GPU_RENDER_POSSIBLE, 0u);
    ASSERT_EQ(process.host().gpuDeviceSetdown(), PF_Err_NONE);
    EXPECT_EQ(process.finish(), "");
}

constexpr const char* kDecodeText = "Processing Frame Error, displayed in red here";
constexpr const char* kDamagedText = "The BRAW Footage has a corrupted Frame, displayed in red here";

INSTANTIATE_TEST_SUITE_P(
    CausesAndDevices, LayerGpuErrorColour,
    testing::Values(GpuErrorCase{"OpenCLDecodeFails",
                                 PF_GPU_Framework_OPENCL,
                                 {"--fail", "Decode@1"},
                                 {},
                                 false,
                                 1.0f,
                                 0.0f,
                                 kDecodeText},
                    GpuErrorCase{"OpenCLFrameDamaged",
                                 PF_GPU_Framework_OPENCL,
                                 {"--fail", "Read@1"},
                                 {},
                                 false,
                                 1.0f,
                                 0.0f,
                                 kDamagedText},
                    GpuErrorCase{"OpenCLOffline", PF_GPU_Framework_OPENCL, {}, {}, true, 1.0f, 0.5f, nullptr},
                    GpuErrorCase{"OpenCLCopyFails",
                                 PF_GPU_Framework_OPENCL,
                                 {},
                                 {"opencl.enqueue,call=1"},
                                 false,
                                 1.0f,
                                 0.5f,
                                 nullptr},
                    GpuErrorCase{"CudaDecodeFails",
                                 PF_GPU_Framework_CUDA,
                                 {"--fail", "Decode@1"},
                                 {},
                                 false,
                                 1.0f,
                                 0.0f,
                                 kDecodeText},
                    GpuErrorCase{"CudaFrameDamaged",
                                 PF_GPU_Framework_CUDA,
                                 {"--fail", "Read@1"},
                                 {},
                                 false,
                                 1.0f,
                                 0.0f,
                                 kDamagedText},
                    GpuErrorCase{"CudaOffline", PF_GPU_Framework_CUDA, {}, {}, true, 1.0f, 0.5f, nullptr}),
    [](const testing::TestParamInfo<GpuErrorCase>& info) { return std::string(info.param.name); });
} // namespace
