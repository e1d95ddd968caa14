// The layer-settings GPU render on the simulator's OpenCL device (PoCL): set-up, the copy kernel against the
// CPU render, the error image, the fall-back after a failure, and a clean set-down.
#include "EffectFixture.h"
#include "GpuContext.h"
#include "host/effect/pf_suites.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace corvanta::test;
using namespace hostsim;

namespace
{
constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 36;
constexpr int32_t kFrames = 4;
constexpr float kSentinel = -7.0f;

class LayerGpu : public EffectIntegrationTest
{
protected:
    void SetUp() override
    {
        EffectIntegrationTest::SetUp();
        setenv("POCL_CACHE_DIR", KERNEL_CACHE, 0);
        if (GpuContext::get() == nullptr)
            GTEST_SKIP() << "no OpenCL device";
        writeFile(profile() / "AppData/Roaming/Dorunel/Corvanta/Corvanta_options.ini",
                  "[AfterEffects]\naeLayerSettingsGPUEnabled2=true\n");
    }

    std::unique_ptr<EffectProcess> applied(std::vector<std::string> faults = {})
    {
        auto o = options(host::fourCC("FXTC"), "Corvanta_Layer_Settings.aex",
                         makeClip("A001.braw", {"--frames", std::to_string(kFrames)}));
        o.faults = std::move(faults);
        auto process = std::make_unique<EffectProcess>(std::move(o));
        EXPECT_TRUE(process->load()) << process->error();
        Comp& comp = *process->host().project().comps.front();
        comp.width = kWidth;
        comp.height = kHeight;
        comp.durationSeconds = double(kFrames) / comp.fps;
        EXPECT_EQ(process->globalSetup(), PF_Err_NONE);
        EXPECT_EQ(process->apply(), PF_Err_NONE);
        return process;
    }
};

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
    float most = 0;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            for (int c = 0; c < 4; ++c)
                most = std::max(most, std::fabs(gpu.channel(x, y, c) - cpu.channel(x, y, c)));
    EXPECT_LE(most, 1e-6f);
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

// A render area wider or taller than the decoded frame would make the copy kernel read past the decoded
// image: it is refused before any launch, the error image shows, and every decoded image is given back
// (the context's count returns to its baseline).
TEST_F(LayerGpu, RenderAreaPastTheDecodedFrameIsRefusedAndReleasesTheImage)
{
    struct Case
    {
        int32_t width, height;
    };
    for (const Case c : {Case{kWidth + 8, kHeight}, Case{kWidth, kHeight + 4}})
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        auto process = applied();
        const uint32_t baseline = GpuContext::get()->referenceCount();
        ASSERT_EQ(process->host().gpuDeviceSetup(PF_GPU_Framework_OPENCL), PF_Err_NONE);
        {
            HostWorld gpu = HostWorld::gpu(c.width, c.height, 0, kSentinel);
            EXPECT_EQ(process->host().renderSmartGpu(*process->instance(), 1, gpu),
                      PF_Err_INTERNAL_STRUCT_DAMAGED);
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
    float most = 0;
    for (int32_t y = 0; y < kAreaHeight; ++y)
        for (int32_t x = 0; x < kAreaWidth; ++x)
            for (int c = 0; c < 4; ++c)
                most = std::max(most, std::fabs(gpu.channel(x, y, c) - cpu.channel(x, y, c)));
    EXPECT_LE(most, 1e-6f);
    size_t outside = 0;
    for (int32_t y = 0; y < kAreaHeight; ++y)
        for (size_t offset = size_t(kAreaWidth) * 16; offset < size_t(gpu.world.rowbytes); offset += 4)
        {
            float v = 0;
            std::memcpy(&v, gpu.buffer.data() + size_t(y) * size_t(gpu.world.rowbytes) + offset, sizeof(v));
            outside += v == kSentinel ? 0 : 1;
        }
    EXPECT_EQ(outside, 0u) << "values written outside the area";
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
    for (uint32_t what : {uint32_t(PF_GPU_Framework_CUDA), uint32_t(PF_GPU_Framework_METAL)})
    {
        SCOPED_TRACE(what);
        auto process = applied();
        const PF_Err setup = process->host().gpuDeviceSetup(what);
        EXPECT_TRUE(setup == PF_Err_NONE || setup == PF_Err_INTERNAL_STRUCT_DAMAGED);
        EXPECT_FALSE(process->host().gpuReady());
        HostWorld cpu(kWidth, kHeight, PF_PixelFormat_ARGB32);
        EXPECT_EQ(process->host().renderSmart(*process->instance(), 0, cpu), PF_Err_NONE);
        EXPECT_EQ(process->finish(), "");
    }
}
} // namespace
