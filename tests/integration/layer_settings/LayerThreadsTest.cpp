// The layer-settings render as After Effects drives it once the effect declared threaded rendering: frames on
// several threads at once, set-up and set-down on the main thread first and last; and with the host moving
// every unlocked handle between calls. Built in the ThreadSanitizer tree as well.
#include "LayerCompFixture.h"
#include "ParamLookup.h"
#include "host/effect/pf_suites.h"

#include <cstring>

using namespace corvanta::test;
using namespace hostsim;

namespace
{
constexpr int32_t kDecodeUsing = 8;

class LayerThreads : public LayerCompTest
{
protected:
    // Custom A with a raised exposure, as the user sets it.
    static void customise(EffectProcess& process)
    {
        ASSERT_EQ(process.edit(kDecodeUsing, 3), PF_Err_NONE);
        const int32_t exposure = findParam(process.host(), *process.instance(), "Exposure");
        ASSERT_GT(exposure, 0);
        ASSERT_EQ(process.edit(exposure, 1.5), PF_Err_NONE);
    }

    // Every frame of the clip twice, so each thread renders several.
    static std::vector<int32_t> frames()
    {
        std::vector<int32_t> list;
        for (int round = 0; round < 2; ++round)
            for (int32_t f = 0; f < kFrames; ++f)
                list.push_back(f);
        return list;
    }

    static std::vector<HostWorld> worlds(size_t count)
    {
        std::vector<HostWorld> list;
        for (size_t i = 0; i < count; ++i)
            list.emplace_back(kWidth, kHeight, PF_PixelFormat_ARGB64, 8);
        return list;
    }

    static std::vector<HostWorld> renderOneByOne(EffectProcess& process, const std::vector<int32_t>& list)
    {
        std::vector<HostWorld> out = worlds(list.size());
        for (size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(process.host().renderSmart(*process.instance(), list[i], out[i]), PF_Err_NONE);
        return out;
    }

    static bool samePixels(const HostWorld& a, const HostWorld& b) { return a.buffer == b.buffer; }
};

TEST_F(LayerThreads, FramesRenderedOnSeveralThreadsEqualTheFramesRenderedOneByOne)
{
    auto process = applied(false);
    customise(*process);
    ASSERT_NE(process->host().outFlags2() & PF_OutFlag2_SUPPORTS_THREADED_RENDERING, 0u);
    const std::vector<int32_t> list = frames();
    const std::vector<HostWorld> expected = renderOneByOne(*process, list);
    ASSERT_FALSE(samePixels(expected[0], expected[1])); // the frames differ, so a mixed-up frame shows

    std::vector<HostWorld> threaded = worlds(list.size());
    const std::vector<PF_Err> results =
        process->host().renderSmartFrames(*process->instance(), list, threaded, 4);
    for (size_t i = 0; i < list.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i], PF_Err_NONE);
        EXPECT_TRUE(samePixels(threaded[i], expected[i]));
    }
    EXPECT_TRUE(process->host().messages().empty());
    // Set-down on the main thread after the last render; no render overlapped another before the effect
    // declared threaded rendering.
    EXPECT_EQ(process->finish(), "");
}

TEST_F(LayerThreads, HandlesMovedBetweenEveryCallChangeNoRender)
{
    auto process = applied(true);
    customise(*process);
    const std::vector<int32_t> list = frames();
    const std::vector<HostWorld> before = renderOneByOne(*process, list);
    // The sequence data itself moves from one call to the next.
    const void* contents = *process->instance()->slot;
    HostWorld again(kWidth, kHeight, PF_PixelFormat_ARGB64, 8);
    ASSERT_EQ(process->host().renderSmart(*process->instance(), list[0], again), PF_Err_NONE);
    EXPECT_NE(*process->instance()->slot, contents);
    EXPECT_TRUE(samePixels(again, before[0]));

    // Saved and opened again, on several threads, still moving.
    std::vector<uint8_t> flat;
    ASSERT_EQ(process->save(flat), PF_Err_NONE);
    ASSERT_EQ(process->reopen(flat), PF_Err_NONE);
    std::vector<HostWorld> threaded = worlds(list.size());
    const std::vector<PF_Err> results =
        process->host().renderSmartFrames(*process->instance(), list, threaded, 3);
    for (size_t i = 0; i < list.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i], PF_Err_NONE);
        EXPECT_TRUE(samePixels(threaded[i], before[i]));
    }
    EXPECT_TRUE(process->host().messages().empty());
    EXPECT_EQ(process->finish(), "");
}
} // namespace
