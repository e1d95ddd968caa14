#pragma once
// What the effect integration tests share: a fresh profile, a synthetic clip, and a simulated host process
// with one settings effect loaded. The effects are reached only through the simulator.
#include "EffectProcess.h"
#include "support/ProcessRunner.h"
#include "support/TempProfile.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace corvanta::test
{
class EffectIntegrationTest : public TempProfileTest
{
protected:
    std::filesystem::path pluginFolder() const { return CORVANTA_PLUGIN_DIR; }

    // A clip made by the clip tool in the test's profile; extra arguments go to the tool.
    std::filesystem::path makeClip(const std::string& name, std::vector<std::string> arguments = {})
    {
        const std::filesystem::path path = profile() / name;
        arguments.insert(arguments.begin(), {"--output", path.string()});
        const ProcessResult result = runProcess((pluginFolder() / "braw_make_clip").string(), arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return path;
    }

    hostsim::EffectProcessOptions options(uint32_t applId, const std::string& plugin,
                                          const std::filesystem::path& clip) const
    {
        hostsim::EffectProcessOptions o;
        o.pluginFolder = pluginFolder();
        o.pluginFile = plugin;
        o.clip = clip;
        o.host.applId = applId;
        return o;
    }

    // Counts the journal's calls of one id.
    static size_t count(hostsim::EffectProcess& process, const std::string& id)
    {
        return process.journal().count(id);
    }
};

// A flat record of `version` with the size that version has (0 to 6), or of `size` bytes when given.
inline std::vector<uint8_t> flatRecord(uint16_t version, size_t size)
{
    std::vector<uint8_t> bytes(size, 0);
    if (size >= 4)
    {
        bytes[0] = 1;
        bytes[2] = uint8_t(version);
        bytes[3] = uint8_t(version >> 8);
    }
    return bytes;
}

inline size_t flatSize(uint16_t version)
{
    static const size_t sizes[] = {180, 192, 260, 272, 468, 480, 480};
    return sizes[version];
}
} // namespace corvanta::test
