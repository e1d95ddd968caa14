// The layer-settings render on the CPU through the simulated After Effects: worlds of every depth, error
// colours, and the frame the comp time picks.
#include "LayerCompFixture.h"
#include "ParamLookup.h"
#include "host/effect/aegp_suites.h"
#include "host/effect/pf_suites.h"
#include "support/RefusedSuite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <regex>
#include <tuple>
#include <utility>
#include <vector>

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
        double conformFps; // 0: the footage keeps its own 24 fps
        const HostWorld* expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Conformed to 48 fps, the remapped time counts the footage's frames at 48 a second: 0.088 s is frame 4,
    // where the footage's own rate would give frame 2.
    const Case cases[] = {{4.0 / 24.0 + 0.01, 0, &direct},
                          {-1.0, 0, &first},
                          {nan, 0, &first},
                          {100.0, 0, &last},
                          {4.0 / 48.0 + 0.005, 48.0, &direct}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.remapSeconds);
        process->host().project().footage.front()->conformFps = c.conformFps;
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

// The host answers as After Effects does: a definition whose check-in failed is still taken back, and a
// stream value whose get failed may be disposed of, as the effect does after every get, without counting
// twice.
TEST_F(LayerDirectValues, FailedCheckinAndFailedStreamValueLeaveNothingBehind)
{
    auto process = applied();
    chooseCustomA(*process);
    std::string why;
    ASSERT_TRUE(process->host().faults().add("effect.checkin,call=1", why)) << why;
    const HostWorld world = render(*process, 0, PF_PixelFormat_ARGB32, PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_TRUE(solid(world, 1, 127 / 255.0f, 0, 127 / 255.0f));
    ASSERT_TRUE(process->host().faults().add("aegp,fn=GetNewStreamValue,code=5,call=1", why)) << why;
    process->edit(18, 1.0);
    EXPECT_EQ(process->journal().count("aegp.double_dispose"), 0u);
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

namespace
{
// Every suite the layer-settings effect takes, refused by the host in turn: the effect answers with an error
// where it must, but never takes the host down and leaves no handle, reference or check-out behind, from
// global set-up through a user change, a render, a save and a reopen.
class LayerRefusedSuite : public LayerRender, public ::testing::WithParamInterface<RefusedSuite>
{
};

TEST_P(LayerRefusedSuite, NeitherAbortsNorLeaks)
{
    m_clip = makeClip("A001.braw", {"--frames", std::to_string(kFrames)});
    auto o = options(host::fourCC("FXTC"), "Corvanta_Layer_Settings.aex", m_clip);
    o.faults = {refusalFault(GetParam())};
    EffectProcess process(std::move(o));
    ASSERT_TRUE(process.load()) << process.error();
    Comp& comp = *process.host().project().comps.front();
    comp.width = kWidth;
    comp.height = kHeight;
    comp.fps = 24;
    comp.durationSeconds = double(kFrames) / 24.0;
    // The instance is set up whatever the global set-up answered, as `hostsim aftereffects render` does: a
    // handle made for it must not outlive it either.
    const bool global = process.globalSetup() == PF_Err_NONE;
    if (process.apply() == PF_Err_NONE && global)
    {
        process.edit(8, 3); // Custom A
        HostWorld world(kWidth, kHeight, PF_PixelFormat_ARGB32);
        process.host().renderSmart(*process.instance(), 1, world);
        std::vector<uint8_t> flat;
        if (process.save(flat) == PF_Err_NONE)
            process.reopen(flat);
    }
    EXPECT_EQ(process.finish(), "");
}

INSTANTIATE_TEST_SUITE_P(
    EverySuite, LayerRefusedSuite,
    ::testing::Values(RefusedSuite{"PF Handle Suite", 2}, RefusedSuite{"PF Param Utils Suite", 3},
                      RefusedSuite{"PF Effect Sequence Data Suite", 1}, RefusedSuite{"PF World Suite", 2},
                      RefusedSuite{"AEGP Utility Suite", 7}, RefusedSuite{"AEGP PF Interface Suite", 1},
                      RefusedSuite{"AEGP Effect Suite", 1}, RefusedSuite{"AEGP Stream Suite", 4},
                      RefusedSuite{"AEGP Stream Suite", 8}, RefusedSuite{"AEGP Dynamic Stream Suite", 2},
                      RefusedSuite{"AEGP Layer Suite", 5}, RefusedSuite{"AEGP Item Suite", 3},
                      RefusedSuite{"AEGP Item Suite", 14}, RefusedSuite{"AEGP Footage Suite", 11},
                      RefusedSuite{"AEGP Memory Suite", 1}, RefusedSuite{"AEGP Comp Suite", 4}),
    [](const auto& info)
    {
        std::string name = std::string(info.param.name) + "V" + std::to_string(info.param.version);
        std::erase(name, ' ');
        return name;
    });
} // namespace

namespace
{
// A popup can show an entry that names none of the clip's values: the ISO padding "(-" After Effects shows
// past the clip's list (its first entry among them), a gamut one past the clip's list, the ISO of a clip
// replaced since by one with a shorter list, a Decode Using choice past the four sources (the first spare
// among them). Whether it came with a user change or only with an update (undo, an expression),
// the settings keep their own value: nothing outside the clip's lists reaches the flat record, the sidecar or
// a preset, the popup goes back to the settings' value, and the reopened project renders as before.
enum class Outside
{
    IsoPadding,
    GamutPastTheList,
    IsoAfterReplace,
    DecodeUsingPastTheSources
};
struct OutsideCase
{
    const char* name;
    Outside kind;
    bool userChange;  // USER_CHANGED_PARAM then UPDATE_PARAMS_UI, or UPDATE_PARAMS_UI alone
    int32_t past = 0; // the popup's value: how far past its list (0 for a replaced clip)
};
void PrintTo(const OutsideCase& c, std::ostream* os)
{
    *os << c.name;
}

class LayerOutsideTheLists : public LayerRender, public ::testing::WithParamInterface<OutsideCase>
{
protected:
    static constexpr int32_t kDecodeUsing = 8;
    static constexpr int32_t kGamutA = 12;
    static constexpr int32_t kIsoA = 16;

    template <typename T> static T at(const EffectInstance& instance, size_t offset)
    {
        T value{};
        std::memcpy(&value, static_cast<const uint8_t*>(*instance.slot) + offset, sizeof value);
        return value;
    }
    // The clip's ISO values as the settings hold them.
    static std::vector<uint32_t> isoList(const EffectInstance& instance)
    {
        std::vector<uint32_t> list;
        for (uint16_t i = 0; i < at<uint16_t>(instance, 8); ++i)
            list.push_back(at<uint32_t>(instance, 1680 + 4 * size_t(i)));
        return list;
    }
    static uint32_t isoIn(const std::string& text)
    {
        std::smatch match;
        if (!std::regex_search(text, match, std::regex(R"("iso":\s*\{\s*"[0-9:]+":\s*([0-9]+)\s*\})")))
            return 0;
        return uint32_t(std::stoul(match[1]));
    }
    static bool listed(const std::vector<uint32_t>& list, uint32_t iso)
    {
        return std::find(list.begin(), list.end(), iso) != list.end();
    }
    void set(EffectProcess& process, int32_t index, double value)
    {
        if (GetParam().userChange)
        {
            ASSERT_EQ(process.edit(index, value), PF_Err_NONE);
            return;
        }
        process.host().setParamValue(*process.instance(), index, value);
        ASSERT_EQ(process.host().send(PF_Cmd_UPDATE_PARAMS_UI, *process.instance()), PF_Err_NONE);
    }
};

TEST_P(LayerOutsideTheLists, NeverReachesTheSettingsOrTheirFiles)
{
    const OutsideCase& c = GetParam();
    auto process = applied();
    EffectHost& host = process->host();
    ASSERT_EQ(process->edit(kDecodeUsing, 3), PF_Err_NONE); // Custom A
    const size_t longList = isoList(*process->instance()).size();
    ASSERT_EQ(longList, 25u);
    const uint16_t gamuts = at<uint16_t>(*process->instance(), 6);
    ASSERT_GT(gamuts, 0u);
    ASSERT_EQ(process->edit(kIsoA, c.kind == Outside::IsoAfterReplace ? 25 : 3), PF_Err_NONE);
    HostWorld before = render(*process, 1, PF_PixelFormat_ARGB32);
    switch (c.kind)
    {
    case Outside::IsoPadding:
        set(*process, kIsoA, double(longList + size_t(c.past))); // "(-"
        break;
    case Outside::GamutPastTheList:
        set(*process, kGamutA, double(gamuts + c.past));
        break;
    case Outside::IsoAfterReplace:
    {
        const std::filesystem::path shorter =
            makeClip("B001.braw", {"--frames", std::to_string(kFrames), "--varying-gain", "1"});
        const std::string path = shorter.string();
        host.project().footage.front()->path = std::u16string(path.begin(), path.end());
        m_clip = shorter;
        ASSERT_EQ(host.send(PF_Cmd_UPDATE_PARAMS_UI, *process->instance()), PF_Err_NONE);
        ASSERT_EQ(isoList(*process->instance()).size(), 16u);
        before = render(*process, 1, PF_PixelFormat_ARGB32);
        break;
    }
    case Outside::DecodeUsingPastTheSources:
        set(*process, kDecodeUsing, 4 + c.past); // of the ten choices, the first spare is the fifth
        break;
    }
    const EffectInstance& instance = *process->instance();
    const std::vector<uint32_t> list = isoList(instance);
    EXPECT_EQ(at<uint16_t>(instance, 2), 2); // still Custom A
    EXPECT_LT(at<uint32_t>(instance, 5960 + 8), list.size());
    EXPECT_LT(at<uint16_t>(instance, 5960 + 2), gamuts);
    EXPECT_EQ(host.paramValue(instance, kDecodeUsing), 3);
    EXPECT_LE(host.paramValue(instance, kIsoA), double(list.size()));
    EXPECT_LE(host.paramValue(instance, kGamutA), double(gamuts));
    EXPECT_EQ(difference(render(*process, 1, PF_PixelFormat_ARGB32), before), 0.0f);

    std::vector<uint8_t> flat;
    ASSERT_EQ(process->save(flat), PF_Err_NONE);
    ASSERT_EQ(flat.size(), 480u);
    EXPECT_EQ(flat[4], 2);
    uint32_t flatIso = 0;
    std::memcpy(&flatIso, flat.data() + 8 + 68, sizeof flatIso);
    EXPECT_TRUE(listed(list, flatIso)) << flatIso;

    ASSERT_EQ(process->edit(55, 1), PF_Err_NONE); // Update Sidecar
    const uint32_t sidecarIso = isoIn(readFile(std::filesystem::path(m_clip).replace_extension(".sidecar")));
    EXPECT_TRUE(listed(list, sidecarIso)) << sidecarIso;
    host.setParamValue(*process->instance(), 3, 1);
    ASSERT_EQ(process->edit(5, 1), PF_Err_NONE); // Save Preset into slot 1
    std::string preset;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(profile()))
        if (entry.path().filename() == "preset_0.cvpreset")
            preset = readFile(entry.path());
    EXPECT_TRUE(listed(list, isoIn(preset))) << preset;

    ASSERT_EQ(process->reopen(flat), PF_Err_NONE);
    EXPECT_EQ(host.paramValue(*process->instance(), kDecodeUsing), 3);
    EXPECT_EQ(difference(render(*process, 1, PF_PixelFormat_ARGB32), before), 0.0f);
    EXPECT_EQ(process->finish(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Entries, LayerOutsideTheLists,
    ::testing::Values(OutsideCase{"IsoPaddingByTheUser", Outside::IsoPadding, true, 5},
                      OutsideCase{"IsoPaddingByAnUpdate", Outside::IsoPadding, false, 5},
                      OutsideCase{"IsoFirstPaddingByTheUser", Outside::IsoPadding, true, 1},
                      OutsideCase{"IsoFirstPaddingByAnUpdate", Outside::IsoPadding, false, 1},
                      OutsideCase{"GamutOnePastTheListByTheUser", Outside::GamutPastTheList, true, 1},
                      OutsideCase{"GamutOnePastTheListByAnUpdate", Outside::GamutPastTheList, false, 1},
                      OutsideCase{"IsoAfterReplaceFootage", Outside::IsoAfterReplace, false},
                      OutsideCase{"DecodeUsingFiveByTheUser", Outside::DecodeUsingPastTheSources, true, 1},
                      OutsideCase{"DecodeUsingFiveByAnUpdate", Outside::DecodeUsingPastTheSources, false, 1},
                      OutsideCase{"DecodeUsingSixByTheUser", Outside::DecodeUsingPastTheSources, true, 3},
                      OutsideCase{"DecodeUsingSixByAnUpdate", Outside::DecodeUsingPastTheSources, false, 3}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace

// A sidecar's exposure far past the Exposure slider's range (-5 to 5) is taken as the slider's nearest end,
// and the message says so: the slider, the render, the flat record and the sidecar written again all hold 5,
// as when the user sets 5 by hand.
TEST_F(LayerRender, SidecarExposurePastTheSliderStaysInsideItsRange)
{
    constexpr int32_t kExposureA = 18;
    auto process = applied();
    EffectHost& host = process->host();
    ASSERT_EQ(process->edit(8, 3), PF_Err_NONE); // Custom A
    ASSERT_EQ(process->edit(kExposureA, 5.0), PF_Err_NONE);
    const HostWorld byHand = render(*process, 1, PF_PixelFormat_ARGB32);
    ASSERT_EQ(process->edit(kExposureA, 0.0), PF_Err_NONE);
    ASSERT_EQ(process->edit(55, 1), PF_Err_NONE); // Update Sidecar
    const std::filesystem::path sidecar = std::filesystem::path(m_clip).replace_extension(".sidecar");
    const std::regex exposure(R"(("exposure":\s*\{\s*"[0-9:]+":\s*)[-+0-9.eE]+)");
    const std::string written = readFile(sidecar);
    std::smatch value;
    ASSERT_TRUE(std::regex_search(written, value, exposure)) << written;
    writeFile(sidecar, value.prefix().str() + value[1].str() + "1e30" + value.suffix().str());

    ASSERT_EQ(process->edit(54, 1), PF_Err_NONE); // Load Sidecar
    EXPECT_EQ(host.paramValue(*process->instance(), kExposureA), 5.0);
    ASSERT_FALSE(host.messages().empty());
    EXPECT_EQ(host.messages().back().text,
              "Some Values are impossible to set : Exposure (1e+30) out of range -Exposure set to 64.000000 "
              "-Exposure set to 5.000000, the upper end of its slider");
    EXPECT_EQ(difference(render(*process, 1, PF_PixelFormat_ARGB32), byHand), 0.0f);
    std::vector<uint8_t> flat;
    ASSERT_EQ(process->save(flat), PF_Err_NONE);
    ASSERT_EQ(flat.size(), 480u);
    float stored = 0;
    std::memcpy(&stored, flat.data() + 8 + 72, sizeof stored);
    EXPECT_EQ(stored, 5.0f);
    ASSERT_EQ(process->edit(55, 1), PF_Err_NONE);
    EXPECT_TRUE(
        std::regex_search(readFile(sidecar), std::regex(R"("exposure":\s*\{\s*"[0-9:]+":\s*5(\.0*)?\s*\})")))
        << readFile(sidecar);
    EXPECT_EQ(process->finish(), "");
}

namespace
{
constexpr int32_t kExposureA = 18;
constexpr int32_t kExposureB = 19;
constexpr size_t kFlatCustomA = 8;
constexpr size_t kFlatCustomB = 208;
constexpr size_t kFlatExposure = 72;

float storedFloat(const std::vector<uint8_t>& flat, size_t offset)
{
    float value = 0;
    std::memcpy(&value, flat.data() + offset, sizeof value);
    return value;
}

void storeFloat(std::vector<uint8_t>& flat, size_t offset, float value)
{
    std::memcpy(flat.data() + offset, &value, sizeof value);
}
} // namespace

// A project that an earlier release saved after a sidecar far past the Exposure slider: its record holds 64
// (and -64 in Custom B) and so do the project's sliders. Reopened, every value is at its slider's nearest
// end, shown, rendered and saved so, and the user is told once.
TEST_F(LayerRender, StoredValuesPastTheirSlidersAreBroughtInAtReopen)
{
    auto process = applied();
    EffectHost& host = process->host();
    ASSERT_EQ(process->edit(8, 3), PF_Err_NONE); // Custom A
    ASSERT_EQ(process->edit(kExposureA, 5.0), PF_Err_NONE);
    const HostWorld byHand = render(*process, 1, PF_PixelFormat_ARGB32);
    std::vector<uint8_t> flat;
    ASSERT_EQ(process->save(flat), PF_Err_NONE);
    ASSERT_EQ(flat.size(), 480u);
    storeFloat(flat, kFlatCustomA + kFlatExposure, 64.0f);
    storeFloat(flat, kFlatCustomB + kFlatExposure, -64.0f);
    host.setParamValue(*process->instance(), kExposureA, 64.0);
    host.setParamValue(*process->instance(), kExposureB, -64.0);

    ASSERT_EQ(process->reopen(flat), PF_Err_NONE);
    const EffectInstance& instance = *process->instance();
    EXPECT_EQ(host.paramValue(instance, kExposureA), 5.0);
    EXPECT_EQ(host.paramValue(instance, kExposureB), -5.0);
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(
        host.messages().front().text,
        "A001.braw - Custom A : Exposure (64.000000) set to 5.000000, the upper end of its slider - Custom B "
        ": Exposure (-64.000000) set to -5.000000, the lower end of its slider");
    EXPECT_FALSE(host.messages().front().isError);
    EXPECT_EQ(difference(render(*process, 1, PF_PixelFormat_ARGB32), byHand), 0.0f);
    ASSERT_EQ(host.send(PF_Cmd_UPDATE_PARAMS_UI, *process->instance()), PF_Err_NONE);
    std::vector<uint8_t> again;
    ASSERT_EQ(process->save(again), PF_Err_NONE);
    ASSERT_EQ(again.size(), 480u);
    EXPECT_EQ(storedFloat(again, kFlatCustomA + kFlatExposure), 5.0f);
    EXPECT_EQ(storedFloat(again, kFlatCustomB + kFlatExposure), -5.0f);
    ASSERT_EQ(process->reopen(again), PF_Err_NONE);
    EXPECT_EQ(difference(render(*process, 1, PF_PixelFormat_ARGB32), byHand), 0.0f);
    EXPECT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(process->finish(), "");
}

// A slider value past its ends that no command has brought in yet (a render before any parameter update)
// renders as the nearest end, the value the slider shows.
TEST_F(LayerRender, SliderValuePastItsEndsRendersAsTheNearestEnd)
{
    auto process = applied();
    ASSERT_EQ(process->edit(8, 3), PF_Err_NONE); // Custom A
    for (const auto& [end, past] : {std::pair{5.0, 64.0}, {-5.0, -64.0}})
    {
        SCOPED_TRACE(past);
        ASSERT_EQ(process->edit(kExposureA, end), PF_Err_NONE);
        const HostWorld byHand = render(*process, 1, PF_PixelFormat_ARGB32);
        ASSERT_EQ(process->edit(kExposureA, 0.0), PF_Err_NONE);
        ASSERT_GT(difference(render(*process, 1, PF_PixelFormat_ARGB32), byHand), 0.0f);
        process->host().setParamValue(*process->instance(), kExposureA, past);
        EXPECT_EQ(difference(render(*process, 1, PF_PixelFormat_ARGB32), byHand), 0.0f);
    }
    EXPECT_TRUE(process->host().messages().empty());
    EXPECT_EQ(process->finish(), "");
}

namespace
{
// A sidecar's values at or past the ends of their sliders, loaded into Custom A: each slider and the record
// saved then hold the value at its slider's end, and the message names each value once.
struct SidecarFitCase
{
    const char* name;
    bool customGamma;
    std::vector<std::pair<std::string, std::string>> sidecar; // key, value as the sidecar holds it
    std::vector<std::tuple<int32_t, size_t, float>> kept;     // slider, offset in the Custom A record, value
    const char* message;
};

void PrintTo(const SidecarFitCase& c, std::ostream* os)
{
    *os << c.name;
}

class LayerSidecarFit : public LayerRender, public ::testing::WithParamInterface<SidecarFitCase>
{
};

TEST_P(LayerSidecarFit, SlidersRecordAndMessageAgree)
{
    const SidecarFitCase& c = GetParam();
    auto process = applied();
    EffectHost& host = process->host();
    ASSERT_EQ(process->edit(8, 3), PF_Err_NONE); // Custom A
    if (c.customGamma)
    {
        double entry = 0;
        ASSERT_TRUE(parseParamValue(process->instance()->params[34].def, "Blackmagic Design Custom", entry));
        ASSERT_EQ(process->edit(34, entry), PF_Err_NONE);
    }
    ASSERT_EQ(process->edit(55, 1), PF_Err_NONE); // Update Sidecar
    const std::filesystem::path sidecar = std::filesystem::path(m_clip).replace_extension(".sidecar");
    std::string text = readFile(sidecar);
    for (const auto& [key, value] : c.sidecar)
    {
        const std::regex held("(\"" + key + R"(":\s*(\{\s*"[0-9:]+":\s*)?)[-+0-9.eE]+)");
        std::smatch found;
        ASSERT_TRUE(std::regex_search(text, found, held)) << key << "\n" << text;
        text = found.prefix().str() + found[1].str() + value + found.suffix().str();
    }
    writeFile(sidecar, text);

    ASSERT_EQ(process->edit(54, 1), PF_Err_NONE); // Load Sidecar
    ASSERT_FALSE(host.messages().empty());
    EXPECT_EQ(host.messages().back().text, c.message);
    std::vector<uint8_t> flat;
    ASSERT_EQ(process->save(flat), PF_Err_NONE);
    ASSERT_EQ(flat.size(), 480u);
    for (const auto& [slider, offset, value] : c.kept)
    {
        EXPECT_EQ(host.paramValue(*process->instance(), slider), double(value)) << slider;
        EXPECT_EQ(storedFloat(flat, kFlatCustomA + offset), value) << slider;
    }
    EXPECT_EQ(process->finish(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Values, LayerSidecarFit,
    ::testing::Values(
        SidecarFitCase{"ExposureAtTheTopEnd", false, {{"exposure", "5"}}, {{18, 72, 5.0f}}, "Sidecar Loaded"},
        SidecarFitCase{
            "ExposureAtTheBottomEnd", false, {{"exposure", "-5"}}, {{18, 72, -5.0f}}, "Sidecar Loaded"},
        SidecarFitCase{"ExposureJustPastTheTop",
                       false,
                       {{"exposure", "5.5"}},
                       {{18, 72, 5.0f}},
                       "Some Values are impossible to set : Exposure (5.500000) out of range -Exposure set "
                       "to 5.000000, the upper end of its slider"},
        SidecarFitCase{
            "SaturationAndContrastPastTheirEnds",
            true,
            {{"tone_curve_saturation", "9"}, {"tone_curve_contrast", "3"}},
            {{37, 168, 4.0f}, {39, 172, 1.998f}},
            "Some Values are impossible to set : Contrast (3.000000) out of range -Saturation (9.000000) out "
            "of range -Saturation set to 4.000000, the upper end of its slider - Contrast set to 1.998000, "
            "the upper end of its slider"}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace
