#pragma once
// The simulator's project file (.hsproj, JSON): the After Effects project model and each effect instance's
// parameter values, hidden flags and stored sequence bytes, so a saved project reopens in a later process.
#include "ProjectModel.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace hostsim
{
struct StoredInstance
{
    std::string matchName;
    std::vector<double> values;    // per parameter index
    std::vector<uint32_t> hidden;  // indices hidden by the effect
    std::vector<uint8_t> sequence; // the flat sequence bytes
};

struct Hsproj
{
    ProjectModel project;
    std::vector<StoredInstance> instances; // on the first layer, in order
};

// False with `error` set when the file cannot be written.
bool saveHsproj(const std::filesystem::path& path, const Hsproj& project, std::string& error);
// False with `error` set for an unreadable or malformed file; `project` is then untouched.
bool openHsproj(const std::filesystem::path& path, Hsproj& project, std::string& error);
} // namespace hostsim
