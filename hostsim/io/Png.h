#pragma once
// PNG files of rendered frames, for a person to look at: RGBA, 8 or 16 bits per channel.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace hostsim
{
// `pixel(x, y, c)` gives channel c (0 red, 1 green, 2 blue, 3 alpha) as 0..1; values are clamped.
bool writePng(const std::filesystem::path& path, int32_t width, int32_t height, int bitDepth,
              const std::function<float(int32_t, int32_t, int)>& pixel, std::string& error);
} // namespace hostsim
