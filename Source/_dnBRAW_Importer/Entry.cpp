// The importer's exported entry: one log line per selector, dispatch to the handlers, and one exception
// guard that turns anything a handler throws into a message and the result 99. Start-up, shut-down and the
// prefs request live here too.
#include "Entry.h"

#include "AsyncImporter.h"
#include "FrameSync.h"
#include "IniOptions.h"
#include "Instance.h"
#include "Manager.h"
#include "PluginWindows.h"
#include "ProductInfo.h"
#include "SharedPrefs.h"
#include "ToolkitLifetime.h"
#include "Utils.h"
#include "cvUtils.h"
#include "dnFileSystem.h"
#include "os/System.h"
#include "os/Text.h"

#include <cstring>
#include <stdexcept>
#include <unistd.h>
#include <wx/image.h>
#include <wx/log.h>

std::atomic<int32_t> asyncImporterCounter{0};
std::atomic<bool> settingsWindowOpen{false};

namespace
{
// The highest selector the name table covers: the table has 67 entries, and each selector listed
// in it must lie in 0..66, since std::array's [] does not check bounds.
constexpr int32_t kLastSelector = 66;
constexpr int32_t kUnknownAnsweredZero = 76;
const std::wstring kGetInfosError = L"Importer GetInfos Error";

struct SelectorEntry
{
    const wchar_t* name; // null: an unknown selector
    bool closed;         // false for the two log texts without the closing " ----"
};

// The table is built once, on the first call; C++ makes that initialisation of a function-local
// static thread-safe. Selectors outside 0..66 or not listed give the unknown entry.
const SelectorEntry& selectorEntry(int32_t selector)
{
    static const SelectorEntry kUnknown{nullptr, true};
    static const auto table = []
    {
        std::array<SelectorEntry, kLastSelector + 1> t;
        t.fill(kUnknown);
        const std::pair<int32_t, const wchar_t*> named[] = {
            {imInit, L"imInit"},
            {imShutdown, L"imShutdown"},
            {imImportImage, L"imImportImage"},
            {imQuietFile, L"imQuietFile"},
            {imCloseFile, L"imCloseFile"},
            {imAnalysis, L"imAnalysis"},
            {imDataRateAnalysis, L"imDataRateAnalysis"},
            {imGetIndFormat, L"imGetIndFormat"},
            {GetMetaData, L"GetMetaData"},
            {SetMetaData, L"SetMetaData"},
            {ImportAudio7, L"ImportAudio7"},
            {imGetIndPixelFormat, L"imGetIndPixelFormat"},
            {imGetSupports7, L"imGetSupports7"},
            {imResetSequentialAudio, L"imResetSequentialAudio"},
            {imGetSequentialAudio, L"imGetSequentialAudio"},
            {imGetRollCrawlInfo, L"imGetRollCrawlInfo"},
            {imRollCrawlRenderPage, L"imRollCrawlRenderPage"},
            {imGetSupports8, L"imGetSupports8"},
            {imGetInfo8, L"imGetInfo8"},
            {imGetPrefs8, L"imGetPrefs8"},
            {imOpenFile8, L"imOpenFile8"},
            {imSaveFile8, L"imSaveFile8"},
            {imDeleteFile8, L"imDeleteFile8"},
            {imCalcSize8, L"imCalcSize8"},
            {imCheckTrim8, L"imCheckTrim8"},
            {imTrimFile8, L"imTrimFile8"},
            {imGetPreferredFrameSize, L"imGetPreferredFrameSize"},
            {imCreateAsyncImporter, L"imCreateAsyncImporter"},
            {imGetSourceVideo, L"imGetSourceVideo"},
            {imDeferredProcessing, L"imDeferredProcessing"},
            {imGetPeakAudio, L"imGetPeakAudio"},
            {imRetargetAccelerator, L"imRetargetAccelerator"},
            {imCopyFile, L"imCopyFile"},
            {imGetTimeInfo8, L"imGetTimeInfo8"},
            {imSetTimeInfo8, L"imSetTimeInfo8"},
            {imGetSubTypeNames, L"imGetSubTypeNames"},
            {imGetFileAttributes, L"imGetFileAttributes"},
            {imQueryDestinationPath, L"imQueryDestinationPath"},
            {imQueryContentState, L"imQueryContentState"},
            {imGetIndColorProfile, L"imGetIndColorProfile"},
            {imQueryInputFileList, L"imQueryInputFileList"},
            {imQueryStreamLabel, L"imQueryStreamLabel"},
            {imInitiateAsyncClosedCaptionScan, L"imInitiateAsyncClosedCaptionScan"},
            {imGetNextClosedCaption, L"imGetNextClosedCaption"},
            {imCompleteAsyncClosedCaptionScan, L"imCompleteAsyncClosedCaptionScan"},
            {imGetAudioChannelLayout, L"imGetAudioChannelLayout"},
            {imSelectClipFrameDescriptor, L""},
            {imPerformSourceSettingsCommand, L"imPerformSourceSettingsCommand"},
        };
        // Only imDeleteFile8 and imQueryStreamLabel log without the closing " ----".
        for (const auto& [selector, name] : named)
            t[size_t(selector)] = {name, selector != imDeleteFile8 && selector != imQueryStreamLabel};
        return t;
    }();
    return selector >= 0 && selector <= kLastSelector ? table[size_t(selector)] : kUnknown;
}

void logSelector(int32_t selector)
{
    // imInit is skipped because SDKInit writes its own line once the options and logs are loaded.
    // imSelectClipFrameDescriptor is skipped too. The check on the Info level returns before any
    // text is built.
    if (selector == imInit || selector == imSelectClipFrameDescriptor || !isLogLevelEnabled(LogLevel::Info))
        return;
    const SelectorEntry& entry = selectorEntry(selector);
    const std::wstring text =
        entry.name ? std::wstring(L"---- Selector - ") + entry.name + (entry.closed ? L" ----" : L"")
                   : L"---- Selector - Unknown selector : " + std::to_wstring(selector) + L" ----";
    DN_LOG(LogLevel::Info, "xImportEntry", text);
}

// param1 and param2 mean something different for each selector. For example, ImportAudio7 and
// imGetInfo8 read their record from param2, while imInit reads it from param1.
int32_t dispatch(int32_t selector, stdParms* stdParms, intptr_t param1, intptr_t param2)
{
    switch (selector)
    {
    case imInit:
        return SDKInit(stdParms, reinterpret_cast<imImportInfoRec*>(param1));
    case imShutdown:
        return SDKShutdown();
    case imQuietFile:
        return closeQuietFile(reinterpret_cast<intptr_t*>(param1));
    case imCloseFile:
        return SDKCloseFile(stdParms, reinterpret_cast<intptr_t*>(param1), reinterpret_cast<char**>(param2));
    // Acknowledged with no error and no work.
    case imDataRateAnalysis:
    case GetMetaData:
    case SetMetaData:
    case imCheckTrim8:
    case imSetTimeInfo8:
        return imNoErr;
    case ImportAudio7:
        return SDKImportAudio7(stdParms, reinterpret_cast<imImportAudioRec7*>(param2));
    case imGetSupports8:
        // Answers with the supports value itself rather than with an error code.
        return imSupports8;
    case imAnalysis:
        return SDKAnalysis(stdParms, reinterpret_cast<imAnalysisRec*>(param2));
    case imGetIndFormat:
        return SDKGetIndFormat(param1, reinterpret_cast<imIndFormatRec*>(param2));
    case imGetIndPixelFormat:
        return SDKGetIndPixelFormat(param1, reinterpret_cast<imIndPixelFormatRec*>(param2));
    case imGetPreferredFrameSize:
        return SDKGetPreferredFrameSize(stdParms, reinterpret_cast<imPreferredFrameSizeRec*>(param1));
    case imGetTimeInfo8:
        return SDKGetTimeInfo8(stdParms, reinterpret_cast<imTimeInfoRec8*>(param2));
    case imGetSubTypeNames:
        return GetSubTypeNames(stdParms, param1);
    case imQueryInputFileList:
        return SDKQueryInputFileList(stdParms, reinterpret_cast<imQueryInputFileListRec*>(param1));
    case imGetInfo8:
        return SDKGetInfo8(stdParms, reinterpret_cast<imFileAccessRec8*>(param1),
                           reinterpret_cast<imFileInfoRec8*>(param2));
    case imGetPrefs8:
        return SDKGetPrefs8(stdParms, reinterpret_cast<imGetPrefsRec*>(param2));
    case imOpenFile8:
        return SDKOpenFile8(stdParms, reinterpret_cast<intptr_t*>(param1),
                            reinterpret_cast<imFileOpenRec8*>(param2));
    case imCreateAsyncImporter:
        // The number is this call's own increment: read back later, another reader made meanwhile would
        // share it.
        return SDKCreateAsyncImporter(stdParms, reinterpret_cast<imAsyncImporterCreationRec*>(param1),
                                      ++asyncImporterCounter);
    case imGetSourceVideo:
        return SDKGetSourceVideo();
    case imSelectClipFrameDescriptor:
        return SelectClipFrameDescriptor(reinterpret_cast<imClipFrameDescriptorRec*>(param2));
    case imPerformSourceSettingsCommand:
        return SDKPerformSourceSettingsCommand(stdParms, reinterpret_cast<imFileAccessRec8*>(param1),
                                               reinterpret_cast<imPerformSourceSettingsCommandRec*>(param2));
    // Answered with no error rather than imUnsupported.
    case kUnknownAnsweredZero:
        return imNoErr;
    default:
        // Any selector not listed is reported as unsupported.
        return imUnsupported;
    }
}

// A host may unload the importer at any moment after loading it, start-up or not.
[[gnu::constructor]] void keepToolkitFromLoad()
{
    // Runs when the shared library is loaded, before the host sends any selector.
    keepWindowToolkitLoaded();
}

// Each byte becomes one wide character, which keeps ASCII text as it is.
std::wstring widen(const char* text)
{
    return std::wstring(text, text + std::strlen(text));
}
} // namespace

// Exported as a C symbol with default visibility, so that the host finds it by name in the shared
// library.
extern "C" __attribute__((visibility("default"))) int32_t xImportEntry(int32_t selector, stdParms* stdParms,
                                                                       intptr_t param1, intptr_t param2)
{
    try
    {
        logSelector(selector);
        return dispatch(selector, stdParms, param1, param2);
    }
    catch (const std::exception& e)
    {
        DN_LOG(LogLevel::Err, "xImportEntry", L"Error raised : " + widen(e.what()));
        displayImporterMessage(stdParms, kGetInfosError, widen(e.what()), host::kEventError, true);
    }
    catch (...)
    {
        displayImporterMessage(stdParms, kGetInfosError, L"Unknown Error raised", host::kEventError, true);
    }
    // Reached only after one of the two handlers above has shown the error to the user.
    return imExceptionCaught;
}

int32_t closeQuietFile(intptr_t* fileRef)
{
    // The descriptor is closed and the handle marked invalid, so a second call for the same file
    // does nothing.
    if (fileRef && *fileRef != imInvalidHandleValue)
    {
        ::close(int(*fileRef));
        *fileRef = imInvalidHandleValue;
    }
    return imNoErr;
}

// The order matters. The old ini file and presets are transferred before loadOptions reads the
// options, and UpdateLogs runs before anything is logged. The instance, SDK and manager come last,
// and SDKShutdown undoes them.
int32_t SDKInit(stdParms* stdParms, imImportInfoRec* importInfo)
{
    const char* function = "SDKInit";
    initProductInfo();
    HostApp app = HostApps::Unknown;
    VersionInfo version;
    (void)getAppAndVersion(stdParms, app, version);
    // A failed transfer is shown to the user at once but is logged only below, once logging has
    // been set up.
    const ResultStatus iniTransfer = transferOldIniOptionsFile();
    if (iniTransfer.failed)
        displayImporterMessage(
            stdParms, L"Error transferring Ini File",
            L"The Corvanta Ini File changed its location and an error happened during transfer",
            host::kEventError, true);
    const ResultStatus presetTransfer = transferOldPresetFolder();
    if (presetTransfer.failed)
        displayImporterMessage(
            stdParms, L"Error transferring CV Presets",
            L"The Corvanta Presets changed their location and an error happened during transfer",
            host::kEventError, true);
    loadOptions();
    UpdateLogs(stdParms, true);
    // The warning about slower decoding appears whenever any log level is active.
    if (getOptions().loggingLevel != static_cast<int32_t>(LogLevel::Desactivated))
    {
        displayImporterMessage(
            stdParms,
            L"/!\\ Logs are enabled ! Disable this to increase Corvanta's speed after sending us "
            L"the bug report",
            L"Unless if you are reproducing an issue to send Logs to Corvanta developers, you "
            L"should disable Logs because they reduce a lot decoding speed !",
            host::kEventWarning, false);
        if (iniTransfer.failed)
            DN_LOG(LogLevel::Err, function,
                   L"Error while transfering Ini File : " + std::wstring(iniTransfer.message));
        if (presetTransfer.failed)
            DN_LOG(LogLevel::Err, function, presetTransfer.message);
    }
    // This is the imInit log line that logSelector leaves out.
    DN_LOG(LogLevel::Info, function, L"---- Selector - imInit ----");
    deleteOldFolders();
    // For the three host applications named here, a major version above 22 gets a warning, but
    // loading goes on.
    if ((app == HostApps::PremierePro || app == HostApps::AfterEffects || app == HostApps::MediaEncoder) &&
        version.major > 22)
        displayImporterMessage(
            stdParms, L"New Adobe CC Version detected",
            std::wstring(L"This version of Corvanta has not been tested with this new version of "
                         L"Adobe CC and could have unwanted behavior. Please check if a Corvanta "
                         L"update is available on ") +
                kDownloadAddress + L" !",
            host::kEventWarning, false);
    // For this host only, the importer's cache folder is emptied at start-up. A missing folder is
    // shown to the user, while a failed cleaning is only logged.
    if (app == HostApps::PremierePro)
    {
        std::wstring cache;
        const ResultStatus found = getCacheFolder(cache);
        if (found.failed)
        {
            displayImporterMessage(stdParms, L"Impossible to get CV Cache Folder", found.message,
                                   host::kEventError, true);
            DN_LOG(LogLevel::Err, function, found.message);
        }
        else if (const ResultStatus cleaned = cleanFolder(cache); cleaned.failed)
            DN_LOG(LogLevel::Err, function, L"Impossible to clear Cache : " + std::wstring(cleaned.message));
    }
    {
        // Silences wxWidgets log output until the end of this block; the PNG handler is added only
        // once per process.
        wxLogNull quiet;
        DN_LOG(LogLevel::Info, function, L"AddHandler PNG");
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
    }
    if (importInfo)
    {
        importInfo->value8 = 1;
        importInfo->value12 = 1;
        importInfo->value36 = 1;
        importInfo->value44 = 0;
        importInfo->value68 = 1;
        importInfo->value64 = 1;
        importInfo->value145 = 1;
        importInfo->value92 = 1;
        // Set only for interface version 6 or later.
        if (stdParms && stdParms->imInterfaceVer >= 6)
            importInfo->value72 = 1;
        if (app == HostApps::AfterEffects)
            importInfo->value100 = 1;
    }
    // Reset on every imInit, so reader numbers restart and a window flag left set by an earlier
    // session cannot block the settings window.
    asyncImporterCounter = 0;
    settingsWindowOpen = false;
    // The App Info suite is only checked for here; holding it would leave it acquired for good.
    if (SPBasicSuite* basic = basicSuiteOf(stdParms))
    {
        const void* appInfo = nullptr;
        if (basic->AcquireSuite(host::kAppInfoSuite, host::kAppInfoSuiteVersion, &appInfo) == 0 && appInfo)
            basic->ReleaseSuite(host::kAppInfoSuite, host::kAppInfoSuiteVersion);
        else
            DN_LOG(LogLevel::Info, function, L"Couldn't get appInfoSuite at Init :( ");
    }
    // The largest int32 value.
    if (importInfo)
        importInfo->value52 = 2147483647;
    // The manager is created last, after the instance and the SDK it relies on.
    createInstance(PluginKind::Importer);
    initBM();
    createManager().init();
    return imNoErr;
}

int32_t SDKShutdown()
{
    if (dnBRAW_Manager* manager = theManager())
    {
        // The queue is flushed while the manager still exists; the instance is released after it,
        // the reverse of SDKInit.
        manager->FlushQueue(-2);
        destroyManager();
    }
    if (theInstance())
        releaseInstance();
    // Waits for the installation checks, since the module may be unloaded once this selector
    // returns.
    waitForInstallationChecks();
    // "PNG file" is the name of the wxPNGHandler that SDKInit added.
    wxImage::RemoveHandler("PNG file");
    return imNoErr;
}

// The host's four-character application code picks the host kind: only the two hosts matched below
// open the settings window. The prefs exchange itself is a two-call protocol, handled below.
int32_t SDKGetPrefs8(stdParms* stdParms, imGetPrefsRec* prefsRec)
{
    int32_t hostKind = kHostKindNone;
    if (SPBasicSuite* basic = basicSuiteOf(stdParms))
    {
        const void* suite = nullptr;
        if (basic->AcquireSuite(host::kAppInfoSuite, host::kAppInfoSuiteVersion, &suite) == 0 && suite)
        {
            // Stays -1 if the suite does not write it, which matches neither code.
            int32_t code = -1;
            static_cast<const PrSDKAppInfoSuite*>(suite)->GetAppInfo(host::kAppInfoFourCC, &code);
            basic->ReleaseSuite(host::kAppInfoSuite, host::kAppInfoSuiteVersion);
            if (uint32_t(code) == host::fourCC("AME "))
                hostKind = kHostKindMediaEncoder;
            else if (uint32_t(code) == host::fourCC("FXTC"))
                hostKind = kHostKindAfterEffects;
        }
    }
    if (hostKind == kHostKindMediaEncoder || hostKind == kHostKindAfterEffects)
    {
        bool expected = false;
        // Only the call that flips the flag from false to true opens the window; a concurrent
        // request skips it and goes on to the prefs.
        if (settingsWindowOpen.compare_exchange_strong(expected, true))
        {
            bool changed = false;
            openSettingsWindow(hostKind, 1, changed);
            // The new settings take effect at once: the options are reloaded and the logs updated
            // without forcing.
            if (changed)
            {
                loadOptions();
                UpdateLogs(stdParms, false);
            }
            // Cleared once the window has closed, so a later request can open it again.
            settingsWindowOpen = false;
        }
    }
    if (!prefsRec)
        return imNoErr;
    // The first call asks for the size; the host then calls again with a block of that many bytes,
    // which is filled below.
    if (prefsRec->prefsLength == 0)
    {
        prefsRec->prefsLength = int32_t(sizeof(SharedPrefs));
        return imNoErr;
    }
    // A block of another length is not one the first call asked for; writing 540 bytes into it could run
    // past its end.
    if (prefsRec->prefs && prefsRec->prefsLength == int32_t(sizeof(SharedPrefs)))
    {
        // The block receives a default SharedPrefs, written byte for byte.
        const SharedPrefs defaults;
        std::memcpy(prefsRec->prefs, &defaults, sizeof defaults);
    }
    else
        DN_LOG(LogLevel::Err, "SDKGetPrefs8",
               L"Prefs block of " + std::to_wstring(prefsRec->prefsLength) + L" bytes left untouched");
    return imNoErr;
}
