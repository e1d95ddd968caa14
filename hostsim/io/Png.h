#pragma once
// Frames as PNG files, so a person can look at what a plug-in delivered.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace hostsim
{
// An RGB(A) picture in memory: 8 or 16 bits per channel, top row first, rows packed.
struct Picture
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitDepth = 8;
    std::vector<uint16_t> rgba; // width x height x 4 values, each below 2^bitDepth
};

// The host pixel formats as pictures: 8-bit for 8u, 16-bit for 16u (0..32768 scaled to the full range),
// 8-bit clamped for 32f. Empty when the format is unknown or the bytes do not match the size.
Picture pictureFromFrame(const std::vector<uint8_t>& pixels, int32_t width, int32_t height,
                         uint32_t pixelFormat);
// Frames side by side, `columns` per row, scaled down to `cellWidth` each (8-bit).
Picture contactSheet(const std::vector<Picture>& frames, int32_t columns, int32_t cellWidth);
// False, with `error` set, when the file cannot be written.
bool writePng(const std::filesystem::path& path, const Picture& picture, std::string& error);
// A rendered frame: `pixel(x, y, c)` gives channel c (0 red, 1 green, 2 blue, 3 alpha) as 0..1, clamped.
bool writePng(const std::filesystem::path& path, int32_t width, int32_t height, int bitDepth,
              const std::function<float(int32_t, int32_t, int)>& pixel, std::string& error);
} // namespace hostsim
