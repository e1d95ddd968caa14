/*
 * Each struct mirrors a host function table by position: a function is reached by its offset, so
 * adding, removing or reordering a field moves every later function and the importer would call
 * the wrong one. Each table is paired below with a name constant and a version constant of the
 * same suite. The PPix suites exchange image handles described by prRect bounds, a row-byte stride
 * and one of the pixel-format codes. The access, event, selector and render-context numbers are
 * the plain argument values those functions take.
 */
#pragma once
// The host suites the importer acquires, as tables of functions in the positions the importer calls;
// every other position is a reserved slot. Pixel formats and render contexts of the frame requests.
#include "host/common/fourcc.h"
#include "importer_records.h"

#include <cstdint>

extern "C"
{
    // Four signed edges, filled by GetBounds and read by CreatePPix through a pointer.
    struct prRect
    {
        int32_t left;
        int32_t top;
        int32_t right;
        int32_t bottom;
    };

    // Only the pointer size of this type matters: it holds a slot open so the next real function
    // keeps its offset.
    typedef int32_t (*prSuiteReserved)();

    // The three reserved slots before AllocateFromUTF16 are what place it fourth; dropping one
    // would make the importer call a different host function.
    struct PrSDKStringSuite // "MediaCore StringSuite" 1
    {
        prSuiteReserved reserved1;
        prSuiteReserved reserved2;
        prSuiteReserved reserved3;
        int32_t (*AllocateFromUTF16)(const char16_t* text, PrSDKString* outString);
    };

    struct PrSDKPPixCreatorSuite // "Premiere PPix Creator Suite" 1
    {
        // The access argument takes a kPPixAccess value and pixelFormat takes a kPixelFormat code
        // from the host namespace below.
        int32_t (*CreatePPix)(PPixHand* outPPix, int32_t access, uint32_t pixelFormat, const prRect* bounds);
    };

    struct PrSDKPPixSuite // "Premiere PPix Suite" 1
    {
        int32_t (*Dispose)(PPixHand ppix);
        int32_t (*GetPixels)(PPixHand ppix, int32_t access, char** outPixels);
        int32_t (*GetBounds)(PPixHand ppix, prRect* outBounds);
        int32_t (*GetRowBytes)(PPixHand ppix, int32_t* outRowBytes);
        int32_t (*GetPixelFormat)(PPixHand ppix, uint32_t* outPixelFormat);
    };

    // The version here must match kPPixCacheSuiteVersion, because a table of another version may
    // lay out its slots differently.
    struct PrSDKPPixCacheSuite // "Premiere PPix Cache Suite" 6
    {
        int32_t (*AddFrameToCache)(int32_t importerID, int32_t streamIndex, PPixHand ppix,
                                   int32_t frameNumber, const void* settings, int32_t settingsLength);
        // The formats array holds numFormats entries, a list of acceptable frame formats rather
        // than a single one.
        int32_t (*GetFrameFromCache)(int32_t importerID, int32_t streamIndex, int32_t frameNumber,
                                     int32_t numFormats, const imFrameFormat* formats, PPixHand* outPPix,
                                     const void* settings, int32_t settingsLength);
        prSuiteReserved reserved3;
        prSuiteReserved reserved4;
        prSuiteReserved reserved5;
        prSuiteReserved reserved6;
        prSuiteReserved reserved7;
        prSuiteReserved reserved8;
        prSuiteReserved reserved9;
        // Nine slots before it make this the tenth function of the table; the reserved entries fix
        // that position.
        int32_t (*Function10)(); // called with no argument when a reader is created
    };

    struct PrSDKTimeSuite // "Premiere Time Suite" 1
    {
        int32_t (*GetTicksPerSecond)(int64_t* outTicksPerSecond);
    };

    struct PrSDKAppInfoSuite // "MediaCore App Info Suite" 3
    {
        // selector 0: the application's four-character code into an int32_t; 1: the version as 3 x int32_t.
        int32_t (*GetAppInfo)(int32_t selector, void* outValue);
    };

    struct PrSDKApplicationSettingsSuite // "MediaCore Application Settings Suite" 1: acquired, never called
    {
        prSuiteReserved reserved1;
        prSuiteReserved reserved2;
        prSuiteReserved reserved3;
        prSuiteReserved reserved4;
    };

    struct PrSDKErrorSuite3 // "Premiere Error Suite" 3
    {
        int32_t (*SetEventStringUnicode)(int32_t eventType, char16_t* title, char16_t* text);
    };

    struct PrSDKAudioSuite // "Premiere Audio Suite" 1
    {
        prSuiteReserved reserved1;
        prSuiteReserved reserved2;
        prSuiteReserved reserved3;
        prSuiteReserved reserved4;
        // The four conversions occupy slots five to eight, after four reserved slots, and share
        // one signature.
        int32_t (*ConvertAndInterleave8)(const void* interleaved, float** channels, int32_t numChannels,
                                         int32_t numSampleFrames);
        int32_t (*ConvertAndInterleave16)(const void* interleaved, float** channels, int32_t numChannels,
                                          int32_t numSampleFrames);
        int32_t (*ConvertAndInterleave24)(const void* interleaved, float** channels, int32_t numChannels,
                                          int32_t numSampleFrames);
        int32_t (*ConvertAndInterleave32)(const void* interleaved, float** channels, int32_t numChannels,
                                          int32_t numSampleFrames);
    };

    struct PrSDKFileRegistrationSuite // "Premiere File Registration Suite" 1
    {
        // ours: the description is UTF-16 text; the path is narrow.
        int32_t (*RegisterDependentFile)(int32_t pluginID, const char16_t* description, const char* path,
                                         const char* const* extensions, int32_t extensionCount,
                                         int32_t reserved);
    };
}

namespace host
{
// Each name goes with the version constant of the same suite below; a name paired with another
// suite's version describes a table this header does not lay out.
constexpr const char* kStringSuite = "MediaCore StringSuite";
constexpr const char* kPPixCreatorSuite = "Premiere PPix Creator Suite";
constexpr const char* kPPixCacheSuite = "Premiere PPix Cache Suite";
constexpr const char* kPPixSuite = "Premiere PPix Suite";
constexpr const char* kTimeSuite = "Premiere Time Suite";
constexpr const char* kAppInfoSuite = "MediaCore App Info Suite";
constexpr const char* kAppSettingsSuite = "MediaCore Application Settings Suite";
constexpr const char* kErrorSuite = "Premiere Error Suite";
constexpr const char* kAudioSuite = "Premiere Audio Suite";
constexpr const char* kFileRegistrationSuite = "Premiere File Registration Suite";
constexpr int32_t kStringSuiteVersion = 1;
constexpr int32_t kPPixCreatorSuiteVersion = 1;
constexpr int32_t kPPixCacheSuiteVersion = 6;
constexpr int32_t kPPixSuiteVersion = 1;
constexpr int32_t kTimeSuiteVersion = 1;
constexpr int32_t kAppInfoSuiteVersion = 3;
constexpr int32_t kAppSettingsSuiteVersion = 1;
constexpr int32_t kErrorSuiteVersion = 3;
constexpr int32_t kAudioSuiteVersion = 1;
constexpr int32_t kFileRegistrationSuiteVersion = 1;

// These are the GetAppInfo selectors. The version selector writes three int32_t values, so its
// outValue must have room for all three.
constexpr int32_t kAppInfoFourCC = 0;
constexpr int32_t kAppInfoVersion = 1;

constexpr int32_t kEventWarning = 2;
constexpr int32_t kEventError = 3;
constexpr size_t kEventTextCapacity = 256;

// Access values passed to CreatePPix and GetPixels.
constexpr int32_t kPPixAccessRead = 0;
constexpr int32_t kPPixAccessWrite = 1;
constexpr int32_t kPPixAccessReadWrite = 2;

// Premiere pixel formats: the code's bytes in memory spell the name.
constexpr uint32_t kPixelFormat_BGRA_8u = pixelFourCC("bgra");
constexpr uint32_t kPixelFormat_BGRX_8u = pixelFourCC("bgrx");
constexpr uint32_t kPixelFormat_ARGB_8u = pixelFourCC("argb");
constexpr uint32_t kPixelFormat_XRGB_8u = pixelFourCC("xrgb");
constexpr uint32_t kPixelFormat_BGRA_16u = pixelFourCC("Bgra");
constexpr uint32_t kPixelFormat_BGRX_16u = pixelFourCC("Bgrx");
constexpr uint32_t kPixelFormat_ARGB_16u = pixelFourCC("Argb");
constexpr uint32_t kPixelFormat_XRGB_16u = pixelFourCC("Xrgb");
constexpr uint32_t kPixelFormat_BGRA_32f = pixelFourCC("BGra");
constexpr uint32_t kPixelFormat_BGRX_32f = pixelFourCC("BGrx");
constexpr uint32_t kPixelFormat_XRGB_32f = pixelFourCC("XRgb");
constexpr uint32_t kPixelFormat_XRGB_32f_Lin = pixelFourCC("XRgL");
constexpr uint32_t kPixelFormat_VUYA_8u = pixelFourCC("vuya");
constexpr uint32_t kPixelFormat_VUYA_32f = pixelFourCC("VUya");
// These assertions pin the byte order pixelFourCC produces, so a change to it fails the build
// instead of silently producing wrong format codes.
static_assert(kPixelFormat_BGRA_8u == 0x61726762 && kPixelFormat_ARGB_16u == 0x62677241);
static_assert(kPixelFormat_BGRA_32f == 0x61724742 && kPixelFormat_XRGB_32f_Lin == 0x4C675258);

// Render contexts of a frame request.
constexpr int32_t kRenderContextExport = 0;
// The values are not contiguous, so they cannot index an array; only these three contexts are
// named.
constexpr int32_t kRenderContextPlaying = 4;
constexpr int32_t kRenderContextThumbnail = 6;
} // namespace host
