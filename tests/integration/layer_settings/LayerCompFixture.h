#pragma once
// The layer-settings effect applied to a short clip in a comp of the clip's own size, where the render tests
// start.
#include "EffectFixture.h"
#include "host/effect/pf_suites.h"

#include <memory>
#include <string>

namespace corvanta::test
{
constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 36;
constexpr int32_t kFrames = 6;

class LayerCompTest : public EffectIntegrationTest
{
protected:
    // Global set-up and one instance applied to a clip of kFrames frames in a kWidth x kHeight comp at 24
    // fps. With `moveUnlocked`, the host moves every unlocked handle between calls.
    std::unique_ptr<hostsim::EffectProcess> applied(bool moveUnlocked = false)
    {
        m_clip = makeClip("A001.braw", {"--frames", std::to_string(kFrames)});
        auto o = options(host::fourCC("FXTC"), "Corvanta_Layer_Settings.aex", m_clip);
        o.moveUnlocked = moveUnlocked;
        auto process = std::make_unique<hostsim::EffectProcess>(std::move(o));
        EXPECT_TRUE(process->load()) << process->error();
        hostsim::Comp& comp = *process->host().project().comps.front();
        comp.width = kWidth;
        comp.height = kHeight;
        comp.fps = 24;
        comp.durationSeconds = double(kFrames) / 24.0;
        EXPECT_EQ(process->globalSetup(), PF_Err_NONE);
        EXPECT_EQ(process->apply(), PF_Err_NONE);
        return process;
    }

    std::filesystem::path m_clip;
};
} // namespace corvanta::test
