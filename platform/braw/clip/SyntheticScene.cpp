/*
 * Computes the colour of each scene point for a frame and samples it into a 12-bit RGGB mosaic.
 * colourAt picks the region by row: chart patches from kChart, then the grey ramp, then the
 * counter band, which depends on frameIndex. mosaic calls colourAt for every sample and keeps the
 * one channel that site records. patchRect and patchColour use the same chart layout.
 */
#include "braw/clip/SyntheticScene.h"

#include "braw/clip/MosaicCodec.h"

#include <algorithm>
#include <cmath>

namespace corvanta::braw
{
namespace
{
// Chart colours in linear light; the last row is a grey scale, one patch drives red to the sensor's limit.
constexpr std::array<Rgb, 24> kChart = {{
    {0.17f, 0.09f, 0.06f}, {0.54f, 0.30f, 0.22f}, {0.12f, 0.19f, 0.34f}, {0.10f, 0.15f, 0.06f},
    {0.24f, 0.22f, 0.44f}, {0.13f, 0.51f, 0.41f}, {0.68f, 0.20f, 0.03f}, {0.08f, 0.10f, 0.39f},
    {0.54f, 0.08f, 0.12f}, {0.11f, 0.04f, 0.14f}, {0.33f, 0.50f, 0.05f}, {0.74f, 0.37f, 0.02f},
    {0.03f, 0.05f, 0.29f}, {0.06f, 0.29f, 0.07f}, {0.44f, 0.03f, 0.04f}, {0.82f, 0.58f, 0.01f},
    {0.52f, 0.08f, 0.29f}, {1.00f, 0.60f, 0.30f}, {0.88f, 0.88f, 0.88f}, {0.58f, 0.58f, 0.58f},
    {0.36f, 0.36f, 0.36f}, {0.19f, 0.19f, 0.19f}, {0.09f, 0.09f, 0.09f}, {0.03f, 0.03f, 0.03f},
}};
} // namespace

SyntheticScene::SyntheticScene(uint32_t width, uint32_t height) : m_width(width), m_height(height) {}

Rgb SyntheticScene::patchColour(uint32_t patch)
{
    // Wraps modulo the 24 chart entries.
    return kChart[patch % kChart.size()];
}

Rect SyntheticScene::patchRect(uint32_t patch) const
{
    const uint32_t column = patch % kPatchColumns;
    const uint32_t row = patch / kPatchColumns;
    // Same chart height as colourAt. For example, patch 7 at 1920 x 1080 is column 1, row 1,
    // covering x 320 to 640 and y 180 to 360.
    const uint32_t chartHeight = m_height * 2 / 3;
    return {column * m_width / kPatchColumns, row * chartHeight / kPatchRows,
            (column + 1) * m_width / kPatchColumns, (row + 1) * chartHeight / kPatchRows};
}

Rgb SyntheticScene::colourAt(uint32_t x, uint32_t y, uint64_t frameIndex) const
{
    const uint32_t chartHeight = m_height * 2 / 3;
    if (y < chartHeight)
    {
        // min keeps samples at the chart's right and bottom edges inside the last column and row.
        const uint32_t column = std::min(x * kPatchColumns / m_width, kPatchColumns - 1);
        const uint32_t row = std::min(y * kPatchRows / chartHeight, kPatchRows - 1);
        return kChart[row * kPatchColumns + column];
    }
    const uint32_t counterTop = chartHeight + (m_height - chartHeight) / 2;
    if (y < counterTop)
    {
        // Ramp runs from 0 at the left edge to 1 at the right; a one-pixel-wide scene is black.
        const float v = m_width > 1 ? static_cast<float>(x) / static_cast<float>(m_width - 1) : 0.0f;
        return {v, v, v};
    }
    const uint32_t blockWidth = std::max(1u, m_width / 8);
    // The block advances blockWidth / 2 pixels per frame and wraps at the right edge. The modulo
    // test below lets it straddle that edge.
    const uint32_t blockStart = static_cast<uint32_t>((frameIndex * std::max(1u, blockWidth / 2)) % m_width);
    // The block fills only the upper half of the counter band.
    if ((x + m_width - blockStart) % m_width < blockWidth && y < counterTop + (m_height - counterTop) / 2)
    {
        return {0.9f, 0.9f, 0.2f};
    }
    const uint32_t cell = std::min(x * kCounterCells / m_width, kCounterCells - 1);
    // Cell n shows bit n of the frame index, least significant at the left, so the pattern repeats
    // every 65536 frames.
    const float bit = ((frameIndex >> cell) & 1u) != 0 ? 0.8f : 0.05f;
    return {bit, bit, bit};
}

std::vector<uint16_t> SyntheticScene::mosaic(uint64_t frameIndex) const
{
    std::vector<uint16_t> samples(static_cast<size_t>(m_width) * m_height);
    for (uint32_t y = 0; y < m_height; ++y)
    {
        for (uint32_t x = 0; x < m_width; ++x)
        {
            const Rgb c = colourAt(x, y, frameIndex);
            const bool evenRow = (y & 1u) == 0;
            const bool evenColumn = (x & 1u) == 0;
            // Even row and even column is red, odd row and odd column is blue, and the other two
            // sites are green.
            const float v = evenRow && evenColumn ? c.r : (!evenRow && !evenColumn ? c.b : c.g);
            samples[static_cast<size_t>(y) * m_width + x] =
                static_cast<uint16_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * kMosaicMaxValue));
        }
    }
    return samples;
}
} // namespace corvanta::braw
