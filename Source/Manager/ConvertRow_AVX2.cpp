// Built with -mavx2 and called only when the processor has it. Nothing here may use an inline function or
// template from a shared header: the linker could keep this file's AVX2 copy for the baseline code too.
#include "ConvertRow.h"

#include <cstddef>
#include <cstdint>
#include <immintrin.h>

namespace corvanta::pixels
{
namespace
{
// (v >> 1) + (v == 65535): the all-ones compare result is -1, so subtracting it adds the missing one.
__m256i range65535To32768(__m256i v)
{
    return _mm256_sub_epi16(_mm256_srli_epi16(v, 1), _mm256_cmpeq_epi16(v, _mm256_set1_epi16(-1)));
}

__m256i load(const uint8_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

void store(uint8_t* p, __m256i v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

__m256i loadColumns(const int32_t* columns)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns));
}

__m128i loadColumns4(const int32_t* columns)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns));
}

// The destination is aligned first, so only the loads straddle lines; streaming stores need that alignment.
template <bool stream> void shiftBytes(const uint8_t* src, uint8_t* dst, int width)
{
    if (width <= 0)
        return;
    const size_t n = 4 * static_cast<size_t>(width);
    dst[0] = 255;
    size_t k = 1;
    for (; k < n && (reinterpret_cast<uintptr_t>(dst + k) & 31) != 0; ++k)
        dst[k] = src[k - 1];
    for (; k + 64 <= n; k += 64)
    {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + k - 1));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + k + 31));
        if constexpr (stream)
        {
            _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + k), a);
            _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + k + 32), b);
        }
        else
        {
            _mm256_store_si256(reinterpret_cast<__m256i*>(dst + k), a);
            _mm256_store_si256(reinterpret_cast<__m256i*>(dst + k + 32), b);
        }
    }
    if constexpr (stream)
        _mm_sfence();
    for (; k < n; ++k)
        dst[k] = src[k - 1];
}

// Sixteen pixels from three planes, as four stores of four interleaved pixels: the unpacks work inside each
// 128-bit lane, so lane 0 holds pixels 0 to 7 and lane 1 pixels 8 to 15 until the final lane permutes.
void storeInterleaved(uint8_t* out, __m256i first, __m256i second, __m256i third, __m256i fourth)
{
    const __m256i pairLo = _mm256_unpacklo_epi16(first, second);
    const __m256i pairHi = _mm256_unpackhi_epi16(first, second);
    const __m256i otherLo = _mm256_unpacklo_epi16(third, fourth);
    const __m256i otherHi = _mm256_unpackhi_epi16(third, fourth);
    const __m256i p0 = _mm256_unpacklo_epi32(pairLo, otherLo);
    const __m256i p1 = _mm256_unpackhi_epi32(pairLo, otherLo);
    const __m256i p2 = _mm256_unpacklo_epi32(pairHi, otherHi);
    const __m256i p3 = _mm256_unpackhi_epi32(pairHi, otherHi);
    store(out, _mm256_permute2x128_si256(p0, p1, 0x20));
    store(out + 32, _mm256_permute2x128_si256(p2, p3, 0x20));
    store(out + 64, _mm256_permute2x128_si256(p0, p1, 0x31));
    store(out + 96, _mm256_permute2x128_si256(p2, p3, 0x31));
}
} // namespace

void Range65535To32768Row_AVX2(const uint8_t* src, uint8_t* dst, int count)
{
    int i = 0;
    for (; i + 32 <= count; i += 32)
    {
        store(dst + 2 * i, range65535To32768(load(src + 2 * i)));
        store(dst + 2 * i + 32, range65535To32768(load(src + 2 * i + 32)));
    }
    Range65535To32768Row_C(src + 2 * i, dst + 2 * i, count - i);
}

void RGBA8ToARGB8Row_AVX2(const uint8_t* src, uint8_t* dst, int width)
{
    shiftBytes<false>(src, dst, width);
}

void RGBA8ToARGB8Row_Stream_AVX2(const uint8_t* src, uint8_t* dst, int width)
{
    shiftBytes<true>(src, dst, width);
}

void RGBFToARGBFRow_AVX2(const uint8_t* src, uint8_t* dst, int width)
{
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256i spread = _mm256_setr_epi32(0, 0, 1, 2, 0, 3, 4, 5);
    int x = 0;
    // Each 32-byte load covers two pixels and two floats beyond them, so the loop stops while a further
    // pixel exists to absorb that over-read.
    for (; x + 8 < width; x += 8)
    {
        for (int pair = 0; pair < 4; ++pair)
        {
            const __m256 in = _mm256_loadu_ps(reinterpret_cast<const float*>(src + 12 * (x + 2 * pair)));
            const __m256 out = _mm256_blend_ps(_mm256_permutevar8x32_ps(in, spread), one, 0x11);
            _mm256_storeu_ps(reinterpret_cast<float*>(dst + 16 * (x + 2 * pair)), out);
        }
    }
    RGBFToARGBFRow_C(src + 12 * x, dst + 16 * x, width - x);
}

void PlanarRGB16ToARGB16Row_AVX2(const uint8_t* srcR, const uint8_t* srcG, const uint8_t* srcB, uint8_t* dst,
                                 int width)
{
    const __m256i alpha = _mm256_set1_epi16(static_cast<short>(32768));
    int x = 0;
    for (; x + 16 <= width; x += 16)
        storeInterleaved(dst + 8 * x, alpha, range65535To32768(load(srcR + 2 * x)),
                         range65535To32768(load(srcG + 2 * x)), range65535To32768(load(srcB + 2 * x)));
    PlanarRGB16ToARGB16Row_C(srcR + 2 * x, srcG + 2 * x, srcB + 2 * x, dst + 8 * x, width - x);
}

void PlanarRGB16ToBGRA16Row_AVX2(const uint8_t* srcR, const uint8_t* srcG, const uint8_t* srcB, uint8_t* dst,
                                 int width)
{
    const __m256i alpha = _mm256_set1_epi16(static_cast<short>(32768));
    int x = 0;
    for (; x + 16 <= width; x += 16)
        storeInterleaved(dst + 8 * x, range65535To32768(load(srcB + 2 * x)),
                         range65535To32768(load(srcG + 2 * x)), range65535To32768(load(srcR + 2 * x)), alpha);
    PlanarRGB16ToBGRA16Row_C(srcR + 2 * x, srcG + 2 * x, srcB + 2 * x, dst + 8 * x, width - x);
}

void RGBA8ToARGB8SampledRow_AVX2(const uint8_t* src, const int32_t* columns, uint8_t* dst, int width)
{
    // As a little-endian word, R G B A shifted up by one byte is 0 R G B; the alpha byte is or-ed in.
    const __m256i alpha = _mm256_set1_epi32(0xFF);
    const int* base = reinterpret_cast<const int*>(src);
    int x = 0;
    for (; x + 8 <= width; x += 8)
    {
        const __m256i pixels = _mm256_i32gather_epi32(base, loadColumns(columns + x), 4);
        store(dst + 4 * x, _mm256_or_si256(_mm256_slli_epi32(pixels, 8), alpha));
    }
    RGBA8ToARGB8SampledRow_C(src, columns + x, dst + 4 * x, width - x);
}

void BGRA8ToBGRA8SampledRow_AVX2(const uint8_t* src, const int32_t* columns, uint8_t* dst, int width)
{
    const int* base = reinterpret_cast<const int*>(src);
    int x = 0;
    for (; x + 8 <= width; x += 8)
        store(dst + 4 * x, _mm256_i32gather_epi32(base, loadColumns(columns + x), 4));
    BGRA8ToBGRA8SampledRow_C(src, columns + x, dst + 4 * x, width - x);
}

void RGBA16ToARGB16SampledRow_AVX2(const uint8_t* src, const int32_t* columns, uint8_t* dst, int width)
{
    const __m256i alpha = _mm256_set1_epi64x(32768);
    const long long* base = reinterpret_cast<const long long*>(src);
    int x = 0;
    for (; x + 4 <= width; x += 4)
    {
        const __m256i pixels = range65535To32768(_mm256_i32gather_epi64(base, loadColumns4(columns + x), 8));
        store(dst + 8 * x, _mm256_or_si256(_mm256_slli_epi64(pixels, 16), alpha));
    }
    RGBA16ToARGB16SampledRow_C(src, columns + x, dst + 8 * x, width - x);
}

void BGRA16ToBGRA16SampledRow_AVX2(const uint8_t* src, const int32_t* columns, uint8_t* dst, int width)
{
    const __m256i alpha = _mm256_set1_epi64x(static_cast<long long>(0x8000ULL << 48));
    const __m256i colour = _mm256_set1_epi64x(0x0000FFFFFFFFFFFFLL);
    const long long* base = reinterpret_cast<const long long*>(src);
    int x = 0;
    for (; x + 4 <= width; x += 4)
    {
        const __m256i pixels = range65535To32768(_mm256_i32gather_epi64(base, loadColumns4(columns + x), 8));
        store(dst + 8 * x, _mm256_or_si256(_mm256_and_si256(pixels, colour), alpha));
    }
    BGRA16ToBGRA16SampledRow_C(src, columns + x, dst + 8 * x, width - x);
}
} // namespace corvanta::pixels
