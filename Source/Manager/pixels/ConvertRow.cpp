/*
 * Builds one constant table of row-kernel pointers per instruction-set level and returns the table
 * that matches the processor's flags. Every table fills every RowKernels slot. Where a level has
 * no kernel of its own, the slot reuses a lower level's kernel, so callers never test for null.
 * The AVX-512 table starts as a copy of the AVX2 table and replaces five of its slots.
 * rowKernels() only selects a table and never changes one, so callers can keep the returned
 * reference for the whole frame.
 */
#include "ConvertRow.h"

#include "CpuFlags.h"

namespace corvanta::pixels
{
namespace
{
constexpr SampledRowKernels kSampledC = {RGBA8ToARGB8SampledRow_C,   BGRA8ToBGRA8SampledRow_C,
                                         RGBA16ToARGB16SampledRow_C, BGRA16ToBGRA16SampledRow_C,
                                         RGBFToARGBFSampledRow_C,    BGRAFToBGRAFSampledRow_C};

constexpr SampledRowKernels kSampledAVX2 = {RGBA8ToARGB8SampledRow_AVX2,   BGRA8ToBGRA8SampledRow_AVX2,
                                            RGBA16ToARGB16SampledRow_AVX2, BGRA16ToBGRA16SampledRow_AVX2,
                                            RGBFToARGBFSampledRow_AVX2,    BGRAFToBGRAFSampledRow_AVX2};

constexpr SampledRowKernels kSampledStreamAVX2 = {
    RGBA8ToARGB8SampledRow_Stream_AVX2,   BGRA8ToBGRA8SampledRow_Stream_AVX2,
    RGBA16ToARGB16SampledRow_Stream_AVX2, BGRA16ToBGRA16SampledRow_Stream_AVX2,
    RGBFToARGBFSampledRow_Stream_AVX2,    BGRAFToBGRAFSampledRow_Stream_AVX2};

constexpr SampledRowKernels kSampledAVX512 = {
    RGBA8ToARGB8SampledRow_AVX512,   BGRA8ToBGRA8SampledRow_AVX512, RGBA16ToARGB16SampledRow_AVX512,
    BGRA16ToBGRA16SampledRow_AVX512, RGBFToARGBFSampledRow_AVX512,  BGRAFToBGRAFSampledRow_AVX512};

constexpr SampledRowKernels kSampledStreamAVX512 = {
    RGBA8ToARGB8SampledRow_Stream_AVX512,   BGRA8ToBGRA8SampledRow_Stream_AVX512,
    RGBA16ToARGB16SampledRow_Stream_AVX512, BGRA16ToBGRA16SampledRow_Stream_AVX512,
    RGBFToARGBFSampledRow_Stream_AVX512,    BGRAFToBGRAFSampledRow_Stream_AVX512};

// Each Stream slot here holds the same kernel as its ordinary slot, so a caller that asks for
// streaming on a processor without AVX2 gets ordinary stores.
constexpr RowKernels kKernelsC = {Range65535To32768Row_C,
                                  Range65535To32768Row_C,
                                  RGBA8ToARGB8Row_C,
                                  RGBA8ToARGB8Row_C,
                                  RGBFToARGBFRow_C,
                                  RGBFToARGBFRow_C,
                                  PlanarRGB16ToARGB16Row_C,
                                  PlanarRGB16ToARGB16Row_C,
                                  PlanarRGB16ToBGRA16Row_C,
                                  PlanarRGB16ToBGRA16Row_C,
                                  kSampledC,
                                  kSampledC};

// The byte shift and every sampled kernel stay on the C versions, because the header declares no
// SSE4 variant of them.
constexpr RowKernels kKernelsSSE4 = {Range65535To32768Row_SSE4,
                                     Range65535To32768Row_SSE4,
                                     RGBA8ToARGB8Row_C,
                                     RGBA8ToARGB8Row_C,
                                     RGBFToARGBFRow_SSE4,
                                     RGBFToARGBFRow_SSE4,
                                     PlanarRGB16ToARGB16Row_SSE4,
                                     PlanarRGB16ToARGB16Row_SSE4,
                                     PlanarRGB16ToBGRA16Row_SSE4,
                                     PlanarRGB16ToBGRA16Row_SSE4,
                                     kSampledC,
                                     kSampledC};

// The ordinary byte-shift slot keeps the C kernel; only its streaming slot has an AVX2 version.
constexpr RowKernels kKernelsAVX2 = {Range65535To32768Row_AVX2,
                                     Range65535To32768Row_Stream_AVX2,
                                     RGBA8ToARGB8Row_C,
                                     RGBA8ToARGB8Row_Stream_AVX2,
                                     RGBFToARGBFRow_AVX2,
                                     RGBFToARGBFRow_Stream_AVX2,
                                     PlanarRGB16ToARGB16Row_AVX2,
                                     PlanarRGB16ToARGB16Row_Stream_AVX2,
                                     PlanarRGB16ToBGRA16Row_AVX2,
                                     PlanarRGB16ToBGRA16Row_Stream_AVX2,
                                     kSampledAVX2,
                                     kSampledStreamAVX2};

// AVX-512 kernels where they beat AVX2, the AVX2 ones elsewhere.
constexpr RowKernels avx512Kernels()
{
    // Copying the AVX2 table first leaves the planar, byte-shift and streaming range slots on
    // their AVX2 kernels.
    RowKernels kernels = kKernelsAVX2;
    kernels.range65535To32768 = Range65535To32768Row_AVX512;
    kernels.rgbfToArgbf = RGBFToARGBFRow_AVX512;
    kernels.rgbfToArgbfStream = RGBFToARGBFRow_Stream_AVX512;
    kernels.sampled = kSampledAVX512;
    kernels.sampledStream = kSampledStreamAVX512;
    return kernels;
}

// Being constexpr, the table is built at compile time and is complete before rowKernels() is first
// called.
constexpr RowKernels kKernelsAVX512 = avx512Kernels();
} // namespace

const RowKernels& rowKernels()
{
    // The flags are read on every call, and the levels are tested from the highest down.
    const uint32_t flags = cpuFlags();
    // The AVX-512 table also needs AVX2, because many of its slots are AVX2 kernels. For example,
    // flags with AVX-512 set but AVX2 clear skip both AVX tables and fall through to the SSE4.1
    // test.
    if ((flags & kCpuHasAVX512) != 0 && (flags & kCpuHasAVX2) != 0)
        return kKernelsAVX512;
    if ((flags & kCpuHasAVX2) != 0)
        return kKernelsAVX2;
    if ((flags & kCpuHasSSE41) != 0)
        return kKernelsSSE4;
    return kKernelsC;
}
} // namespace corvanta::pixels
