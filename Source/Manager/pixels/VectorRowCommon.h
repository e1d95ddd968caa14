#pragma once
// What the AVX2 and AVX-512 row kernels share: loads, the 32-byte range mapping, store alignment and the row
// loop of the point-sampled kernels, included by each of those instruction-set files. Everything here has
// internal linkage, so each of those files compiles its own copy with its own instruction set: an inline
// function or template with external linkage could be merged by the linker into one copy, built for the wrong
// processor.
#include "ConvertRow.h"

#include <cstddef>
#include <cstdint>
#include <immintrin.h>

namespace corvanta::pixels
{
namespace
{
// How far ahead of its stores a kernel asks for destination lines.
constexpr ptrdiff_t kStoreAhead = 1024;

// (v >> 1) + (v == 65535): the all-ones compare result is -1, so subtracting it adds the missing one.
inline __m256i range65535To32768(__m256i v)
{
    return _mm256_sub_epi16(_mm256_srli_epi16(v, 1), _mm256_cmpeq_epi16(v, _mm256_set1_epi16(-1)));
}

inline int32_t load32(const uint8_t* p)
{
    int32_t v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

inline int64_t load64(const uint8_t* p)
{
    int64_t v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

inline __m128i load16(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The 12-byte pixel at `column` in the upper three floats. Past the first column the load starts at the
// previous pixel's last float, so it never reads beyond the pixel; the first column is loaded in two parts,
// as the bytes before it may not belong to the image.
inline __m128i loadRGBF(const uint8_t* src, int32_t column)
{
    if (column > 0)
        return load16(src + 12 * static_cast<ptrdiff_t>(column) - 4);
    const __m128i rg = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src));
    return _mm_slli_si128(_mm_insert_epi32(rg, load32(src + 8), 2), 4);
}

// Pixels written by the scalar kernel before the first `alignment`-byte aligned destination pixel, so that no
// vector store straddles two lines and streaming stores can follow; -1 when no pixel boundary of the row is
// aligned, as with a host row at an odd address.
inline int pixelsBeforeAlignment(const uint8_t* dst, int pixelBytes, int width, int alignment)
{
    const int misalignment = static_cast<int>(reinterpret_cast<uintptr_t>(dst) & (alignment - 1));
    if (misalignment % pixelBytes != 0)
        return -1;
    const int head = ((alignment - misalignment) & (alignment - 1)) / pixelBytes;
    return head < width ? head : width;
}

// A sampled row: `block` converts the pixels of one `Stores::kBytes` store, which `Stores::store<stream>`
// writes; `scalar` covers the pixels before the first aligned store, and the tail. Each block also
// prefetches the next sampled row where this block's samples lie in it, so that row is on its way while this
// one is converted.
template <typename Stores, bool stream, int sourceBytes, int pixelBytes, typename Block>
void sampledRow(const uint8_t* src, const uint8_t* next, int sourceWidth, const int32_t* columns,
                uint8_t* dst, int width, SampledRowKernel scalar, Block block)
{
    constexpr int step = Stores::kBytes / pixelBytes;
    const int head = pixelsBeforeAlignment(dst, pixelBytes, width, Stores::kBytes);
    int x = head < 0 ? 0 : head;
    scalar(src, next, sourceWidth, columns, dst, x);
    const auto prefetchNext = [next, columns](int at)
    {
        _mm_prefetch(reinterpret_cast<const char*>(next + sourceBytes * static_cast<ptrdiff_t>(columns[at])),
                     _MM_HINT_T1);
    };
    if (head < 0)
    {
        for (; x + step <= width; x += step)
        {
            prefetchNext(x);
            Stores::template store<false>(dst + pixelBytes * x, block(columns + x));
        }
    }
    else
    {
        for (; x + step <= width; x += step)
        {
            prefetchNext(x);
            Stores::template store<stream>(dst + pixelBytes * x, block(columns + x));
        }
        if constexpr (stream)
            _mm_sfence();
    }
    // The scalar tail is baseline code: with the upper register parts left dirty, each of its SSE
    // instructions would wait on them.
    _mm256_zeroupper();
    scalar(src, next, sourceWidth, columns + x, dst + pixelBytes * x, width - x);
}
} // namespace
} // namespace corvanta::pixels
