// Every AVX2 and AVX-512 kernel hands the processor back with the upper parts of its vector registers clear.
// Left dirty, each SSE instruction of the baseline code run next on that thread waits on them: the decoder's
// own pixel pipeline, run on the thread that converted the previous frame, became ten times slower.
#include "ConvertRow.h"
#include "CpuFlags.h"

#include <cpuid.h>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
using namespace corvanta::pixels;

// Buffers hold kWidth pixels of kBytesPerPixel bytes each, 1600 bytes, plus slack for alignment.
constexpr int kWidth = 100;
constexpr int kBytesPerPixel = 16;

// Whether the processor tells which register states are in use (XGETBV with ECX = 1).
bool canReadStateInUse()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // CPUID leaf 0xD sub-leaf 1 enumerates extended-state features; a zero return means the leaf
    // is unsupported, and EAX bit 2 reports whether XGETBV accepts ECX = 1.
    if (__get_cpuid_count(0xD, 1, &eax, &ebx, &ecx, &edx) == 0)
        return false;
    return (eax & (1u << 2)) != 0;
}

// Bits 2 and 6 of the in-use mask are set while the upper halves of the YMM registers, or the upper 256 bits
// of the first sixteen ZMM registers, hold anything but zeros.
bool upperPartsDirty()
{
    unsigned eax = 0, edx = 0;
    // XGETBV returns the mask in EDX:EAX; both tested bits are in the low half, so EDX is only
    // bound as a required output.
    __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(1));
    return (eax & ((1u << 2) | (1u << 6))) != 0;
}

// One kernel under test: name becomes the test name, and run adapts the kernel's own signature to
// a common source, destination and pixel-width call.
struct KernelCase
{
    std::string name;
    std::function<void(const uint8_t* src, uint8_t* dst, int width)> run;
};

// Lets GoogleTest print a case by its name in failure output rather than as raw bytes.
void PrintTo(const KernelCase& kernel, std::ostream* out)
{
    *out << kernel.name;
}

// Maps column i to source column i, 0 to 99, so sampled kernels read columns in order.
std::vector<int32_t> identityColumns()
{
    std::vector<int32_t> columns(kWidth);
    for (int i = 0; i < kWidth; ++i)
        columns[size_t(i)] = i;
    return columns;
}

template <typename Kernel> KernelCase row(std::string name, Kernel kernel, int valuesPerPixel)
{
    // Kernels of this form take a count of values rather than pixels: 92 pixels with 4 values each
    // become 368.
    return {std::move(name),
            [=](const uint8_t* src, uint8_t* dst, int width) { kernel(src, dst, width * valuesPerPixel); }};
}

template <typename Kernel> KernelCase pixels(std::string name, Kernel kernel)
{
    return {std::move(name), [=](const uint8_t* src, uint8_t* dst, int width) { kernel(src, dst, width); }};
}

template <typename Kernel> KernelCase planar(std::string name, Kernel kernel)
{
    // Splits the source into three planes 2 * kWidth bytes apart, 200 bytes each and all inside
    // the 1664-byte source; the same destination pointer fills both destination arguments.
    return {std::move(name), [=](const uint8_t* src, uint8_t* dst, int width)
            { kernel(src, src + 2 * kWidth, src + 4 * kWidth, dst, dst, width); }};
}

template <typename Kernel> KernelCase sampled(std::string name, Kernel kernel)
{
    return {std::move(name), [=](const uint8_t* src, uint8_t* dst, int width)
            {
                // Built once on first use and shared by every sampled case.
                static const std::vector<int32_t> columns = identityColumns();
                kernel(src, src, kWidth, columns.data(), dst, width);
            }};
}

std::vector<KernelCase> avx2Kernels()
{
    return {
        row("Range65535To32768Row_AVX2", Range65535To32768Row_AVX2, 4),
        row("Range65535To32768Row_Stream_AVX2", Range65535To32768Row_Stream_AVX2, 4),
        pixels("RGBA8ToARGB8Row_Stream_AVX2", RGBA8ToARGB8Row_Stream_AVX2),
        pixels("RGBFToARGBFRow_AVX2", RGBFToARGBFRow_AVX2),
        pixels("RGBFToARGBFRow_Stream_AVX2", RGBFToARGBFRow_Stream_AVX2),
        planar("PlanarRGB16ToARGB16Row_AVX2", PlanarRGB16ToARGB16Row_AVX2),
        planar("PlanarRGB16ToARGB16Row_Stream_AVX2", PlanarRGB16ToARGB16Row_Stream_AVX2),
        planar("PlanarRGB16ToBGRA16Row_AVX2", PlanarRGB16ToBGRA16Row_AVX2),
        planar("PlanarRGB16ToBGRA16Row_Stream_AVX2", PlanarRGB16ToBGRA16Row_Stream_AVX2),
        sampled("RGBA8ToARGB8SampledRow_AVX2", RGBA8ToARGB8SampledRow_AVX2),
        sampled("RGBA8ToARGB8SampledRow_Stream_AVX2", RGBA8ToARGB8SampledRow_Stream_AVX2),
        sampled("BGRA8ToBGRA8SampledRow_AVX2", BGRA8ToBGRA8SampledRow_AVX2),
        sampled("BGRA8ToBGRA8SampledRow_Stream_AVX2", BGRA8ToBGRA8SampledRow_Stream_AVX2),
        sampled("RGBA16ToARGB16SampledRow_AVX2", RGBA16ToARGB16SampledRow_AVX2),
        sampled("RGBA16ToARGB16SampledRow_Stream_AVX2", RGBA16ToARGB16SampledRow_Stream_AVX2),
        sampled("BGRA16ToBGRA16SampledRow_AVX2", BGRA16ToBGRA16SampledRow_AVX2),
        sampled("BGRA16ToBGRA16SampledRow_Stream_AVX2", BGRA16ToBGRA16SampledRow_Stream_AVX2),
        sampled("RGBFToARGBFSampledRow_AVX2", RGBFToARGBFSampledRow_AVX2),
        sampled("RGBFToARGBFSampledRow_Stream_AVX2", RGBFToARGBFSampledRow_Stream_AVX2),
        sampled("BGRAFToBGRAFSampledRow_AVX2", BGRAFToBGRAFSampledRow_AVX2),
        sampled("BGRAFToBGRAFSampledRow_Stream_AVX2", BGRAFToBGRAFSampledRow_Stream_AVX2),
    };
}

std::vector<KernelCase> avx512Kernels()
{
    return {
        row("Range65535To32768Row_AVX512", Range65535To32768Row_AVX512, 4),
        pixels("RGBFToARGBFRow_AVX512", RGBFToARGBFRow_AVX512),
        pixels("RGBFToARGBFRow_Stream_AVX512", RGBFToARGBFRow_Stream_AVX512),
        sampled("RGBA8ToARGB8SampledRow_AVX512", RGBA8ToARGB8SampledRow_AVX512),
        sampled("RGBA8ToARGB8SampledRow_Stream_AVX512", RGBA8ToARGB8SampledRow_Stream_AVX512),
        sampled("BGRA8ToBGRA8SampledRow_AVX512", BGRA8ToBGRA8SampledRow_AVX512),
        sampled("BGRA8ToBGRA8SampledRow_Stream_AVX512", BGRA8ToBGRA8SampledRow_Stream_AVX512),
        sampled("RGBA16ToARGB16SampledRow_AVX512", RGBA16ToARGB16SampledRow_AVX512),
        sampled("RGBA16ToARGB16SampledRow_Stream_AVX512", RGBA16ToARGB16SampledRow_Stream_AVX512),
        sampled("BGRA16ToBGRA16SampledRow_AVX512", BGRA16ToBGRA16SampledRow_AVX512),
        sampled("BGRA16ToBGRA16SampledRow_Stream_AVX512", BGRA16ToBGRA16SampledRow_Stream_AVX512),
        sampled("RGBFToARGBFSampledRow_AVX512", RGBFToARGBFSampledRow_AVX512),
        sampled("RGBFToARGBFSampledRow_Stream_AVX512", RGBFToARGBFSampledRow_Stream_AVX512),
        sampled("BGRAFToBGRAFSampledRow_AVX512", BGRAFToBGRAFSampledRow_AVX512),
        sampled("BGRAFToBGRAFSampledRow_Stream_AVX512", BGRAFToBGRAFSampledRow_Stream_AVX512),
    };
}

// Runs the kernel on aligned, component-aligned and unaligned destinations, which take its three store paths.
void expectUpperPartsClearAfter(const KernelCase& kernel)
{
    // The source is 1664 bytes of one pattern and the destination 1728, leaving 128 spare bytes
    // for rounding up to a 64-byte boundary plus the largest offset.
    std::vector<uint8_t> source(size_t(kWidth) * kBytesPerPixel + 64, 0xA5);
    std::vector<uint8_t> destination(size_t(kWidth) * kBytesPerPixel + 128);
    for (const size_t offset : {size_t(0), size_t(2), size_t(8), size_t(32), size_t(1)})
    {
        // Rounds up to the next 64-byte boundary, e.g. 0x1010 becomes 0x1040, then adds the
        // offset, so offsets 0, 2, 8, 32 and 1 give alignments of 64, 2, 8, 32 and 1 bytes.
        auto* dst = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(destination.data()) + 63) &
                                               ~uintptr_t(63)) +
                    offset;
        // 92 pixels of at most 16 bytes write at most 1472 bytes, which with up to 63 bytes of
        // rounding and a 32-byte offset stays inside the destination.
        kernel.run(source.data(), dst, kWidth - 8);
        // The state is read right after each call, so a failure names the offset whose store path
        // left the registers dirty.
        EXPECT_FALSE(upperPartsDirty()) << "destination offset " << offset;
    }
}

class ConvertRowAvx2 : public testing::TestWithParam<KernelCase>
{
};

TEST_P(ConvertRowAvx2, LeavesTheUpperRegisterHalvesClear)
{
    // Running an AVX2 kernel without AVX2 would fault, and without the in-use report the state
    // cannot be read, so either case skips rather than fails.
    if ((cpuFlags() & kCpuHasAVX2) == 0 || !canReadStateInUse())
        GTEST_SKIP() << "no AVX2, or the processor does not report the register states in use";
    expectUpperPartsClearAfter(GetParam());
}

class ConvertRowAvx512 : public testing::TestWithParam<KernelCase>
{
};

TEST_P(ConvertRowAvx512, LeavesTheUpperRegisterPartsClear)
{
    // Same guard for the AVX-512 set, keyed on its own CPU flag.
    if ((cpuFlags() & kCpuHasAVX512) == 0 || !canReadStateInUse())
        GTEST_SKIP() << "no AVX-512, or the processor does not report the register states in use";
    expectUpperPartsClearAfter(GetParam());
}

std::string kernelName(const testing::TestParamInfo<KernelCase>& info)
{
    return info.param.name;
}

// kernelName turns each case into its test name, so every name in a list must be unique and made
// only of letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Kernels, ConvertRowAvx2, testing::ValuesIn(avx2Kernels()), kernelName);
INSTANTIATE_TEST_SUITE_P(Kernels, ConvertRowAvx512, testing::ValuesIn(avx512Kernels()), kernelName);
} // namespace
