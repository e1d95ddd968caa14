// The layer-settings render on the CPU through the simulated After Effects: worlds of every depth, error
// colours, and the frame the comp time picks.
#include "LayerCompFixture.h"
#include "ParamLookup.h"
#include "host/effect/aegp_suites.h"
#include "host/effect/pf_suites.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace corvanta::test;
using namespace hostsim;

namespace
{

class LayerRender : public LayerCompTest
{
protected:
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

namespace
{
// With logging at INFO the frame choice is explained in the effect's log: the times it came from, the rates,
// the stretch and the remapping; the log never changes the frame.
TEST_F(LayerRender, FrameChoiceIsExplainedInTheLog)
{
    writeFile(profile() / "AppData/Roaming/Dorunel/Corvanta/Corvanta_options.ini",
              "[General]\nlogging=INFO\n");
    auto process = applied();
    const HostWorld direct = render(*process, 2, PF_PixelFormat_ARGB32);
    Layer& layer = *process->host().project().layers.front();
    layer.flags = AEGP_LayerFlag_TIME_REMAPPING;
    layer.timeRemap = {{0.0, 0.1}, {10.0, 0.1}}; // 24 fps x 0.1 s: frame 2
    EXPECT_EQ(difference(render(*process, 4, PF_PixelFormat_ARGB32), direct), 0.0f);
    EXPECT_EQ(process->finish(), "");
    const std::string log =
        readFile(profile() / "AppData/Roaming/Dorunel/Corvanta/Logs/Corvanta_Layer_Settings.log");
    for (const char* line :
         {"  - Time infos input : ", "    - current_time : ", "    - local_time_step : 1",
          "    - time_scale : 24", "  - Time infos computed : ", "    - clip framerate : 24.000000",
          "    - comp framerate : 24.000000", "    - stretch Ratio : ", "    - frameRate interpreted : No",
          "    - time Remapping : Disabled", "    - time Remapping : Enabled - 0.100000",
          "    - Frame Number deducted : 2"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}
} // namespace

namespace
{
// The render takes its decode settings straight from the parameters at the render time, checked out and
// checked in again (a render thread may not use the project's streams).
class LayerDirectValues : public LayerRender
{
protected:
    static constexpr int32_t kDecodeUsing = 8;
    static constexpr int32_t kIsoA = 16;

    // The entries of the clip's ISO list in a popup the effect padded to 30 entries.
    static int32_t clipIsoCount(EffectProcess& process)
    {
        const PF_ParamDef& def = process.instance()->params.at(kIsoA).def;
        const std::string names = def.u.pd.u_names;
        int32_t count = 0;
        size_t start = 0;
        while (start <= names.size())
        {
            const size_t end = std::min(names.find('|', start), names.size());
            count += names.compare(start, end - start, "(-") != 0;
            start = end + 1;
        }
        return count;
    }

    static void chooseCustomA(EffectProcess& process)
    {
        ASSERT_EQ(process.edit(kDecodeUsing, 3), PF_Err_NONE);
    }

    std::string log() const
    {
        return readFile(profile() / "AppData/Roaming/Dorunel/Corvanta/Logs/Corvanta_Layer_Settings.log");
    }
};

TEST_F(LayerDirectValues, IsoPastTheClipListRendersWithTheLastIsoAndWarns)
{
    writeFile(profile() / "AppData/Roaming/Dorunel/Corvanta/Corvanta_options.ini",
              "[General]\nlogging=INFO\n");
    auto process = applied();
    chooseCustomA(*process);
    const int32_t isoCount = clipIsoCount(*process);
    ASSERT_GT(isoCount, 1);
    ASSERT_LT(isoCount, 30);
    EffectHost& host = process->host();
    host.setParamValue(*process->instance(), kIsoA, 1);
    const HostWorld lowest = render(*process, 1, PF_PixelFormat_ARGB32);
    host.setParamValue(*process->instance(), kIsoA, isoCount);
    const HostWorld highest = render(*process, 1, PF_PixelFormat_ARGB32);
    ASSERT_GT(difference(lowest, highest), 0.0f); // the ISO shows in the pixels
    EXPECT_EQ(log().find("Replace Scenario"), std::string::npos);

    // A value left over from a clip with a longer list (entry 30 of 30).
    host.setParamValue(*process->instance(), kIsoA, 30);
    EXPECT_EQ(difference(render(*process, 1, PF_PixelFormat_ARGB32), highest), 0.0f);
    EXPECT_TRUE(host.messages().empty());
    EXPECT_EQ(process->finish(), ""); // every parameter checked out was checked in again
    EXPECT_NE(
        log().find("Impossible to set ISO Index !! Could be because of Replace Scenario - Index is : 29"),
        std::string::npos);
}

TEST_F(LayerDirectValues, UnknownDecodeSourceShowsPurpleAndTellsTheUser)
{
    auto process = applied();
    process->host().setParamValue(*process->instance(), kDecodeUsing, 5);
    const HostWorld world = render(*process, 0, PF_PixelFormat_ARGB32);
    EXPECT_TRUE(solid(world, 1, 127 / 255.0f, 0, 127 / 255.0f));
    ASSERT_FALSE(process->host().messages().empty());
    EXPECT_EQ(process->host().messages().back().text, "DecodeUsing Value impossible4");
    EXPECT_EQ(process->finish(), "");
}

// A check-out the host refuses stops the render with the host's own error and the error colour; After Effects
// shows no message of the effect's over its own error.
TEST_F(LayerDirectValues, RenderReadsTheParametersThroughCheckouts)
{
    auto process = applied();
    chooseCustomA(*process);
    std::string why;
    ASSERT_TRUE(process->host().faults().add("effect.checkout", why)) << why;
    const HostWorld world = render(*process, 0, PF_PixelFormat_ARGB32, PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_TRUE(solid(world, 1, 127 / 255.0f, 0, 127 / 255.0f));
    EXPECT_TRUE(process->host().messages().empty());
    EXPECT_EQ(process->finish(), "");
}

TEST_F(LayerDirectValues, EveryDecodeSourceRendersFromTheParametersAtRenderTime)
{
    auto process = applied();
    // Camera Metadata (the default), BRAW Default, Custom A with its exposure raised: each a picture of its
    // own, taken from the parameters as they stand at the render, not from the sequence data.
    const HostWorld camera = render(*process, 2, PF_PixelFormat_ARGB32);
    process->host().setParamValue(*process->instance(), kDecodeUsing, 1);
    const HostWorld brawDefault = render(*process, 2, PF_PixelFormat_ARGB32);
    process->host().setParamValue(*process->instance(), kDecodeUsing, 3);
    const HostWorld customA = render(*process, 2, PF_PixelFormat_ARGB32);
    const int32_t exposure = findParam(process->host(), *process->instance(), "Exposure");
    ASSERT_GT(exposure, 0);
    process->host().setParamValue(*process->instance(), exposure, 2.0);
    const HostWorld brighter = render(*process, 2, PF_PixelFormat_ARGB32);
    EXPECT_GT(difference(brighter, customA), 0.0f);
    EXPECT_GT(difference(camera, brawDefault) + difference(brawDefault, brighter), 0.0f);
    EXPECT_TRUE(process->host().messages().empty());
    EXPECT_EQ(process->finish(), "");
}
} // namespace
