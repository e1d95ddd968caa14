#pragma once
// The stored form of one frame: a 12-bit RGGB mosaic, predicted from the same-colour neighbour two
// samples to the left, packed two samples in three bytes and deflated.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvanta::braw
{
constexpr uint16_t kMosaicMaxValue = 4095;

std::vector<uint8_t> encodeMosaic(const std::vector<uint16_t>& mosaic, uint32_t width, uint32_t height);
// Throws ClipError when the bytes do not inflate to exactly one width x height mosaic.
std::vector<uint16_t> decodeMosaic(const uint8_t* bytes, size_t size, uint32_t width, uint32_t height);
} // namespace corvanta::braw
