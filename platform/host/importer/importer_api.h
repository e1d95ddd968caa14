#pragma once
// The importer API of Premiere Pro, Media Encoder and After Effects as an importer host: selectors, result
// codes, the standard parameters with the host's memory and utility functions. Names and numbers are the
// ones the importer uses; what it leaves open is chosen here once and marked "ours".
#include "host/common/basic_suite.h"

#include <cstddef>
#include <cstdint>

extern "C"
{
    enum ImporterSelector : int32_t
    {
        imInit = 0,
        imShutdown = 1,
        imImportImage = 5,
        imQuietFile = 8,
        imCloseFile = 9,
        imAnalysis = 12,
        imDataRateAnalysis = 13,
        imGetIndFormat = 14,
        GetMetaData = 23,
        SetMetaData = 24,
        ImportAudio7 = 25,
        imGetIndPixelFormat = 27,
        imGetSupports7 = 28,
        imResetSequentialAudio = 29,
        imGetSequentialAudio = 30,
        imGetRollCrawlInfo = 32,
        imRollCrawlRenderPage = 33,
        imGetSupports8 = 36,
        imGetInfo8 = 37,
        imGetPrefs8 = 38,
        imOpenFile8 = 39,
        imSaveFile8 = 40,
        imDeleteFile8 = 41,
        imCalcSize8 = 42,
        imCheckTrim8 = 43,
        imTrimFile8 = 44,
        imGetPreferredFrameSize = 45,
        imCreateAsyncImporter = 46,
        imGetSourceVideo = 47,
        imDeferredProcessing = 48,
        imGetPeakAudio = 49,
        imRetargetAccelerator = 50,
        imCopyFile = 51,
        imGetTimeInfo8 = 52,
        imSetTimeInfo8 = 53,
        imGetSubTypeNames = 54,
        imGetFileAttributes = 55,
        imQueryDestinationPath = 56,
        imQueryContentState = 57,
        imGetIndColorProfile = 58,
        imQueryInputFileList = 59,
        imQueryStreamLabel = 60,
        imInitiateAsyncClosedCaptionScan = 61,
        imGetNextClosedCaption = 62,
        imCompleteAsyncClosedCaptionScan = 63,
        imGetAudioChannelLayout = 64,
        imSelectClipFrameDescriptor = 65, // ours: the name; the selector has none in the importer's table
        imPerformSourceSettingsCommand = 66,
    };

    // Result codes. ours: the names; the numbers are the importer's.
    enum ImporterResult : int32_t
    {
        imNoErr = 0,
        imFileOpenFailed = 2,
        imUnsupported = 3,
        imOtherErr = 5,
        imNoManager = 9,
        imIterateFrameSizes = 24,
        imClipNotRegistered = 33,
        imBadPrefs = 37,
        imExceptionCaught = 99,
        imSupports8 = 101,
        imBadFormatIndex = 301,
        imSuiteUnavailable = INT32_MIN,
    };

    // The invalid file reference: all bits set.
    constexpr intptr_t imInvalidHandleValue = -1;

    // ours: sizes are signed 32-bit, as a Windows long.
    struct PrMemoryFuncs
    {
        char* (*newPtr)(int32_t size);
        int32_t (*getPtrSize)(char* ptr);
        void (*disposePtr)(char* ptr);
        char** (*newHandle)(int32_t size);
        int32_t (*getHandleSize)(char** handle);
        void (*disposeHandle)(char** handle);
        void (*lockHandle)(char** handle);
        void (*unlockHandle)(char** handle);
    };

    struct PrUtilFuncs
    {
        SPBasicSuite* (*getSPBasicSuite)();
    };

    // ours: the layout of the suites record.
    struct piSuites
    {
        int32_t piInterfaceVer;
        uint32_t pad;
        PrMemoryFuncs* memFuncs;
        PrUtilFuncs* utilFuncs;
    };

    // ours: the layout; the first 32-bit value is the host's interface version.
    struct stdParms
    {
        int32_t imInterfaceVer;
        uint32_t pad;
        piSuites* piSuites;
    };

    typedef int32_t (*xImportEntryFunc)(int32_t selector, stdParms* stdParms, intptr_t param1,
                                        intptr_t param2);
}

static_assert(sizeof(stdParms) == 16 && offsetof(stdParms, piSuites) == 8);
static_assert(sizeof(piSuites) == 24 && offsetof(piSuites, memFuncs) == 8 &&
              offsetof(piSuites, utilFuncs) == 16);
static_assert(sizeof(PrMemoryFuncs) == 64);

namespace host
{
constexpr int32_t kImporterInterfaceVersion = 6; // ours: what the simulator announces by default
constexpr const char* kImporterEntryName = "xImportEntry";
} // namespace host
