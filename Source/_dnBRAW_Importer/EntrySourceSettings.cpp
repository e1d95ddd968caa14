// The source-settings command: the effect's head commands, the clip's description for the effect, and the
// check of the host's timecode against the camera's.
#include "Entry.h"
#include "IniOptions.h"
#include "Manager.h"
#include "ProductInfo.h"
#include "SourceSettingsInitData.h"
#include "Utils.h"
#include "os/Text.h"

#include <cmath>
#include <cstring>

namespace
{
// Handles the command the source-settings effect sends through a shared SourceSettingsInitData
// record. The record's head flags are read in place. An options change reloads the options and
// logs, and a sidecar request reloads that clip's sidecar. Otherwise the clip's description is
// fetched from the manager and copied into the effect's record. When the call reports it generated
// that description, the host's timecode is compared with the camera's, and a mismatch of the known
// rate form is shown as a warning.
const char* const kFunction = "SDKPerformSourceSettingsCommand";

enum class TimecodeOutcome
{
    Same,
    Different,
    Warn,
};

// Compares the host's start frame (adobe) with the camera's (bm), where -1 marks an unknown value.
// Only rates within 0.01 of 23.976 or 29.97 get the rate checks; other rates get a plain equality
// test. Example at 23.976: bm 86400 gives 86400 × 1000 / 1001 = 86313 in integer division, so
// adobe 86313 is Warn while adobe 86000 is Different.
TimecodeOutcome compareTimecodes(int64_t adobe, int64_t bm, bool dropFrame, float fps)
{
    const auto plain = [&] { return adobe == bm ? TimecodeOutcome::Same : TimecodeOutcome::Different; };
    if (adobe == -1)
        return plain();
    // An unknown camera value with a known host value is always Different.
    if (bm == -1)
        return TimecodeOutcome::Different;
    if (std::fabs(fps - 23.976f) >= 0.01f && std::fabs(fps - 29.97f) >= 0.01f)
        return plain();
    if (adobe == bm)
        return TimecodeOutcome::Same;
    if (adobe == bm * 1000 / 1001)
        return TimecodeOutcome::Warn;
    // At 29.97 without drop frame, any other mismatch still warns. At 23.976, or with drop frame,
    // it is Different.
    if (std::lround(fps) != 30 || dropFrame)
        return TimecodeOutcome::Different;
    return TimecodeOutcome::Warn;
}

// Logs every comparison but shows the user a warning only for Warn. Same is logged as info, and
// Different as an error with no message.
void checkTimecode(stdParms* stdParms, dnBRAW_Manager& manager, uint64_t clipID)
{
    dnBRAW_Clip* clip = manager.GetClip(clipID);
    if (!clip || !clip->m_sourceSettingsInitData)
    {
        DN_LOG(
            LogLevel::Err, kFunction,
            L"clip->m_sourceSettingsInitData is nullptr and should not - Impossible to send warning to user "
            L"about timecode");
        return;
    }
    const int64_t adobe = clip->m_sourceSettingsInitData->premiereTimecodeFrames;
    bool dropFrame = false;
    const int64_t bm = dnBRAW_Clip::getTimecodeFrames(manager.sdkClip(clipID).get(), dropFrame);
    // This value is logged only. It is the camera count scaled by 1000/1001, the host value that
    // counts as Warn.
    const int64_t wrong = bm * 1000 / 1001;
    const float fps = clip->m_sourceSettingsInitData->frameRate;
    const TimecodeOutcome outcome = compareTimecodes(adobe, bm, dropFrame, fps);
    std::wstring text = L"Timecode Check for clip " + std::to_wstring(clipID) + L" : " + clip->m_path +
                        L"\n" + L"    - FrameRate : " + std::to_wstring(fps) + L"\n    - IsDropFrame : " +
                        (dropFrame ? L"1" : L"0") + L"\n    - Timecode BM       : " + std::to_wstring(bm) +
                        L"\n    - Timecode Adobe    : " + std::to_wstring(adobe) +
                        L"\n    - Timecode BM Wrong : " + std::to_wstring(wrong);
    if (outcome == TimecodeOutcome::Warn)
    {
        DN_LOG(LogLevel::Warn, kFunction, text + L"\n => Displaying Warning msg");
        displayImporterMessage(
            stdParms, L"Wrong Timecode for " + getFilenameFromPath(clip->m_path, true),
            std::wstring(L"You can correct the timecode with our Panel. You can disable this "
                         L"warning in the Settings. More info here ") +
                kWrongTimecodeHelpAddress,
            host::kEventWarning, false);
    }
    else if (outcome == TimecodeOutcome::Same)
        DN_LOG(LogLevel::Info, kFunction,
               text + L"\n => Timecode Adobe is the same than BM - No need to warn user.");
    else
        DN_LOG(LogLevel::Err, kFunction, text);
}

// The effect owns its record and the pointer to it: the clip's description is copied in, and the effect is
// never pointed into the importer's cache, whose records live as long as the importer's clips do. The
// effect's own fields (its head commands and the host's timecode it sent) stay as it wrote them.
void copyDescription(SourceSettingsInitData& effect, const SourceSettingsInitData& cached, dnBRAW_Clip& clip)
{
    // The clip's init-data mutex is held for the whole copy, so the copy does not interleave with
    // other holders of that mutex.
    dnMutexLock lock(clip.m_initDataMutex, "InitDataMutex", __FILE__, kFunction);
    const uint8_t optionsChanged = effect.optionsChanged;
    const uint8_t reloadSidecar = effect.reloadSidecar;
    const int32_t hostTimecode = effect.premiereTimecodeFrames;
    // The three effect-owned fields are saved before the whole-record copy and written back after
    // it.
    effect = cached;
    effect.optionsChanged = optionsChanged;
    effect.reloadSidecar = reloadSidecar;
    effect.premiereTimecodeFrames = hostTimecode;
    // The record is marked as reached and any earlier error flag is cleared.
    effect.hasReachedTheImporter = 1;
    effect.isOnError = 0;
}

// A null fileAccess gives an empty path, and a missing manager returns false. The path is filled
// either way for the caller's logs.
bool findClip(const imFileAccessRec8* fileAccess, std::wstring& path, uint64_t& clipID)
{
    GetFilePathFromUTF16(path, fileAccess ? fileAccess->path : nullptr);
    dnBRAW_Manager* manager = theManager();
    return manager && manager->GetClipIDFromFilepath(path, clipID);
}
} // namespace

int32_t SDKPerformSourceSettingsCommand(stdParms* stdParms, imFileAccessRec8* fileAccess,
                                        imPerformSourceSettingsCommandRec* command)
{
    if (!command)
        return imOtherErr;
    const int32_t size = command->sourceSettingsDataSize;
    // A record of any other size is refused before the handle is read, so none of the offsets
    // below is applied to a record of another layout.
    if (size != int32_t(sizeof(SourceSettingsInitData)))
    {
        DN_LOG(LogLevel::Err, kFunction,
               L"SSInitData size (" + std::to_wstring(size) + L") is different than expected size (" +
                   std::to_wstring(sizeof(SourceSettingsInitData)) +
                   L"). This can be the BM Source Settings which made this call !");
        displayImporterMessage(
            stdParms,
            std::wstring(L"Your project uses Corvanta but has been created with the BM plugin and "
                         L"could not work well because of this (The BM plugin is still running "
                         L"and could be not stable). More informations on our website ") +
                kProductAddress,
            L"", host::kEventError, true);
        return imOtherErr;
    }
    void** handle = command->sourceSettingsData;
    if (!handle || !*handle)
    {
        displayImporterMessage(stdParms, L"Importer PerformSSCommand Error",
                               handle ? L"SDKPerformSourceSettingsCommand - *initData is nullptr !"
                                      : L"SDKPerformSourceSettingsCommand - initData is nullptr !",
                               host::kEventError, true);
        return imOtherErr;
    }
    // Head flags are read and written as bytes at their offsets. hasReachedTheImporter is set
    // before any branch, including those that return an error.
    auto* head = static_cast<uint8_t*>(*handle);
    head[offsetof(SourceSettingsInitData, hasReachedTheImporter)] = 1;
    // An options change takes priority over every other request and never touches the clip.
    if (head[offsetof(SourceSettingsInitData, optionsChanged)])
    {
        loadOptions();
        UpdateLogs(stdParms, false);
        return imNoErr;
    }
    std::wstring path;
    uint64_t clipID = 0;
    // A sidecar reload returns imNoErr even when the clip is not found; the failure is only
    // logged.
    if (head[offsetof(SourceSettingsInitData, reloadSidecar)])
    {
        if (!findClip(fileAccess, path, clipID))
        {
            DN_LOG(LogLevel::Err, kFunction,
                   L"Updating Sidecar - Clip has not been found in list from filepath");
            return imNoErr;
        }
        DN_LOG(LogLevel::Info, kFunction, L"Clip has been found. ID : " + std::to_wstring(clipID));
        if (!theManager()->GetClip(clipID))
            DN_LOG(LogLevel::Err, kFunction,
                   L"Updating Sidecar - Clip has been found but after is nullptr, weird");
        else
        {
            DN_LOG(LogLevel::Info, kFunction, L"Reloading SidecarFile");
            theManager()->ReloadSidecar(clipID);
        }
        return imNoErr;
    }
    if (!findClip(fileAccess, path, clipID))
    {
        DN_LOG(LogLevel::Err, kFunction,
               L"Getting SS InitData - Clip has not been found in list from filepath : " + path);
        // The flag tells the effect that no description was produced.
        head[offsetof(SourceSettingsInitData, isOnError)] = 1;
        return imOtherErr;
    }
    DN_LOG(LogLevel::Info, kFunction,
           L"Clip has been found. ID : " + std::to_wstring(clipID) + L", filepath : " + path);
    ResultStatus status;
    bool generated = false;
    auto* effectRecord = static_cast<SourceSettingsInitData*>(*handle);
    // cached starts as the effect's own record and is passed by address to the manager's call.
    // generated is set by that call and decides the timecode check below.
    SourceSettingsInitData* cached = effectRecord;
    try
    {
        dnBRAW_Manager::getSourceSettingsInitDataFromFile(status, &cached, generated, clipID);
    }
    catch (const std::exception& error)
    {
        // A clip left without its SDK clip (a reopen that failed) cannot be described: the effect is told.
        setResult(status, L"Getting SS InitData - " + corvanta::text::utf8ToWide(error.what()), false);
    }
    // Both a reported failure and a caught exception arrive here. The effect is flagged and the
    // user is shown the message.
    if (status.failed)
    {
        DN_LOG(LogLevel::Err, kFunction, status.message);
        effectRecord->isOnError = 1;
        displayImporterMessage(stdParms, status.message, L"", host::kEventError, true);
        return imOtherErr;
    }
    dnBRAW_Clip* clip = theManager()->GetClip(clipID);
    if (!clip)
    {
        DN_LOG(LogLevel::Err, kFunction, L"Getting SS InitData - Clip has been found but after is nullptr");
        effectRecord->isOnError = 1;
        return imOtherErr;
    }
    copyDescription(*effectRecord, *cached, *clip);
    // The timecode check runs only when the call reported generated and the warning is not turned
    // off in the options.
    if (generated && !getOptions().pproDisableTimecodeWarning)
        checkTimecode(stdParms, *theManager(), clipID);
    DN_LOG(LogLevel::Info, kFunction, L"Getting ClipSSInitData is done, now we can return it to the effect.");
    return imNoErr;
}
