// Built with AVX-512 (foundation, byte and word, vector length) and called only when the processor and the
// system have it. Nothing here may use an inline function or template with external linkage from a shared
// header: the linker could keep this file's copy for the baseline code too. VectorRowCommon.h holds only code
// of internal linkage.
//
// Only the point-sampled kernels, the float expansion and the range mapping live here. A sampled block is one
// 64-byte store and one two-register permute that picks all its samples from a 128-byte window of the source
// row, where the AVX2 kernels need two windows and a blend for half as many outputs. The float expansion
// writes four pixels from one load and one permute. The range mapping keeps 32-byte vectors and leaves the
// destination to the processor's prefetchers (PixelConversion.md). The other conversions already run at the
// speed of a copy in AVX2.
#include "ConvertRow.h"
#include "VectorRowCommon.h"

#include <cstddef>
#include <cstdint>
#include <immintrin.h>

namespace corvanta::pixels
{
namespace
{
__m512i load(const uint8_t* p)
{
    return _mm512_loadu_si512(p);
}

// As in the AVX2 kernels, ordinary stores ask for their destination lines well ahead, which keeps several
// line fetches in flight; streaming stores need a 64-byte aligned destination.
template <bool stream> void store64(uint8_t* p, __m512i v)
{
    if constexpr (stream)
        _mm512_stream_si512(reinterpret_cast<__m512i*>(p), v);
    else
    {
        _mm_prefetch(reinterpret_cast<const char*>(p + kStoreAhead), _MM_HINT_T0);
        _mm512_storeu_si512(p, v);
    }
}

// The vector stores of the sampled row loop.
struct Avx512Stores
{
    static constexpr int kBytes = 64;
    template <bool stream> static void store(uint8_t* p, __m512i v) { store64<stream>(p, v); }
};

// Whether the `count` samples from `columns` lie within the `span` pixels from the first, and that window
// ends inside the row. Columns never decrease, so the last sample decides.
bool fitsWindow(const int32_t* columns, int count, int span, int sourceWidth)
{
    return columns[count - 1] - columns[0] < span && columns[0] <= sourceWidth - span;
}

// Samples read one by one, for spreads too wide for windows and for windows that would pass the row's end: a
// gather instruction is microcoded on several processors and keeps fewer misses in flight.
[[gnu::noinline]] __m512i pixels4OneByOne(const uint8_t* src, const int32_t* columns)
{
    const auto at = [src, columns](int i) { return load32(src + 4 * static_cast<ptrdiff_t>(columns[i])); };
    return _mm512_setr_epi32(at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7), at(8), at(9), at(10),
                             at(11), at(12), at(13), at(14), at(15));
}

[[gnu::noinline]] __m512i pixels8OneByOne(const uint8_t* src, const int32_t* columns)
{
    const auto at = [src, columns](int i) { return load64(src + 8 * static_cast<ptrdiff_t>(columns[i])); };
    return _mm512_setr_epi64(at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7));
}

// Sixteen 4-byte pixels at the given columns. One 128-byte window holds them for factors up to 2; each half
// of the block gets its own window up to about 4.4; wider spreads, and windows that would pass the row's end,
// read each pixel with its own load.
[[gnu::always_inline]] inline __m512i samplePixels4(const uint8_t* src, int sourceWidth,
                                                    const int32_t* columns)
{
    const __m512i wanted = _mm512_loadu_si512(columns);
    const auto window = [src](int32_t column) { return src + 4 * static_cast<ptrdiff_t>(column); };
    if (fitsWindow(columns, 16, 32, sourceWidth))
    {
        const uint8_t* w = window(columns[0]);
        return _mm512_permutex2var_epi32(load(w), _mm512_sub_epi32(wanted, _mm512_set1_epi32(columns[0])),
                                         load(w + 64));
    }
    if (fitsWindow(columns, 8, 32, sourceWidth) && fitsWindow(columns + 8, 8, 32, sourceWidth))
    {
        const uint8_t* low = window(columns[0]);
        const uint8_t* high = window(columns[8]);
        const __m512i lowIndex = _mm512_sub_epi32(wanted, _mm512_set1_epi32(columns[0]));
        const __m512i highIndex = _mm512_sub_epi32(wanted, _mm512_set1_epi32(columns[8]));
        const __m512i lower = _mm512_permutex2var_epi32(load(low), lowIndex, load(low + 64));
        const __m512i upper = _mm512_permutex2var_epi32(load(high), highIndex, load(high + 64));
        return _mm512_mask_blend_epi32(0xFF00, lower, upper);
    }
    return pixels4OneByOne(src, columns);
}

// Eight 8-byte pixels at the given columns, by the same windows as samplePixels4 (one up to factor about 2,
// one per half up to 5), each pixel a quad word.
[[gnu::always_inline]] inline __m512i samplePixels8(const uint8_t* src, int sourceWidth,
                                                    const int32_t* columns)
{
    const __m256i wanted = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns));
    const auto window = [src](int32_t column) { return src + 8 * static_cast<ptrdiff_t>(column); };
    const auto indexFrom = [wanted](int32_t first)
    { return _mm512_cvtepi32_epi64(_mm256_sub_epi32(wanted, _mm256_set1_epi32(first))); };
    if (fitsWindow(columns, 8, 16, sourceWidth))
    {
        const uint8_t* w = window(columns[0]);
        return _mm512_permutex2var_epi64(load(w), indexFrom(columns[0]), load(w + 64));
    }
    if (fitsWindow(columns, 4, 16, sourceWidth) && fitsWindow(columns + 4, 4, 16, sourceWidth))
    {
        const uint8_t* low = window(columns[0]);
        const uint8_t* high = window(columns[4]);
        const __m512i lower = _mm512_permutex2var_epi64(load(low), indexFrom(columns[0]), load(low + 64));
        const __m512i upper = _mm512_permutex2var_epi64(load(high), indexFrom(columns[4]), load(high + 64));
        return _mm512_mask_blend_epi64(0xF0, lower, upper);
    }
    return pixels8OneByOne(src, columns);
}

// Four 16-byte pixels at the given columns: one window of eight pixels where they lie within it (factors up
// to about 2.3), else one load per pixel.
[[gnu::always_inline]] inline __m512i samplePixels16(const uint8_t* src, int sourceWidth,
                                                     const int32_t* columns)
{
    const auto window = [src](int32_t column) { return src + 16 * static_cast<ptrdiff_t>(column); };
    if (fitsWindow(columns, 4, 8, sourceWidth))
    {
        const __m512i offsets = _mm512_cvtepi32_epi64(_mm256_permutevar8x32_epi32(
            _mm256_castsi128_si256(_mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(columns)),
                                                 _mm_set1_epi32(columns[0]))),
            _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3)));
        const __m512i index =
            _mm512_add_epi64(_mm512_add_epi64(offsets, offsets), _mm512_setr_epi64(0, 1, 0, 1, 0, 1, 0, 1));
        const uint8_t* w = window(columns[0]);
        return _mm512_permutex2var_epi64(load(w), index, load(w + 64));
    }
    const __m512i low = _mm512_castsi128_si512(load16(window(columns[0])));
    const __m512i two = _mm512_inserti32x4(low, load16(window(columns[1])), 1);
    const __m512i three = _mm512_inserti32x4(two, load16(window(columns[2])), 2);
    return _mm512_inserti32x4(three, load16(window(columns[3])), 3);
}

// Four 12-byte pixels at the given columns, each in the upper three floats of its 16 bytes: one window of 32
// floats where they lie within it (factors up to about 3), else one load per pixel.
[[gnu::always_inline]] inline __m512i sampleRGBF(const uint8_t* src, int sourceWidth, const int32_t* columns)
{
    const auto window = [src](int32_t column) { return src + 12 * static_cast<ptrdiff_t>(column); };
    if (columns[3] - columns[0] < 10 && columns[0] <= sourceWidth - 11)
    {
        const __m128i offsets = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(columns)),
                                              _mm_set1_epi32(columns[0]));
        const __m128i floats = _mm_add_epi32(_mm_add_epi32(offsets, offsets), offsets);
        const __m512i index = _mm512_add_epi32(
            _mm512_permutexvar_epi32(_mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3),
                                     _mm512_castsi128_si512(floats)),
            _mm512_setr_epi32(0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2));
        const uint8_t* w = window(columns[0]);
        return _mm512_permutex2var_epi32(load(w), index, load(w + 64));
    }
    const auto pixel = [&](int i) { return loadRGBF(src, columns[i]); };
    const __m512i low = _mm512_castsi128_si512(pixel(0));
    const __m512i two = _mm512_inserti32x4(low, pixel(1), 1);
    const __m512i three = _mm512_inserti32x4(two, pixel(2), 2);
    return _mm512_inserti32x4(three, pixel(3), 3);
}

// (v >> 1) + (v == 65535), on 16-bit values.
__m512i range65535To32768(__m512i v)
{
    const __m512i half = _mm512_srli_epi16(v, 1);
    return _mm512_mask_add_epi16(half, _mm512_cmpeq_epi16_mask(v, _mm512_set1_epi16(-1)), half,
                                 _mm512_set1_epi16(1));
}

// The range mapping of a run as long as a whole frame, which reads as many bytes as it writes, in order: the
// processor's own prefetchers follow both streams, and asking for destination lines as well only takes miss
// slots from the loads. Vectors stay 32 bytes wide: the host's row starts two bytes after the source's, so a
// 64-byte load would straddle two lines every time.
void rangeRow(const uint8_t* src, uint8_t* dst, int count)
{
    const int head = pixelsBeforeAlignment(dst, 2, count, 32);
    int i = head < 0 ? 0 : head;
    Range65535To32768Row_C(src, dst, i);
    for (; i + 32 <= count; i += 32)
        for (int half = 0; half < 2; ++half)
        {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * i + 32 * half));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 2 * i + 32 * half), range65535To32768(v));
        }
    _mm256_zeroupper();
    Range65535To32768Row_C(src + 2 * i, dst + 2 * i, count - i);
}

// R G B floats to 1.0 R G B, four pixels a store, vector stores starting at the first aligned pixel.
template <bool stream> void rgbfToArgbf(const uint8_t* src, uint8_t* dst, int width)
{
    const __m512i one = _mm512_castps_si512(_mm512_set1_ps(1.0f));
    const __m512i spread = _mm512_setr_epi32(0, 0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11);
    const int head = pixelsBeforeAlignment(dst, 16, width, 64);
    int x = head < 0 ? 0 : head;
    RGBFToARGBFRow_C(src, dst, x);
    const auto block = [&]<bool aligned>(int at)
    {
        const __m512i pixels = _mm512_permutexvar_epi32(spread, load(src + 12 * static_cast<ptrdiff_t>(at)));
        store64<aligned>(dst + 16 * static_cast<ptrdiff_t>(at), _mm512_mask_mov_epi32(pixels, 0x1111, one));
    };
    // Each 64-byte load covers four pixels and four floats beyond them, so the loops stop while two further
    // pixels exist to absorb that over-read.
    if (head < 0)
    {
        for (; x + 6 <= width; x += 4)
            block.template operator()<false>(x);
    }
    else
    {
        for (; x + 6 <= width; x += 4)
            block.template operator()<stream>(x);
        if constexpr (stream)
            _mm_sfence();
    }
    _mm256_zeroupper();
    RGBFToARGBFRow_C(src + 12 * x, dst + 16 * x, width - x);
}

template <bool stream>
void rgba8ToArgb8Sampled(const uint8_t* src, const uint8_t* next, int sourceWidth, const int32_t* columns,
                         uint8_t* dst, int width)
{
    // As a little-endian word, R G B A shifted up by one byte is 0 R G B; the alpha byte is or-ed in.
    const __m512i alpha = _mm512_set1_epi32(0xFF);
    sampledRow<Avx512Stores, stream, 4, 4>(
        src, next, sourceWidth, columns, dst, width, RGBA8ToARGB8SampledRow_C,
        [&](const int32_t* at)
        { return _mm512_or_si512(_mm512_slli_epi32(samplePixels4(src, sourceWidth, at), 8), alpha); });
}

template <bool stream>
void bgra8ToBgra8Sampled(const uint8_t* src, const uint8_t* next, int sourceWidth, const int32_t* columns,
                         uint8_t* dst, int width)
{
    sampledRow<Avx512Stores, stream, 4, 4>(
        src, next, sourceWidth, columns, dst, width, BGRA8ToBGRA8SampledRow_C,
        [&](const int32_t* at) { return samplePixels4(src, sourceWidth, at); });
}

template <bool stream>
void rgba16ToArgb16Sampled(const uint8_t* src, const uint8_t* next, int sourceWidth, const int32_t* columns,
                           uint8_t* dst, int width)
{
    const __m512i alpha = _mm512_set1_epi64(32768);
    sampledRow<Avx512Stores, stream, 8, 8>(
        src, next, sourceWidth, columns, dst, width, RGBA16ToARGB16SampledRow_C,
        [&](const int32_t* at)
        {
            return _mm512_or_si512(
                _mm512_slli_epi64(range65535To32768(samplePixels8(src, sourceWidth, at)), 16), alpha);
        });
}

template <bool stream>
void bgra16ToBgra16Sampled(const uint8_t* src, const uint8_t* next, int sourceWidth, const int32_t* columns,
                           uint8_t* dst, int width)
{
    // Each pixel's fourth 16-bit value becomes the host's opaque alpha.
    const __m512i alpha = _mm512_set1_epi16(static_cast<short>(32768));
    sampledRow<Avx512Stores, stream, 8, 8>(
        src, next, sourceWidth, columns, dst, width, BGRA16ToBGRA16SampledRow_C,
        [&](const int32_t* at) {
            return _mm512_mask_mov_epi16(range65535To32768(samplePixels8(src, sourceWidth, at)), 0x88888888,
                                         alpha);
        });
}

template <bool stream>
void rgbfToArgbfSampled(const uint8_t* src, const uint8_t* next, int sourceWidth, const int32_t* columns,
                        uint8_t* dst, int width)
{
    const __m512i one = _mm512_castps_si512(_mm512_set1_ps(1.0f));
    sampledRow<Avx512Stores, stream, 12, 16>(
        src, next, sourceWidth, columns, dst, width, RGBFToARGBFSampledRow_C,
        [&](const int32_t* at)
        { return _mm512_mask_mov_epi32(sampleRGBF(src, sourceWidth, at), 0x1111, one); });
}

template <bool stream>
void bgrafToBgrafSampled(const uint8_t* src, const uint8_t* next, int sourceWidth, const int32_t* columns,
                         uint8_t* dst, int width)
{
    sampledRow<Avx512Stores, stream, 16, 16>(
        src, next, sourceWidth, columns, dst, width, BGRAFToBGRAFSampledRow_C,
        [&](const int32_t* at) { return samplePixels16(src, sourceWidth, at); });
}
} // namespace

void Range65535To32768Row_AVX512(const uint8_t* src, uint8_t* dst, int count)
{
    rangeRow(src, dst, count);
}

void RGBFToARGBFRow_AVX512(const uint8_t* src, uint8_t* dst, int width)
{
    rgbfToArgbf<false>(src, dst, width);
}

void RGBFToARGBFRow_Stream_AVX512(const uint8_t* src, uint8_t* dst, int width)
{
    rgbfToArgbf<true>(src, dst, width);
}

void RGBA8ToARGB8SampledRow_AVX512(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                   const int32_t* columns, uint8_t* dst, int width)
{
    rgba8ToArgb8Sampled<false>(src, next, sourceWidth, columns, dst, width);
}

void RGBA8ToARGB8SampledRow_Stream_AVX512(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                          const int32_t* columns, uint8_t* dst, int width)
{
    rgba8ToArgb8Sampled<true>(src, next, sourceWidth, columns, dst, width);
}

void BGRA8ToBGRA8SampledRow_AVX512(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                   const int32_t* columns, uint8_t* dst, int width)
{
    bgra8ToBgra8Sampled<false>(src, next, sourceWidth, columns, dst, width);
}

void BGRA8ToBGRA8SampledRow_Stream_AVX512(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                          const int32_t* columns, uint8_t* dst, int width)
{
    bgra8ToBgra8Sampled<true>(src, next, sourceWidth, columns, dst, width);
}

void RGBA16ToARGB16SampledRow_AVX512(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                     const int32_t* columns, uint8_t* dst, int width)
{
    rgba16ToArgb16Sampled<false>(src, next, sourceWidth, columns, dst, width);
}

void RGBA16ToARGB16SampledRow_Stream_AVX512(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                            const int32_t* columns, uint8_t* dst, int width)
{
    rgba16ToArgb16Sampled<true>(src, next, sourceWidth, columns, dst, width);
}

void BGRA16ToBGRA16SampledRow_AVX512(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                     const int32_t* columns, uint8_t* dst, int width)
{
    bgra16ToBgra16Sampled<false>(src, next, sourceWidth, columns, dst, width);
}

void BGRA16ToBGRA16SampledRow_Stream_AVX512(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                            const int32_t* columns, uint8_t* dst, int width)
{
    bgra16ToBgra16Sampled<true>(src, next, sourceWidth, columns, dst, width);
}

void RGBFToARGBFSampledRow_AVX512(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                  const int32_t* columns, uint8_t* dst, int width)
{
    rgbfToArgbfSampled<false>(src, next, sourceWidth, columns, dst, width);
}

void RGBFToARGBFSampledRow_Stream_AVX512(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                         const int32_t* columns, uint8_t* dst, int width)
{
    rgbfToArgbfSampled<true>(src, next, sourceWidth, columns, dst, width);
}

void BGRAFToBGRAFSampledRow_AVX512(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                   const int32_t* columns, uint8_t* dst, int width)
{
    bgrafToBgrafSampled<false>(src, next, sourceWidth, columns, dst, width);
}

void BGRAFToBGRAFSampledRow_Stream_AVX512(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                          const int32_t* columns, uint8_t* dst, int width)
{
    bgrafToBgrafSampled<true>(src, next, sourceWidth, columns, dst, width);
}
} // namespace corvanta::pixels
