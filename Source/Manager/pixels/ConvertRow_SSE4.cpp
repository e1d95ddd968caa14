// Built with -msse4.1 and called only when the processor has it. Nothing here may use an inline function or
// template from a shared header: the linker could keep this file's SSE4 copy for the baseline code too.
#include "ConvertRow.h"

#include <smmintrin.h>

namespace corvanta::pixels
{
namespace
{
// (v >> 1) + (v == 65535): the all-ones compare result is -1, so subtracting it adds the missing one.
__m128i range65535To32768(__m128i v)
{
    return _mm_sub_epi16(_mm_srli_epi16(v, 1), _mm_cmpeq_epi16(v, _mm_set1_epi16(-1)));
}

__m128i load(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

void store(uint8_t* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
} // namespace

void Range65535To32768Row_SSE4(const uint8_t* src, uint8_t* dst, int count)
{
    int i = 0;
    for (; i + 16 <= count; i += 16)
    {
        store(dst + 2 * i, range65535To32768(load(src + 2 * i)));
        store(dst + 2 * i + 16, range65535To32768(load(src + 2 * i + 16)));
    }
    Range65535To32768Row_C(src + 2 * i, dst + 2 * i, count - i);
}

void RGBFToARGBFRow_SSE4(const uint8_t* src, uint8_t* dst, int width)
{
    const __m128 one = _mm_set1_ps(1.0f);
    int x = 0;
    // Four pixels are three loads: R0 G0 B0 R1 | G1 B1 R2 G2 | B2 R3 G3 B3. Each output pixel is the four
    // floats ending with its B, with the first replaced by 1.0.
    for (; x + 4 <= width; x += 4)
    {
        const __m128i in0 = load(src + 12 * x);
        const __m128i in1 = load(src + 12 * x + 16);
        const __m128i in2 = load(src + 12 * x + 32);
        uint8_t* out = dst + 16 * x;
        store(out, _mm_castps_si128(_mm_blend_ps(_mm_castsi128_ps(_mm_slli_si128(in0, 4)), one, 1)));
        store(out + 16,
              _mm_castps_si128(_mm_blend_ps(_mm_castsi128_ps(_mm_alignr_epi8(in1, in0, 8)), one, 1)));
        store(out + 32,
              _mm_castps_si128(_mm_blend_ps(_mm_castsi128_ps(_mm_alignr_epi8(in2, in1, 4)), one, 1)));
        store(out + 48, _mm_castps_si128(_mm_blend_ps(_mm_castsi128_ps(in2), one, 1)));
    }
    RGBFToARGBFRow_C(src + 12 * x, dst + 16 * x, width - x);
}

namespace
{
struct Channels
{
    __m128i c0;
    __m128i c1;
    __m128i c2;
    __m128i c3;
};

// Eight pixels of three 16-bit planes, range-mapped, interleaved with an opaque alpha in the order
// (c0, c1, c2, c3) that `interleave` picks from (alpha, r, g, b).
template <typename Interleave>
void planarRow(const uint8_t* srcR, const uint8_t* srcG, const uint8_t* srcB, uint8_t* dst,
               const uint8_t* next, int width, Interleave interleave, PlanarRowKernel tail)
{
    const __m128i alpha = _mm_set1_epi16(static_cast<short>(32768));
    int x = 0;
    for (; x + 8 <= width; x += 8)
    {
        const __m128i r = range65535To32768(load(srcR + 2 * x));
        const __m128i g = range65535To32768(load(srcG + 2 * x));
        const __m128i b = range65535To32768(load(srcB + 2 * x));
        const auto [c0, c1, c2, c3] = interleave(alpha, r, g, b);
        const __m128i lo01 = _mm_unpacklo_epi16(c0, c1);
        const __m128i hi01 = _mm_unpackhi_epi16(c0, c1);
        const __m128i lo23 = _mm_unpacklo_epi16(c2, c3);
        const __m128i hi23 = _mm_unpackhi_epi16(c2, c3);
        uint8_t* out = dst + 8 * x;
        store(out, _mm_unpacklo_epi32(lo01, lo23));
        store(out + 16, _mm_unpackhi_epi32(lo01, lo23));
        store(out + 32, _mm_unpacklo_epi32(hi01, hi23));
        store(out + 48, _mm_unpackhi_epi32(hi01, hi23));
    }
    tail(srcR + 2 * x, srcG + 2 * x, srcB + 2 * x, dst + 8 * x, next + 8 * x, width - x);
}
} // namespace

void PlanarRGB16ToARGB16Row_SSE4(const uint8_t* srcR, const uint8_t* srcG, const uint8_t* srcB, uint8_t* dst,
                                 const uint8_t* next, int width)
{
    planarRow(
        srcR, srcG, srcB, dst, next, width,
        [](__m128i a, __m128i r, __m128i g, __m128i b) {
            return Channels{a, r, g, b};
        },
        PlanarRGB16ToARGB16Row_C);
}

void PlanarRGB16ToBGRA16Row_SSE4(const uint8_t* srcR, const uint8_t* srcG, const uint8_t* srcB, uint8_t* dst,
                                 const uint8_t* next, int width)
{
    planarRow(
        srcR, srcG, srcB, dst, next, width,
        [](__m128i a, __m128i r, __m128i g, __m128i b) {
            return Channels{b, g, r, a};
        },
        PlanarRGB16ToBGRA16Row_C);
}
} // namespace corvanta::pixels
