#pragma once
// The options shared by every `hostsim` command, and the run every command makes around its own part.
#include "importer/ImporterHost.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace hostsim::cli
{
struct CommonOptions
{
    std::filesystem::path plugins;
    std::filesystem::path profile;
    std::filesystem::path journal;
    std::vector<std::string> faults;
    bool keepProfile = false;
    bool install = false; // the importer loads from a copy installed under a system root in the profile
    int watchdogSeconds = 60;
};

struct ImportOptions
{
    int64_t first = 0;
    int64_t last = 23;
    int32_t width = 0; // 0: the clip's full size
    int32_t height = 0;
    uint32_t pixelFormat = 0x61726762; // BGRA_8u
    int threads = 1;
    int64_t lookahead = 4;
    bool seek = false;
    std::filesystem::path out;
    std::filesystem::path contactSheet;
    std::filesystem::path audio; // the clip's whole audio as a WAV file
    int64_t audioFrom = -1;      // from this sample frame on, each block asked at its own position
};

// Exit codes.
constexpr int kExitClean = 0;
constexpr int kExitFailed = 1;
constexpr int kExitBadArguments = 2;

int afterEffectsParams(const std::filesystem::path& clip, const CommonOptions& common);
// The PiPL of an effect file and the arguments of its registration callback.
int registerPlugin(const std::filesystem::path& plugin);
int afterEffectsRender(const std::filesystem::path& clip, const CommonOptions& common,
                       const std::vector<std::string>& arguments);
// `arguments` are the options after the clip that the common options did not take.
int premiereSourceSettings(const std::filesystem::path& clip, const CommonOptions& common,
                           const std::vector<std::string>& arguments, const ImportOptions& import);
// Loads the importer in a fresh (or the given) profile, opens `clip`, runs `body`, closes and shuts down,
// then prints the user messages and the violations. The exit code is the body's, or 1 on a violation.
int withHost(const std::filesystem::path& clip, const CommonOptions& common, ImporterHostOptions options,
             const std::function<int(ImporterHost&, HostFile&)>& body);
int premiereInfo(const std::filesystem::path& clip, const CommonOptions& common, ImporterHostOptions host);
int importFrames(const std::filesystem::path& clip, const CommonOptions& common, ImporterHostOptions host,
                 const ImportOptions& import);
} // namespace hostsim::cli
