/*
 * Scalar row conversions, one pixel or value per step with byte copies through memcpy, so rows
 * need no alignment. Sixteen-bit values are mapped from 0..65535 to 0..32768, and an opaque alpha
 * (255, 32768 or 1.0f) goes first for the ARGB layouts and last for BGRA. The sampled forms read
 * source pixel columns[x] for output x and ignore their next and source width arguments. The
 * vector files call these for the pixels before and after their vector loops and as fallbacks.
 */
#include "ConvertRow.h"

#include <cstddef>
#include <cstring>

namespace corvanta::pixels
{
namespace
{
// Reads in host byte order.
uint16_t load16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void store16(uint8_t* p, uint16_t v)
{
    std::memcpy(p, &v, sizeof v);
}

// 65535 is full scale and maps to 32768; every other value is halved, so 65534 gives 32767.
uint16_t range65535To32768(uint16_t v)
{
    // Halving alone tops out at 32767, so only 65535 reaches 32768.
    return v == 65535 ? 32768 : static_cast<uint16_t>(v >> 1);
}

// Full scale after the range mapping.
constexpr uint16_t kOpaque16 = 32768;
constexpr float kOpaqueF = 1.0f;
} // namespace

void Range65535To32768Row_C(const uint8_t* src, uint8_t* dst, int count)
{
    // count is in 16-bit values, not pixels; zero or negative writes nothing.
    for (int i = 0; i < count; ++i)
        store16(dst + 2 * i, range65535To32768(load16(src + 2 * i)));
}

void RGBA8ToARGB8Row_C(const uint8_t* src, uint8_t* dst, int width)
{
    // Without this guard a zero width would make 4 * width - 1 wrap to a huge size_t.
    if (width <= 0)
        return;
    // The C library's copy moves whole lines without reading the destination first, which no vector loop of
    // ours matches on rows that stay in the cache.
    dst[0] = 255;
    // Copying the whole row one byte later gives 255 R G B for pixel 0; each later pixel's first
    // byte is the previous source pixel's fourth byte, and the last source byte is not copied.
    std::memcpy(dst + 1, src, 4 * static_cast<size_t>(width) - 1);
}

void RGBFToARGBFRow_C(const uint8_t* src, uint8_t* dst, int width)
{
    for (int x = 0; x < width; ++x)
    {
        // Each output pixel is 16 bytes: 1.0f, then the source's 12 bytes of R G B floats.
        std::memcpy(dst + 16 * x, &kOpaqueF, 4);
        std::memcpy(dst + 16 * x + 4, src + 12 * x, 12);
    }
}

void PlanarRGB16ToARGB16Row_C(const uint8_t* srcR, const uint8_t* srcG, const uint8_t* srcB, uint8_t* dst,
                              const uint8_t*, int width)
{
    for (int x = 0; x < width; ++x)
    {
        // Alpha, then R G B at byte offsets 2, 4 and 6.
        store16(dst + 8 * x, kOpaque16);
        store16(dst + 8 * x + 2, range65535To32768(load16(srcR + 2 * x)));
        store16(dst + 8 * x + 4, range65535To32768(load16(srcG + 2 * x)));
        store16(dst + 8 * x + 6, range65535To32768(load16(srcB + 2 * x)));
    }
}

void PlanarRGB16ToBGRA16Row_C(const uint8_t* srcR, const uint8_t* srcG, const uint8_t* srcB, uint8_t* dst,
                              const uint8_t*, int width)
{
    for (int x = 0; x < width; ++x)
    {
        // The BGRA order reverses the ARGB layout, with alpha last.
        store16(dst + 8 * x, range65535To32768(load16(srcB + 2 * x)));
        store16(dst + 8 * x + 2, range65535To32768(load16(srcG + 2 * x)));
        store16(dst + 8 * x + 4, range65535To32768(load16(srcR + 2 * x)));
        store16(dst + 8 * x + 6, kOpaque16);
    }
}

// columns needs width entries, each a valid source column; no bound is checked here.
void RGBA8ToARGB8SampledRow_C(const uint8_t* src, const uint8_t*, int, const int32_t* columns, uint8_t* dst,
                              int width)
{
    for (int x = 0; x < width; ++x)
    {
        const uint8_t* p = src + 4 * static_cast<ptrdiff_t>(columns[x]);
        dst[4 * x] = 255;
        // Only three source bytes are copied, so the source's fourth byte never reaches the
        // output.
        std::memcpy(dst + 4 * x + 1, p, 3);
    }
}

void BGRA8ToBGRA8SampledRow_C(const uint8_t* src, const uint8_t*, int, const int32_t* columns, uint8_t* dst,
                              int width)
{
    for (int x = 0; x < width; ++x)
        std::memcpy(dst + 4 * x, src + 4 * static_cast<ptrdiff_t>(columns[x]), 4);
}

void RGBA16ToARGB16SampledRow_C(const uint8_t* src, const uint8_t*, int, const int32_t* columns, uint8_t* dst,
                                int width)
{
    for (int x = 0; x < width; ++x)
    {
        const uint8_t* p = src + 8 * static_cast<ptrdiff_t>(columns[x]);
        // The source's fourth 16-bit value is skipped and replaced by opaque alpha.
        store16(dst + 8 * x, kOpaque16);
        for (int c = 0; c < 3; ++c)
            store16(dst + 8 * x + 2 + 2 * c, range65535To32768(load16(p + 2 * c)));
    }
}

void BGRA16ToBGRA16SampledRow_C(const uint8_t* src, const uint8_t*, int, const int32_t* columns, uint8_t* dst,
                                int width)
{
    for (int x = 0; x < width; ++x)
    {
        const uint8_t* p = src + 8 * static_cast<ptrdiff_t>(columns[x]);
        for (int c = 0; c < 3; ++c)
            store16(dst + 8 * x + 2 * c, range65535To32768(load16(p + 2 * c)));
        store16(dst + 8 * x + 6, kOpaque16);
    }
}

void RGBFToARGBFSampledRow_C(const uint8_t* src, const uint8_t*, int, const int32_t* columns, uint8_t* dst,
                             int width)
{
    for (int x = 0; x < width; ++x)
    {
        std::memcpy(dst + 16 * x, &kOpaqueF, 4);
        std::memcpy(dst + 16 * x + 4, src + 12 * static_cast<ptrdiff_t>(columns[x]), 12);
    }
}

void BGRAFToBGRAFSampledRow_C(const uint8_t* src, const uint8_t*, int, const int32_t* columns, uint8_t* dst,
                              int width)
{
    for (int x = 0; x < width; ++x)
        std::memcpy(dst + 16 * x, src + 16 * static_cast<ptrdiff_t>(columns[x]), 16);
}
} // namespace corvanta::pixels
