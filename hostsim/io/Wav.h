#pragma once
// Audio the host received, as a WAV file a person can listen to.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace hostsim
{
// Planar float channels (all of the same length) as 32-bit float WAV. False, with `error` set, when the
// channels are unequal or the file cannot be written; no half-written file is left behind.
bool writeWav(const std::filesystem::path& path, const std::vector<std::vector<float>>& channels,
              uint32_t sampleRate, std::string& error);
} // namespace hostsim
