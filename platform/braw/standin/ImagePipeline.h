#pragma once
// Turns a stored 12-bit mosaic into a processed image: demosaic at the chosen scale, white balance,
// ISO and exposure gain, gamut, highlight recovery, gamma or custom tone curve, 3D LUT, then the
// requested resource format. Deterministic, so tests can predict every pixel.
#include "braw/BlackmagicRawAPI.h"
#include "braw/clip/ClipDescription.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace corvanta::braw
{
// The scene is recorded neutral under this light at this ISO.
constexpr uint32_t kReferenceKelvin = 5600;
constexpr uint32_t kReferenceIso = 800;

struct DecodeSettings
{
    ClipSettings clip;
    FrameSettings frame;
    // Index of the gamut and gamma names in the camera's lists, resolved when the job is made.
    uint32_t gamutIndex = 0;
    uint32_t gammaIndex = 0;
    std::shared_ptr<const Lut3D> lut;
};

struct ScaleInfo
{
    uint32_t divisor = 1;
    bool upsideDown = false;
};

// False for a code that is no resolution scale.
bool scaleInfoFor(BlackmagicRawResolutionScale scale, ScaleInfo& info);
// Bytes per pixel of a resource format, 0 for an unknown format.
uint32_t bytesPerPixel(BlackmagicRawResourceFormat format);

struct ImageSize
{
    uint32_t width = 0;
    uint32_t height = 0;
};
ImageSize scaledSize(uint32_t width, uint32_t height, uint32_t divisor);

// Writes the processed image into out, which must hold bytesPerPixel(format) * scaled width * height.
void renderImage(const std::vector<uint16_t>& mosaic, uint32_t width, uint32_t height, ScaleInfo scale,
                 BlackmagicRawResourceFormat format, const DecodeSettings& settings, uint8_t* out);
} // namespace corvanta::braw
