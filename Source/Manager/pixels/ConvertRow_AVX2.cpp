// Built with -mavx2 and called only when the processor has it. Nothing here may use an inline function or
// template with external linkage from a shared header: the linker could keep this file's AVX2 copy for the
// baseline code too. VectorRowCommon.h holds only code of internal linkage.
#include "ConvertRow.h"
#include "VectorRowCommon.h"

#include <cstddef>
#include <cstdint>
#include <immintrin.h>

namespace corvanta::pixels
{
namespace
{
__m256i load(const uint8_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

void store(uint8_t* p, __m256i v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// Ordinary stores fetch each destination line before writing into it, and the processor's prefetchers do not
// run ahead of stores: asking for the lines well before they are written keeps several of those fetches in
// flight, which brings a converting loop to the speed of the C library's copy.
template <bool stream> void store32(uint8_t* p, __m256i v)
{
    if constexpr (stream)
        _mm256_stream_si256(reinterpret_cast<__m256i*>(p), v);
    else
    {
        _mm_prefetch(reinterpret_cast<const char*>(p + kStoreAhead), _MM_HINT_T0);
        store(p, v);
    }
}

// The vector stores of the sampled row loop.
struct Avx2Stores
{
    static constexpr int kBytes = 32;
    template <bool stream> static void store(uint8_t* p, __m256i v) { store32<stream>(p, v); }
};

__m256i loadColumns(const int32_t* columns)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns));
}

// Eight 32-bit words, the lower four picked from the 32 bytes at `low` and the upper four from the 32 bytes
// at `high`, lane i taking word index[i] of its window.
[[gnu::always_inline]] inline __m256i pickHalves(const uint8_t* low, const uint8_t* high, __m256i index)
{
    return _mm256_blend_epi32(_mm256_permutevar8x32_epi32(load(low), index),
                              _mm256_permutevar8x32_epi32(load(high), index), 0xF0);
}

// Whether every lane of a window index is below 8, the words one 32-byte load holds.
[[gnu::always_inline]] inline bool withinWindow(__m256i index)
{
    return _mm256_testz_si256(index, _mm256_set1_epi32(~7)) != 0;
}

// Eight 4-byte pixels at the given columns. Where each half of the block lies within 8 pixels of its own
// first column (factors up to about 2.3), one load per half and a permute fetch them all, which costs far
// less than inserting eight words. Wider spreads, and windows that would reach past the row, read each pixel
// with its own load rather than a gather instruction: gathers are microcoded on several processors and keep
// fewer misses in flight.
[[gnu::always_inline]] inline __m256i samplePixels4(const uint8_t* src, int sourceWidth,
                                                    const int32_t* columns)
{
    const __m256i wanted = loadColumns(columns);
    const __m256i index = _mm256_sub_epi32(wanted, _mm256_shuffle_epi32(wanted, 0));
    if (columns[4] <= sourceWidth - 8 && withinWindow(index))
        return pickHalves(src + 4 * static_cast<ptrdiff_t>(columns[0]),
                          src + 4 * static_cast<ptrdiff_t>(columns[4]), index);
    const auto at = [src, columns](int i) { return load32(src + 4 * static_cast<ptrdiff_t>(columns[i])); };
    return _mm256_setr_epi32(at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7));
}

// Four 8-byte pixels at the given columns, by the same halves as samplePixels4 (factors up to about 4), each
// pixel taken as the word pair 2c, 2c + 1 of its window.
[[gnu::always_inline]] inline __m256i samplePixels8(const uint8_t* src, int sourceWidth,
                                                    const int32_t* columns)
{
    const __m256i doubled = _mm256_permutevar8x32_epi32(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(columns))),
        _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3));
    const __m256i offsets = _mm256_sub_epi32(doubled, _mm256_shuffle_epi32(doubled, 0));
    const __m256i index =
        _mm256_add_epi32(_mm256_add_epi32(offsets, offsets), _mm256_setr_epi32(0, 1, 0, 1, 0, 1, 0, 1));
    if (columns[2] <= sourceWidth - 4 && withinWindow(index))
        return pickHalves(src + 8 * static_cast<ptrdiff_t>(columns[0]),
                          src + 8 * static_cast<ptrdiff_t>(columns[2]), index);
    const auto at = [src, columns](int i) { return load64(src + 8 * static_cast<ptrdiff_t>(columns[i])); };
    return _mm256_setr_epi64x(at(0), at(1), at(2), at(3));
}

// Two 16-byte pixels at the given columns.
__m256i samplePixels16(const uint8_t* src, const int32_t* columns)
{
    return _mm256_set_m128i(load16(src + 16 * static_cast<ptrdiff_t>(columns[1])),
                            load16(src + 16 * static_cast<ptrdiff_t>(columns[0])));
}

// Streaming stores need an aligned destination, so it is aligned first and only the loads straddle lines.
void shiftBytesStream(const uint8_t* src, uint8_t* dst, int width)
{
    if (width <= 0)
        return;
    const size_t n = 4 * static_cast<size_t>(width);
    dst[0] = 255;
    const size_t toAlignment = (32 - (reinterpret_cast<uintptr_t>(dst + 1) & 31)) & 31;
    size_t k = 1 + (toAlignment < n - 1 ? toAlignment : n - 1);
    __builtin_memcpy(dst + 1, src, k - 1);
    for (; k + 64 <= n; k += 64)
    {
        _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + k), load(src + k - 1));
        _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + k + 32), load(src + k + 31));
    }
    _mm_sfence();
    __builtin_memcpy(dst + k, src + k - 1, n - k);
}

// Stores that straddle cache lines cost more than loads that do, and streaming stores need an aligned
// destination, so the destination is aligned first where its values allow.
template <bool stream> void rangeRow(const uint8_t* src, uint8_t* dst, int count)
{
    const int head = pixelsBeforeAlignment(dst, 2, count, 32);
    int i = head < 0 ? 0 : head;
    Range65535To32768Row_C(src, dst, i);
    if (head < 0)
    {
        for (; i + 32 <= count; i += 32)
        {
            store32<false>(dst + 2 * i, range65535To32768(load(src + 2 * i)));
            store32<false>(dst + 2 * i + 32, range65535To32768(load(src + 2 * i + 32)));
        }
    }
    else
    {
        for (; i + 32 <= count; i += 32)
        {
            store32<stream>(dst + 2 * i, range65535To32768(load(src + 2 * i)));
            store32<stream>(dst + 2 * i + 32, range65535To32768(load(src + 2 * i + 32)));
        }
        if constexpr (stream)
            _mm_sfence();
    }
    Range65535To32768Row_C(src + 2 * i, dst + 2 * i, count - i);
}

// Sixteen pixels from three planes, as four stores of four interleaved pixels: the unpacks work inside each
// 128-bit lane, so lane 0 holds pixels 0 to 7 and lane 1 pixels 8 to 15 until the final lane permutes.
// Ordinary stores first ask for the same line of the host row written next, `toNext` bytes away: the
// importer writes its rows bottom-up, so the lines past this row's end were written already, and the next
// row's lines are on their way (into the second-level cache, a whole row ahead) when its stores come.
template <bool stream>
void storeInterleaved(uint8_t* out, ptrdiff_t toNext, __m256i first, __m256i second, __m256i third,
                      __m256i fourth)
{
    const __m256i pairLo = _mm256_unpacklo_epi16(first, second);
    const __m256i pairHi = _mm256_unpackhi_epi16(first, second);
    const __m256i otherLo = _mm256_unpacklo_epi16(third, fourth);
    const __m256i otherHi = _mm256_unpackhi_epi16(third, fourth);
    const __m256i p0 = _mm256_unpacklo_epi32(pairLo, otherLo);
    const __m256i p1 = _mm256_unpackhi_epi32(pairLo, otherLo);
    const __m256i p2 = _mm256_unpacklo_epi32(pairHi, otherHi);
    const __m256i p3 = _mm256_unpackhi_epi32(pairHi, otherHi);
    const auto put = [toNext](uint8_t* p, __m256i v)
    {
        if constexpr (stream)
            _mm256_stream_si256(reinterpret_cast<__m256i*>(p), v);
        else
        {
            _mm_prefetch(reinterpret_cast<const char*>(p + toNext), _MM_HINT_T1);
            store(p, v);
        }
    };
    put(out, _mm256_permute2x128_si256(p0, p1, 0x20));
    put(out + 32, _mm256_permute2x128_si256(p2, p3, 0x20));
    put(out + 64, _mm256_permute2x128_si256(p0, p1, 0x31));
    put(out + 96, _mm256_permute2x128_si256(p2, p3, 0x31));
}

// Planar rows to interleaved pixels, `alphaFirst` choosing A R G B over B G R A. Vector stores start at the
// first aligned pixel, with the scalar kernel before it and for the tail.
template <bool stream, bool alphaFirst>
void planarRow(const uint8_t* srcR, const uint8_t* srcG, const uint8_t* srcB, uint8_t* dst,
               const uint8_t* next, int width, PlanarRowKernel scalar)
{
    const __m256i alpha = _mm256_set1_epi16(static_cast<short>(32768));
    const ptrdiff_t toNext = next - dst;
    const int head = pixelsBeforeAlignment(dst, 8, width, 32);
    int x = head < 0 ? 0 : head;
    scalar(srcR, srcG, srcB, dst, next, x);
    const auto block = [&]<bool aligned>(int at)
    {
        const __m256i r = range65535To32768(load(srcR + 2 * at));
        const __m256i g = range65535To32768(load(srcG + 2 * at));
        const __m256i b = range65535To32768(load(srcB + 2 * at));
        if constexpr (alphaFirst)
            storeInterleaved<aligned>(dst + 8 * at, toNext, alpha, r, g, b);
        else
            storeInterleaved<aligned>(dst + 8 * at, toNext, b, g, r, alpha);
    };
    if (head < 0)
    {
        for (; x + 16 <= width; x += 16)
            block.template operator()<false>(x);
    }
    else
    {
        for (; x + 16 <= width; x += 16)
            block.template operator()<stream>(x);
        if constexpr (stream)
            _mm_sfence();
    }
    // The compiler trusts the out-of-line store helper to have cleared the upper register halves, which it
    // does not do: left dirty, every SSE instruction run next on this thread, the decoder's included, waits
    // on them.
    _mm256_zeroupper();
    scalar(srcR + 2 * x, srcG + 2 * x, srcB + 2 * x, dst + 8 * x, next + 8 * x, width - x);
}

// R G B floats to 1.0 R G B, vector stores starting at the first aligned pixel.
template <bool stream> void rgbfToArgbf(const uint8_t* src, uint8_t* dst, int width)
{
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256i spread = _mm256_setr_epi32(0, 0, 1, 2, 0, 3, 4, 5);
    const int head = pixelsBeforeAlignment(dst, 16, width, 32);
    int x = head < 0 ? 0 : head;
    RGBFToARGBFRow_C(src, dst, x);
    const auto block = [&]<bool aligned>(int at)
    {
        for (int pair = 0; pair < 4; ++pair)
        {
            const __m256 in = _mm256_loadu_ps(reinterpret_cast<const float*>(src + 12 * (at + 2 * pair)));
            const __m256 out = _mm256_blend_ps(_mm256_permutevar8x32_ps(in, spread), one, 0x11);
            store32<aligned>(dst + 16 * (at + 2 * pair), _mm256_castps_si256(out));
        }
    };
    // Each 32-byte load covers two pixels and two floats beyond them, so the loops stop while a further
    // pixel exists to absorb that over-read.
    if (head < 0)
    {
        for (; x + 8 < width; x += 8)
            block.template operator()<false>(x);
    }
    else
    {
        for (; x + 8 < width; x += 8)
            block.template operator()<stream>(x);
        if constexpr (stream)
            _mm_sfence();
    }
    RGBFToARGBFRow_C(src + 12 * x, dst + 16 * x, width - x);
}

template <bool stream>
void rgba8ToArgb8Sampled(const uint8_t* src, const uint8_t* next, int sourceWidth, const int32_t* columns,
                         uint8_t* dst, int width)
{
    // As a little-endian word, R G B A shifted up by one byte is 0 R G B; the alpha byte is or-ed in.
    const __m256i alpha = _mm256_set1_epi32(0xFF);
    sampledRow<Avx2Stores, stream, 4, 4>(
        src, next, sourceWidth, columns, dst, width, RGBA8ToARGB8SampledRow_C,
        [&](const int32_t* at)
        { return _mm256_or_si256(_mm256_slli_epi32(samplePixels4(src, sourceWidth, at), 8), alpha); });
}

template <bool stream>
void bgra8ToBgra8Sampled(const uint8_t* src, const uint8_t* next, int sourceWidth, const int32_t* columns,
                         uint8_t* dst, int width)
{
    sampledRow<Avx2Stores, stream, 4, 4>(
        src, next, sourceWidth, columns, dst, width, BGRA8ToBGRA8SampledRow_C,
        [&](const int32_t* at) { return samplePixels4(src, sourceWidth, at); });
}

template <bool stream>
void rgba16ToArgb16Sampled(const uint8_t* src, const uint8_t* next, int sourceWidth, const int32_t* columns,
                           uint8_t* dst, int width)
{
    const __m256i alpha = _mm256_set1_epi64x(32768);
    sampledRow<Avx2Stores, stream, 8, 8>(
        src, next, sourceWidth, columns, dst, width, RGBA16ToARGB16SampledRow_C,
        [&](const int32_t* at)
        {
            return _mm256_or_si256(
                _mm256_slli_epi64(range65535To32768(samplePixels8(src, sourceWidth, at)), 16), alpha);
        });
}

template <bool stream>
void bgra16ToBgra16Sampled(const uint8_t* src, const uint8_t* next, int sourceWidth, const int32_t* columns,
                           uint8_t* dst, int width)
{
    const __m256i alpha = _mm256_set1_epi64x(static_cast<long long>(0x8000ULL << 48));
    const __m256i colour = _mm256_set1_epi64x(0x0000FFFFFFFFFFFFLL);
    sampledRow<Avx2Stores, stream, 8, 8>(
        src, next, sourceWidth, columns, dst, width, BGRA16ToBGRA16SampledRow_C,
        [&](const int32_t* at)
        {
            return _mm256_or_si256(
                _mm256_and_si256(range65535To32768(samplePixels8(src, sourceWidth, at)), colour), alpha);
        });
}

template <bool stream>
void rgbfToArgbfSampled(const uint8_t* src, const uint8_t* next, int sourceWidth, const int32_t* columns,
                        uint8_t* dst, int width)
{
    const __m256 one = _mm256_set1_ps(1.0f);
    sampledRow<Avx2Stores, stream, 12, 16>(
        src, next, sourceWidth, columns, dst, width, RGBFToARGBFSampledRow_C,
        [&](const int32_t* at)
        {
            const __m256i pixels = _mm256_set_m128i(loadRGBF(src, at[1]), loadRGBF(src, at[0]));
            return _mm256_castps_si256(_mm256_blend_ps(_mm256_castsi256_ps(pixels), one, 0x11));
        });
}

template <bool stream>
void bgrafToBgrafSampled(const uint8_t* src, const uint8_t* next, int sourceWidth, const int32_t* columns,
                         uint8_t* dst, int width)
{
    sampledRow<Avx2Stores, stream, 16, 16>(src, next, sourceWidth, columns, dst, width,
                                           BGRAFToBGRAFSampledRow_C,
                                           [&](const int32_t* at) { return samplePixels16(src, at); });
}
} // namespace

void Range65535To32768Row_AVX2(const uint8_t* src, uint8_t* dst, int count)
{
    rangeRow<false>(src, dst, count);
}

void Range65535To32768Row_Stream_AVX2(const uint8_t* src, uint8_t* dst, int count)
{
    rangeRow<true>(src, dst, count);
}

void RGBA8ToARGB8Row_Stream_AVX2(const uint8_t* src, uint8_t* dst, int width)
{
    shiftBytesStream(src, dst, width);
}

void RGBFToARGBFRow_AVX2(const uint8_t* src, uint8_t* dst, int width)
{
    rgbfToArgbf<false>(src, dst, width);
}

void RGBFToARGBFRow_Stream_AVX2(const uint8_t* src, uint8_t* dst, int width)
{
    rgbfToArgbf<true>(src, dst, width);
}

void PlanarRGB16ToARGB16Row_AVX2(const uint8_t* srcR, const uint8_t* srcG, const uint8_t* srcB, uint8_t* dst,
                                 const uint8_t* next, int width)
{
    planarRow<false, true>(srcR, srcG, srcB, dst, next, width, PlanarRGB16ToARGB16Row_C);
}

void PlanarRGB16ToARGB16Row_Stream_AVX2(const uint8_t* srcR, const uint8_t* srcG, const uint8_t* srcB,
                                        uint8_t* dst, const uint8_t* next, int width)
{
    planarRow<true, true>(srcR, srcG, srcB, dst, next, width, PlanarRGB16ToARGB16Row_C);
}

void PlanarRGB16ToBGRA16Row_AVX2(const uint8_t* srcR, const uint8_t* srcG, const uint8_t* srcB, uint8_t* dst,
                                 const uint8_t* next, int width)
{
    planarRow<false, false>(srcR, srcG, srcB, dst, next, width, PlanarRGB16ToBGRA16Row_C);
}

void PlanarRGB16ToBGRA16Row_Stream_AVX2(const uint8_t* srcR, const uint8_t* srcG, const uint8_t* srcB,
                                        uint8_t* dst, const uint8_t* next, int width)
{
    planarRow<true, false>(srcR, srcG, srcB, dst, next, width, PlanarRGB16ToBGRA16Row_C);
}

void RGBA8ToARGB8SampledRow_AVX2(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                 const int32_t* columns, uint8_t* dst, int width)
{
    rgba8ToArgb8Sampled<false>(src, next, sourceWidth, columns, dst, width);
}

void RGBA8ToARGB8SampledRow_Stream_AVX2(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                        const int32_t* columns, uint8_t* dst, int width)
{
    rgba8ToArgb8Sampled<true>(src, next, sourceWidth, columns, dst, width);
}

void BGRA8ToBGRA8SampledRow_AVX2(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                 const int32_t* columns, uint8_t* dst, int width)
{
    bgra8ToBgra8Sampled<false>(src, next, sourceWidth, columns, dst, width);
}

void BGRA8ToBGRA8SampledRow_Stream_AVX2(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                        const int32_t* columns, uint8_t* dst, int width)
{
    bgra8ToBgra8Sampled<true>(src, next, sourceWidth, columns, dst, width);
}

void RGBA16ToARGB16SampledRow_AVX2(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                   const int32_t* columns, uint8_t* dst, int width)
{
    rgba16ToArgb16Sampled<false>(src, next, sourceWidth, columns, dst, width);
}

void RGBA16ToARGB16SampledRow_Stream_AVX2(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                          const int32_t* columns, uint8_t* dst, int width)
{
    rgba16ToArgb16Sampled<true>(src, next, sourceWidth, columns, dst, width);
}

void BGRA16ToBGRA16SampledRow_AVX2(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                   const int32_t* columns, uint8_t* dst, int width)
{
    bgra16ToBgra16Sampled<false>(src, next, sourceWidth, columns, dst, width);
}

void BGRA16ToBGRA16SampledRow_Stream_AVX2(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                          const int32_t* columns, uint8_t* dst, int width)
{
    bgra16ToBgra16Sampled<true>(src, next, sourceWidth, columns, dst, width);
}

void RGBFToARGBFSampledRow_AVX2(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                const int32_t* columns, uint8_t* dst, int width)
{
    rgbfToArgbfSampled<false>(src, next, sourceWidth, columns, dst, width);
}

void RGBFToARGBFSampledRow_Stream_AVX2(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                       const int32_t* columns, uint8_t* dst, int width)
{
    rgbfToArgbfSampled<true>(src, next, sourceWidth, columns, dst, width);
}

void BGRAFToBGRAFSampledRow_AVX2(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                 const int32_t* columns, uint8_t* dst, int width)
{
    bgrafToBgrafSampled<false>(src, next, sourceWidth, columns, dst, width);
}

void BGRAFToBGRAFSampledRow_Stream_AVX2(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                        const int32_t* columns, uint8_t* dst, int width)
{
    bgrafToBgrafSampled<true>(src, next, sourceWidth, columns, dst, width);
}
} // namespace corvanta::pixels
