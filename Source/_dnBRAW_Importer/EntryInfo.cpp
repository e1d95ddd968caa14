// Clip information and the negotiation of the clip's prefs block.
#include "Audio.h"
#include "Entry.h"
#include "Manager.h"
#include "SharedPrefs.h"
#include "Utils.h"
#include "os/Text.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace
{
// Answers the host's request for clip information. It first settles the clip's shared prefs block,
// then fills the info record with placeholder defaults and overwrites them with values read from
// the SDK clip the manager holds. SDKGetInfo8 runs the steps in this order: negotiatePrefs,
// private-data allocation and locking, suite reacquisition, writeDefaults, path conversion,
// companion-file registration, and getInfosFromBM, whose helpers stop at the first failure. The
// locked private data keeps the clip ID, frame rate, timecode and duration for later calls. Each
// phase's log lines are gathered in a NoteText and written as one entry.
constexpr uint8_t kOriginNone = 0;
// Origins returned by negotiatePrefs. None means no prefs block, or one under four bytes. NewPrefs
// means a block of version 2 or later has its NewPrefs byte set. Stored covers every other
// readable block.
constexpr uint8_t kOriginNewPrefs = 1;
constexpr uint8_t kOriginStored = 2;
// writeResolutions refuses a clip with more resolutions than the shared prefs array holds.
constexpr size_t kMaxResolutions = kSharedPrefsResolutionCapacity;
constexpr size_t kFormatNameCapacity = 64;
const char16_t kSourceSettingsMatchName[] = u"AE.ADBE_BRAW_Source_Settings";

// The negotiation texts are built line by line and logged in one entry.
struct NoteText
{
    std::wstring text;
    // Every line ends with a newline; log removes only the last one, so the entry does not end on
    // an empty line.
    void note(const std::wstring& line) { text += line + L"\n"; }
    void log(const char* function)
    {
        if (!text.empty() && text.back() == L'\n')
            text.pop_back();
        DN_LOG(LogLevel::Info, function, text);
    }
};

// Decides whether the host's prefs block is kept and returns where it came from. A block is kept
// only when its size equals sizeof(SharedPrefs) and its first two bytes equal kSharedPrefsVersion;
// its NewPrefs byte is then cleared in place. Any other block is disposed and replaced by a
// default SharedPrefs with NewPrefs 0. The origin is settled before that choice, so a replaced
// block still reports Stored or NewPrefs.
uint8_t negotiatePrefs(imFileInfoRec8* fileInfo, PrMemoryFuncs* memory, NoteText& notes)
{
    const char* function = "SDKGetInfo8";
    uint8_t origin = kOriginNone;
    void* prefs = fileInfo->prefs;
    bool keep = false;
    if (!prefs)
        notes.note(L"Prefs are nullptr");
    else
    {
        notes.note(L"Prefs are not nullptr");
        const int32_t size = memory->getPtrSize(static_cast<char*>(prefs));
        uint16_t version = 0;
        // The version is read only from a block of at least four bytes. A shorter block leaves
        // version 0 and origin None.
        if (size >= 4)
        {
            std::memcpy(&version, prefs, sizeof version);
            notes.note(L"Prefs are version : " + std::to_wstring(version));
            if (version < 2)
            {
                notes.note(L"Prefs are older than version 2");
                origin = kOriginStored;
            }
            else
            {
                notes.note(L"Prefs are newer or equal than version 2");
                // The flag is read straight from the block at SharedPrefs' offset, before any size
                // check, because the block may not be a whole SharedPrefs.
                const bool newPrefs =
                    static_cast<const uint8_t*>(prefs)[offsetof(SharedPrefs, NewPrefs)] != 0;
                notes.note(newPrefs ? L"newPrefs boolean is true" : L"newPrefs boolean is false");
                origin = newPrefs ? kOriginNewPrefs : kOriginStored;
            }
        }
        else
            DN_LOG(LogLevel::Err, function,
                   L"Prefs size is inferior to SharedPrefsJsonCheck size : " + std::to_wstring(size));
        // Size is checked first, then version. Either mismatch discards the block, whatever origin
        // was found above.
        if (size != int32_t(sizeof(SharedPrefs)))
            notes.note(
                L"Existing Prefs has NOT the same size than current Prefs Structure, we need to allocate new "
                L"prefs");
        else if (version != kSharedPrefsVersion)
            notes.note(
                L"WARN - Existing Prefs has the good size but not the current Prefs version, we need to "
                L"allocate new prefs");
        else
        {
            notes.note(L"Existing Prefs has the same size and version than current Prefs Structure");
            // With the flag cleared in the kept block, a later request on the same block of
            // version 2 or later reports Stored rather than NewPrefs.
            static_cast<uint8_t*>(prefs)[offsetof(SharedPrefs, NewPrefs)] = 0;
            keep = true;
        }
        if (!keep)
        {
            // The old block is disposed before the new one is made, and prefs is nulled so the
            // record never holds a freed pointer.
            memory->disposePtr(static_cast<char*>(prefs));
            fileInfo->prefs = nullptr;
        }
    }
    if (!keep)
    {
        notes.note(L"Allocating New Prefs");
        char* block = memory->newPtr(int32_t(sizeof(SharedPrefs)));
        // If newPtr fails, prefs stays null and writeResolutions skips the block.
        if (block)
        {
            SharedPrefs defaults;
            defaults.NewPrefs = 0;
            std::memcpy(block, &defaults, sizeof defaults);
            notes.note(L"New prefs allocated");
        }
        fileInfo->prefs = block;
    }
    notes.note(L"getInfoOrigin is " + std::to_wstring(origin));
    return origin;
}

// Fills each field the importer answers with a placeholder, so the record is complete even if the
// SDK read later fails: video only, 1920x1080, timeScale 25 over sampleSize 1, and 500 frames. On
// success, getInfosFromBM overwrites size, rate, duration and the still flag. value194 depends on
// whether the host interface is version 6 or later. The format name is set only when the string
// suite was acquired.
void writeDefaults(imFileInfoRec8* info, const BRAWI_PrivateData* data, int32_t interfaceVersion)
{
    info->hasVideo = 1;
    info->hasAudio = 0;
    info->imageWidth = 1920;
    info->imageHeight = 1080;
    info->value12 = 24;
    info->subType = host::kBrawFileType;
    info->value18 = 0;
    info->value19 = 1;
    info->value22 = 1;
    info->value30 = 0;
    info->value32 = 0;
    info->value34 = 1;
    info->value38 = 1;
    info->value42 = 0;
    info->value50 = 1;
    info->value54 = 1;
    info->value62 = 0;
    info->value70 = 0;
    info->value78 = 0;
    if (data->stringSuite)
    {
        char16_t name[kFormatNameCapacity] = u"Blackmagic RAW with Corvanta";
        PrSDKString formatName{};
        data->stringSuite->AllocateFromUTF16(name, &formatName);
        info->formatName = formatName;
    }
    info->timeScale = 25;
    info->sampleSize = 1;
    info->audioNumChannels = 0;
    info->audioSampleRate = 48000.0f;
    info->audioSampleType = 6;
    info->value194 = interfaceVersion >= 6 ? 4 : 0;
    info->value214 = 0;
    info->value736 = 0;
    info->value4835 = 0;
    // The match name is copied into a zeroed buffer of the host's capacity, so the tail past the
    // text is all zeros.
    char16_t matchName[host::kMatchNameCapacity] = {};
    std::memcpy(matchName, kSourceSettingsMatchName, sizeof kSourceSettingsMatchName);
    host::writeMatchName(*info, matchName);
    info->durationFrames = 500;
    info->value5357 = 0;
    info->value5373 = 0;
}

// Tests that every character fits one byte. registerCompanionFiles narrows each wchar_t with
// char(ch), and only values up to 0xFF pass through that unchanged.
bool onlyLatin1(const std::wstring& text)
{
    for (const wchar_t c : text)
        if (uint32_t(c) > 0xFF)
            return false;
    return true;
}

// Registers the dual-card and sidecar files next to the clip as dependent files of the plugin.
// Each candidate is the clip path with its last four characters replaced: "/a/clip.braw" gives
// "/a/clip.braw2" and "/a/clip.sidecar". A candidate with a character above 0xFF, or one that is
// not on disk, is skipped. A failed registration is only logged. After a successful acquire, the
// suite is released on every return.
void registerCompanionFiles(BRAWI_PrivateData* data, int32_t pluginID)
{
    const char* function = "SDKGetInfo8";
    // A path of fewer than four characters has no extension to replace.
    if (data->filePath->size() < 4)
        throw std::out_of_range("Companion file path shorter than its extension");
    const void* suite = nullptr;
    const int32_t acquired = data->basicSuite
                                 ? data->basicSuite->AcquireSuite(host::kFileRegistrationSuite,
                                                                  host::kFileRegistrationSuiteVersion, &suite)
                                 : -1;
    // A zero pluginID is refused too. A suite that was acquired in that case is given back before
    // returning.
    if (acquired != 0 || !suite || pluginID == 0)
    {
        DN_LOG(LogLevel::Err, function,
               L"Impossible to get registration Suite : " + std::to_wstring(acquired) +
                   L" - pluginID nullptr : " + std::to_wstring(pluginID));
        if (acquired == 0 && suite)
            data->basicSuite->ReleaseSuite(host::kFileRegistrationSuite, host::kFileRegistrationSuiteVersion);
        return;
    }
    const auto* registration = static_cast<const PrSDKFileRegistrationSuite*>(suite);
    // For a ".braw" path the dot stays in the stem, so the companion extensions are appended
    // without one.
    const std::wstring stem = data->filePath->substr(0, data->filePath->size() - 4);
    const struct
    {
        const wchar_t* extension;
        const wchar_t* exists;
        const char16_t* description;
        const char* hostExtension;
    } companions[] = {
        {L"braw2", L"Dual Card file exists : adding it to dependencies : ", u"BRAW dual Card File", "braw2"},
        {L"sidecar", L"Sidecar file exists : adding it to dependencies : ", u"Sidecar BRAW File", "sidecar"},
    };
    for (const auto& c : companions)
    {
        const std::wstring path = stem + c.extension;
        if (!onlyLatin1(path))
            continue;
        std::error_code ec;
        if (!std::filesystem::exists(corvanta::text::wideToUtf8(path), ec))
            continue;
        DN_LOG(LogLevel::Info, function, c.exists + path);
        std::string narrow;
        for (const wchar_t ch : path)
            narrow += char(ch);
        const char* extensions[] = {c.hostExtension};
        // One extension and zero flags are passed, with the path as the narrowed byte string built
        // above.
        const int32_t registered =
            registration->RegisterDependentFile(pluginID, c.description, narrow.c_str(), extensions, 1, 0);
        if (registered != 0)
            DN_LOG(LogLevel::Err, function,
                   L"Register Suite call did not work : " + std::to_wstring(registered));
    }
    data->basicSuite->ReleaseSuite(host::kFileRegistrationSuite, host::kFileRegistrationSuiteVersion);
}

// The clip's full size and its resolutions, written into the prefs block when there is one.
ResultStatus writeResolutions(const dnBRAW_Clip& clip, void* prefsBlock)
{
    // Works on a copy. With no block the copy holds defaults, so the count check still runs. The
    // block is written back only after the check passes.
    SharedPrefs prefs;
    if (prefsBlock)
        std::memcpy(&prefs, prefsBlock, sizeof prefs);
    prefs.fullRes = {clip.m_width, clip.m_height};
    if (clip.m_resolutions.size() > kMaxResolutions)
        return makeFailure(L"Max number of available resolutions reached - " +
                           std::to_wstring(clip.m_resolutions.size()));
    prefs.resolutionCount = uint8_t(clip.m_resolutions.size());
    for (size_t i = 0; i < clip.m_resolutions.size(); ++i)
        prefs.resolutions[i] = {clip.m_resolutions[i].width, clip.m_resolutions[i].height};
    if (prefsBlock)
        std::memcpy(prefsBlock, &prefs, sizeof prefs);
    return {};
}

// The clip's rate as a whole number of frames a second or an NTSC ratio; any other rate is refused.
ResultStatus writeFrameRate(const dnBRAW_Clip& clip, imFileInfoRec8* fileInfo, BRAWI_PrivateData* data,
                            NoteText& notes)
{
    const double rate = double(clip.m_frameRate);
    int32_t numerator = 0;
    int32_t denominator = 1;
    wchar_t text[96];
    // Worked cases: 25.0 gives 25/1. 23.976 is 0.024 from 24, so it goes on to the NTSC test,
    // where 23.976 × 1001 = 23999.976 gives 24000/1001. 29.97 gives 30000/1001. 12.5 passes
    // neither test and is refused.
    if (std::fabs(rate - std::round(rate)) < 0.01)
    {
        notes.note(L"FrameRate detected as round");
        // A rate this near a whole number is that number, 23.995 as well as 24.0005: cutting it down would
        // play the clip slow, and leave 0.995 no rate at all.
        numerator = int32_t(std::round(rate));
        if (numerator == 0)
        {
            std::swprintf(text, std::size(text), L"FrameRate is too low to be played : %f", rate);
            return makeFailure(text);
        }
    }
    else if (const double ntsc = rate * 1001.0; std::fabs(ntsc - std::round(ntsc)) < 0.01)
    {
        notes.note(L"FrameRate detected as NTSC");
        numerator = int32_t(std::round(ntsc));
        denominator = 1001;
    }
    else
    {
        std::swprintf(text, std::size(text), L"FrameRate has an unknown value : %f", rate);
        return makeFailure(text);
    }
    // timeScale over sampleSize carries the rate as numerator over denominator. The private data
    // keeps the same pair plus the unrounded rate.
    fileInfo->timeScale = numerator;
    fileInfo->sampleSize = denominator;
    data->frameRateNumerator = numerator;
    data->frameRateDenominator = denominator;
    data->frameRate = rate;
    return {};
}

ResultStatus writeTimecode(IBlackmagicRawClip* sdkClip, BRAWI_PrivateData* data, NoteText& notes)
{
    corvanta::com::UniqueBstr timecode;
    // Only frame 0's timecode is read, and an empty result is refused just like a failed call.
    if (FAILED(sdkClip->GetTimecodeForFrame(0, timecode.put())) || !timecode.get())
        return makeFailure(L"Failed to get Timecode of the first frame from BM");
    const std::wstring timecodeText = timecode.str();
    notes.note(L"Timecode : " + timecodeText);
    // The buffer is zeroed first and filled up to one byte short of its size, so the text is
    // always terminated. Each character is narrowed with char(), and longer text is cut.
    std::memset(data->timecode, 0, sizeof data->timecode);
    for (size_t i = 0; i < timecodeText.size() && i < sizeof data->timecode - 1; ++i)
        data->timecode[i] = char(timecodeText[i]);
    return {};
}

ResultStatus writeSizeAndDuration(const dnBRAW_Clip& clip, IBlackmagicRawClip* sdkClip,
                                  imFileInfoRec8* fileInfo, BRAWI_PrivateData* data, NoteText& notes)
{
    fileInfo->imageWidth = int32_t(clip.m_width);
    fileInfo->imageHeight = int32_t(clip.m_height);
    notes.note(L"Width x Height (Full): " + std::to_wstring(clip.m_width) + L"x" +
               std::to_wstring(clip.m_height));
    uint64_t frameCount = 0;
    if (FAILED(sdkClip->GetFrameCount(&frameCount)))
        return makeFailure(L"Failed to get Frame Count from BM");
    fileInfo->durationFrames = int64_t(frameCount);
    notes.note(L"Duration : " + std::to_wstring(frameCount));
    data->durationFrames = int64_t(frameCount);
    // A clip of exactly one frame is reported as a still.
    fileInfo->isStill = frameCount == 1 ? 1 : 0;
    return {};
}

ResultStatus getInfosFromBM(imFileInfoRec8* fileInfo, BRAWI_PrivateData* data, void* prefsBlock)
{
    // Notes gathered here are logged only when every step succeeds.
    NoteText notes{L" -- BM Clip Infos --\n"};
    dnBRAW_Manager* manager = data->manager;
    if (!manager || !manager->GetClipIDFromFilepath(*data->filePath, data->clipID))
        return makeFailure(L"Clip has not been found");
    notes.note(L"Clip has been found. ID : " + std::to_wstring(data->clipID));
    // clipFound and foundClipID are set as soon as the ID is known, even if a later step fails.
    data->clipFound = 1;
    data->foundClipID = data->clipID;
    dnBRAW_Clip* clip = manager->GetClip(data->clipID);
    if (!clip)
        return makeFailure(L"Clip was added, but is nullptr when calling Get Clip");
    const corvanta::com::ComPtr<IBlackmagicRawClip> sdkClip = manager->sdkClip(data->clipID);
    if (!sdkClip)
        return makeFailure(L"Clip was added, But cvClip->m_BM is nullptr");
    // The steps run in this order, and the first failure is returned at once. Fields of fileInfo
    // that later steps would write keep their defaults.
    if (const ResultStatus resolutions = writeResolutions(*clip, prefsBlock); resolutions.failed)
        return resolutions;
    if (const ResultStatus rate = writeFrameRate(*clip, fileInfo, data, notes); rate.failed)
        return rate;
    if (const ResultStatus timecode = writeTimecode(sdkClip.get(), data, notes); timecode.failed)
        return timecode;
    if (const ResultStatus size = writeSizeAndDuration(*clip, sdkClip.get(), fileInfo, data, notes);
        size.failed)
        return size;
    const ResultStatus audio = GetInfoAudio(clip, data, fileInfo);
    if (audio.failed)
        return audio;
    notes.log("getInfosFromBM");
    ResultStatus status;
    setResult(status, L"", true);
    return status;
}
} // namespace

// Returns imOtherErr with nothing changed when either record or the memory functions are missing.
// Otherwise it returns the suite-acquisition result, or imOtherErr when the SDK read fails.
int32_t SDKGetInfo8(stdParms* stdParms, imFileAccessRec8* fileAccess, imFileInfoRec8* fileInfo)
{
    const char* function = "SDKGetInfo8";
    if (!fileAccess || !fileInfo)
        return imOtherErr;
    PrMemoryFuncs* memory = stdParms && stdParms->piSuites ? stdParms->piSuites->memFuncs : nullptr;
    if (!memory)
        return imOtherErr;
    HostApp app = HostApps::Unknown;
    VersionInfo version;
    // A failed app and version lookup is only logged; the request goes on.
    if (const ResultStatus found = getAppAndVersion(stdParms, app, version); found.failed)
        DN_LOG(LogLevel::Err, function,
               L"App and Version are impossible to get : " + std::wstring(found.message));

    NoteText notes{L"-- GetInfos --\n"};
    // Prefs are settled before the private data is touched, so the origin is known later when
    // deciding whether to show a failure.
    const uint8_t origin = negotiatePrefs(fileInfo, memory, notes);
    if (fileInfo->privateData)
        notes.note(L"Private data already exists");
    else
    {
        notes.note(L"Allocating new PrivateData");
        fileInfo->privateData = newPrivateData(stdParms);
        if (!fileInfo->privateData)
        {
            notes.log(function);
            return imOtherErr;
        }
    }
    BRAWI_PrivateData* data = nullptr;
    lockPrivateData(stdParms, fileInfo->privateData, &data);
    // The handle is unlocked on every way out, a throw included.
    const PrivateDataUnlock unlock(stdParms, fileInfo->privateData);

    // These fields are reset on every request, including repeat requests on the same private data,
    // so values from an earlier answer do not carry over.
    data->nextAudioSample = 0;
    data->audioSampleRate = 48000.0;
    data->audioChannelCount = 0;
    data->importerID = fileInfo->importerID;
    data->frameRate = 1.0;
    // The host may ask again for the same file: the suites of the earlier answer are given back first.
    BRAWI_PrivateData_ReleaseSuites(data);
    int32_t result = BRAWI_PrivateData_AcquireSuites(stdParms, data);
    data->hostKind = getHostKind(data->appInfoSuite);
    std::memset(data->timecode, 0, sizeof data->timecode);
    data->clipFound = 0;
    writeDefaults(fileInfo, data, stdParms->imInterfaceVer);

    std::wstring hostPath;
    copyUTF16Bounded(&hostPath, fileAccess->path, -1);
    notes.note(L"Getting Filepath : " + hostPath);
    // The path string is allocated once and reused by later requests on the same private data;
    // SDKCloseFile deletes it.
    if (!data->filePath)
        data->filePath = new std::wstring;
    GetFilePathFromUTF16(*data->filePath, fileAccess->path);
    notes.note(L"Filepath after GetFilePathFromUTF16 : " + *data->filePath);
    if (isLogLevelEnabled(LogLevel::Info))
    {
        std::error_code ec;
        const auto size = std::filesystem::file_size(corvanta::text::wideToUtf8(*data->filePath), ec);
        // A size that cannot be read is logged as -1. The size is used only in the log.
        notes.note(L"File Size : " + (ec ? std::wstring(L"-1") : std::to_wstring(size)));
    }
    // Registration throws for a path under four characters; the unlock guard above still releases
    // the handle.
    if (data->basicSuite)
        registerCompanionFiles(data, fileInfo->pluginID);
    notes.log(function);

    data->manager = theManager();
    const ResultStatus status = getInfosFromBM(fileInfo, data, fileInfo->prefs);
    if (status.failed)
    {
        DN_LOG(LogLevel::Err, function, status.message);
        // The user sees the failure only when the host gave a prefs block of at least four bytes.
        // In every other case it is only logged.
        if (origin != kOriginNone)
            displayImporterMessage(stdParms, L"GetInfo from BM - " + std::wstring(status.message), L"",
                                   host::kEventError, true);
        // Only hasVideo is cleared; the defaults written earlier stay in the record.
        fileInfo->hasVideo = 0;
        // The file has no frames to decode: every frame of it is delivered orange, never cached.
        data->durationFrames = 0;
        result = imOtherErr;
    }
    return result;
}
