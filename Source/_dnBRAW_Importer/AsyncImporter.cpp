/*
 * Serves the host's asynchronous importer calls for one reader. xAsyncImportEntry catches every
 * exception around dispatchAsync, which routes each selector to a handler. InitiateAsyncRead
 * builds a cache key, skips frames the host cache already holds, and hands a decode request to the
 * shared manager's queue. GetFrame tries the host cache first, then fetches the reader's own
 * finished request through a probe request. When no request exists or the sidecar changed, it
 * falls back to a synchronous import; otherwise it delivers a coloured placeholder. Flush and
 * Close drop the reader's queued frames, and Close also frees the record copy, path and handle
 * that SDKCreateAsyncImporter made.
 */
#include "AsyncImporter.h"

#include "Entry.h"
#include "FrameSync.h"
#include "Manager.h"
#include "Request_PPro.h"
#include "Utils.h"
#include "host/importer/importer_async.h"
#include "os/Text.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace
{
// Uses a steady clock, so intervals between calls ignore changes to the wall clock; callers divide
// by 1000 to log microseconds.
int64_t nowNanos()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Builds a log tag such as "[Q3C12#40] " for reader 3, clip 12 and frame 40; callers pass -1 when
// the clip or frame is unknown.
std::wstring prefix(const SDKAsyncImporter& reader, int64_t clip, int64_t frame)
{
    return L"[Q" + std::to_wstring(reader.number) + L"C" + std::to_wstring(clip) + L"#" +
           std::to_wstring(frame) + L"] ";
}

// Returns before working out the frame number unless Info logging is on; without a record the
// frame is logged as -1.
void LogEntryPoint(const SDKAsyncImporter& reader, const std::wstring& text, const imSourceVideoRec* record)
{
    if (!isLogLevelEnabled(LogLevel::Info))
        return;
    const int64_t frame = record ? frameNumberOf(reader.data, record->inFrameTime) : -1;
    DN_LOG(LogLevel::Info, "LogEntryPoint", prefix(reader, -1, frame) + text);
}

// The manager counts as usable only when it exists and has not recorded a failure in its error
// info.
bool managerUsable(const BRAWI_PrivateData* data)
{
    return data->manager && !data->manager->m_errorInfo.failed;
}

// Handles the host announcing a frame it will ask for later: check the prefs, skip frames already
// cached, then queue one decode request.
int32_t OnInitiateAsyncRead(SDKAsyncImporter& reader, const imSourceVideoRec& record)
{
    const char* function = "OnInitiateAsyncRead";
    BRAWI_PrivateData* data = reader.data;
    imFrameFormat format{};
    // With no frame format there is no key to build, so the call fails with imOtherErr.
    if (!firstFormatOf(record, format))
        return imOtherErr;
    auto key = makeCacheKey(data, record.inPrefs, record.inPrefsSize, record.inFrameTime, format, true);
    std::wstring label = L"InitiateAsyncRead ";
    // Trace only: the time since this reader's previous announcement, taken under timingMutex
    // because host threads announce concurrently.
    if (isLogLevelEnabled(LogLevel::Trace))
    {
        std::lock_guard lock(reader.timingMutex);
        const int64_t now = nowNanos();
        label += L" dt " + std::to_wstring((now - reader.lastReadTime) / 1000) + L" us - ";
        reader.lastReadTime = now;
    }
    // Nothing is queued without a usable manager or a frame number, yet success is returned: the
    // later GetFrame then delivers a grey or orange frame itself.
    if (!managerUsable(data) || !key->known())
        return imNoErr;
    // Prefs that fail the check turn into imFileOpenFailed for both entry points alike.
    if (record.inPrefs)
    {
        const ResultStatus prefs = checkPrefs(record.inPrefs, record.inPrefsSize);
        if (prefs.failed)
        {
            DN_LOG(LogLevel::Err, function, prefs.message);
            return imFileOpenFailed;
        }
    }
    PPixHand cached = nullptr;
    // A frame already in the host cache needs no decode; the handle the lookup returned is
    // disposed because it is not delivered here.
    if (GetFromCache(data, *key, &cached))
    {
        DN_LOG(LogLevel::Err, function,
               prefix(reader, -1, key->firstFrame) + L"Frame already in cache PPID:" +
                   std::to_wstring(key->lastFrame));
        data->ppixSuite->Dispose(cached);
        return imNoErr;
    }
    auto request = newRequestPPro(true, data->manager);
    {
        std::lock_guard lock(reader.uniqueIDMutex);
        // IDs are clipID * 1000 + counter, e.g. clip 7 with counter 3 gives 7003; the counter
        // increments under uniqueIDMutex so concurrent announcements get distinct IDs.
        request->m_requestID = int64_t(data->clipID * 1000 + reader.requestCounter++);
    }
    const int32_t setup = SetupFromSourceVideoRec(*request, label, data, record, reader.number, key,
                                                  static_cast<const SharedPrefs*>(record.inPrefs), true);
    // kSetupNoFrame means there is nothing to decode and counts as success; any other nonzero code
    // goes back to the host.
    if (setup != 0)
        return setup == kSetupNoFrame ? imNoErr : setup;
    const int64_t start = nowNanos();
    const std::wstring requestPrefix = prefix(reader, request->m_requestID, int64_t(request->m_frameIndex));
    // Starts nonzero so that an exception thrown by the manager counts as a refusal.
    uint32_t added = 1;
    try
    {
        added = data->manager->AddProcessFrameAsync(request.get(), false, false);
    }
    catch (const std::exception& error)
    {
        // A clip left without its SDK clip (a reopen that failed): nothing is queued, and the GetFrame that
        // follows finds no request and delivers its frame coloured.
        DN_LOG(LogLevel::Err, function, requestPrefix + corvanta::text::utf8ToWide(error.what()));
    }
    if (added != 0)
    {
        // Refused before the queue took it: the request and its frame are still ours.
        DN_LOG(LogLevel::Info, function, requestPrefix + L"AddProcessFrameAsync failed :(");
        return imNoErr;
    }
    // Once the queue has accepted it, the request belongs to the queue: release, not reset, keeps
    // the unique_ptr from deleting it.
    request.release();
    DN_LOG(LogLevel::Info, function,
           requestPrefix + L"AddProcess/ProcessFrameSync  dt " +
               std::to_wstring((nowNanos() - start) / 1000) + L" us");
    return imNoErr;
}

// A GetFrame looks in the host's frame cache first, and logs every frame asked for, found there or not.
bool deliverFromCache(const SDKAsyncImporter& reader, BRAWI_PrivateData* data, const imSourceVideoRec& record,
                      const imFrameFormat& format, const dnCachePrefsWrapper& key)
{
    const char* function = "OnGetFrame";
    const auto clip = int64_t(data->clipID);
    PPixHand found = nullptr;
    const bool hit = GetFromCache(data, key, &found);
    DN_LOG(LogLevel::Info, function,
           prefix(reader, clip, key.firstFrame) + L"GetFrame PPID:" + std::to_wstring(key.lastFrame) +
               std::to_wstring(format.inFrameWidth) + L"x" + std::to_wstring(format.inFrameHeight) + L"\t " +
               getRenderContextName(record.inRenderContext) + L"\t " +
               getPixelFormatName(format.inPixelFormat));
    if (!hit)
        return false;
    DN_LOG(LogLevel::Info, function,
           prefix(reader, clip, key.firstFrame) + L"Frame retrieved from cache PPID:" +
               std::to_wstring(key.lastFrame));
    *record.outFrame = found;
    // The clip is multiplied by 1000 here, matching the end-of-GetFrame tag used in deliverQueued
    // and OnGetFrame.
    DN_LOG(LogLevel::Info, function, prefix(reader, clip * 1000, key.firstFrame) + L"End of GetFrame ");
    return true;
}

// On a cache miss, the reader's own announced request for the frame is taken from the queue, waited for while
// its job runs. Only that job is waited for: the reader's other announced frames and every other reader's go
// on decoding meanwhile.
int32_t takeFromQueue(const SDKAsyncImporter& reader, BRAWI_PrivateData* data, const imSourceVideoRec& record,
                      const std::shared_ptr<dnCachePrefsWrapper>& key,
                      std::unique_ptr<dnBRAW_Request_PPro>& back, bool& running)
{
    // The probe is built only to match a queued request: same clip, the key's first frame, and
    // this reader's number as its queue ID.
    auto probe = newRequestPPro(true, data->manager);
    probe->m_clipID = data->clipID;
    probe->m_requestID = 0;
    probe->m_frameIndex = uint64_t(int64_t(key->firstFrame));
    const int32_t setup = SetupFromSourceVideoRec(*probe, L"GetFrame ", data, record, reader.number, key,
                                                  static_cast<const SharedPrefs*>(record.inPrefs), false);
    if (setup != 0)
        return setup;
    probe->m_queueID = reader.number;
    dnBRAW_Request* found = nullptr;
    // On return `found` holds the matching request, or stays null, and `running` is set by the
    // manager; OnGetFrame reads both.
    data->manager->FindInQueueWhenDone(probe.get(), found, running);
    // `back` takes ownership of the request handed back, while the probe is freed when this
    // function returns.
    back.reset(static_cast<dnBRAW_Request_PPro*>(found));
    return imNoErr;
}

// A request that came back from the queue is delivered. Only a decoded frame, or the red frame of a read
// that failed, goes into the host's cache; a frame that was never decoded (past the clip's end, a clip whose
// information failed) or whose decode failed after its read is delivered orange.
int32_t deliverQueued(const SDKAsyncImporter& reader, BRAWI_PrivateData* data, PPixHand* out,
                      const std::shared_ptr<dnCachePrefsWrapper>& key, dnBRAW_Request_PPro& request)
{
    const char* function = "OnGetFrame";
    const std::wstring endPrefix = prefix(reader, int64_t(data->clipID) * 1000, key->firstFrame);
    // A read failure fills the frame red and also shows the user an error message naming the frame
    // and the file.
    if (request.m_readFailed)
    {
        DN_LOG(LogLevel::Err, function, endPrefix + L"GetFrameSync failed : => ReadFailed");
        BRAWI_PPix_Test_Access(data, request.m_ppix);
        BRAWI_FillPPix(data, request.m_ppix, 255, 0, 0);
        displayImporterMessage(
            data->basicSuite,
            L"Frame #" + std::to_wstring(key->firstFrame) + L" from " +
                getFilenameFromPath(data->filePath ? *data->filePath : L"", false) +
                L" couldn't be decoded. Footage might be corrupted! Please try to import it "
                L"into DaVinci Resolve to see if the same frames are corrupted",
            L"", host::kEventError, false);
    }
    else if (!request.decoded())
        BRAWI_FillPPix(data, request.m_ppix, 255, 192, 0);
    BRAWI_PPix_Test_Access(data, request.m_ppix);
    // Orange frames stay out of the cache, so a later GetFrame with the same key does not find
    // them there.
    if (request.decoded() || request.m_readFailed)
    {
        DN_LOG(LogLevel::Info, function, L"Frame wasn't added to cache, adding it now...");
        AddToCache(data, key, request.m_ppix);
    }
    *out = request.m_ppix;
    // The frame now reaches the host through `out`; the request's ownership flag is cleared before
    // `back` is destroyed in OnGetFrame.
    request.m_ownsPPix = 0;
    DN_LOG(LogLevel::Info, function, endPrefix + L"End of GetFrame ");
    return imNoErr;
}

// Handles the host asking for a frame: cache, then the reader's queued request, then a synchronous
// decode or a coloured placeholder.
int32_t OnGetFrame(SDKAsyncImporter& reader, const imSourceVideoRec& record)
{
    const char* function = "OnGetFrame";
    BRAWI_PrivateData* data = reader.data;
    imFrameFormat format{};
    if (!firstFormatOf(record, format) || !record.outFrame)
        return imOtherErr;
    *record.outFrame = nullptr;
    auto key = makeCacheKey(data, record.inPrefs, record.inPrefsSize, record.inFrameTime, format, false);
    if (record.inPrefs)
    {
        const ResultStatus prefs = checkPrefs(record.inPrefs, record.inPrefsSize);
        if (prefs.failed)
        {
            DN_LOG(LogLevel::Err, function, prefs.message);
            return imFileOpenFailed;
        }
    }
    // The cache is consulted only for a known frame number, since the key cannot tell frames apart
    // otherwise.
    if (key->known() && deliverFromCache(reader, data, record, format, *key))
        return imNoErr;
    // A missing or failed manager gets a dark grey frame (31, 31, 31) instead of a decode.
    if (!managerUsable(data))
        return deliverErrorFrame(data, format, record.outFrame, 31, 31, 31);
    // Without a frame number the cache cannot tell this frame from any other: an orange frame, not cached.
    if (!key->known())
        return deliverErrorFrame(data, format, record.outFrame, 255, 192, 0);
    std::unique_ptr<dnBRAW_Request_PPro> back;
    bool running = false;
    // A setup failure other than kSetupNoFrame is returned as is, before any frame is delivered.
    const int32_t taken = takeFromQueue(reader, data, record, key, back, running);
    if (taken == kSetupNoFrame)
        return deliverErrorFrame(data, format, record.outFrame, 255, 192, 0);
    if (taken != imNoErr)
        return taken;
    const std::wstring endPrefix = prefix(reader, int64_t(data->clipID) * 1000, key->firstFrame);
    // A frame announced before the clip's sidecar was reloaded may have been decoded with the old sidecar:
    // neither delivered nor cached under the new key, it is decoded again.
    if (back && back->m_cachePrefs && back->m_cachePrefs->sidecarGeneration != key->sidecarGeneration)
    {
        DN_LOG(LogLevel::Info, function,
               endPrefix + L"Frame decoded before the sidecar reload : decoding it again");
        back.reset();
        return BRAWI_Import_Frame_Sync(record, data);
    }
    if (back)
        return deliverQueued(reader, data, record.outFrame, key, *back);
    // No request and none running means this frame was never announced, so it is decoded
    // synchronously right now.
    if (!running)
    {
        DN_LOG(LogLevel::Info, function, endPrefix + L"GetFrameSync failed :No request found !");
        DN_LOG(LogLevel::Info, function,
               endPrefix + L"Trying to Get Frame Sync since apparently there was no InitiateAsyncRead...");
        return BRAWI_Import_Frame_Sync(record, data);
    }
    DN_LOG(LogLevel::Info, function, endPrefix + L"GetFrameSync failed : => Still processing");
    DN_LOG(LogLevel::Info, function, endPrefix + L"End of GetFrame without frame :(");
    // The job is still running when the wait ends, so an uncached orange placeholder stands in for
    // the frame.
    return deliverErrorFrame(data, format, record.outFrame, 255, 192, 0);
}

// Runs on aiClose and frees everything SDKCreateAsyncImporter allocated for the reader.
void closeReader(SDKAsyncImporter* reader)
{
    LogEntryPoint(*reader, L"Close", nullptr);
    // The reader's announced frames that were never fetched go with it, frames included; decodes already on
    // their way still point at this reader's record, so they are waited for before the record goes.
    if (reader->data->manager && reader->data->manager == theManager())
    {
        // Flush first so the join waits only for decodes already under way, not for frames no one
        // will fetch.
        reader->data->manager->FlushQueue(reader->number);
        reader->data->manager->Join(false);
    }
    if (isLogLevelEnabled(LogLevel::Trace))
        DN_LOG(LogLevel::Trace, "xAsyncImportEntry",
               L"\n Stats_AsyncRead in ms : " + reader->statsAsyncRead.toString(0.001) +
                   L"\n Stats_GetFrame  in ms : " + reader->statsGetFrame.toString(0.001));
    // Only the reader's own path copy is deleted; the file's path is freed at the file's close.
    delete reader->data->filePath;
    // The handle holds the copied private data, so it is disposed after the last use of
    // reader->data.
    reader->memoryFuncs->disposeHandle(reader->handle);
    delete reader;
}

// Times a call only under Trace, logging and recording the duration in microseconds; otherwise it
// just runs the body.
int32_t timed(SDKAsyncImporter& reader, TimingStats& stats, const std::function<int32_t()>& body)
{
    if (!isLogLevelEnabled(LogLevel::Trace))
        return body();
    const int64_t start = nowNanos();
    const int32_t result = body();
    const int64_t elapsed = (nowNanos() - start) / 1000;
    DN_LOG(LogLevel::Trace, "xAsyncImportEntry",
           L"End of call, lasted dt " + std::to_wstring(elapsed) + L" us");
    stats.addSample(uint64_t(elapsed));
    (void)reader;
    return result;
}

// Returns 1 for an unknown selector or a missing reader, and 0 or the handler's code otherwise.
int32_t dispatchAsync(int32_t selector, void* param)
{
    switch (selector)
    {
    case aiInitiateAsyncRead:
    {
        auto* block = static_cast<aiAsyncRequest*>(param);
        auto* reader = block ? static_cast<SDKAsyncImporter*>(block->inPrivateData) : nullptr;
        if (!reader)
            return 1;
        LogEntryPoint(*reader, L"InitiateAsyncRead", &block->inSourceRec);
        return timed(*reader, reader->statsAsyncRead,
                     [&] { return OnInitiateAsyncRead(*reader, block->inSourceRec); });
    }
    case aiCancelAsyncRead:
    {
        auto* block = static_cast<aiAsyncRequest*>(param);
        if (block && block->inPrivateData)
            LogEntryPoint(*static_cast<SDKAsyncImporter*>(block->inPrivateData), L"CancelAsyncRead",
                          &block->inSourceRec);
        // Cancel is only logged; nothing is removed from the queue and 1 is returned.
        return 1;
    }
    case aiFlush:
    {
        auto* reader = static_cast<SDKAsyncImporter*>(param);
        if (!reader)
            return 1;
        LogEntryPoint(*reader, L"Flush", nullptr);
        // Without a manager there is no queue to flush, so the flush reports 1.
        if (!reader->data->manager)
            return 1;
        reader->data->manager->FlushQueue(reader->number);
        return 0;
    }
    case aiGetFrame:
    {
        auto* record = static_cast<imSourceVideoRec*>(param);
        auto* reader = record ? static_cast<SDKAsyncImporter*>(record->inPrivateData) : nullptr;
        if (!reader)
            return 1;
        LogEntryPoint(*reader, L"GetFrame", record);
        return timed(*reader, reader->statsGetFrame, [&] { return OnGetFrame(*reader, *record); });
    }
    case aiClose:
        // Close reports success even when no reader was passed.
        if (param)
            closeReader(static_cast<SDKAsyncImporter*>(param));
        return 0;
    case aiContinueToWaitForAsyncIO:
    {
        auto* block = static_cast<aiContinueToWaitRec*>(param);
        if (!block)
            return 0;
        if (block->inPrivateData)
            LogEntryPoint(*static_cast<SDKAsyncImporter*>(block->inPrivateData), L"ContinueToWaitForAsyncIO",
                          nullptr);
        // Answers with a wait of zero whenever the host gives a place for it.
        if (int64_t* answer = block->outWait)
            *answer = 0;
        return 0;
    }
    case aiSelectEfficientRenderTime:
    {
        // Here `param` points to a pointer whose value is the reader.
        void* reader = param ? *static_cast<void**>(param) : nullptr;
        if (reader)
            LogEntryPoint(*static_cast<SDKAsyncImporter*>(reader), L"SelectEfficientRenderTime", nullptr);
        return 0;
    }
    default:
        return 1;
    }
}
} // namespace

// Keeps exceptions from crossing into the host: any exception is logged and answered with 1.
extern "C" int32_t xAsyncImportEntry(int32_t selector, void* param)
{
    try
    {
        return dispatchAsync(selector, param);
    }
    catch (const std::exception& e)
    {
        DN_LOG(LogLevel::Err, "xAsyncImportEntry",
               L"Error : " + std::wstring(e.what(), e.what() + strlen(e.what())));
    }
    catch (...)
    {
        DN_LOG(LogLevel::Err, "xAsyncImportEntry", L"Error : unknown exception");
    }
    return 1;
}

// Creates one reader per host request, giving it a private copy of the file's record inside a host
// memory handle.
int32_t SDKCreateAsyncImporter(stdParms* stdParms, imAsyncImporterCreationRec* record, int32_t number)
{
    if (!record)
        return imOtherErr;
    return withPrivateData(stdParms, record->privateData,
                           [&](BRAWI_PrivateData* file) -> int32_t
                           {
                               PrMemoryFuncs* memory = stdParms->piSuites->memFuncs;
                               // The handle is sized to one private-data record; memcpy then
                               // copies the file's record byte for byte into it.
                               char** handle = memory->newHandle(int32_t(sizeof(BRAWI_PrivateData)));
                               if (!handle || !*handle)
                                   return imOtherErr;
                               auto* reader = new SDKAsyncImporter;
                               reader->handle = handle;
                               reader->memoryFuncs = memory;
                               reader->data = reinterpret_cast<BRAWI_PrivateData*>(*handle);
                               std::memcpy(reader->data, file, sizeof(BRAWI_PrivateData));
                               // The file's path is freed at its close, which may come before the reader's.
                               reader->data->filePath =
                                   new std::wstring(file->filePath ? *file->filePath : std::wstring());
                               reader->number = number;
                               // The host will call xAsyncImportEntry with `reader` as the private
                               // data of each later call.
                               record->outAsyncEntry = &xAsyncImportEntry;
                               record->outAsyncPrivateData = reader;
                               LogEntryPoint(*reader, L"(Create) SDKAsyncImporter", nullptr);
                               if (reader->data->ppixCacheSuite)
                                   reader->data->ppixCacheSuite->Function10();
                               return imNoErr;
                           });
}
