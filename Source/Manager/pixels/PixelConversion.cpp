/*
 * Moves a decoded image into a host frame in one of nineteen numbered conversions.
 * chooseConversion maps a request's family, host layout and downscale flag through one of three
 * layout tables to a conversion number, whose row in kAlgos tells the decoder which resource
 * format to produce and whether to deliver it bottom row first. convertProcessedImage later
 * receives that number back, checks it against the family and the buffers with checkLayout, and
 * then dispatches to convertImporter, downscale, copyRectangle or convertEffectRuns. Row kernels
 * come from rowKernels(), and streamsFrame picks their streaming-store variants against a
 * threshold computed once per process, which a test may override through one atomic. Refusals are
 * logged at ERR and return 1; success returns 0.
 */
#include "PixelConversion.h"

#include "ConvertRow.h"
#include "dnLogging.h"
#include "os/System.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

using namespace corvanta::pixels;

namespace
{
// Log lines keep the name of the request's source file, where the product has always logged them from.
constexpr const char* kLogSource = "Request.cpp";

// One row per conversion number, indexed by the pxlConvAlgo that chooseConversion stores.
// resourceFormat is what the decoder must produce, and upsideDown asks it to deliver the bottom
// row first. hostBytesPerPixel is the size of one written host pixel, which checkLayout uses for
// row length and downscale uses for its streaming decision.
struct AlgoTraits
{
    uint32_t resourceFormat;
    bool upsideDown;
    uint8_t hostBytesPerPixel;
};

// Conversions 0 to 18. Row 0 stands for none: its format 0 has 0 bytes per pixel, so
// chooseConversion throws "Unknown BM Pixel format" when a table yields 0 for the importer.
constexpr uint32_t kAlgoCount = 19;
// Several numbers share a decoder format and differ only in host output. For example, 4 and 5 both
// read 16-bit planar RGB into 8-byte pixels, and 1 reads BGRA8 bottom row first into 4-byte
// pixels.
constexpr std::array<AlgoTraits, kAlgoCount> kAlgos = {{
    {0, false, 0},
    {kResourceFormatBGRAU8, true, 4},
    {kResourceFormatRGBAU8, false, 4},
    {kResourceFormatBGRAU16, true, 8},
    {kResourceFormatRGBU16Planar, false, 8},
    {kResourceFormatRGBU16Planar, false, 8},
    {kResourceFormatBGRAF32, true, 16},
    {kResourceFormatRGBAU8, false, 4},
    {kResourceFormatRGBAU16, false, 8},
    {kResourceFormatRGBF32, false, 16},
    {kResourceFormatRGBAU8, false, 4},
    {kResourceFormatRGBAU16, false, 8},
    {kResourceFormatRGBF32, false, 16},
    {kResourceFormatBGRAU8, true, 4},
    {kResourceFormatBGRAU16, true, 8},
    {kResourceFormatBGRAF32, true, 16},
    {kResourceFormatBGRAF32, false, 8},
    {kResourceFormatBGRAF32, false, 16},
    {kResourceFormatBGRAF32, false, 16},
}};

// Algo per host layout 0 to 11; 0 where the family has no conversion for the layout.
constexpr std::array<uint8_t, kTargetPixelFormatCount> kImporterAlgos = {0, 2, 4, 1, 5, 6, 0, 0, 0, 0, 0, 0};
// Effect conversions per host layout without downscale. BGRA_8_LOW (3) gives 1, ARGB_8_UP (6)
// gives 10, and layouts 1 and 2 give 0, which chooseConversion turns into an exception.
constexpr std::array<uint8_t, kTargetPixelFormatCount> kEffectAlgos = {0,  0,  0,  1,  3,  6,
                                                                       10, 11, 12, 16, 17, 0};
// With downscale, BGRA_8_LOW (3) gives 13, ARGB_8_UP (6) gives 7 and BGRA_32_UP (10) gives 18,
// while BGRA_16_UP (9) has none.
constexpr std::array<uint8_t, kTargetPixelFormatCount> kEffectDownscaleAlgos = {0, 0, 0, 13, 14, 15,
                                                                                7, 8, 9, 0,  18, 0};

// Logs the refusal under the request's source name and returns 1, so that callers can return its
// result directly as their refusal code.
uint32_t refuse(const std::wstring& text, const char* function = "HeavyProcessing")
{
    DN_LOG_FROM(LogLevel::Err, kLogSource, function, text);
    return 1;
}

// The elapsed time is held to at least 1 ns so that the rate never divides by zero; the logged
// time is whole microseconds, truncated.
void logCopyThroughput(bool onGPU, size_t count, int64_t start)
{
    const int64_t elapsed = std::max<int64_t>(currentTimeNanos() - start, 1);
    const double gigabits =
        static_cast<double>(count) * 8.0 * 0.9313225746154785 / static_cast<double>(elapsed);
    DN_LOG_FROM(LogLevel::Info, kLogSource, "CopyMemoryCPUorGPU",
                std::to_wstring(onGPU ? 1 : 0) + L" memcpy = " + std::to_wstring(elapsed / 1000) + L" us\t" +
                    std::to_wstring(count) + L" bytes\t " + std::to_wstring(gigabits) + L" GBits/s");
}

// 0 means no override. It is only loaded and stored with relaxed ordering, because nothing else is
// published through it.
std::atomic<uint64_t> g_streamingThresholdOverride{0};

// Importer conversion 2 and effect conversion 10 both use this RGBA8-to-ARGB8 kernel, in its
// streaming-store or ordinary-store variant.
PixelRowKernel shiftedCopyKernel(bool stream)
{
    return stream ? rowKernels().rgba8ToArgb8Stream : rowKernels().rgba8ToArgb8;
}

bool isImporterAlgo(uint32_t algo)
{
    // Exactly the nonzero values kImporterAlgos can yield.
    return algo == 1 || algo == 2 || algo == 4 || algo == 5 || algo == 6;
}

bool isEffectAlgo(uint32_t algo)
{
    // Accepts 1, 6 and 7 to 15. Conversion 3, which kEffectAlgos gives for BGRA_16_LOW, is
    // therefore refused as not implemented.
    return algo == 1 || algo == 6 || (algo >= 7 && algo <= 15 && algo != 3);
}

bool isDownscaleAlgo(uint32_t algo)
{
    // Every nonzero value of kEffectDownscaleAlgos except 18, which convertProcessedImage refuses
    // for effects before asking.
    return (algo >= 7 && algo <= 9) || (algo >= 13 && algo <= 15);
}

// The conversions that move pixels only through CopyMemoryCPUorGPU, and so can read GPU memory.
bool copiesOnly(uint32_t algo, bool isPProRequest)
{
    // Importer 2 and effect 10 use a one-byte-shifted copy when the image is on the GPU, so the
    // CPU writes only the first byte of each run itself.
    return algo == 1 || algo == 6 || (isPProRequest ? algo == 2 : algo == 10);
}

// Where the rows of the host rectangle lie: the first row written and the distance to the next, always
// upward in memory. A negative row distance puts the first row written h - 1 rows below the given pointer.
struct HostRows
{
    uint8_t* first;
    size_t stride;

    // Indices count upward from `first`, whatever the sign of rowBytes.
    uint8_t* row(size_t index) const { return first + index * stride; }
};

// For example, rowBytes -100, height 3 and buffer B give first = B - 200 and stride 100, so row(2)
// is B itself.
HostRows rectangleRows(const HostBuffer& host)
{
    auto* buffer = static_cast<uint8_t*>(host.buffer);
    // Widened before abs; checkLayout has already refused the most negative int32 and zero.
    const size_t stride = static_cast<size_t>(std::abs(static_cast<int64_t>(host.rowBytes)));
    if (host.rowBytes < 0)
        buffer -= (host.height - 1) * stride;
    return {buffer, stride};
}

// One source row or the whole frame as one run: a run inserts its alpha before its first pixel only.
struct Runs
{
    const uint8_t* source;
    // 0 for a single whole-frame run, so that r * sourceStride stays at the run's start.
    size_t sourceStride;
    HostRows host;
    // `count` runs of `pixels` pixels each.
    size_t count;
    size_t pixels;
};

Runs rectangleRuns(const ProcessedImage& image, const HostBuffer& host)
{
    const size_t sourceRow = size_t{image.width} * image.bytesPerPixel;
    const auto* source =
        static_cast<const uint8_t*>(image.resource) +
        (size_t{image.width} * static_cast<size_t>(host.rect.top) + static_cast<size_t>(host.rect.left)) *
            image.bytesPerPixel;
    const HostRows rows = rectangleRows(host);
    // Counts host.height rows of the full image width, which is only a whole frame when the
    // conditions below hold.
    const uint64_t wholePixels = uint64_t{image.width} * host.height;
    // Whole frames fit one run when the 16-bit values of the run still fit the kernels' counter.
    const bool whole = sourceRow == rows.stride && host.rect.left == 0 &&
                       static_cast<uint32_t>(host.rect.right) == image.width &&
                       wholePixels * 4 <= static_cast<uint64_t>(std::numeric_limits<int>::max());
    // The kernels take an int count, and convertEffectRuns passes pixels * 4 - 1 values. For
    // example, 1920 x 1080 gives 8,294,400, well under INT_MAX.
    if (whole)
        return {source, 0, rows, 1, static_cast<size_t>(wholePixels)};
    return {source, sourceRow, rows, host.height, host.width};
}

// Host pixels here are the same size as image pixels (4 bytes for conversion 1, 16 for conversion
// 6). A failed run stops the copy, leaving earlier runs written. `first` is false, so no
// throughput is logged.
bool copyRectangle(const ProcessedImage& image, const HostBuffer& host, uint32_t pixelBytes,
                   CudaMemcpyFunction cudaMemcpy)
{
    const Runs runs = rectangleRuns(image, host);
    for (size_t r = 0; r < runs.count; ++r)
    {
        if (!CopyMemoryCPUorGPU(image, cudaMemcpy, runs.host.row(r), runs.source + r * runs.sourceStride,
                                runs.pixels * pixelBytes, false))
            return false;
    }
    return true;
}

bool convertEffectRuns(uint32_t algo, const ProcessedImage& image, const HostBuffer& host,
                       CudaMemcpyFunction cudaMemcpy)
{
    const RowKernels& kernels = rowKernels();
    const Runs runs = rectangleRuns(image, host);
    // The frame size counted here is the host rows at full stride, not just the pixels written.
    const bool stream = streamsFrame(image, uint64_t{host.height} * runs.host.stride);
    const PixelRowKernel shifted = shiftedCopyKernel(stream);
    const RangeRowKernel range = stream ? kernels.range65535To32768Stream : kernels.range65535To32768;
    const PixelRowKernel floats = stream ? kernels.rgbfToArgbfStream : kernels.rgbfToArgbf;
    for (size_t r = 0; r < runs.count; ++r)
    {
        const uint8_t* source = runs.source + r * runs.sourceStride;
        uint8_t* out = runs.host.row(r);
        const int pixels = static_cast<int>(runs.pixels);
        switch (algo)
        {
        // On the GPU, 4 * pixels - 1 bytes go to out + 1 and the source's last alpha is dropped.
        // For 2 pixels the output is 255 R0 G0 B0 A0 R1 G1 B1.
        case 10:
            // A one-byte shift: each pixel's alpha lands in the next pixel's alpha position.
            if (!image.onGPU)
                shifted(source, out, pixels);
            else if (CopyMemoryCPUorGPU(image, cudaMemcpy, out + 1, source, runs.pixels * 4 - 1, false))
                out[0] = 255;
            else
                return false;
            break;
        // The same one-value shift in 16-bit values: 32768 opens the run, then pixels * 4 - 1
        // source values are rescaled by the range kernel into the rest.
        case 11:
        {
            constexpr uint16_t opaque = 32768;
            std::memcpy(out, &opaque, 2);
            range(source, out + 2, pixels * 4 - 1);
            break;
        }
        // Only conversion 12 reaches here, because convertProcessedImage sends 1 and 6 to
        // copyRectangle and the downscale conversions elsewhere. Each 12-byte RGB float pixel
        // becomes a 16-byte one.
        default:
            floats(source, out, pixels);
            break;
        }
    }
    return true;
}

// Called only by downscale, so the default case serves conversion 15.
SampledRowKernel sampledKernel(uint32_t algo, bool stream)
{
    const SampledRowKernels& kernels = stream ? rowKernels().sampledStream : rowKernels().sampled;
    switch (algo)
    {
    case 7:
        return kernels.rgba8ToArgb8;
    case 8:
        return kernels.rgba16ToArgb16;
    case 9:
        return kernels.rgbfToArgbf;
    case 13:
        return kernels.bgra8ToBgra8;
    case 14:
        return kernels.bgra16ToBgra16;
    default:
        return kernels.bgrafToBgraf;
    }
}

// Floors, then clamps to 0 .. size - 1. A NaN fails the `> 0` test and gives 0. For example,
// 1919.7 with size 1920 gives 1919, and -0.5 gives 0.
int32_t clampedSample(float position, uint32_t size)
{
    const float sample = std::floor(position);
    if (!(sample > 0.0f))
        return 0;
    if (sample >= static_cast<float>(size - 1))
        return static_cast<int32_t>(size - 1);
    return static_cast<int32_t>(sample);
}

// Returns 0 or the refusal code. Unlike the other effect paths, the host rectangle is in output
// pixels, and checkLayout does not bound it by the image.
uint32_t downscale(uint32_t algo, const ProcessedImage& image, const HostBuffer& host)
{
    // Refused only when both right and bottom are 0.
    if (host.rect.bottom == 0 && host.rect.right == 0)
        return refuse(L"Render Target bad values to divise ! " + std::to_wstring(host.rect.bottom) + L", " +
                          std::to_wstring(host.rect.right),
                      "HeavyProcessing_Downscale");
    if (!std::isfinite(host.downscaleX) || !std::isfinite(host.downscaleY) || host.downscaleX <= 0.0f ||
        host.downscaleY <= 0.0f)
        return refuse(L"Downscale factors out of range : " + std::to_wstring(host.downscaleX) + L" x " +
                          std::to_wstring(host.downscaleY),
                      "HeavyProcessing_Downscale");
    // An empty output is accepted without writing anything.
    if (host.width == 0 || host.height == 0)
        return 0;
    // Every output row samples the same columns, so they are computed once. For example, left 0,
    // factor 2.0 and width 960 give columns 0, 2, … 1918.
    std::unique_ptr<int32_t[]> columns(new (std::nothrow) int32_t[host.width]);
    if (!columns)
        return refuse(L"Not enough memory to downscale", "HeavyProcessing_Downscale");

    // Output pixel n samples at float(n) times the factor in single precision, the rule of the GPU kernels,
    // so that the CPU and GPU renders agree pixel for pixel (a running sum drifts from the product); samples
    // past the processed image are clamped to its last row and column instead of being read from beyond it.
    const auto position = [](int64_t first, uint32_t n, float factor)
    { return static_cast<float>(first + n) * factor; };
    for (uint32_t i = 0; i < host.width; ++i)
        columns[i] = clampedSample(position(host.rect.left, i, host.downscaleX), image.width);

    const HostRows rows = rectangleRows(host);
    // The frame size for streaming is the written pixels at the host pixel size, not the full
    // stride.
    const SampledRowKernel kernel = sampledKernel(
        algo, streamsFrame(image, uint64_t{host.height} * host.width * kAlgos[algo].hostBytesPerPixel));
    const auto* resource = static_cast<const uint8_t*>(image.resource);
    const size_t sourceRow = size_t{image.width} * image.bytesPerPixel;
    // The kernel takes an int width.
    const int sourceWidth =
        static_cast<int>(std::min<uint32_t>(image.width, std::numeric_limits<int>::max()));
    const auto sourceRowAt = [&](uint32_t j)
    {
        const float y = position(host.rect.top, j, host.downscaleY);
        return resource + static_cast<size_t>(clampedSample(y, image.height)) * sourceRow;
    };
    // Each sampled source row is computed once: it is row j's `next` and then row j + 1's `row`.
    // The last output row passes its own row as `next`.
    const uint8_t* row = sourceRowAt(0);
    for (uint32_t j = 0; j < host.height; ++j)
    {
        const uint8_t* next = j + 1 < host.height ? sourceRowAt(j + 1) : row;
        kernel(row, next, sourceWidth, columns.get(), rows.row(j), static_cast<int>(host.width));
        row = next;
    }
    return 0;
}

// The importer's buffers: rows `rowBytes` apart from the given pointer, whichever way they run.
uint8_t* importerRow(const HostBuffer& host, size_t index)
{
    // Signed arithmetic, so a negative rowBytes steps down from `buffer`. For example, rowBytes
    // -100 and index 2 give buffer - 200, unlike HostRows, which starts below.
    return static_cast<uint8_t*>(host.buffer) + static_cast<ptrdiff_t>(index) * host.rowBytes;
}

// Conversions 1 and 6 write image row r to host row r. Conversions 2, 4 and 5 write it to host row
// height - 1 - r. Returns false on a failed copy or an unknown number.
bool convertImporter(uint32_t algo, const ProcessedImage& image, const HostBuffer& host,
                     CudaMemcpyFunction cudaMemcpy)
{
    const size_t width = image.width;
    const size_t height = image.height;
    const size_t sourceRow = width * image.bytesPerPixel;
    const auto* resource = static_cast<const uint8_t*>(image.resource);
    switch (algo)
    {
    case 1:
    case 6:
        // When rows match exactly, a single copy moves the whole frame. Otherwise there is one
        // copy per row, with `first` set only for row 0, so that throughput is logged once.
        if (static_cast<int64_t>(sourceRow) == host.rowBytes)
            return CopyMemoryCPUorGPU(image, cudaMemcpy, host.buffer, resource, sourceRow * height, true);
        for (size_t r = 0; r < height; ++r)
        {
            if (!CopyMemoryCPUorGPU(image, cudaMemcpy, importerRow(host, r), resource + r * sourceRow,
                                    sourceRow, r == 0))
                return false;
        }
        return true;
    case 2:
    {
        const PixelRowKernel shifted = shiftedCopyKernel(streamsFrame(image, uint64_t{height} * sourceRow));
        // The CPU kernel path times its first row here. On the GPU, CopyMemoryCPUorGPU times row 0
        // itself.
        const bool timed = !image.onGPU && isLogLevelEnabled(LogLevel::Info);
        const int64_t start = timed ? currentTimeNanos() : 0;
        // The image is read from its first row up, as the processor's prefetchers follow it best, and written
        // into the host rows from the last up.
        for (size_t y = 0; y < height; ++y)
        {
            uint8_t* out = importerRow(host, height - 1 - y);
            const uint8_t* source = resource + y * sourceRow;
            if (!image.onGPU)
                shifted(source, out, static_cast<int>(width));
            else if (CopyMemoryCPUorGPU(image, cudaMemcpy, out + 1, source, width * 4 - 1, y == 0))
                out[0] = 255;
            else
                return false;
            if (timed && y == 0)
                logCopyThroughput(false, width * 4 - 1, start);
        }
        return true;
    }
    case 4:
    case 5:
    {
        const RowKernels& kernels = rowKernels();
        const bool stream = streamsFrame(image, uint64_t{height} * width * 8);
        const PlanarRowKernel kernel =
            algo == 4 ? (stream ? kernels.planarRGB16ToARGB16Stream : kernels.planarRGB16ToARGB16)
                      : (stream ? kernels.planarRGB16ToBGRA16Stream : kernels.planarRGB16ToBGRA16);
        // The planar resource holds the red plane, then green, then blue, each with one 16-bit
        // value per pixel. For example, 4 x 2 pixels gives 16-byte planes.
        const size_t plane = width * height * 2;
        for (size_t y = 0; y < height; ++y)
        {
            const uint8_t* red = resource + y * width * 2;
            uint8_t* out = importerRow(host, height - 1 - y);
            // The kernel also receives the host row written after this one; the last row passes
            // itself.
            const uint8_t* next = y + 1 < height ? importerRow(host, height - 2 - y) : out;
            kernel(red, red + plane, red + 2 * plane, out, next, static_cast<int>(width));
        }
        return true;
    }
    default:
        return false;
    }
}

// The importer decodes on the CUDA device with the GPU decoding on, yet its host frames lie in CPU memory and
// its 16-bit conversions read every pixel: such an image is brought back whole first. Null (logged) when it
// cannot be.
std::unique_ptr<uint8_t[]> copiedToCpu(const ProcessedImage& image, CudaMemcpyFunction cudaMemcpy)
{
    // checkLayout has already shown this fits within resourceSizeBytes. A failed copy is logged by
    // CopyMemoryCPUorGPU, and the buffer is then freed.
    const size_t bytes = size_t{image.width} * image.height * image.bytesPerPixel;
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[bytes]);
    if (!copy)
    {
        refuse(L"Not enough memory to bring the processed image back from the GPU");
        return nullptr;
    }
    if (!CopyMemoryCPUorGPU(image, cudaMemcpy, copy.get(), image.resource, bytes, true))
        return nullptr;
    return copy;
}

// Refusal text for a processed image that the conversion cannot read or a host buffer it cannot fill; empty
// when both fit.
std::wstring checkLayout(uint32_t algo, bool isPProRequest, const ProcessedImage& image,
                         const HostBuffer& host)
{
    const AlgoTraits& traits = kAlgos[algo];
    if (image.resource == nullptr || image.width == 0 || image.height == 0)
        return L"Processed image is empty";
    // The image must match the conversion's decoder format in both its format code and its pixel
    // size.
    if (image.bytesPerPixel != resourceFormatBytesPerPixel(traits.resourceFormat) ||
        image.resourceFormat != traits.resourceFormat)
        return L"Processed image format does not match the conversion";
    const uint64_t sourceRow = uint64_t{image.width} * image.bytesPerPixel;
    // Compared by division so that width * height * bytes cannot overflow. For example, width 1920
    // at 4 bytes gives 7680-byte rows, and 8,294,400 bytes then allow at most 1080 rows.
    if (sourceRow > image.resourceSizeBytes || image.height > image.resourceSizeBytes / sourceRow)
        return L"Processed image larger than its resource : " + std::to_wstring(image.width) + L"x" +
               std::to_wstring(image.height) + L" in " + std::to_wstring(image.resourceSizeBytes) + L" bytes";
    if (host.buffer == nullptr || host.rowBytes == 0 || host.rowBytes == std::numeric_limits<int32_t>::min())
        return L"Host buffer is missing";
    // Computed in 64 bits so that right - left cannot overflow.
    if (int64_t{host.rect.right} - host.rect.left != int64_t{host.width} ||
        int64_t{host.rect.bottom} - host.rect.top != int64_t{host.height})
        return L"Host rectangle does not match its size";
    const uint64_t hostStride = static_cast<uint64_t>(std::abs(int64_t{host.rowBytes}));
    // The importer writes the whole image, row r of the image at row r of the host frame in every layout; a
    // smaller image would leave the rest of the host's frame as the host made it.
    const bool wholeImage = isPProRequest;
    // Importer rows carry the image's width, and effect rows carry the host rectangle's width.
    const uint64_t rowPixels = wholeImage ? image.width : host.width;
    const std::wstring sizes = std::to_wstring(image.width) + L"x" + std::to_wstring(image.height) +
                               L" into " + std::to_wstring(host.width) + L"x" + std::to_wstring(host.height);
    if (wholeImage && (image.width > host.width || image.height > host.height))
        return L"Processed image larger than the host buffer : " + sizes;
    if (wholeImage && (image.width < host.width || image.height < host.height))
        return L"Processed image smaller than the host buffer : " + sizes;
    // For example, effect conversion 6 with host width 100 needs rows of at least 1600 bytes.
    if (rowPixels * traits.hostBytesPerPixel > hostStride)
        return L"Host rows too short : " + std::to_wstring(rowPixels * traits.hostBytesPerPixel) +
               L" bytes in " + std::to_wstring(hostStride);
    // Downscale rectangles are in output pixels and are clamped by clampedSample, so they are not
    // bounded here.
    if (!wholeImage && !isDownscaleAlgo(algo) &&
        (host.rect.left < 0 || host.rect.top < 0 || uint64_t(host.rect.right) > image.width ||
         uint64_t(host.rect.bottom) > image.height))
        return L"Host rectangle reaches beyond the processed image";
    return {};
}
} // namespace

// Used by chooseConversion and checkLayout. Planar RGB16 counts 6 bytes, the three 16-bit planes
// of one pixel together.
uint8_t resourceFormatBytesPerPixel(uint32_t resourceFormat)
{
    switch (resourceFormat)
    {
    case kResourceFormatBGRAU16:
    case kResourceFormatRGBAU16:
        return 8;
    case kResourceFormatRGBU16:
    case kResourceFormatRGBU16Planar:
        return 6;
    case kResourceFormatBGRAU8:
    case kResourceFormatRGBAU8:
        return 4;
    case kResourceFormatBGRAF32:
        return 16;
    case kResourceFormatRGBF32:
    case kResourceFormatRGBF32Planar:
        return 12;
    default:
        return 0;
    }
}

// Byte-reverses the 32-bit code of the four known scales. chooseConversion applies it only when
// the conversion's row is marked upside down.
uint32_t upsideDownScale(uint32_t resolutionScale)
{
    switch (resolutionScale)
    {
    case kResolutionScaleFull:
    case kResolutionScaleHalf:
    case kResolutionScaleQuarter:
    case kResolutionScaleEighth:
        return __builtin_bswap32(resolutionScale);
    default:
        return resolutionScale;
    }
}

// For example, the importer with BGRA_8_LOW (3) gives conversion 1, BGRAU8 at 4 bytes, decoded
// upside down with the byte-reversed scale. An effect asking for BGRA_16_UP (9) with downscale
// gets 0 and throws "No implemented yet : Downscale and targetPixel AE BGRA_16_UP".
ConversionChoice chooseConversion(bool isPProRequest, uint8_t targetPixelFormat, bool downscale,
                                  uint32_t resolutionScale)
{
    ConversionChoice choice;
    const bool known = targetPixelFormat < kTargetPixelFormatCount;
    // An unknown importer layout reaches row 0 and throws below instead.
    if (isPProRequest)
        choice.pxlConvAlgo = known ? kImporterAlgos[targetPixelFormat] : 0;
    else
    {
        choice.pxlConvAlgo = !known      ? 0
                             : downscale ? kEffectDownscaleAlgos[targetPixelFormat]
                                         : kEffectAlgos[targetPixelFormat];
        if (choice.pxlConvAlgo == 0)
            throw std::runtime_error((downscale ? "No implemented yet : Downscale and targetPixel AE "
                                                : "No implemented yet : targetPixel AE ") +
                                     targetPixelFormatName(targetPixelFormat));
    }
    const AlgoTraits& traits = kAlgos[choice.pxlConvAlgo];
    choice.resourceFormat = traits.resourceFormat;
    choice.bytesPerPixel = resourceFormatBytesPerPixel(traits.resourceFormat);
    if (choice.bytesPerPixel == 0)
        throw std::runtime_error("Unknown BM Pixel format");
    choice.decodeUpsideDown = traits.upsideDown;
    choice.decodeScale = traits.upsideDown ? upsideDownScale(resolutionScale) : resolutionScale;
    return choice;
}

// A conversion reads its processed image and writes the host frame through the last-level cache, which it
// shares with the decoder's buffers, the other workers converting at once and the host. Once frame and image
// together pass about a fifth of that cache (measured by conversion time on a busy 8-core machine), loading
// the destination lines first only evicts the image and streaming stores win; below it, ordinary stores keep
// the frame in the cache for the host and win.
uint64_t streamingThreshold()
{
    // A function-local static, so the cache is queried once per process, thread-safely. For
    // example, a 32 MiB cache gives 6,710,886 bytes, and an unknown cache size gives 8 MiB.
    static const uint64_t machineThreshold = []
    {
        const uint64_t cacheBytes = corvanta::os::lastLevelCacheBytes();
        return cacheBytes != 0 ? cacheBytes / 5 : uint64_t{8} << 20;
    }();
    // Read on every call, so an override applies to the next conversion.
    const uint64_t forced = g_streamingThresholdOverride.load(std::memory_order_relaxed);
    return forced != 0 ? forced : machineThreshold;
}

bool streamsFrame(const ProcessedImage& image, uint64_t frameBytes)
{
    // The whole image counts, not just the part read. For example, 1920 x 1080 BGRA8 into the same
    // frame is 16,588,800 bytes, which streams against an 8 MiB threshold.
    return frameBytes + uint64_t{image.width} * image.height * image.bytesPerPixel >= streamingThreshold();
}

void setStreamingThreshold(uint64_t bytes)
{
    g_streamingThresholdOverride.store(bytes, std::memory_order_relaxed);
}

// On the CPU this is a plain memcpy. On the GPU it needs a CUDA resource and a loaded cudaMemcpy,
// and any nonzero return counts as failure. Failures are logged here.
bool CopyMemoryCPUorGPU(const ProcessedImage& image, CudaMemcpyFunction cudaMemcpy, void* destination,
                        const void* source, size_t count, bool first)
{
    const bool timed = first && isLogLevelEnabled(LogLevel::Info);
    const int64_t start = timed ? currentTimeNanos() : 0;
    if (!image.onGPU)
        std::memcpy(destination, source, count);
    else
    {
        if (image.resourceType != kResourceTypeBufferCUDA)
        {
            DN_LOG_FROM(LogLevel::Err, kLogSource, "CopyMemoryCPUorGPU",
                        L"GPU Decoding enabled but not working");
            return false;
        }
        if (cudaMemcpy == nullptr)
        {
            DN_LOG_FROM(LogLevel::Err, kLogSource, "CopyMemoryCPUorGPU", L"CUDA not loaded!");
            DN_LOG_FROM(LogLevel::Err, kLogSource, "CopyMemoryCPUorGPU",
                        L"GPU Decoding enabled but not working");
            return false;
        }
        if (cudaMemcpy(destination, source, count, kCudaMemcpyDeviceToHost) != 0)
        {
            DN_LOG_FROM(LogLevel::Err, kLogSource, "CopyMemoryCPUorGPU",
                        L"GPU Decoding enabled but not working");
            return false;
        }
    }
    if (timed)
        logCopyThroughput(image.onGPU, count, start);
    return true;
}

uint32_t convertProcessedImage(uint32_t pxlConvAlgo, bool isPProRequest, const ProcessedImage& image,
                               const HostBuffer& host, CudaMemcpyFunction cudaMemcpy)
{
    // The effect conversions 16 to 18 are refused here.
    if (!isPProRequest && pxlConvAlgo >= 16 && pxlConvAlgo <= 18)
        return refuse(L"This pxlConvAlgo should be only GPU : " + std::to_wstring(pxlConvAlgo));
    if (!(isPProRequest ? isImporterAlgo(pxlConvAlgo) : isEffectAlgo(pxlConvAlgo)))
        return refuse(L"Pixel Format / Conversion not implemented !");
    const std::wstring layoutError = checkLayout(pxlConvAlgo, isPProRequest, image, host);
    if (!layoutError.empty())
        return refuse(layoutError);
    // For the importer this holds only for conversions 4 and 5 on the GPU. For effects it holds
    // for every GPU conversion except 1, 6 and 10, and those are refused.
    const bool readsGpuPixels = image.onGPU && !copiesOnly(pxlConvAlgo, isPProRequest);
    if (readsGpuPixels && !isPProRequest)
        return refuse(L"GPU Decoding enabled but not working");
    const bool rectangleOnly = !isPProRequest && !isDownscaleAlgo(pxlConvAlgo);
    // An empty effect rectangle is accepted with nothing written. Importer hosts cannot be empty
    // here, since checkLayout made them equal to a nonempty image.
    if (rectangleOnly && (host.width == 0 || host.height == 0))
        return 0;

    bool converted = true;
    if (readsGpuPixels)
    {
        const std::unique_ptr<uint8_t[]> copy = copiedToCpu(image, cudaMemcpy);
        if (!copy)
            return 1;
        // A CPU view of the copy, so that convertImporter takes its memcpy and kernel paths. The
        // copy is freed when this branch ends.
        ProcessedImage onCpu = image;
        onCpu.resource = copy.get();
        onCpu.resourceType = kResourceTypeBufferCPU;
        onCpu.onGPU = false;
        converted = convertImporter(pxlConvAlgo, onCpu, host, nullptr);
    }
    else if (isPProRequest)
        converted = convertImporter(pxlConvAlgo, image, host, cudaMemcpy);
    else if (isDownscaleAlgo(pxlConvAlgo))
        return downscale(pxlConvAlgo, image, host);
    else if (pxlConvAlgo == 1)
        converted = copyRectangle(image, host, 4, cudaMemcpy);
    else if (pxlConvAlgo == 6)
        converted = copyRectangle(image, host, 16, cudaMemcpy);
    else
        converted = convertEffectRuns(pxlConvAlgo, image, host, cudaMemcpy);
    return converted ? 0 : 1;
}
