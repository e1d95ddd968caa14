#pragma once
// The options shared by every `hostsim` command.
#include "importer/ImporterHost.h"

#include <filesystem>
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
    int watchdogSeconds = 60;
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
                           const std::vector<std::string>& arguments);
int premiereInfo(const std::filesystem::path& clip, const CommonOptions& common, ImporterHostOptions host);
} // namespace hostsim::cli
