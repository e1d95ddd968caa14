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
