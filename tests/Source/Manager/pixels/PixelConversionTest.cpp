/*
 * Tests how processed images are converted into host frames. chooseConversion maps a family
 * (importer when ppro is true, effect otherwise), a layout number and a downscale flag to an
 * algorithm number and a resource format, and convertProcessedImage writes the image into a
 * HostBuffer with that algorithm. Reference bytes come from expectedFrame, a pixel-by-pixel
 * rewrite of each algorithm; every level from instructionSetLevels, selected with maskCpuFlags,
 * must then give the scalar run's bytes exactly. The CPU mask and the streaming threshold are
 * shared settings, so each test sets them before converting and puts back a full mask and a zero
 * threshold afterwards. Further tests check refusals, which must return 1, log the reason and
 * leave the host buffer unchanged, and GPU images copied through a caller-supplied copy function.
 */
#include "PixelConversion.h"

#include "CpuFlags.h"
#include "PixelTestSupport.h"
#include "TempProfile.h"
#include "dnLogging.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using corvanta::test::PageEndBuffer;
using corvanta::test::TestImage;
namespace pixels = corvanta::pixels;

namespace
{
// Host buffers are filled with this byte before converting, so any byte the conversion leaves
// unwritten keeps it and shows up in the comparisons.
constexpr uint8_t kFill = 0xCD;

// Maps a 16-bit value into 0..32768 by halving, except that 65535 becomes 32768 so full scale
// stays full scale: 65534 gives 32767, 1 gives 0.
uint16_t range(uint16_t v)
{
    return v == 65535 ? 32768 : static_cast<uint16_t>(v >> 1);
}

// Reads the 16-bit value at index `component` through memcpy, so the pointer needs no 2-byte
// alignment and rows starting at odd offsets are read correctly.
uint16_t get16(const uint8_t* p, size_t component)
{
    uint16_t v;
    std::memcpy(&v, p + 2 * component, 2);
    return v;
}

// Writes one 16-bit value at index `component`, unaligned like get16.
void put16(uint8_t* p, size_t component, uint16_t v)
{
    std::memcpy(p + 2 * component, &v, 2);
}

// Copies four raw bytes into 32-bit slot `component`; used for floats so their bits pass across
// unchanged.
void put32(uint8_t* p, size_t component, const void* bits)
{
    std::memcpy(p + 4 * component, bits, 4);
}

// Float 1.0 written as the leading value of 32-bit float outputs by the default case of
// expectedFrame.
constexpr float kOne = 1.0f;

// The instruction-set masks this processor can run, from scalar up: each vector level keeps the kernels of
// the levels below it where it has none of its own, so every kernel is compared with the scalar path here.
std::vector<uint32_t> instructionSetLevels()
{
    // Clears any mask left by an earlier test first, so cpuFlags reports everything that was
    // detected.
    pixels::maskCpuFlags(~0u);
    const uint32_t available = pixels::cpuFlags();
    std::vector<uint32_t> levels;
    uint32_t level = 0;
    // Each flag is added onto the level before it, so the levels are cumulative: 0, then SSE4.1,
    // then SSE4.1 and AVX2, then all three.
    for (const uint32_t flag :
         {0u, uint32_t{pixels::kCpuHasSSE41}, uint32_t{pixels::kCpuHasAVX2}, uint32_t{pixels::kCpuHasAVX512}})
    {
        level |= flag;
        // A level is kept only when every flag in it was detected; because each level contains the
        // ones before, a missing flag also rules out every later level, and level 0 always passes,
        // so the list always starts with 0.
        if ((level & available) == level)
            levels.push_back(level);
    }
    return levels;
}

// Bytes one host pixel takes, looked up with the layout number as index; the tests here only pass
// layouts 1 to 8.
uint8_t hostPixelBytes(uint8_t layout)
{
    static constexpr uint8_t kBytes[] = {0, 4, 8, 4, 8, 16, 4, 8, 16, 8, 16, 0};
    return kBytes[layout];
}

// Where one host frame lies in its page-end block: the block holds `rows` rows `stride` bytes apart, and a
// negative row distance hands the conversion the address of the block's last row, as hosts do.
struct HostFrame
{
    // Fills the whole block with kFill first. For a negative frame rowBytes is minus the stride
    // and pointer is the start of the last row, so pointer plus r times rowBytes walks toward the
    // block's start: with 3 rows of 20 bytes, pointer is at offset 40 and row 2 at offset 0.
    HostFrame(size_t rows, size_t stride, bool negative) : block(rows * stride), rows(rows), stride(stride)
    {
        std::memset(block.data(), kFill, block.size());
        rowBytes = negative ? -static_cast<int32_t>(stride) : static_cast<int32_t>(stride);
        pointer = negative ? block.data() + (rows - 1) * stride : block.data();
    }

    // Copy of the whole block, padding included, so comparisons also catch writes into the pad
    // bytes.
    std::vector<uint8_t> bytes() const { return {block.data(), block.data() + block.size()}; }

    PageEndBuffer block;
    size_t rows;
    size_t stride;
    int32_t rowBytes;
    uint8_t* pointer;
};

// One frame shape from geometriesFor: source image size, host rectangle, padding bytes added to
// each host row, row direction, and downscale factors that stay 1 for shapes without downscaling.
struct Geometry
{
    uint32_t width;
    uint32_t height;
    HostRect rect;
    uint32_t pad;
    bool negative;
    float downscaleX = 1.0f;
    float downscaleY = 1.0f;
};

// Text for SCOPED_TRACE, so a failure names the geometry that produced it.
std::string describe(const Geometry& g)
{
    std::ostringstream out;
    out << g.width << "x" << g.height << " rect " << g.rect.left << "," << g.rect.top << "-" << g.rect.right
        << "," << g.rect.bottom << " pad " << g.pad << (g.negative ? " negative" : " positive") << " ds "
        << g.downscaleX << "x" << g.downscaleY;
    return out.str();
}

// Host width and height come from the rectangle, not from the image, so for downscales they count
// output pixels.
HostBuffer hostBufferFor(const HostFrame& frame, const Geometry& g)
{
    HostBuffer host;
    host.buffer = frame.pointer;
    host.rowBytes = frame.rowBytes;
    host.rect = g.rect;
    host.width = static_cast<uint32_t>(g.rect.right - g.rect.left);
    host.height = static_cast<uint32_t>(g.rect.bottom - g.rect.top);
    host.downscaleX = g.downscaleX;
    host.downscaleY = g.downscaleY;
    return host;
}

// Turns a sample position into a column or row of the image: floors it, then limits it to
// 0..size-1. With size 4, 4.5 floors to 4 and comes back as 3; -0.5 floors to -1 and comes back as
// 0.
int32_t sample(float position, uint32_t size)
{
    const float f = std::floor(position);
    if (f < 0.0f)
        return 0;
    return f > static_cast<float>(size - 1) ? static_cast<int32_t>(size - 1) : static_cast<int32_t>(f);
}

// The conversions written out pixel by pixel from their definitions, independent of the row kernels.
std::vector<uint8_t> expectedFrame(uint32_t algo, bool ppro, const TestImage& image, const HostFrame& frame,
                                   const HostBuffer& host, size_t hostBytes)
{
    // Starts from the frame as it is, all kFill, so bytes outside the written pixels stay kFill in
    // the expected result too.
    std::vector<uint8_t> out = frame.bytes();
    const uint8_t* src = image.pixels.data();
    const uint32_t W = image.width;
    const uint32_t H = image.height;
    const size_t bpp = resourceFormatBytesPerPixel(image.format);
    auto pixel = [&](size_t x, size_t y) { return src + (y * W + x) * bpp; };
    // Offset of the host pointer inside the block; importerRow adds r times the signed rowBytes to
    // it, so in a negative frame row r lies r strides below the last row.
    const size_t base = static_cast<size_t>(frame.pointer - frame.block.data());
    auto importerRow = [&](size_t r)
    { return out.data() + base + static_cast<ptrdiff_t>(r) * frame.rowBytes; };

    // Importer frames cover the whole image with one host pixel per source pixel, and rows are
    // placed through importerRow.
    if (ppro)
    {
        for (size_t r = 0; r < H; ++r)
            for (size_t x = 0; x < W; ++x)
            {
                // Algorithms 1 and 6 copy pixels unchanged, source row r into importer row r.
                if (algo == 1 || algo == 6)
                    std::memcpy(importerRow(r) + bpp * x, pixel(x, r), bpp);
                else if (algo == 2)
                {
                    uint8_t* o = importerRow(r) + 4 * x;
                    o[0] = x == 0 ? 255 : pixel(x - 1, H - 1 - r)[3];
                    std::memcpy(o + 1, pixel(x, H - 1 - r), 3);
                }
                else
                {
                    // The remaining importer algorithms read three planes of W times H 16-bit
                    // values (red, green, blue in that order) and write them to importer row
                    // H-1-r, which flips the image vertically.
                    uint8_t* o = importerRow(H - 1 - r) + 8 * x;
                    const size_t planeValues = size_t{W} * H;
                    const uint16_t red = get16(src, r * W + x);
                    const uint16_t green = get16(src, planeValues + r * W + x);
                    const uint16_t blue = get16(src, 2 * planeValues + r * W + x);
                    // Algorithm 4 writes 32768 first and then red, green and blue; any other
                    // algorithm reaching here writes blue, green, red and then 32768; every colour
                    // passes through range.
                    const uint16_t order4[] = {32768, range(red), range(green), range(blue)};
                    const uint16_t order5[] = {range(blue), range(green), range(red), 32768};
                    for (size_t c = 0; c < 4; ++c)
                        put16(o, c, algo == 4 ? order4[c] : order5[c]);
                }
            }
        return out;
    }

    // Effect frames put h rows of w pixels in the block from its first byte, row r at r times the
    // stride, whatever the sign of rowBytes.
    const size_t w = host.width;
    const size_t h = host.height;
    // The sampling algorithms are 7 to 9 and 13 upward; the others read the pixel at the rectangle
    // position directly.
    const bool downscale = (algo >= 7 && algo <= 9) || algo >= 13;
    // The host frame is one unbroken run when its stride equals a whole source row and the
    // rectangle spans every column; then the pixel before a row's first output is the last pixel
    // of the source row above.
    const bool whole =
        size_t{W} * bpp == frame.stride && host.rect.left == 0 && static_cast<uint32_t>(host.rect.right) == W;
    // Output pixel n samples at float(first + n) times the factor, the rule the GPU kernels follow too.
    for (size_t r = 0; r < h; ++r)
    {
        const float y = static_cast<float>(host.rect.top + static_cast<int64_t>(r)) * host.downscaleY;
        for (size_t i = 0; i < w; ++i)
        {
            const float x = static_cast<float>(host.rect.left + static_cast<int64_t>(i)) * host.downscaleX;
            // With factor 2 on a 2-column image and rect.left 1, positions 2 and 4 both clamp to
            // column 1, as DownscaleClampsSamplesInsideTheImage checks.
            const size_t sx = downscale ? sample(x, W) : host.rect.left + i;
            const size_t sy = downscale ? sample(y, H) : host.rect.top + r;
            const uint8_t* p = pixel(sx, sy);
            uint8_t* o = out.data() + r * frame.stride + i * hostBytes;
            // The pixel used as the previous one: the source pixel to the left, or for an unbroken
            // frame the last pixel of the source row above, or none at the frame's first pixel or
            // when rows are padded or cropped.
            const uint8_t* previous =
                i > 0 ? pixel(sx - 1, sy) : (whole && r > 0 ? pixel(W - 1, sy - 1) : nullptr);
            switch (algo)
            {
            // Algorithms 1 and 13 copy 4 bytes per pixel and 6 and 15 copy 16 bytes; 13 and 15
            // take their source pixel through sampling.
            case 1:
            case 13:
                std::memcpy(o, p, 4);
                break;
            case 6:
            case 15:
                std::memcpy(o, p, 16);
                break;
            // Algorithm 7 writes 255 first and then the first three source bytes.
            case 7:
                o[0] = 255;
                std::memcpy(o + 1, p, 3);
                break;
            // Algorithm 10 writes the previous pixel's fourth byte first, 255 when there is none,
            // so each source alpha moves one pixel to the right.
            case 10:
                o[0] = previous ? previous[3] : 255;
                std::memcpy(o + 1, p, 3);
                break;
            // Algorithm 8 always starts with 32768; algorithm 11 starts with the previous pixel's
            // fourth value passed through range, or 32768 when there is none; the first three
            // source values follow, each through range.
            case 8:
            case 11:
                put16(o, 0, algo == 11 && previous ? range(get16(previous, 3)) : 32768);
                for (size_t c = 0; c < 3; ++c)
                    put16(o, c + 1, range(get16(p, c)));
                break;
            // Algorithm 14 keeps the first three values in source order and puts 32768 last.
            case 14:
                for (size_t c = 0; c < 3; ++c)
                    put16(o, c, range(get16(p, c)));
                put16(o, 3, 32768);
                break;
            // Any other algorithm writes float 1.0 and then the first three 32-bit source values
            // unchanged.
            default:
                put32(o, 0, &kOne);
                for (size_t c = 0; c < 3; ++c)
                    put32(o, c + 1, p + 4 * c);
                break;
            }
        }
    }
    return out;
}

// One parameter of ConversionByLayout: the family, the layout number and whether the sampling
// conversion is chosen.
struct LayoutCase
{
    bool ppro;
    uint8_t layout;
    bool downscale;
};

// Builds names such as Importer_ or Effect_ followed by the layout's name, with _Downscale when
// set, for test names and printed parameters.
std::string layoutCaseText(const LayoutCase& c)
{
    return std::string(c.ppro ? "Importer_" : "Effect_") + targetPixelFormatName(c.layout) +
           (c.downscale ? "_Downscale" : "");
}

std::string layoutCaseName(const ::testing::TestParamInfo<LayoutCase>& info)
{
    return layoutCaseText(info.param);
}

// Lets googletest print a failing parameter by that name instead of its raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* out)
{
    *out << layoutCaseText(c);
}

// Builds the shapes a layout case is checked on: every size below, with rows running up and down,
// in the shapes that suit the family.
std::vector<Geometry> geometriesFor(const LayoutCase& c)
{
    std::vector<Geometry> out;
    // Widths such as 17, 33 and 131 lie just past multiples of 16, with one- and two-pixel rows as
    // well; heights stay small.
    const uint32_t sizes[][2] = {{1, 1}, {2, 1}, {3, 2}, {17, 3}, {33, 2}, {37, 5}, {131, 3}};
    for (const auto& size : sizes)
    {
        const uint32_t W = size[0];
        const uint32_t H = size[1];
        for (bool negative : {false, true})
        {
            const HostRect full{0, 0, static_cast<int32_t>(W), static_cast<int32_t>(H)};
            // Full-image frames without and with 12 bytes of row padding, for importers and for
            // effects that do not downscale.
            if (c.ppro || !c.downscale)
            {
                out.push_back({W, H, full, 0, negative});
                out.push_back({W, H, full, 12, negative});
            }
            // Effects without downscale also get a rectangle that drops the first and last columns
            // and the first row, which needs at least 3 columns.
            if (!c.ppro && !c.downscale && W >= 3)
                out.push_back(
                    {W, H, {1, 1, static_cast<int32_t>(W) - 1, static_cast<int32_t>(H)}, 4, negative});
            if (!c.ppro && c.downscale)
            {
                // Output count for n source pixels at factor f, at least 1: 17 at 1.5 gives 11.33,
                // cut to 11.
                const auto part = [](uint32_t n, float f)
                { return std::max<int32_t>(1, int32_t(float(n) / f)); };
                out.push_back({W, H, {0, 0, part(W, 1.5f), part(H, 1.5f)}, 0, negative, 1.5f, 1.5f});
                out.push_back({W, H, {1, 0, part(W, 2.0f), part(H, 1.0f)}, 8, negative, 2.0f, 1.0f});
                // Factors below 1 sample upward: with W 3 and H 2 the last positions are 5 x 0.5 =
                // 2.5 and 2 x 0.75 = 1.5, still inside at column 2 and row 1.
                out.push_back({W, H, {0, 0, int32_t(W) * 2, int32_t(H) + 1}, 0, negative, 0.5f, 0.75f});
                // Reaches past the processed image: samples are clamped to its last column and row.
                out.push_back({W, H, {0, 0, int32_t(W), int32_t(H)}, 0, negative, 1.5f, 1.5f});
                // Factors whose positions land on whole numbers (7/3 at every third pixel, 7/6 at every
                // sixth): a running sum falls short of them and samples the column before.
                out.push_back({W,
                               H,
                               {0, 0, part(W, 7.0f / 3.0f), part(H, 7.0f / 6.0f)},
                               0,
                               negative,
                               7.0f / 3.0f,
                               7.0f / 6.0f});
                // A start away from the origin with the two factors swapped, on rows padded by 4
                // bytes.
                out.push_back({W,
                               H,
                               {2, 1, 2 + part(W, 7.0f / 6.0f), 1 + part(H, 7.0f / 3.0f)},
                               4,
                               negative,
                               7.0f / 6.0f,
                               7.0f / 3.0f});
            }
        }
    }
    return out;
}

// TearDown clears the mask after every case, so a failing case cannot leave later tests on a
// reduced instruction set.
class ConversionByLayout : public ::testing::TestWithParam<LayoutCase>
{
protected:
    void TearDown() override { pixels::maskCpuFlags(~0u); }
};

// Every layout of both families against its definition, then every instruction set against the scalar path
// byte for byte, on buffers that end at a page boundary.
TEST_P(ConversionByLayout, MatchesDefinitionOnEveryInstructionSet)
{
    const LayoutCase c = GetParam();
    // Only the algorithm number and resource format of the choice are used below.
    const ConversionChoice choice = chooseConversion(c.ppro, c.layout, c.downscale, kResolutionScaleFull);
    const uint32_t hostBytes = hostPixelBytes(c.layout);
    const std::vector<uint32_t> levels = instructionSetLevels();
    // Each geometry gets a new seed, so images differ between geometries but are the same for
    // every level within one.
    uint32_t seed = 1;
    for (const Geometry& g : geometriesFor(c))
    {
        SCOPED_TRACE(describe(g));
        const TestImage image(choice.resourceFormat, g.width, g.height, seed++);
        const uint32_t w = static_cast<uint32_t>(g.rect.right - g.rect.left);
        const uint32_t h = static_cast<uint32_t>(g.rect.bottom - g.rect.top);
        std::vector<uint8_t> scalar;
        // levels starts with 0, so the scalar result is stored and checked against expectedFrame
        // before any vector level is compared with it.
        for (uint32_t level : levels)
        {
            pixels::maskCpuFlags(level);
            // A new frame for each level, so every run starts from kFill and stray writes cannot
            // be hidden by an earlier run's bytes.
            const HostFrame frame(h, size_t{w} * hostBytes + g.pad, g.negative);
            const HostBuffer host = hostBufferFor(frame, g);
            ASSERT_EQ(convertProcessedImage(choice.pxlConvAlgo, c.ppro, image.view(), host, nullptr), 0u);
            if (level == 0)
            {
                scalar = frame.bytes();
                ASSERT_EQ(scalar, expectedFrame(choice.pxlConvAlgo, c.ppro, image, frame, host, hostBytes));
            }
            else
                ASSERT_EQ(frame.bytes(), scalar) << "instruction set flags " << level;
        }
    }
}

// Every layout with its vector kernels forced to streaming stores and then to ordinary ones, on rows that
// start at every 4-byte step of a 64-byte line (row padding moves each row's start) and on odd widths: both
// store kinds of every instruction set give the scalar path's bytes, and none writes outside the host
// rectangle.
TEST_P(ConversionByLayout, StreamingAndOrdinaryStoresGiveTheSameBytes)
{
    const LayoutCase c = GetParam();
    // Needs AVX2 among the current flags; otherwise the whole test is skipped.
    if ((pixels::cpuFlags() & pixels::kCpuHasAVX2) == 0)
        GTEST_SKIP() << "no AVX2 on this processor";
    const ConversionChoice choice = chooseConversion(c.ppro, c.layout, c.downscale, kResolutionScaleFull);
    const uint32_t hostBytes = hostPixelBytes(c.layout);
    const std::vector<uint32_t> levels = instructionSetLevels();
    // Downscale cases sample at 1.5 in both directions, the others at 1.
    const float factor = c.downscale ? 1.5f : 1.0f;
    for (const uint32_t width : {77u, 130u})
        for (const uint32_t pad : {0u, 4u, 12u, 20u})
            for (uint32_t lead = 0; lead < 64; lead += 4)
            {
                SCOPED_TRACE("width " + std::to_string(width) + " pad " + std::to_string(pad) + " lead " +
                             std::to_string(lead));
                constexpr uint32_t height = 5;
                // Source sized so the last output still samples inside: width 77 at 1.5 gives 115
                // + 1 = 116 columns, and the last sample 76 x 1.5 = 114 lies within them.
                const uint32_t sourceWidth = static_cast<uint32_t>(static_cast<float>(width) * factor) + 1;
                const uint32_t sourceHeight = static_cast<uint32_t>(static_cast<float>(height) * factor) + 1;
                // The seed changes with width, pad and lead, so the combinations get different
                // images.
                const TestImage image(choice.resourceFormat, sourceWidth, sourceHeight, width + pad + lead);
                // Importer frames hold the whole source image, so their rows use the source width;
                // effect frames use the output width.
                const size_t stride = size_t{c.ppro ? sourceWidth : width} * hostBytes + pad;
                const uint32_t rows = c.ppro ? sourceHeight : height;
                std::vector<uint8_t> scalar;
                for (const uint32_t level : levels)
                    for (const bool streaming : {true, false})
                    {
                        // The scalar level runs once, under the streaming setting, and serves as
                        // the reference for both store kinds at every other level.
                        if (level == 0 && !streaming)
                            continue;
                        pixels::maskCpuFlags(level);
                        // A threshold of 1 forces streaming stores and the largest value rules
                        // them out; 0 is set again right after the call and before the assertion,
                        // so a failed assertion does not leave the forced threshold behind.
                        setStreamingThreshold(streaming ? 1 : std::numeric_limits<uint64_t>::max());
                        // 64-byte aligned storage, so that `lead` alone sets where the first row starts in a
                        // line.
                        std::vector<uint64_t> storage((lead + stride * rows + 64) / 8 + 16,
                                                      0xCDCDCDCDCDCDCDCDull);
                        // Rounds the storage start up to the next multiple of 64; the extra 64
                        // bytes in its size absorb this shift.
                        uint8_t* const aligned = reinterpret_cast<uint8_t*>(
                            (reinterpret_cast<uintptr_t>(storage.data()) + 63) & ~uintptr_t{63});
                        HostBuffer host;
                        host.buffer = aligned + lead;
                        host.rowBytes = static_cast<int32_t>(stride);
                        host.width = c.ppro ? sourceWidth : width;
                        host.height = rows;
                        host.rect = {0, 0, static_cast<int32_t>(host.width), static_cast<int32_t>(rows)};
                        host.downscaleX = factor;
                        host.downscaleY = factor;
                        const uint32_t status =
                            convertProcessedImage(choice.pxlConvAlgo, c.ppro, image.view(), host, nullptr);
                        setStreamingThreshold(0);
                        ASSERT_EQ(status, 0u);
                        // The compared bytes include the lead before the first row and 32 bytes
                        // after the last, so writes there also count in the comparison.
                        const std::vector<uint8_t> result(aligned, aligned + lead + stride * rows + 32);
                        if (level == 0)
                            scalar = result;
                        else
                            EXPECT_TRUE(result == scalar) << (streaming ? "streaming" : "ordinary")
                                                          << " stores, instruction set flags " << level;
                    }
            }
}

// Importer layouts 1 to 5, effect layouts 3 and 5 to 8 without downscale, and effect layouts 3 to
// 8 with it. Effect layout 4 without downscale chooses algorithm 3, which convertProcessedImage
// refuses in RefusedConversionsFailAndWriteNothing, so it has no case here.
INSTANTIATE_TEST_SUITE_P(EveryLayout, ConversionByLayout,
                         ::testing::Values(LayoutCase{true, 1, false}, LayoutCase{true, 2, false},
                                           LayoutCase{true, 3, false}, LayoutCase{true, 4, false},
                                           LayoutCase{true, 5, false}, LayoutCase{false, 3, false},
                                           LayoutCase{false, 5, false}, LayoutCase{false, 6, false},
                                           LayoutCase{false, 7, false}, LayoutCase{false, 8, false},
                                           LayoutCase{false, 3, true}, LayoutCase{false, 4, true},
                                           LayoutCase{false, 5, true}, LayoutCase{false, 6, true},
                                           LayoutCase{false, 7, true}, LayoutCase{false, 8, true}),
                         layoutCaseName);

// The SIMD kernels on long rows at every start alignment, one pixel wider each time, with rows padded or not
// (a frame without padding is one run for the effects) and running up or down in memory, with ordinary and
// with streaming stores: their main loops and tails all run, and every instruction set gives the scalar
// path's bytes.
TEST(ConversionKernels, LongRowsAtOddOffsetsMatchScalar)
{
    // Detected flags saved, to check at the end that a full mask gives them all back.
    const uint32_t available = pixels::cpuFlags();
    const std::vector<uint32_t> levels = instructionSetLevels();
    // Importer layouts 1, 2 and 4 and effect layouts 6 and 7, none downscaled.
    const LayoutCase cases[] = {
        {true, 1, false}, {true, 2, false}, {true, 4, false}, {false, 6, false}, {false, 7, false}};
    for (const LayoutCase& c : cases)
        for (uint32_t offset = 0; offset < 3; ++offset)
            for (const uint32_t pad : {0u, 3u})
                for (const bool negative : {false, true})
                {
                    const ConversionChoice choice =
                        chooseConversion(c.ppro, c.layout, false, kResolutionScaleFull);
                    // Widths 131 to 133, so row tails of different lengths follow the main loops.
                    const uint32_t W = 131 + offset;
                    constexpr uint32_t kRows = 3;
                    const TestImage image(choice.resourceFormat, W, kRows, offset);
                    const size_t stride = size_t{W} * hostPixelBytes(c.layout) + pad;
                    std::vector<uint8_t> scalar;
                    for (const uint32_t level : levels)
                        for (const bool streaming : {false, true})
                        {
                            if (level == 0 && streaming)
                                continue;
                            pixels::maskCpuFlags(level);
                            setStreamingThreshold(streaming ? 1 : std::numeric_limits<uint64_t>::max());
                            // offset moves every row start 0 to 2 bytes past the vector's storage
                            // start.
                            std::vector<uint8_t> storage(kRows * stride + offset, kFill);
                            HostBuffer host;
                            // A negative frame is given the start of the last row, so its rows run
                            // downward in memory.
                            host.buffer = storage.data() + offset + (negative ? (kRows - 1) * stride : 0);
                            host.rowBytes =
                                negative ? -static_cast<int32_t>(stride) : static_cast<int32_t>(stride);
                            host.rect = {0, 0, static_cast<int32_t>(W), static_cast<int32_t>(kRows)};
                            host.width = W;
                            host.height = kRows;
                            const uint32_t status = convertProcessedImage(choice.pxlConvAlgo, c.ppro,
                                                                          image.view(), host, nullptr);
                            setStreamingThreshold(0);
                            ASSERT_EQ(status, 0u);
                            if (level == 0)
                                scalar = std::move(storage);
                            else
                                EXPECT_TRUE(storage == scalar)
                                    << layoutCaseText(c) << " offset " << offset << " pad " << pad
                                    << (negative ? " negative" : " positive")
                                    << (streaming ? " streaming" : " ordinary")
                                    << " stores, instruction set flags " << level;
                        }
                }
    pixels::maskCpuFlags(~0u);
    EXPECT_EQ(pixels::cpuFlags(), available);
}

// downscale holds the factor itself: 1.0 picks the plain conversion and any other value the
// sampling one.
struct LargeFrameCase
{
    bool ppro;
    uint8_t layout;
    float downscale;
    uint32_t width;
    uint32_t height;
};

// The streaming threshold follows the machine's cache; these tests fix it at 4 MiB so that the same frames
// stream on every machine.
struct StreamingFromFourMiB
{
    StreamingFromFourMiB() { setStreamingThreshold(4u << 20); }
    ~StreamingFromFourMiB() { setStreamingThreshold(0); }
    StreamingFromFourMiB(const StreamingFromFourMiB&) = delete;
    StreamingFromFourMiB& operator=(const StreamingFromFourMiB&) = delete;
};

// Large frames are written with streaming stores, from the first aligned pixel of each row or not at all
// where no pixel is aligned: same bytes as the scalar path. Downscales sample up here, so that large frames
// come from small images.
TEST(ConversionKernels, LargeFramesMatchScalar)
{
    const StreamingFromFourMiB streaming;
    const std::vector<uint32_t> levels = instructionSetLevels();
    // Each size pairs with its layout's host pixel size so that every frame is just over the 4 MiB
    // threshold: 1025 x 1025 x 4 = 4,202,500, 725 x 725 x 8 = 4,205,000 and 513 x 513 x 16 =
    // 4,210,704 bytes, against 4,194,304.
    const LargeFrameCase cases[] = {
        {true, 1, 1.0f, 1025, 1025}, {false, 6, 1.0f, 1025, 1025}, {true, 2, 1.0f, 725, 725},
        {true, 4, 1.0f, 725, 725},   {false, 6, 0.5f, 1025, 1025}, {false, 3, 0.5f, 1025, 1025},
        {false, 7, 0.5f, 725, 725},  {false, 4, 0.5f, 725, 725},   {false, 8, 0.5f, 513, 513},
        {false, 5, 0.5f, 513, 513},  {false, 8, 1.0f, 513, 513},   {false, 7, 1.0f, 725, 725}};
    for (const LargeFrameCase& c : cases)
    {
        const bool downscale = c.downscale != 1.0f;
        const ConversionChoice choice = chooseConversion(c.ppro, c.layout, downscale, kResolutionScaleFull);
        // At 0.5 the source is half the frame rounded up: 1025 outputs take (1025 + 1) / 2 = 513
        // source pixels, and the last sample, 1024 x 0.5 = 512, is the last pixel.
        const auto sourceSize = [&](uint32_t n) { return downscale ? (n + 1) / 2 : n; };
        const TestImage image(choice.resourceFormat, sourceSize(c.width), sourceSize(c.height), 9);
        const size_t rowBytes = size_t{c.width} * hostPixelBytes(c.layout);
        // Offset 1 puts every pixel at an odd address, since rowBytes is a multiple of 4, so no
        // pixel of any row starts on a 2-byte or wider boundary.
        for (const size_t offset : {0, 1})
        {
            std::vector<uint8_t> scalar;
            for (const uint32_t level : levels)
            {
                pixels::maskCpuFlags(level);
                std::vector<uint8_t> result(rowBytes * c.height + offset, kFill);
                HostBuffer host;
                host.buffer = result.data() + offset;
                host.rowBytes = static_cast<int32_t>(rowBytes);
                host.rect = {0, 0, static_cast<int32_t>(c.width), static_cast<int32_t>(c.height)};
                host.width = c.width;
                host.height = c.height;
                host.downscaleX = c.downscale;
                host.downscaleY = c.downscale;
                ASSERT_EQ(convertProcessedImage(choice.pxlConvAlgo, c.ppro, image.view(), host, nullptr), 0u);
                if (level == 0)
                    scalar = std::move(result);
                else
                    EXPECT_TRUE(result == scalar)
                        << (c.ppro ? "importer " : "effect ") << targetPixelFormatName(c.layout)
                        << " downscale " << c.downscale << " offset " << offset << " instruction set flags "
                        << level;
            }
        }
    }
    // Clears the mask so later tests see every detected flag.
    pixels::maskCpuFlags(~0u);
}

// One sampling shape: factor, source width, first output column, output width and height, and
// onlyPixelBytes, which when nonzero limits the case to layouts of that host pixel size.
struct SampledWindowCase
{
    float factor;
    uint32_t sourceWidth;
    int32_t left;
    uint32_t width;
    uint32_t height;
    uint32_t onlyPixelBytes;
};

// Blocks of outputs that sample a few neighbouring pixels are read as one or two windows of the source row;
// wider spreads, and windows that would pass the row's end, fall back to single loads. Every factor, start
// column, odd width and tail gives the scalar path's bytes. The images end at a page boundary and their last
// row is sampled, so a window reaching past the image faults. The last two cases are large enough to be
// streamed.
TEST(ConversionKernels, SampledWindowsMatchScalar)
{
    const StreamingFromFourMiB streaming;
    const std::vector<uint32_t> levels = instructionSetLevels();
    // Some cases reach past the source row and are clamped: with {0.37, 13, 0, 37} the last
    // sample, 36 x 0.37 = 13.32, is past the 13 columns; with {1.5, 61, 0, 41} it lands exactly on
    // column 60.
    const SampledWindowCase cases[] = {
        {1.0f, 40, 0, 40, 5, 0},  {1.0f, 40, 3, 37, 5, 0},        {1.5f, 61, 0, 41, 5, 0},
        {1.9f, 77, 1, 39, 5, 0},  {2.3f, 90, 0, 39, 5, 0},        {3.0f, 100, 2, 35, 5, 0},
        {0.37f, 13, 0, 37, 5, 0}, {1.5f, 20, 0, 29, 5, 0},        {4.3f, 170, 0, 39, 5, 0},
        {5.0f, 200, 1, 39, 5, 0}, {1.5f, 1538, 0, 1025, 1025, 4}, {1.5f, 1088, 1, 724, 725, 8}};
    for (const uint8_t layout : {3, 4, 5, 6, 7, 8})
        for (const SampledWindowCase& c : cases)
        {
            const uint32_t pixelBytes = hostPixelBytes(layout);
            // The two large cases each run on one host pixel size only, the one for which their
            // frame passes 4 MiB.
            if (c.onlyPixelBytes != 0 && c.onlyPixelBytes != pixelBytes)
                continue;
            const ConversionChoice choice = chooseConversion(false, layout, true, kResolutionScaleFull);
            // Height sized so the last output row samples the last source row: height 5 at 1.5
            // gives 4 x 1.5 + 1 = 7 rows, and the last sample is row 6.
            const uint32_t sourceHeight =
                static_cast<uint32_t>(static_cast<float>(c.height - 1) * c.factor) + 1;
            const TestImage image(choice.resourceFormat, c.sourceWidth, sourceHeight, 5);
            // Host rows carry 4 bytes of padding.
            const size_t rowBytes = size_t{c.width} * pixelBytes + 4;
            std::vector<uint8_t> scalar;
            for (const uint32_t level : levels)
            {
                pixels::maskCpuFlags(level);
                std::vector<uint8_t> result(rowBytes * c.height, kFill);
                HostBuffer host;
                host.buffer = result.data();
                host.rowBytes = static_cast<int32_t>(rowBytes);
                host.rect = {c.left, 0, c.left + static_cast<int32_t>(c.width),
                             static_cast<int32_t>(c.height)};
                host.width = c.width;
                host.height = c.height;
                host.downscaleX = c.factor;
                host.downscaleY = c.factor;
                ASSERT_EQ(convertProcessedImage(choice.pxlConvAlgo, false, image.view(), host, nullptr), 0u);
                if (level == 0)
                    scalar = std::move(result);
                else
                    EXPECT_TRUE(result == scalar)
                        << targetPixelFormatName(layout) << " factor " << c.factor << " from " << c.left
                        << " width " << c.width << " instruction set flags " << level;
            }
        }
    pixels::maskCpuFlags(~0u);
}

// Expected outcome of one chooseConversion call: algorithm number, resource format, bytes per
// source pixel, and whether decoding runs upside down.
struct ChoiceCase
{
    bool ppro;
    uint8_t layout;
    bool downscale;
    uint32_t algo;
    uint32_t format;
    uint8_t bytesPerPixel;
    bool upsideDown;
};

TEST(ChooseConversion, EveryLayoutOfBothFamilies)
{
    // The importer cases with downscale set still get the plain algorithms 4 and 6.
    const ChoiceCase cases[] = {
        {true, 1, false, 2, kResourceFormatRGBAU8, 4, false},
        {true, 2, true, 4, kResourceFormatRGBU16Planar, 6, false},
        {true, 3, false, 1, kResourceFormatBGRAU8, 4, true},
        {true, 4, false, 5, kResourceFormatRGBU16Planar, 6, false},
        {true, 5, true, 6, kResourceFormatBGRAF32, 16, true},
        {false, 3, false, 1, kResourceFormatBGRAU8, 4, true},
        {false, 4, false, 3, kResourceFormatBGRAU16, 8, true},
        {false, 5, false, 6, kResourceFormatBGRAF32, 16, true},
        {false, 6, false, 10, kResourceFormatRGBAU8, 4, false},
        {false, 7, false, 11, kResourceFormatRGBAU16, 8, false},
        {false, 8, false, 12, kResourceFormatRGBF32, 12, false},
        {false, 9, false, 16, kResourceFormatBGRAF32, 16, false},
        {false, 10, false, 17, kResourceFormatBGRAF32, 16, false},
        {false, 3, true, 13, kResourceFormatBGRAU8, 4, true},
        {false, 4, true, 14, kResourceFormatBGRAU16, 8, true},
        {false, 5, true, 15, kResourceFormatBGRAF32, 16, true},
        {false, 6, true, 7, kResourceFormatRGBAU8, 4, false},
        {false, 7, true, 8, kResourceFormatRGBAU16, 8, false},
        {false, 8, true, 9, kResourceFormatRGBF32, 12, false},
        {false, 10, true, 18, kResourceFormatBGRAF32, 16, false},
    };
    for (const ChoiceCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.ppro ? "importer " : "effect ") + targetPixelFormatName(c.layout) +
                     (c.downscale ? " downscale" : ""));
        // Asked at half resolution, so decodeScale shows whether decodeUpsideDown changed it.
        const ConversionChoice choice = chooseConversion(c.ppro, c.layout, c.downscale, kResolutionScaleHalf);
        EXPECT_EQ(choice.pxlConvAlgo, c.algo);
        EXPECT_EQ(choice.resourceFormat, c.format);
        EXPECT_EQ(choice.bytesPerPixel, c.bytesPerPixel);
        EXPECT_EQ(choice.decodeUpsideDown, c.upsideDown);
        // Upside-down choices must carry the value that UpsideDownScalesAreTheReversedCodes
        // expects from upsideDownScale(kResolutionScaleHalf); the others keep the scale passed in.
        EXPECT_EQ(choice.decodeScale, c.upsideDown ? 0x666C6168u : kResolutionScaleHalf);
    }
}

// Effect refusals name the layout through targetPixelFormatName, with a Downscale part when asked;
// importer refusals share one text.
TEST(ChooseConversion, RefusedLayoutsThrowTheirTexts)
{
    const struct
    {
        bool ppro;
        uint8_t layout;
        bool downscale;
        const char* text;
    } cases[] = {
        {false, 9, true, "No implemented yet : Downscale and targetPixel AE BGRA_16_UP"},
        {false, 1, false, "No implemented yet : targetPixel AE ARGB_8_LOW"},
        {false, 0, false, "No implemented yet : targetPixel AE -NONE-"},
        {false, 200, true, "No implemented yet : Downscale and targetPixel AE 200"},
        {true, 6, false, "Unknown BM Pixel format"},
        {true, 0, false, "Unknown BM Pixel format"},
        {true, 11, true, "Unknown BM Pixel format"},
    };
    for (const auto& c : cases)
    {
        try
        {
            chooseConversion(c.ppro, c.layout, c.downscale, kResolutionScaleFull);
            // ADD_FAILURE rather than FAIL, so the remaining cases still run after one that does
            // not throw.
            ADD_FAILURE() << "no error for " << c.text;
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), c.text);
        }
    }
}

TEST(ChooseConversion, UpsideDownScalesAreTheReversedCodes)
{
    EXPECT_EQ(upsideDownScale(kResolutionScaleFull), 0x6C6C7566u);
    EXPECT_EQ(upsideDownScale(kResolutionScaleHalf), 0x666C6168u);
    EXPECT_EQ(upsideDownScale(kResolutionScaleQuarter), 0x72747271u);
    EXPECT_EQ(upsideDownScale(kResolutionScaleEighth), 0x68746965u);
    // Values other than the four scale constants come back unchanged.
    EXPECT_EQ(upsideDownScale(0x12345678u), 0x12345678u);
    // A choice that is not decoded upside down keeps the scale passed in.
    EXPECT_EQ(chooseConversion(true, 1, false, kResolutionScaleFull).decodeScale, kResolutionScaleFull);
}

TEST(ChooseConversion, NamesAndBytesPerPixel)
{
    EXPECT_EQ(targetPixelFormatName(0), "-NONE-");
    EXPECT_EQ(targetPixelFormatName(7), "ARGB_16_UP");
    // Layout 11 still maps to -NONE-, while numbers further out, such as 200, come back as their
    // digits; unknown format 0 has 0 bytes per pixel.
    EXPECT_EQ(targetPixelFormatName(11), "-NONE-");
    EXPECT_EQ(targetPixelFormatName(200), "200");
    EXPECT_EQ(resourceFormatBytesPerPixel(kResourceFormatRGBU16), 6);
    EXPECT_EQ(resourceFormatBytesPerPixel(kResourceFormatRGBF32Planar), 12);
    EXPECT_EQ(resourceFormatBytesPerPixel(0), 0);
}

// Small frames with their expected bytes written out.
class ConversionExamples : public ::testing::Test
{
protected:
    // The resource is exactly width x height x bytesPerPixel bytes long, the size the
    // resource-size check in RefusedConversionsFailAndWriteNothing needs.
    static ProcessedImage imageOf(const void* pixels, uint32_t format, uint32_t width, uint32_t height)
    {
        ProcessedImage image;
        image.resource = pixels;
        image.bytesPerPixel = resourceFormatBytesPerPixel(format);
        image.resourceSizeBytes = width * height * image.bytesPerPixel;
        image.width = width;
        image.height = height;
        image.resourceFormat = format;
        return image;
    }

    // Host sized from the rectangle, with one factor for both directions.
    static HostBuffer hostOf(void* buffer, int32_t rowBytes, HostRect rect, float ds = 1.0f)
    {
        HostBuffer host;
        host.buffer = buffer;
        host.rowBytes = rowBytes;
        host.rect = rect;
        host.width = static_cast<uint32_t>(rect.right - rect.left);
        host.height = static_cast<uint32_t>(rect.bottom - rect.top);
        host.downscaleX = ds;
        host.downscaleY = ds;
        return host;
    }
};

TEST_F(ConversionExamples, SixteenBitRangeOfEdgeValues)
{
    const uint16_t source[] = {0, 1, 65534, 65535};
    uint16_t out[4] = {};
    ASSERT_EQ(convertProcessedImage(11, false, imageOf(source, kResourceFormatRGBAU16, 1, 1),
                                    hostOf(out, 8, {0, 0, 1, 1}), nullptr),
              0u);
    // Algorithm 11 on one pixel has no previous pixel, so the output starts with 32768; source 0,
    // 1 and 65534 range to 0, 0 and 32767, and the source's fourth value, 65535, is not written.
    EXPECT_EQ(std::vector<uint16_t>(out, out + 4), (std::vector<uint16_t>{32768, 0, 0, 32767}));
    ASSERT_EQ(convertProcessedImage(14, false, imageOf(source, kResourceFormatBGRAU16, 1, 1),
                                    hostOf(out, 8, {0, 0, 1, 1}, 1.0f), nullptr),
              0u);
    // Algorithm 14 on the same values keeps the three ranged values in order and puts 32768 last.
    EXPECT_EQ(std::vector<uint16_t>(out, out + 4), (std::vector<uint16_t>{0, 0, 32767, 32768}));
}

TEST_F(ConversionExamples, EffectArgb8ShiftsEachAlphaIntoTheNextPixel)
{
    const uint8_t source[] = {11, 12, 13, 14, 21, 22, 23, 24};
    uint8_t out[8] = {};
    ASSERT_EQ(convertProcessedImage(10, false, imageOf(source, kResourceFormatRGBAU8, 2, 1),
                                    hostOf(out, 8, {0, 0, 2, 1}), nullptr),
              0u);
    // The first pixel's fourth byte, 14, leads the second output; the second pixel's 24 is not
    // written anywhere.
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{255, 11, 12, 13, 14, 21, 22, 23}));
}

TEST_F(ConversionExamples, ImporterArgb8ReversesRows)
{
    const uint8_t source[] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t out[8] = {};
    ASSERT_EQ(convertProcessedImage(2, true, imageOf(source, kResourceFormatRGBAU8, 1, 2),
                                    hostOf(out, 4, {0, 0, 1, 2}), nullptr),
              0u);
    // Source row 1 (5, 6, 7) lands in host row 0 and source row 0 in host row 1, each led by 255
    // because the single column has no left neighbour.
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{255, 5, 6, 7, 255, 1, 2, 3}));
}

TEST_F(ConversionExamples, DownscaleSamplesWithoutAveraging)
{
    uint8_t source[4 * 4 * 4];
    for (int i = 0; i < 16; ++i)
        std::memcpy(source + 4 * i, std::vector<uint8_t>{uint8_t(i), uint8_t(i), uint8_t(i), 0}.data(), 4);
    uint8_t out[2 * 2 * 4] = {};
    ASSERT_EQ(convertProcessedImage(7, false, imageOf(source, kResourceFormatRGBAU8, 4, 4),
                                    hostOf(out, 8, {0, 0, 2, 2}, 2.0f), nullptr),
              0u);
    // Factor 2 picks source pixels 0, 2, 8 and 10, columns 0 and 2 of rows 0 and 2, each led by
    // 255 and with no mixing of neighbours.
    EXPECT_EQ(std::vector<uint8_t>(out, out + 16),
              (std::vector<uint8_t>{255, 0, 0, 0, 255, 2, 2, 2, 255, 8, 8, 8, 255, 10, 10, 10}));

    // A factor of 1.5 from left 1 takes columns floor(1.5), floor(3.0) and floor(4.5).
    uint8_t row[8 * 4];
    for (int i = 0; i < 8; ++i)
        std::memcpy(row + 4 * i, std::vector<uint8_t>{uint8_t(i), 0, 0, 0}.data(), 4);
    uint8_t picked[3 * 4] = {};
    HostBuffer host = hostOf(picked, 12, {1, 0, 4, 1});
    host.downscaleX = 1.5f;
    ASSERT_EQ(convertProcessedImage(13, false, imageOf(row, kResourceFormatBGRAU8, 8, 1), host, nullptr), 0u);
    EXPECT_EQ(picked[0], 1);
    EXPECT_EQ(picked[4], 3);
    EXPECT_EQ(picked[8], 4);
}

TEST_F(ConversionExamples, NegativeRowBytesWriteUpwardFromTheLowestRow)
{
    constexpr int32_t kStride = 4096;
    constexpr int kRows = 10;
    std::vector<uint8_t> block(kStride * kRows, 0);
    std::vector<uint8_t> source(1024 * kRows * 4);
    // Source row r is filled with r + 1; 1024 pixels of 4 bytes make 4096 bytes, exactly one host
    // stride.
    for (int r = 0; r < kRows; ++r)
        std::fill_n(source.begin() + r * 4096, 4096, uint8_t(r + 1));
    // top is the start of the block's last row, 9 x 4096 = 36864 bytes in.
    uint8_t* top = block.data() + kStride * (kRows - 1);
    ASSERT_EQ(convertProcessedImage(1, false, imageOf(source.data(), kResourceFormatBGRAU8, 1024, kRows),
                                    hostOf(top, -kStride, {0, 0, 1024, kRows}), nullptr),
              0u);
    // The first row written is 36864 bytes below the pointer, and source row r lands r rows above it.
    for (int r = 0; r < kRows; ++r)
        EXPECT_EQ(block[size_t(top - block.data()) - 36864 + size_t(r) * kStride], r + 1) << r;
}

// The fix for samples read past the processed image: a rectangle whose samples reach beyond it repeats the
// last column and row instead of reading the memory after the image.
TEST_F(ConversionExamples, DownscaleClampsSamplesInsideTheImage)
{
    // A 2 x 2 source whose first bytes are 0, 10, 20 and 30, in a buffer that ends at a page
    // boundary, so any read past the image faults.
    PageEndBuffer source(2 * 2 * 4);
    for (int i = 0; i < 4; ++i)
        std::memcpy(source.data() + 4 * i, std::vector<uint8_t>{uint8_t(10 * i), 0, 0, 0}.data(), 4);
    uint8_t out[3 * 3 * 4] = {};
    ASSERT_EQ(convertProcessedImage(13, false, imageOf(source.data(), kResourceFormatBGRAU8, 2, 2),
                                    hostOf(out, 12, {1, 1, 4, 4}, 2.0f), nullptr),
              0u);
    // Rectangle 1..4 at factor 2 puts every sample at 2, 4 or 6, all clamped to column 1 and row
    // 1, the pixel holding 30.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(out[4 * i], 30) << i;
}

// Each test logs to Pixels.log in the temporary profile; TearDown stops logging and clears the log
// folder before the base TearDown runs.
class ConversionRefusals : public corvanta::test::TempProfileTest
{
protected:
    void SetUp() override
    {
        corvanta::test::TempProfileTest::SetUp();
        startLogging(LogLevel::Info, L"Pixels.log", HostApps::Desktop, "1.0.0", {});
    }
    void TearDown() override
    {
        stopLogging();
        theLogger().logFolder.clear();
        corvanta::test::TempProfileTest::TearDown();
    }
    std::string log() const
    {
        // Reads the whole log file on each call, so text from earlier cases of the same test is
        // included.
        return corvanta::test::readFile(profile() / "AppData/Roaming/Dorunel/Corvanta/Logs/Pixels.log");
    }
};

// One refused call: a name for the trace, the algorithm, the family, a change made to a valid 4 x
// 4 image and host, and the text the log must contain.
struct Refusal
{
    const char* name;
    uint32_t algo;
    bool ppro;
    std::function<void(ProcessedImage&, HostBuffer&)> change;
    const char* text;
};

// The fix for conversions reported as done when nothing was written: every refusal returns 1, logs why,
// and leaves the host buffer untouched.
TEST_F(ConversionRefusals, RefusedConversionsFailAndWriteNothing)
{
    const Refusal cases[] = {
        {"not implemented", 3, false, [](ProcessedImage&, HostBuffer&) {},
         "Pixel Format / Conversion not implemented !"},
        {"effect algo on importer", 10, true, [](ProcessedImage&, HostBuffer&) {},
         "Pixel Format / Conversion not implemented !"},
        {"GPU only", 16, false, [](ProcessedImage&, HostBuffer&) {},
         "This pxlConvAlgo should be only GPU : 16"},
        {"GPU only 18", 18, false, [](ProcessedImage&, HostBuffer&) {},
         "This pxlConvAlgo should be only GPU : 18"},
        {"importer image larger than host", 2, true,
         [](ProcessedImage&, HostBuffer& h)
         {
             // A host 3 pixels wide against the 4 x 4 image; the next case refuses the opposite
             // mismatch, so importers need matching sizes.
             h.rect.right = 3;
             h.width = 3;
         },
         "Processed image larger than the host buffer : 4x4 into 3x4"},
        {"importer image smaller than host", 1, true,
         [](ProcessedImage& i, HostBuffer&)
         {
             i.width = 2;
             i.height = 2;
         },
         "Processed image smaller than the host buffer : 2x2 into 4x4"},
        {"host rows too short", 10, false, [](ProcessedImage&, HostBuffer& h) { h.rowBytes = 12; },
         "Host rows too short : 16 bytes in 12"},
        {"rectangle beyond image", 10, false,
         [](ProcessedImage&, HostBuffer& h) {
             // The right edge 5 passes the image's 4 columns while host.width stays 4.
             h.rect = {1, 0, 5, 4};
         },
         "Host rectangle reaches beyond the processed image"},
        {"resource too small", 10, false, [](ProcessedImage& i, HostBuffer&) { i.resourceSizeBytes = 63; },
         "Processed image larger than its resource : 4x4 in 63 bytes"},
        {"format mismatch", 11, false, [](ProcessedImage&, HostBuffer&) {},
         "Processed image format does not match the conversion"},
        {"no host buffer", 10, false, [](ProcessedImage&, HostBuffer& h) { h.buffer = nullptr; },
         "Host buffer is missing"},
        {"downscale without rectangle", 7, false,
         [](ProcessedImage&, HostBuffer& h)
         {
             // An empty rectangle leaves 0 to divide by, and the message reports both zeros.
             h.rect = {0, 0, 0, 0};
             h.width = 0;
             h.height = 0;
         },
         "Render Target bad values to divise ! 0, 0"},
        {"downscale factor zero", 7, false, [](ProcessedImage&, HostBuffer& h) { h.downscaleX = 0.0f; },
         "Downscale factors out of range : 0.000000 x 1.000000"},
        {"GPU image for a conversion that reads pixels", 7, false,
         [](ProcessedImage& i, HostBuffer&)
         {
             // The same GPU image as the next case; with no copy function given in either,
             // algorithm 7 must log a different text than algorithm 10.
             i.onGPU = true;
             i.resourceType = kResourceTypeBufferCUDA;
         },
         "GPU Decoding enabled but not working"},
        {"GPU image without CUDA", 10, false,
         [](ProcessedImage& i, HostBuffer&)
         {
             i.onGPU = true;
             i.resourceType = kResourceTypeBufferCUDA;
         },
         "CUDA not loaded!"},
        {"GPU image in other memory", 1, true,
         [](ProcessedImage& i, HostBuffer&)
         {
             // A GPU resource type other than kResourceTypeBufferCUDA.
             i.onGPU = true;
             i.resourceType = brawFourCC("opcl");
         },
         "GPU Decoding enabled but not working"},
    };
    // Source shared by all cases: 4 x 4 pixels of 4 bytes, every byte 7.
    std::vector<uint8_t> source(4 * 4 * 4, 7);
    for (const Refusal& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> out(4 * 16, kFill);
        ProcessedImage image;
        image.resource = source.data();
        image.resourceSizeBytes = 64;
        image.width = 4;
        image.height = 4;
        image.bytesPerPixel = 4;
        // Algorithm 1 gets BGRAU8 and every other case RGBAU8, so only the case's change makes the
        // call refuse; the format mismatch case relies on algorithm 11 receiving RGBAU8.
        image.resourceFormat = c.algo == 1 ? kResourceFormatBGRAU8 : kResourceFormatRGBAU8;
        HostBuffer host;
        host.buffer = out.data();
        host.rowBytes = 16;
        host.rect = {0, 0, 4, 4};
        host.width = 4;
        host.height = 4;
        c.change(image, host);
        EXPECT_EQ(convertProcessedImage(c.algo, c.ppro, image, host, nullptr), 1u);
        // The host buffer must still be all kFill, so a refused call writes nothing.
        EXPECT_EQ(out, std::vector<uint8_t>(4 * 16, kFill));
        EXPECT_NE(log().find(std::string("|ERR  |")), std::string::npos);
        // The log builds up over the cases, so a text also passes this check when an earlier case
        // logged it.
        EXPECT_NE(log().find(c.text), std::string::npos) << log();
    }
    // Checked again after every case has run, as the log keeps all of them.
    EXPECT_NE(log().find("CUDA not loaded!"), std::string::npos);
}

// Shared between fakeCudaMemcpy and the test: how often it was called, and the code it returns for
// device-to-host copies.
int g_cudaCalls = 0;
int g_cudaResult = 0;
// Passed to convertProcessedImage as its copy function: any kind other than
// kCudaMemcpyDeviceToHost returns 11, and a device-to-host copy copies only while g_cudaResult is
// 0 and returns that code.
int fakeCudaMemcpy(void* destination, const void* source, size_t count, int kind)
{
    ++g_cudaCalls;
    if (kind != kCudaMemcpyDeviceToHost)
        return 11;
    if (g_cudaResult == 0)
        std::memcpy(destination, source, count);
    return g_cudaResult;
}

TEST_F(ConversionRefusals, GpuImagesAreCopiedThroughCudaOrRefused)
{
    uint8_t source[32];
    for (int i = 0; i < 32; ++i)
        source[i] = static_cast<uint8_t>(i + 1);
    for (uint32_t algo : {1u, 2u, 4u, 5u, 6u})
    {
        SCOPED_TRACE(algo);
        // The formats chooseConversion gives these importer algorithms: 1 BGRAU8, 4 and 5 planar
        // RGBU16, 6 BGRAF32, 2 RGBAU8.
        const uint32_t format = algo == 6                ? kResourceFormatBGRAF32
                                : algo == 1              ? kResourceFormatBGRAU8
                                : algo == 4 || algo == 5 ? kResourceFormatRGBU16Planar
                                                         : kResourceFormatRGBAU8;
        // BGRAF32 pixels take 16 bytes, so algorithm 6 uses a single column, filling the 16-byte
        // host rows and the 32-byte source exactly.
        const uint32_t width = algo == 6 ? 1 : 2;
        ProcessedImage image;
        image.resource = source;
        image.width = width;
        image.height = 2;
        image.bytesPerPixel = resourceFormatBytesPerPixel(format);
        image.resourceSizeBytes = width * 2 * image.bytesPerPixel;
        image.resourceFormat = format;
        std::vector<uint8_t> cpu(32, kFill);
        std::vector<uint8_t> gpu(32, kFill);
        HostBuffer host;
        host.rowBytes = 16;
        host.rect = {0, 0, int32_t(width), 2};
        host.width = width;
        host.height = 2;
        host.buffer = cpu.data();
        // The CPU run comes first; its bytes are what the GPU path must reproduce.
        ASSERT_EQ(convertProcessedImage(algo, true, image, host, nullptr), 0u);
        image.onGPU = true;
        image.resourceType = kResourceTypeBufferCUDA;
        host.buffer = gpu.data();
        g_cudaCalls = 0;
        g_cudaResult = 0;
        // The same call with the image marked as a CUDA buffer must go through fakeCudaMemcpy at
        // least once and give the CPU bytes.
        ASSERT_EQ(convertProcessedImage(algo, true, image, host, fakeCudaMemcpy), 0u);
        EXPECT_GT(g_cudaCalls, 0);
        EXPECT_EQ(gpu, cpu);

        std::vector<uint8_t> failed(32, kFill);
        host.buffer = failed.data();
        // A nonzero copy result must make the conversion return 1 and leave the new host buffer as
        // filled.
        g_cudaResult = 700;
        EXPECT_EQ(convertProcessedImage(algo, true, image, host, fakeCudaMemcpy), 1u);
        EXPECT_EQ(failed, std::vector<uint8_t>(32, kFill));
    }
    // After the copies the log holds these pieces of text.
    EXPECT_NE(log().find("memcpy = "), std::string::npos);
    EXPECT_NE(log().find(" GBits/s"), std::string::npos);
}
} // namespace
