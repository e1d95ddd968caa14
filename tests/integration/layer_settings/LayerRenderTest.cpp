// The layer-settings render on the CPU through the simulated After Effects: worlds of every depth, error
// colours, and the frame the comp time picks.
#include "EffectFixture.h"
#include "host/effect/aegp_suites.h"
#include "host/effect/pf_suites.h"

#include <cmath>
#include <limits>

using namespace corvanta::test;
using namespace hostsim;

namespace
{
constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 36;
constexpr int32_t kFrames = 6;

class LayerRender : public EffectIntegrationTest
{
protected:
    std::unique_ptr<EffectProcess> applied()
    {
        auto o = options(host::fourCC("FXTC"), "Corvanta_Layer_Settings.aex",
                         makeClip("A001.braw", {"--frames", std::to_string(kFrames)}));
        auto process = std::make_unique<EffectProcess>(std::move(o));
        EXPECT_TRUE(process->load()) << process->error();
        Comp& comp = *process->host().project().comps.front();
        comp.width = kWidth;
        comp.height = kHeight;
        comp.fps = 24;
        comp.durationSeconds = double(kFrames) / 24.0;
        EXPECT_EQ(process->globalSetup(), PF_Err_NONE);
        EXPECT_EQ(process->apply(), PF_Err_NONE);
        return process;
    }

    static HostWorld render(EffectProcess& process, int32_t frame, uint32_t format,
                            PF_Err expected = PF_Err_NONE)
    {
        HostWorld world(kWidth, kHeight, format, 12);
        EXPECT_EQ(process.host().renderSmart(*process.instance(), frame, world), expected);
        return world;
    }

    // The largest difference of any channel between two renders, each read as 0..1.
    static float difference(const HostWorld& a, const HostWorld& b)
    {
        float most = 0;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                for (int c = 0; c < 4; ++c)
                    most = std::max(most, std::fabs(std::clamp(a.channel(x, y, c), 0.0f, 1.0f) -
                                                    std::clamp(b.channel(x, y, c), 0.0f, 1.0f)));
        return most;
    }

    static bool solid(const HostWorld& world, float a, float r, float g, float b)
    {
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                if (std::fabs(world.channel(x, y, 0) - a) > 0.01f ||
                    std::fabs(world.channel(x, y, 1) - r) > 0.01f ||
                    std::fabs(world.channel(x, y, 2) - g) > 0.01f ||
                    std::fabs(world.channel(x, y, 3) - b) > 0.01f)
                    return false;
        return true;
    }
};

TEST_F(LayerRender, EveryDepthShowsTheSameFrame)
{
    auto process = applied();
    const HostWorld argb = render(*process, 2, PF_PixelFormat_ARGB32);
    const HostWorld deep = render(*process, 2, PF_PixelFormat_ARGB64);
    const HostWorld flt = render(*process, 2, PF_PixelFormat_ARGB128);
    EXPECT_EQ(process->journal().count("util.fill"), 0u);
    EXPECT_FALSE(solid(argb, 1, 0, 0, 0));
    EXPECT_LE(difference(argb, deep), 1.5f / 255.0f);
    EXPECT_LE(difference(deep, flt), 1.0f / 1024.0f);
    EXPECT_TRUE(process->host().messages().empty());
    EXPECT_EQ(process->finish(), "");
}

TEST_F(LayerRender, LegacyRenderMatchesTheSmartRender)
{
    auto process = applied();
    const HostWorld smart = render(*process, 3, PF_PixelFormat_ARGB32);
    HostWorld legacy(kWidth, kHeight, PF_PixelFormat_ARGB32, 12);
    ASSERT_EQ(process->host().renderLegacy(*process->instance(), 3, legacy), PF_Err_NONE);
    EXPECT_EQ(difference(smart, legacy), 0.0f);
    EXPECT_EQ(process->finish(), "");
}

TEST_F(LayerRender, OfflineSourceShowsAzureWithoutAMessage)
{
    auto process = applied();
    process->host().project().footage.front()->missing = true;
    const HostWorld world = render(*process, 0, PF_PixelFormat_ARGB32);
    EXPECT_TRUE(solid(world, 1, 0, 127 / 255.0f, 1));
    EXPECT_TRUE(process->host().messages().empty());
    EXPECT_EQ(process->finish(), "");
}

TEST_F(LayerRender, UnknownPixelFormatIsRefusedWithPurple)
{
    auto process = applied();
    const HostWorld world = render(*process, 0, PF_PixelFormat_BGRA32, PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_TRUE(solid(world, 1, 127 / 255.0f, 0, 127 / 255.0f));
    EXPECT_EQ(process->finish(), "");
}

TEST_F(LayerRender, TimeRemappingPicksTheFrame)
{
    auto process = applied();
    const HostWorld direct = render(*process, 4, PF_PixelFormat_ARGB32);
    const HostWorld first = render(*process, 0, PF_PixelFormat_ARGB32);
    const HostWorld last = render(*process, kFrames - 1, PF_PixelFormat_ARGB32);
    ASSERT_GT(difference(first, direct), 0.0f); // the clip's frames differ, so the picked frame shows
    Layer& layer = *process->host().project().layers.front();
    layer.flags = AEGP_LayerFlag_TIME_REMAPPING;
    struct Case
    {
        double remapSeconds;
        const HostWorld* expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {{4.0 / 24.0 + 0.01, &direct}, {-1.0, &first}, {nan, &first}, {100.0, &last}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.remapSeconds);
        layer.timeRemap = {{0.0, c.remapSeconds}, {10.0, c.remapSeconds}};
        EXPECT_EQ(difference(render(*process, 1, PF_PixelFormat_ARGB32), *c.expected), 0.0f);
    }
    EXPECT_EQ(process->finish(), "");
}
} // namespace

namespace
{
TEST_F(LayerRender, ClipThatCannotBeRegisteredShowsPurpleAndTellsTheUser)
{
    auto process = applied();
    const std::string broken = (profile() / "B002.braw").string();
    writeFile(broken, "not a clip");
    process->host().project().footage.front()->path = std::u16string(broken.begin(), broken.end());
    const HostWorld world = render(*process, 0, PF_PixelFormat_ARGB32);
    EXPECT_TRUE(solid(world, 1, 127 / 255.0f, 0, 127 / 255.0f));
    ASSERT_FALSE(process->host().messages().empty());
    EXPECT_EQ(process->host().messages().back().text, "Impossible to add New Clip - Error happened");
    EXPECT_EQ(process->finish(), "");
}

TEST_F(LayerRender, HalfResolutionRendersIntoAHalfSizeWorld)
{
    auto process = applied();
    process->host().setDownsample(1, 2);
    HostWorld world(kWidth / 2, kHeight / 2, PF_PixelFormat_ARGB32);
    ASSERT_EQ(process->host().renderSmart(*process->instance(), 1, world), PF_Err_NONE);
    EXPECT_EQ(process->journal().count("util.fill"), 0u);
    EXPECT_NE(world.buffer[0], 0xCD); // written
    EXPECT_EQ(process->finish(), "");
}
} // namespace
