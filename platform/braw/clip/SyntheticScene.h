#pragma once
// The scene every synthetic clip shows, in linear light as seen under 5600 K: a 6 x 4 colour chart in
// the top two thirds, a grey ramp below it and a frame counter (a moving block and the frame number
// in binary cells) in the bottom sixth, so that frames differ and settings visibly change them.
#include <array>
#include <cstdint>
#include <vector>

namespace corvanta::braw
{
struct Rgb
{
    float r = 0;
    float g = 0;
    float b = 0;
};

struct Rect
{
    uint32_t x0 = 0;
    uint32_t y0 = 0;
    uint32_t x1 = 0;
    uint32_t y1 = 0;
};

class SyntheticScene
{
public:
    static constexpr uint32_t kPatchColumns = 6;
    static constexpr uint32_t kPatchRows = 4;
    static constexpr uint32_t kCounterCells = 16;

    SyntheticScene(uint32_t width, uint32_t height);

    Rgb colourAt(uint32_t x, uint32_t y, uint64_t frameIndex) const;
    static Rgb patchColour(uint32_t patch);
    Rect patchRect(uint32_t patch) const;
    // The 12-bit RGGB mosaic the camera records for this scene.
    std::vector<uint16_t> mosaic(uint64_t frameIndex) const;

private:
    uint32_t m_width;
    uint32_t m_height;
};
} // namespace corvanta::braw
