// The host frames the importer creates, fills and hands over.
#include "PrivateData.h"
#include "Utils.h"

#include <chrono>
#include <cstring>
#include <sstream>

namespace
{
// Creates host frames through the PPix creator suite, fills them with one colour, and logs which
// access modes a frame grants. BRAWI_New_PPix times the creation, fetches the pixel pointer and
// row stride when asked, and disposes a frame whose pixels cannot be reached. BRAWI_FillPPix
// builds one pixel in the byte order of the frame's own format and repeats it across each row,
// stepping rows by the host's row bytes. This function reads the steady clock in microseconds for
// the creation-time log.
int64_t nowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Formats the pointer the way a wide stream prints addresses; it only names frames in the log.
std::wstring hexAddress(const void* address)
{
    std::wostringstream text;
    text << address;
    return text.str();
}
} // namespace

// Returns imPixelsUnavailable when the data or either suite is missing. ppix is required, while
// pixels and rowBytes are optional outputs.
int32_t BRAWI_New_PPix(BRAWI_PrivateData* data, const imFrameFormat& format, PPixHand* ppix, void** pixels,
                       int32_t* rowBytes)
{
    const char* function = "BRAWI_New_PPix";
    if (!data || !data->ppixCreatorSuite || !data->ppixSuite)
        return imPixelsUnavailable;
    const int64_t start = nowMicros();
    const prRect bounds{0, 0, format.inFrameWidth, format.inFrameHeight};
    const int32_t created = ppix ? data->ppixCreatorSuite->CreatePPix(ppix, host::kPPixAccessReadWrite,
                                                                      format.inPixelFormat, &bounds)
                                 : -1;
    const int64_t elapsed = nowMicros() - start;
    if (!ppix || created < 0 || !*ppix)
    {
        DN_LOG(LogLevel::Err, function,
               L"BRAWI_New_PPix - CreatePPix Error - maybe a memory problem  ! Error : " +
                   std::to_wstring(created));
        if (ppix)
            *ppix = nullptr;
        // A negative suite error is passed on as is. A null handle with a non-negative code
        // becomes imPixelsUnavailable.
        return created < 0 ? created : imPixelsUnavailable;
    }
    int32_t result = imNoErr;
    if (pixels)
    {
        *pixels = nullptr;
        // *pixels was cleared before this call, so a failure never leaves an old pointer in it.
        char* address = nullptr;
        data->ppixSuite->GetPixels(*ppix, host::kPPixAccessReadWrite, &address);
        *pixels = address;
        if (!address)
        {
            // A frame without pixels is of no use to anyone; it is not left to the host.
            data->ppixSuite->Dispose(*ppix);
            *ppix = nullptr;
            return imPixelsUnavailable;
        }
    }
    if (isLogLevelEnabled(LogLevel::Info))
    {
        // Counts four bytes a pixel whatever the format: 1920×1080 gives 8.2944 MB, and 4000 us
        // for it logs about 482 us/MB.
        const float megabytes = float(format.inFrameWidth) * float(format.inFrameHeight) * 4.0f / 1000000.0f;
        DN_LOG(LogLevel::Info, function,
               L"CreatePPix FR" + hexAddress(*ppix) + L" " + std::to_wstring(format.inFrameWidth) + L"x" +
                   std::to_wstring(format.inFrameHeight) + L" " + std::to_wstring(megabytes) + L" MB  dt " +
                   std::to_wstring(elapsed) + L" us -> " +
                   std::to_wstring(megabytes > 0 ? double(elapsed) / megabytes : 0.0) + L" us/MB");
    }
    if (rowBytes)
        data->ppixSuite->GetRowBytes(*ppix, rowBytes);
    // Every frame that reaches this point is returned with imNoErr.
    return result;
}

// Returns imNoErr in every case: a missing suite or handle, an unsupported format and a null pixel
// pointer all skip the fill without an error code.
int32_t BRAWI_FillPPix(BRAWI_PrivateData* data, PPixHand ppix, uint8_t red, uint8_t green, uint8_t blue)
{
    const char* function = "BRAWI_FillPPix";
    if (!data || !data->ppixSuite || !ppix)
        return imNoErr;
    int32_t rowBytes = 0;
    data->ppixSuite->GetRowBytes(ppix, &rowBytes);
    // A negative stride is logged but is still used to step rows.
    if (rowBytes < 0)
        DN_LOG(LogLevel::Err, function, L"Negative RB " + std::to_wstring(rowBytes));
    char* address = nullptr;
    uint32_t pixelFormat = 0;
    prRect bounds{};
    data->ppixSuite->GetPixels(ppix, host::kPPixAccessWrite, &address);
    data->ppixSuite->GetPixelFormat(ppix, &pixelFormat);
    data->ppixSuite->GetBounds(ppix, &bounds);
    uint8_t pixel[16];
    size_t pixelSize = 0;
    // The colours keep their 16-bit values (the byte value times 127), but alpha is the host's full scale:
    // an error frame is as opaque as a decoded one.
    const auto wide = [](uint8_t v) { return uint16_t(v * 127); };
    constexpr uint16_t opaque = 32768;
    // The pixel is built before the address check, so an unsupported format is logged even when no
    // pixels can be reached.
    switch (pixelFormat)
    {
    case host::kPixelFormat_BGRA_8u:
    case host::kPixelFormat_BGRX_8u:
    {
        const uint8_t p[4] = {blue, green, red, 255};
        std::memcpy(pixel, p, 4);
        pixelSize = 4;
        break;
    }
    case host::kPixelFormat_ARGB_8u:
    case host::kPixelFormat_XRGB_8u:
    {
        const uint8_t p[4] = {255, red, green, blue};
        std::memcpy(pixel, p, 4);
        pixelSize = 4;
        break;
    }
    case host::kPixelFormat_BGRA_16u:
    case host::kPixelFormat_BGRX_16u:
    {
        const uint16_t p[4] = {wide(blue), wide(green), wide(red), opaque};
        std::memcpy(pixel, p, 8);
        pixelSize = 8;
        break;
    }
    case host::kPixelFormat_ARGB_16u:
    case host::kPixelFormat_XRGB_16u:
    {
        const uint16_t p[4] = {opaque, wide(red), wide(green), wide(blue)};
        std::memcpy(pixel, p, 8);
        pixelSize = 8;
        break;
    }
    case host::kPixelFormat_BGRA_32f:
    case host::kPixelFormat_BGRX_32f:
    {
        // The float layouts get the same colours, so no error frame is ever the host's unwritten buffer.
        const float p[4] = {float(blue) / 255.0f, float(green) / 255.0f, float(red) / 255.0f, 1.0f};
        std::memcpy(pixel, p, 16);
        pixelSize = 16;
        break;
    }
    default:
        DN_LOG(LogLevel::Err, function, L"PixelFormat not supported !");
        return imNoErr;
    }
    if (!address)
        return imNoErr;
    // Width and height are taken from the right and bottom edges of the bounds.
    const int32_t width = bounds.right;
    const int32_t height = bounds.bottom;
    char* row = address;
    for (int32_t y = 0; y < height; ++y)
    {
        for (int32_t x = 0; x < width; ++x)
            std::memcpy(row + size_t(x) * pixelSize, pixel, pixelSize);
        // Rows advance by rowBytes, not by width × pixelSize, so any padding at the end of a row
        // is left as it was.
        row += rowBytes;
    }
    return imNoErr;
}

// At info level only, logs whether read-write, write and read access each return a pixel pointer
// for the frame.
void BRAWI_PPix_Test_Access(BRAWI_PrivateData* data, PPixHand ppix)
{
    const char* function = "BRAWI_PPix_Test_Access";
    if (!isLogLevelEnabled(LogLevel::Info))
        return;
    if (!ppix)
    {
        DN_LOG(LogLevel::Info, function, L"No Frame!!");
        return;
    }
    if (!data || !data->ppixSuite)
        return;
    char* modes[3] = {};
    data->ppixSuite->GetPixels(ppix, host::kPPixAccessReadWrite, &modes[0]);
    data->ppixSuite->GetPixels(ppix, host::kPPixAccessWrite, &modes[1]);
    data->ppixSuite->GetPixels(ppix, host::kPPixAccessRead, &modes[2]);
    DN_LOG(LogLevel::Info, function,
           L" FR" + std::to_wstring(reinterpret_cast<uintptr_t>(ppix)) + L" RW:" + (modes[0] ? L"1" : L"0") +
               L" W:" + (modes[1] ? L"1" : L"0") + L" R:" + (modes[2] ? L"1" : L"0"));
}
