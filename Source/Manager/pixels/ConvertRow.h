#pragma once
// Row kernels of the pixel conversions, named source first, then destination, then instruction set. Every
// pointer is a byte pointer: host rows need not be aligned to their component size. Widths count pixels,
// except for the range kernel, which counts 16-bit values. The _C kernels are the reference; a SIMD kernel
// gives the same bytes and handles its own row tail by calling the _C kernel.
#include <cstdint>

namespace corvanta::pixels
{
// 16-bit component of the decoder (0 to 65535) to the host's 16-bit range (0 to 32768). The _Stream variant
// bypasses the cache on large frames. The _AVX512 variant leaves the destination lines to the processor's
// own prefetchers (PixelConversion.md tells why).
void Range65535To32768Row_C(const uint8_t* src, uint8_t* dst, int count);
void Range65535To32768Row_SSE4(const uint8_t* src, uint8_t* dst, int count);
void Range65535To32768Row_AVX2(const uint8_t* src, uint8_t* dst, int count);
void Range65535To32768Row_Stream_AVX2(const uint8_t* src, uint8_t* dst, int count);
void Range65535To32768Row_AVX512(const uint8_t* src, uint8_t* dst, int count);

// Bytes shifted up by one with 255 first: R G B A pixels become A 255 first, then each pixel's R G B followed
// by its own A in the next pixel's alpha position. The _Stream variant bypasses the cache on large frames.
void RGBA8ToARGB8Row_C(const uint8_t* src, uint8_t* dst, int width);
void RGBA8ToARGB8Row_Stream_AVX2(const uint8_t* src, uint8_t* dst, int width);

// R, G, B floats to A 1.0, R, G, B. The _Stream variant bypasses the cache on large frames.
void RGBFToARGBFRow_C(const uint8_t* src, uint8_t* dst, int width);
void RGBFToARGBFRow_SSE4(const uint8_t* src, uint8_t* dst, int width);
void RGBFToARGBFRow_AVX2(const uint8_t* src, uint8_t* dst, int width);
void RGBFToARGBFRow_Stream_AVX2(const uint8_t* src, uint8_t* dst, int width);
void RGBFToARGBFRow_AVX512(const uint8_t* src, uint8_t* dst, int width);
void RGBFToARGBFRow_Stream_AVX512(const uint8_t* src, uint8_t* dst, int width);

// Three 16-bit planes to interleaved 16-bit pixels in the host's range, alpha 32768. `next` is the host row
// written after this one (the row itself for the last): the importer writes its rows bottom-up in memory, so
// the SIMD kernels ask for that row's lines ahead of their stores rather than lines past this row's end. The
// _Stream variants bypass the cache on large frames.
void PlanarRGB16ToARGB16Row_C(const uint8_t* srcR, const uint8_t* srcG, const uint8_t* srcB, uint8_t* dst,
                              const uint8_t* next, int width);
void PlanarRGB16ToARGB16Row_SSE4(const uint8_t* srcR, const uint8_t* srcG, const uint8_t* srcB, uint8_t* dst,
                                 const uint8_t* next, int width);
void PlanarRGB16ToARGB16Row_AVX2(const uint8_t* srcR, const uint8_t* srcG, const uint8_t* srcB, uint8_t* dst,
                                 const uint8_t* next, int width);
void PlanarRGB16ToARGB16Row_Stream_AVX2(const uint8_t* srcR, const uint8_t* srcG, const uint8_t* srcB,
                                        uint8_t* dst, const uint8_t* next, int width);
void PlanarRGB16ToBGRA16Row_C(const uint8_t* srcR, const uint8_t* srcG, const uint8_t* srcB, uint8_t* dst,
                              const uint8_t* next, int width);
void PlanarRGB16ToBGRA16Row_SSE4(const uint8_t* srcR, const uint8_t* srcG, const uint8_t* srcB, uint8_t* dst,
                                 const uint8_t* next, int width);
void PlanarRGB16ToBGRA16Row_AVX2(const uint8_t* srcR, const uint8_t* srcG, const uint8_t* srcB, uint8_t* dst,
                                 const uint8_t* next, int width);
void PlanarRGB16ToBGRA16Row_Stream_AVX2(const uint8_t* srcR, const uint8_t* srcG, const uint8_t* srcB,
                                        uint8_t* dst, const uint8_t* next, int width);

// Point sampling: output pixel i is the source pixel columns[i] of the row, converted. Columns never decrease
// and stay below `sourceWidth`, the pixels of the source row: the SIMD kernels load whole windows of the row
// where a block of outputs samples a few neighbouring pixels, and no window reaches past the row's end.
// `next` is the source row sampled after this one (the row itself for the last): the SIMD kernels bring it
// towards the core as they go, since the processor's own prefetcher starts afresh on every row the sampling
// jumps to. The _Stream variants bypass the cache on large frames. The _AVX512 kernels convert a whole
// 64-byte store per block.
void RGBA8ToARGB8SampledRow_C(const uint8_t* src, const uint8_t* next, int sourceWidth,
                              const int32_t* columns, uint8_t* dst, int width);
void RGBA8ToARGB8SampledRow_AVX2(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                 const int32_t* columns, uint8_t* dst, int width);
void RGBA8ToARGB8SampledRow_Stream_AVX2(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                        const int32_t* columns, uint8_t* dst, int width);
void RGBA8ToARGB8SampledRow_AVX512(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                   const int32_t* columns, uint8_t* dst, int width);
void RGBA8ToARGB8SampledRow_Stream_AVX512(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                          const int32_t* columns, uint8_t* dst, int width);
void BGRA8ToBGRA8SampledRow_C(const uint8_t* src, const uint8_t* next, int sourceWidth,
                              const int32_t* columns, uint8_t* dst, int width);
void BGRA8ToBGRA8SampledRow_AVX2(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                 const int32_t* columns, uint8_t* dst, int width);
void BGRA8ToBGRA8SampledRow_Stream_AVX2(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                        const int32_t* columns, uint8_t* dst, int width);
void BGRA8ToBGRA8SampledRow_AVX512(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                   const int32_t* columns, uint8_t* dst, int width);
void BGRA8ToBGRA8SampledRow_Stream_AVX512(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                          const int32_t* columns, uint8_t* dst, int width);
void RGBA16ToARGB16SampledRow_C(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                const int32_t* columns, uint8_t* dst, int width);
void RGBA16ToARGB16SampledRow_AVX2(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                   const int32_t* columns, uint8_t* dst, int width);
void RGBA16ToARGB16SampledRow_Stream_AVX2(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                          const int32_t* columns, uint8_t* dst, int width);
void RGBA16ToARGB16SampledRow_AVX512(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                     const int32_t* columns, uint8_t* dst, int width);
void RGBA16ToARGB16SampledRow_Stream_AVX512(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                            const int32_t* columns, uint8_t* dst, int width);
void BGRA16ToBGRA16SampledRow_C(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                const int32_t* columns, uint8_t* dst, int width);
void BGRA16ToBGRA16SampledRow_AVX2(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                   const int32_t* columns, uint8_t* dst, int width);
void BGRA16ToBGRA16SampledRow_Stream_AVX2(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                          const int32_t* columns, uint8_t* dst, int width);
void BGRA16ToBGRA16SampledRow_AVX512(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                     const int32_t* columns, uint8_t* dst, int width);
void BGRA16ToBGRA16SampledRow_Stream_AVX512(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                            const int32_t* columns, uint8_t* dst, int width);
void RGBFToARGBFSampledRow_C(const uint8_t* src, const uint8_t* next, int sourceWidth, const int32_t* columns,
                             uint8_t* dst, int width);
void RGBFToARGBFSampledRow_AVX2(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                const int32_t* columns, uint8_t* dst, int width);
void RGBFToARGBFSampledRow_Stream_AVX2(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                       const int32_t* columns, uint8_t* dst, int width);
void RGBFToARGBFSampledRow_AVX512(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                  const int32_t* columns, uint8_t* dst, int width);
void RGBFToARGBFSampledRow_Stream_AVX512(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                         const int32_t* columns, uint8_t* dst, int width);
void BGRAFToBGRAFSampledRow_C(const uint8_t* src, const uint8_t* next, int sourceWidth,
                              const int32_t* columns, uint8_t* dst, int width);
void BGRAFToBGRAFSampledRow_AVX2(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                 const int32_t* columns, uint8_t* dst, int width);
void BGRAFToBGRAFSampledRow_Stream_AVX2(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                        const int32_t* columns, uint8_t* dst, int width);
void BGRAFToBGRAFSampledRow_AVX512(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                   const int32_t* columns, uint8_t* dst, int width);
void BGRAFToBGRAFSampledRow_Stream_AVX512(const uint8_t* src, const uint8_t* next, int sourceWidth,
                                          const int32_t* columns, uint8_t* dst, int width);

using RangeRowKernel = void (*)(const uint8_t*, uint8_t*, int);
using PixelRowKernel = void (*)(const uint8_t*, uint8_t*, int);
using PlanarRowKernel = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, const uint8_t*,
                                 int);
using SampledRowKernel = void (*)(const uint8_t*, const uint8_t*, int, const int32_t*, uint8_t*, int);

// One kernel per point-sampled conversion, named source to destination.
struct SampledRowKernels
{
    SampledRowKernel rgba8ToArgb8;
    SampledRowKernel bgra8ToBgra8;
    SampledRowKernel rgba16ToArgb16;
    SampledRowKernel bgra16ToBgra16;
    SampledRowKernel rgbfToArgbf;
    SampledRowKernel bgrafToBgraf;
};

struct RowKernels
{
    RangeRowKernel range65535To32768;
    RangeRowKernel range65535To32768Stream;
    PixelRowKernel rgba8ToArgb8;
    PixelRowKernel rgba8ToArgb8Stream;
    PixelRowKernel rgbfToArgbf;
    PixelRowKernel rgbfToArgbfStream;
    PlanarRowKernel planarRGB16ToARGB16;
    PlanarRowKernel planarRGB16ToARGB16Stream;
    PlanarRowKernel planarRGB16ToBGRA16;
    PlanarRowKernel planarRGB16ToBGRA16Stream;
    SampledRowKernels sampled;
    SampledRowKernels sampledStream;
};

// The best kernels for the current cpuFlags(); looked up once per frame.
const RowKernels& rowKernels();
} // namespace corvanta::pixels
