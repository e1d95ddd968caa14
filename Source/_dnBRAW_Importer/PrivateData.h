#pragma once
// The importer's record per imported file, kept whole in a host memory handle that travels with the file,
// and the host suites the per-file selectors need.
#include "host/importer/importer_api.h"
#include "host/importer/importer_suites.h"

#include <cstdint>
#include <functional>
#include <string>

class dnBRAW_Manager;

struct BRAWI_PrivateData
{
    int64_t audioSampleCount;
    int64_t durationInAudioSamples;
    int32_t audioChannelCount;
    double frameRate;
    int32_t frameRateNumerator;
    int32_t frameRateDenominator;
    double audioSampleRate;
    int32_t audioBitDepth;
    int32_t hasAudio;
    int64_t nextAudioSample;
    PrMemoryFuncs* memoryFuncs;
    int32_t importerID;
    SPBasicSuite* basicSuite;
    const PrSDKStringSuite* stringSuite;
    const PrSDKPPixCreatorSuite* ppixCreatorSuite;
    const PrSDKPPixCacheSuite* ppixCacheSuite;
    const PrSDKPPixSuite* ppixSuite;
    const PrSDKTimeSuite* timeSuite;
    const PrSDKAppInfoSuite* appInfoSuite;
    const PrSDKApplicationSettingsSuite* appSettingsSuite;
    const PrSDKErrorSuite3* errorSuite;
    int64_t ticksPerSecond;
    int32_t hostKind;
    std::wstring* filePath; // owned by the record
    uint64_t clipID;
    char timecode[18];
    int64_t durationFrames;
    dnBRAW_Manager* manager; // borrowed
    uint8_t clipFound;
    uint64_t foundClipID;
    // The queue whose jobs are this file's own: every new record starts at kFileQueueID, so closing the file
    // never flushes the jobs of another file or reader.
    int32_t queueID;
};

// The queue of jobs made for a file outside its readers (synchronous decodes). -2 would mean every queue.
constexpr int32_t kFileQueueID = -1;

// HostKind of the running host.
constexpr int32_t kHostKindNone = 0;
constexpr int32_t kHostKindAfterEffects = 1;
constexpr int32_t kHostKindPremierePro = 2;
constexpr int32_t kHostKindMediaEncoder = 3;

// Runs `body` on the locked record of `handle`. A handle of another size throws "Wrong PrivateData Size !";
// without the host's memory functions the body is not run and the answer is imOtherErr.
int32_t withPrivateData(stdParms* stdParms, char** handle,
                        const std::function<int32_t(BRAWI_PrivateData*)>& body);
// The size check and lock of withPrivateData; imOtherErr without memory functions (then `out` is untouched).
int32_t lockPrivateData(stdParms* stdParms, char** handle, BRAWI_PrivateData** out);
int32_t unlockPrivateData(stdParms* stdParms, char** handle);

// Unlocks a record locked by lockPrivateData when it goes, on every way out of a handler.
class PrivateDataUnlock
{
public:
    PrivateDataUnlock(::stdParms* parms, char** handle) : m_parms(parms), m_handle(handle) {}
    ~PrivateDataUnlock() { unlockPrivateData(m_parms, m_handle); }
    PrivateDataUnlock(const PrivateDataUnlock&) = delete;
    PrivateDataUnlock& operator=(const PrivateDataUnlock&) = delete;

private:
    ::stdParms* m_parms;
    char** m_handle;
};
// A new handle of the record's size, zeroed, with its queue set; null when the host refuses it.
char** newPrivateData(stdParms* stdParms);

int32_t BRAWI_PrivateData_AcquireSuites(stdParms* stdParms, BRAWI_PrivateData* data);
// Releases the eight suites through the record's basic suite and clears them.
void BRAWI_PrivateData_ReleaseSuites(BRAWI_PrivateData* data);
int32_t getHostKind(const PrSDKAppInfoSuite* appInfoSuite);

// Host frames (PPix): creation with its pixels and row bytes, fill with one colour, and an access test for
// the log. Results: 0, the host's negative result or imPixelsUnavailable.
constexpr int32_t imPixelsUnavailable = int32_t(0x80000002);
int32_t BRAWI_New_PPix(BRAWI_PrivateData* data, const imFrameFormat& format, PPixHand* ppix, void** pixels,
                       int32_t* rowBytes);
int32_t BRAWI_FillPPix(BRAWI_PrivateData* data, PPixHand ppix, uint8_t red, uint8_t green, uint8_t blue);
void BRAWI_PPix_Test_Access(BRAWI_PrivateData* data, PPixHand ppix);
