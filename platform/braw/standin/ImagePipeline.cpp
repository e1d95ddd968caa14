/*
 * Renders a processed image from an RGGB mosaic, one output pixel at a time. At full scale
 * renderImage demosaics by interpolating neighbours. At half scale and below it averages whole
 * Bayer quads instead. Each camera pixel then goes through a ColourPath, built once per frame from
 * DecodeSettings: gain, gamut matrix, highlight handling, gamma or custom tone curve, saturation
 * and optional 3D LUT. store packs the result into the requested format. scaleInfoFor and
 * bytesPerPixel are the checks callers use to accept a scale or format before rendering.
 */
#include "braw/standin/ImagePipeline.h"

#include "braw/clip/MosaicCodec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace corvanta::braw
{
namespace
{
// Channels start in 0..1, but gains can push them above 1 until ColourPath clamps or rescales
// them.
struct Pixel
{
    float r;
    float g;
    float b;
};

// Gamma indexes applyGamma handles by name; every other index takes the power curve.
enum GammaIndex : uint32_t
{
    kGammaFilm = 0,
    kGammaVideo = 1,
    kGammaExtendedVideo = 2,
    kGammaCustom = 3,
    kGammaLinear = 4,
};

// Log curve mapping 0 to 0 and 1 to 1: log2(1 + 15) / 4 = 1. Negatives are clamped to 0 first so
// log2 stays defined.
float filmCurve(float x)
{
    return std::log2(1.0f + 15.0f * std::max(x, 0.0f)) / 4.0f;
}

// The Rec. 709 transfer function: slope 4.5 below 0.018, power 0.45 above, and x = 1 gives 1.099 -
// 0.099 = 1.
float videoCurve(float x)
{
    x = std::max(x, 0.0f);
    return x < 0.018f ? 4.5f * x : 1.099f * std::pow(x, 0.45f) - 0.099f;
}

float applyGamma(uint32_t gamma, float x, const ToneCurve& t)
{
    switch (gamma)
    {
    case kGammaFilm:
        return filmCurve(x);
    case kGammaVideo:
        return videoCurve(x);
    case kGammaExtendedVideo:
        // The mean of two curves that each map 1 to 1, so this one does too.
        return 0.5f * (filmCurve(x) + videoCurve(x));
    case kGammaLinear:
        return x;
    case kGammaCustom:
    {
        // Starts from the film curve and applies contrast about the midpoint. It then scales the
        // part below the midpoint by shadows and the part above by highlights, and maps 0..1 onto
        // blackLevel..whiteLevel. With videoBlackLevel set it squeezes the result into video
        // range: y = 0 gives 16/255 and y = 1 gives 235/255.
        float y = filmCurve(x);
        y = t.midpoint + (y - t.midpoint) * t.contrast;
        y = y < t.midpoint ? t.midpoint - (t.midpoint - y) * t.shadows
                           : t.midpoint + (y - t.midpoint) * t.highlights;
        y = t.blackLevel + y * (t.whiteLevel - t.blackLevel);
        return t.videoBlackLevel != 0 ? (16.0f + 219.0f * y) / 255.0f : y;
    }
    default:
        // A pure power curve whose exponent shrinks as the index grows: index 5 gives x^(1/1.6)
        // and index 7 gives x^(1/1.9).
        return std::pow(std::max(x, 0.0f), 1.0f / (1.6f + 0.15f * static_cast<float>(gamma - 5)));
    }
}

// Reads one sample scaled to 0..1. Coordinates reflect about the edge sample: with w = 4, x = -1
// reads column 1 and x = 4 reads column 2, each an even step away. Callers step at most one sample
// outside, which one reflection covers.
float mosaicAt(const std::vector<uint16_t>& m, uint32_t w, uint32_t h, int64_t x, int64_t y)
{
    // Mirroring keeps the colour of the sample site at the image edges.
    if (x < 0)
    {
        x = -x;
    }
    if (y < 0)
    {
        y = -y;
    }
    if (x >= w)
    {
        x = 2 * static_cast<int64_t>(w) - 2 - x;
    }
    if (y >= h)
    {
        y = 2 * static_cast<int64_t>(h) - 2 - y;
    }
    return static_cast<float>(m[static_cast<size_t>(y) * w + static_cast<size_t>(x)]) / kMosaicMaxValue;
}

// Bilinear demosaic of an RGGB layout: even row and even column is a red site, odd row and odd
// column is blue, and the rest are green. Each site keeps its own sample and takes each missing
// colour from the mean of the neighbours carrying it. For example, a red site gets green from its
// four edge neighbours and blue from its four diagonals.
Pixel demosaicFull(const std::vector<uint16_t>& m, uint32_t w, uint32_t h, int64_t x, int64_t y)
{
    const auto at = [&](int64_t dx, int64_t dy) { return mosaicAt(m, w, h, x + dx, y + dy); };
    const float cross = (at(-1, 0) + at(1, 0) + at(0, -1) + at(0, 1)) / 4.0f;
    const float diagonal = (at(-1, -1) + at(1, -1) + at(-1, 1) + at(1, 1)) / 4.0f;
    const float horizontal = (at(-1, 0) + at(1, 0)) / 2.0f;
    const float vertical = (at(0, -1) + at(0, 1)) / 2.0f;
    const bool evenRow = (y & 1) == 0;
    const bool evenColumn = (x & 1) == 0;
    if (evenRow && evenColumn)
    {
        return {at(0, 0), cross, diagonal};
    }
    if (!evenRow && !evenColumn)
    {
        return {diagonal, cross, at(0, 0)};
    }
    // Green on a red row: red lies left and right, blue above and below.
    if (evenRow)
    {
        return {horizontal, at(0, 0), vertical};
    }
    // Green on a blue row, the reverse: blue left and right, red above and below.
    return {vertical, at(0, 0), horizontal};
}

// Averages a size x size block of whole RGGB quads for the reduced scales. size is the divisor 2,
// 4 or 8, and x0 and y0 are multiples of it, so every quad read lies inside the mosaic. Green has
// two samples per quad, hence its extra factor of 2.
Pixel demosaicBlock(const std::vector<uint16_t>& m, uint32_t w, uint32_t x0, uint32_t y0, uint32_t size)
{
    float sum[3] = {0, 0, 0};
    for (uint32_t y = y0; y < y0 + size; y += 2)
    {
        const uint16_t* even = m.data() + static_cast<size_t>(y) * w;
        const uint16_t* odd = even + w;
        for (uint32_t x = x0; x < x0 + size; x += 2)
        {
            sum[0] += even[x];
            sum[1] += even[x + 1] + odd[x];
            sum[2] += odd[x + 1];
        }
    }
    // Example: size 4 covers 2 x 2 = 4 quads, so red is its 4 samples summed over 4 times the
    // mosaic maximum.
    const float quads = static_cast<float>(size / 2) * static_cast<float>(size / 2) * kMosaicMaxValue;
    return {sum[0] / quads, sum[1] / (2.0f * quads), sum[2] / quads};
}

// Trilinear lookup in a cube of n entries per axis, three floats per entry, stored red fastest,
// then green, then blue.
Pixel applyLut(const Lut3D& lut, Pixel p)
{
    const uint32_t n = lut.size;
    const auto coord = [n](float v, uint32_t& i0, float& f)
    {
        const float s = std::clamp(v, 0.0f, 1.0f) * static_cast<float>(n - 1);
        // Capping at n - 2 keeps the upper neighbour i0 + 1 inside the cube. With n = 33 and v =
        // 1, s = 32 gives i0 = 31 and f = 1, so all the weight lands on entry 32.
        i0 = std::min(static_cast<uint32_t>(s), n - 2);
        f = s - static_cast<float>(i0);
    };
    uint32_t r0, g0, b0;
    float fr, fg, fb;
    coord(p.r, r0, fr);
    coord(p.g, g0, fg);
    coord(p.b, b0, fb);
    float out[3] = {0, 0, 0};
    // Each of the 8 corners is weighted by f or 1 - f along each axis, and the weights sum to 1.
    for (uint32_t corner = 0; corner < 8; ++corner)
    {
        const uint32_t dr = corner & 1u, dg = (corner >> 1) & 1u, db = (corner >> 2) & 1u;
        const float weight = (dr ? fr : 1 - fr) * (dg ? fg : 1 - fg) * (db ? fb : 1 - fb);
        const size_t index = ((static_cast<size_t>(b0 + db) * n + (g0 + dg)) * n + (r0 + dr)) * 3;
        for (int c = 0; c < 3; ++c)
        {
            out[c] += weight * lut.values[index + c];
        }
    }
    return {out[0], out[1], out[2]};
}

// Per-frame constants of the colour path, worked out once.
struct ColourPath
{
    float gain[3];
    float matrix[3][3];
    bool compressGamut;
    bool recoverHighlights;
    uint32_t gamma;
    ToneCurve toneCurve;
    bool saturate;
    const Lut3D* lut;

    explicit ColourPath(const DecodeSettings& s)
    {
        // Raised to at least 1 so the blue gain's division by kelvin never sees zero.
        const float kelvin = static_cast<float>(std::max<uint32_t>(s.frame.kelvin, 1));
        // ISO over the reference times 2^exposure. Example: ISO 1600 with exposure -1 gives 2 x
        // 0.5 = 1, and at 5600 K with tint 0 all three gains are then 1.
        const float exposure = static_cast<float>(s.frame.iso) / kReferenceIso * std::exp2(s.frame.exposure);
        gain[0] = exposure * std::pow(kelvin / kReferenceKelvin, 0.7f);
        // Positive tint lowers green: tint 150 halves it.
        gain[1] = exposure * std::exp2(-static_cast<float>(s.frame.tint) / 150.0f);
        gain[2] = exposure * std::pow(kReferenceKelvin / kelvin, 0.7f);
        // Wider gamuts further down the list look less saturated in this camera's space.
        const float k = 0.04f * static_cast<float>(s.gamutIndex);
        for (int i = 0; i < 3; ++i)
        {
            for (int j = 0; j < 3; ++j)
            {
                // Each row keeps 1 - k of its own channel plus k / 3 of every channel, so rows sum
                // to 1 and neutral grey stays neutral. gamutIndex 3 gives k = 0.12: diagonal 0.92,
                // off-diagonal 0.04.
                matrix[i][j] = (i == j ? 1.0f - k : 0.0f) + k / 3.0f;
            }
        }
        compressGamut = s.clip.gamutCompression != 0;
        recoverHighlights = s.clip.highlightRecovery != 0;
        gamma = s.gammaIndex;
        toneCurve = s.clip.toneCurve;
        // Saturation runs only with the custom tone curve, and is skipped when it would change
        // nothing.
        saturate = gamma == kGammaCustom && toneCurve.saturation != 1.0f;
        // Borrows the LUT owned by settings, so this ColourPath must not outlive them.
        lut = s.lut.get();
    }

    Pixel apply(Pixel in) const
    {
        const float c[3] = {in.r * gain[0], in.g * gain[1], in.b * gain[2]};
        float v[3];
        for (int i = 0; i < 3; ++i)
        {
            v[i] = matrix[i][0] * c[0] + matrix[i][1] * c[1] + matrix[i][2] * c[2];
            // Gamut compression here only clamps negative channels to zero.
            if (compressGamut)
            {
                v[i] = std::max(v[i], 0.0f);
            }
        }
        const float peak = std::max({v[0], v[1], v[2]});
        // Highlight recovery divides all channels by the largest and keeps their ratios: (2, 1,
        // 0.5) becomes (1, 0.5, 0.25). Without it each channel is clipped on its own, giving (1,
        // 1, 0.5).
        if (recoverHighlights && peak > 1.0f)
        {
            for (float& x : v)
            {
                x /= peak;
            }
        }
        else
        {
            for (float& x : v)
            {
                x = std::min(x, 1.0f);
            }
        }
        Pixel out{applyGamma(gamma, v[0], toneCurve), applyGamma(gamma, v[1], toneCurve),
                  applyGamma(gamma, v[2], toneCurve)};
        if (saturate)
        {
            // Rec. 709 luma weights; each channel is moved away from luma, or toward it, by the
            // saturation factor.
            const float luma = 0.2126f * out.r + 0.7152f * out.g + 0.0722f * out.b;
            out = {luma + (out.r - luma) * toneCurve.saturation, luma + (out.g - luma) * toneCurve.saturation,
                   luma + (out.b - luma) * toneCurve.saturation};
        }
        return lut != nullptr ? applyLut(*lut, out) : out;
    }
};

// Clamps and then rounds to nearest, so 0.5 gives 128 and out-of-range values saturate at 0 or
// 255.
uint8_t toU8(float v)
{
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}
uint16_t toU16(float v)
{
    return static_cast<uint16_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 65535.0f));
}

// Writes pixel index at the stride bytesPerPixel reports for the format. memcpy is used because
// the target is a plain byte buffer, and alpha is always opaque. Planar formats put each channel
// in its own plane of planeSize pixels, so pixel i's red, green and blue sit at elements i,
// planeSize + i and 2 * planeSize + i. Unknown formats write nothing.
void store(BlackmagicRawResourceFormat format, Pixel p, uint8_t* image, size_t index, size_t planeSize)
{
    switch (format)
    {
    case blackmagicRawResourceFormatRGBAU8:
    {
        const uint8_t px[4] = {toU8(p.r), toU8(p.g), toU8(p.b), 255};
        std::memcpy(image + index * 4, px, 4);
        break;
    }
    case blackmagicRawResourceFormatBGRAU8:
    {
        const uint8_t px[4] = {toU8(p.b), toU8(p.g), toU8(p.r), 255};
        std::memcpy(image + index * 4, px, 4);
        break;
    }
    case blackmagicRawResourceFormatRGBU16:
    {
        const uint16_t px[3] = {toU16(p.r), toU16(p.g), toU16(p.b)};
        std::memcpy(image + index * 6, px, 6);
        break;
    }
    case blackmagicRawResourceFormatRGBAU16:
    {
        const uint16_t px[4] = {toU16(p.r), toU16(p.g), toU16(p.b), 65535};
        std::memcpy(image + index * 8, px, 8);
        break;
    }
    case blackmagicRawResourceFormatBGRAU16:
    {
        const uint16_t px[4] = {toU16(p.b), toU16(p.g), toU16(p.r), 65535};
        std::memcpy(image + index * 8, px, 8);
        break;
    }
    case blackmagicRawResourceFormatRGBU16Planar:
    {
        const uint16_t px[3] = {toU16(p.r), toU16(p.g), toU16(p.b)};
        for (size_t c = 0; c < 3; ++c)
        {
            std::memcpy(image + (c * planeSize + index) * 2, &px[c], 2);
        }
        break;
    }
    case blackmagicRawResourceFormatRGBF32:
    {
        const float px[3] = {p.r, p.g, p.b};
        std::memcpy(image + index * 12, px, 12);
        break;
    }
    case blackmagicRawResourceFormatRGBF32Planar:
    {
        const float px[3] = {p.r, p.g, p.b};
        for (size_t c = 0; c < 3; ++c)
        {
            std::memcpy(image + (c * planeSize + index) * 4, &px[c], 4);
        }
        break;
    }
    case blackmagicRawResourceFormatBGRAF32:
    {
        const float px[4] = {p.b, p.g, p.r, 1.0f};
        std::memcpy(image + index * 16, px, 16);
        break;
    }
    default:
        break;
    }
}
} // namespace

// Maps each scale to its divisor and to whether rows come out flipped. Any other code returns
// false and leaves info untouched, and Frame::SetResolutionScale uses that to refuse it.
bool scaleInfoFor(BlackmagicRawResolutionScale scale, ScaleInfo& info)
{
    switch (scale)
    {
    case blackmagicRawResolutionScaleFull:
        info = {1, false};
        return true;
    case blackmagicRawResolutionScaleHalf:
        info = {2, false};
        return true;
    case blackmagicRawResolutionScaleQuarter:
        info = {4, false};
        return true;
    case blackmagicRawResolutionScaleEighth:
        info = {8, false};
        return true;
    case blackmagicRawResolutionScaleFullUpsideDown:
        info = {1, true};
        return true;
    case blackmagicRawResolutionScaleHalfUpsideDown:
        info = {2, true};
        return true;
    case blackmagicRawResolutionScaleQuarterUpsideDown:
        info = {4, true};
        return true;
    case blackmagicRawResolutionScaleEighthUpsideDown:
        info = {8, true};
        return true;
    default:
        return false;
    }
}

// Must agree with the strides in store; planar formats report the same total per pixel as their
// packed twins.
uint32_t bytesPerPixel(BlackmagicRawResourceFormat format)
{
    switch (format)
    {
    case blackmagicRawResourceFormatRGBAU8:
    case blackmagicRawResourceFormatBGRAU8:
        return 4;
    case blackmagicRawResourceFormatRGBU16:
    case blackmagicRawResourceFormatRGBU16Planar:
        return 6;
    case blackmagicRawResourceFormatRGBAU16:
    case blackmagicRawResourceFormatBGRAU16:
        return 8;
    case blackmagicRawResourceFormatRGBF32:
    case blackmagicRawResourceFormatRGBF32Planar:
        return 12;
    case blackmagicRawResourceFormatBGRAF32:
        return 16;
    default:
        return 0;
    }
}

// Integer division drops any remainder: a 1001-wide frame at eighth scale gives 125 columns, and
// its last sample column is never read.
ImageSize scaledSize(uint32_t width, uint32_t height, uint32_t divisor)
{
    return {width / divisor, height / divisor};
}

void renderImage(const std::vector<uint16_t>& mosaic, uint32_t width, uint32_t height, ScaleInfo scale,
                 BlackmagicRawResourceFormat format, const DecodeSettings& settings, uint8_t* out)
{
    const ColourPath path(settings);
    const ImageSize size = scaledSize(width, height, scale.divisor);
    const size_t planeSize = static_cast<size_t>(size.width) * size.height;
    for (uint32_t y = 0; y < size.height; ++y)
    {
        // Upside-down scales write source row y to output row height - 1 - y; columns are not
        // mirrored.
        const uint32_t outRow = scale.upsideDown ? size.height - 1 - y : y;
        for (uint32_t x = 0; x < size.width; ++x)
        {
            // Divisor 1 interpolates per site; any larger divisor averages the block starting at x
            // * divisor, y * divisor.
            const Pixel camera = scale.divisor == 1 ? demosaicFull(mosaic, width, height, x, y)
                                                    : demosaicBlock(mosaic, width, x * scale.divisor,
                                                                    y * scale.divisor, scale.divisor);
            store(format, path.apply(camera), out, static_cast<size_t>(outRow) * size.width + x, planeSize);
        }
    }
}
} // namespace corvanta::braw
