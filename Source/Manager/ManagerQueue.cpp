// The decode job queue: a request is submitted as an SDK read job whose record stays in the queue until the
// request is handed back, to the reader that waits for it (FindInQueue) or to a synchronous caller (after
// Join).
#include "AttributesSetter.h"
#include "Manager.h"
#include "Request.h"
#include "StringUtils.h"
#include "UserData.h"
#include "dnLogging.h"

#include <optional>
#include <stdexcept>

using corvanta::com::ComPtr;

namespace
{
// The source-settings effect and the desktop program never show a decoded picture: they read a clip's first
// frame only for the attributes and metadata of its source-settings record. In their processes every job is
// therefore a metadata-only read that stops after the read and carries no clip processing attributes,
// whatever the caller asked, so no decode ever runs where nothing would look at it.
bool readsMetadataOnly()
{
    const dnBRAW_Instance* instance = theInstance();
    if (instance == nullptr)
        return false;
    const PluginKind kind = instance->m_pluginKind;
    return kind == PluginKind::SourceSettings || kind == PluginKind::Desktop;
}
} // namespace

uint32_t dnBRAW_Manager::AddProcessFrameAsync(dnBRAW_Request* request, bool metadataOnly, bool readMetadata)
{
    return queueRequest(request, metadataOnly, readMetadata, true);
}

uint32_t dnBRAW_Manager::queueRequest(dnBRAW_Request* request, bool metadataOnly, bool readMetadata,
                                      bool jobOwnsRequest)
{
    const char* function = "AddProcessFrameAsync";
    if (request == nullptr)
        return 1;
    // The request's own result: a job another thread could not queue never refuses this one.
    request->m_result = 0;
    const auto refuse = [&](uint32_t result)
    {
        request->m_result = result;
        return result;
    };
    metadataOnly = metadataOnly || readsMetadataOnly();
    // Made before the SDK clip is taken: a clip reload sees the live record and leaves the clip alone.
    auto record = std::make_unique<dnBRAW_UserData>(request, metadataOnly, readMetadata, jobOwnsRequest);
    // A GPU job goes to the GPU codec as it stands; setGPUCodec cannot replace the codec until it is
    // submitted.
    std::optional<dnSharedLock> gpuLock;
    if (request->m_useGPU)
        gpuLock.emplace(GPUCodecMutex, "GPUCodecMutex", __FILE__, function);
    if (request->m_enableImageImport)
    {
        const ComPtr<IBlackmagicRawClip> bmClip = sdkClipOf(request->m_clipID, request->m_useGPU);
        if (!bmClip)
            throw std::runtime_error(std::string("AddProcessFrameAsync - ") +
                                     (request->m_useGPU ? "GPU" : "CPU") + "bmClip is nullptr");
        ComPtr<IBlackmagicRawJob> job;
        HRESULT result = bmClip->CreateJobReadFrame(request->m_frameIndex, job.put());
        m_lastResult = result;
        if (result != S_OK || !job)
            return refuse(result != S_OK ? static_cast<uint32_t>(result) : 1);
        if (!metadataOnly && request->m_prefs.useClipAndFrameAttributes != 0)
        {
            const HRESULT cloned =
                bmClip->CloneClipProcessingAttributes(request->m_clipProcessingAttributes.put());
            // Decoding with the clip's own settings in place of the request's would deliver another picture.
            if (FAILED(cloned) || !request->m_clipProcessingAttributes)
            {
                request->m_clipProcessingAttributes.reset();
                DN_LOG(LogLevel::Err, function,
                       request->jobPrefix() +
                           L"AddProcessFrameAsync - request->m_clipProcessingAttributes is nullptr, job "
                           L"refused : " +
                           hresultToString(FAILED(cloned) ? cloned : E_POINTER));
                return refuse(FAILED(cloned) ? static_cast<uint32_t>(cloned) : 1);
            }
            fillClipProcessingAttributesFromPrefs(request->m_clipProcessingAttributes.get(),
                                                  request->m_prefs.clipAttributes);
        }
        result = job->SetUserData(record.get());
        m_lastResult = result;
        if (result != S_OK)
            return refuse(static_cast<uint32_t>(result));
        DN_LOG(LogLevel::Info, function, L"Submitting Job F" + std::to_wstring(request->m_frameIndex));
        {
            dnMutexLock lock(record->m_mutex, "UserData->m_mutex", __FILE__, function);
            record->m_submitTime = steadyClockNanos();
        }
        result = job->Submit();
        m_lastResult = result;
        if (result != S_OK)
            return refuse(static_cast<uint32_t>(result));
        // The read job now belongs to ReadComplete, which releases it.
        job.detach();
    }
    else
    {
        request->onImageProcessed();
    }
    dnMutexLock lock(QueueMutex, "QueueMutex", __FILE__, function);
    m_jobs.push_back(record.release());
    return 0;
}

ComPtr<IBlackmagicRawClip> dnBRAW_Manager::sdkClipOf(uint64_t clipID, bool gpu)
{
    dnMutexLock lock(ClipsMutex, "ClipsMutex", __FILE__, "AddProcessFrameAsync");
    if (clipID >= m_clips.size())
        return {};
    const dnBRAW_Clip& clip = *m_clips[clipID];
    return gpu ? clip.m_GPUClip : clip.m_BM;
}

uint32_t dnBRAW_Manager::ProcessFrameSync(dnBRAW_Request* request, bool metadataOnly, bool readMetadata)
{
    if (request == nullptr)
        return 1;
    if (queueRequest(request, metadataOnly, readMetadata, false) != 0)
        return 1;
    // Judged by this request's own Join, not by the manager's last result, which other threads also write.
    const auto joined = static_cast<int32_t>(Join(request->m_useGPU));
    const bool completed = takeBackFromQueue(request);
    if (joined < 0)
        request->m_result = static_cast<uint32_t>(joined);
    return completed && joined >= 0 ? 0 : 1;
}

bool dnBRAW_Manager::takeBackFromQueue(dnBRAW_Request* request)
{
    const char* function = "ProcessFrameSync";
    dnMutexLock queueLock(QueueMutex, "QueueMutex", __FILE__, function);
    for (auto it = m_jobs.begin(); it != m_jobs.end(); ++it)
    {
        dnBRAW_UserData* record = *it;
        bool completed = false;
        {
            dnMutexLock lock(record->m_mutex, "UserData->m_mutex", __FILE__, function);
            if (record->m_request != request)
                continue;
            completed = record->awaitedStageOver() || record->m_readFailed || !request->m_enableImageImport;
            request->m_readFailed = record->m_readFailed;
            request->m_decodeFailed = record->m_decodeFailed;
            record->m_ownsRequest = false;
        }
        if (!completed)
            DN_LOG(LogLevel::Err, function,
                   request->jobPrefix() + L"Job did not complete after Join, taken back unfinished");
        const size_t before = m_jobs.size();
        m_jobs.erase(it);
        DN_LOG(LogLevel::Info, function,
               request->jobPrefix() + L"Removed Queue, sizes " + std::to_wstring(before) + L"," +
                   std::to_wstring(m_jobs.size()));
        record->DeleteAsync();
        return completed;
    }
    return false;
}

uint32_t dnBRAW_Manager::Join(bool useGPU)
{
    DN_LOG(LogLevel::Info, "Join", L"Joining Manager Jobs :(  size " + std::to_wstring(queuedJobCount()));
    HRESULT result = S_OK;
    {
        std::optional<dnSharedLock> gpuLock;
        if (useGPU)
            gpuLock.emplace(GPUCodecMutex, "GPUCodecMutex", __FILE__, "Join");
        // The analysis cannot follow a lock held in a std::optional: `gpuLock` holds GPUCodecMutex exactly
        // when `useGPU` is set, the only case that reads m_GPUCodec.
        IBlackmagicRaw* codec = [&]() NO_THREAD_SAFETY_ANALYSIS
        { return useGPU ? m_GPUCodec.get() : m_codec.get(); }();
        // No codec means no job to wait for; the failure is the caller's, so it does not stand for later
        // jobs.
        if (codec == nullptr)
        {
            DN_LOG(LogLevel::Err, "Join",
                   std::wstring(L"Join - No ") + (useGPU ? L"GPU" : L"main") + L" Codec to join");
            return 1;
        }
        result = codec->FlushJobs();
    }
    m_lastResult = result;
    return static_cast<uint32_t>(result);
}

size_t dnBRAW_Manager::queuedJobCount()
{
    dnMutexLock lock(QueueMutex, "QueueMutex", __FILE__, "Join");
    return m_jobs.size();
}

uint32_t dnBRAW_Manager::FindInQueue(const dnBRAW_Request* request, dnBRAW_Request*& outRequest,
                                     bool& foundButStillProcessing)
{
    const char* function = "FindInQueue";
    foundButStillProcessing = false;
    bool found = false;
    size_t readCount = 0;
    size_t decodeCount = 0;
    size_t imageCount = 0;
    dnMutexLock queueLock(QueueMutex, "QueueMutex", __FILE__, function);
    for (auto it = m_jobs.begin(); it != m_jobs.end(); ++it)
    {
        dnBRAW_UserData* record = *it;
        dnBRAW_Request* queued = nullptr;
        {
            dnMutexLock lock(record->m_mutex, "UserData->m_mutex", __FILE__, function);
            if (!record->m_readDone)
                ++readCount;
            else if (!record->m_processed)
                ++decodeCount;
            else if (!record->m_finished)
                ++imageCount;
            // A job that does not own its request belongs to a synchronous caller, who takes it back itself.
            if (record->m_request == nullptr || !record->m_ownsRequest ||
                !request->isSameRequest(*record->m_request))
                continue;
            if (!record->awaitedStageOver() && record->m_request->m_enableImageImport &&
                !record->m_readFailed)
            {
                foundButStillProcessing = true;
                continue;
            }
            foundButStillProcessing = false;
            queued = record->m_request;
            queued->m_readFailed = record->m_readFailed;
            queued->m_decodeFailed = record->m_decodeFailed;
            record->m_ownsRequest = false;
        }
        outRequest = queued;
        found = true;
        const size_t before = m_jobs.size();
        m_jobs.erase(it);
        DN_LOG(LogLevel::Info, function,
               queued->jobPrefix() + L"Removed Queue, sizes " + std::to_wstring(before) + L"," +
                   std::to_wstring(m_jobs.size()));
        record->DeleteAsync();
        break;
    }
    DN_LOG(LogLevel::Info, function,
           L"RC " + std::to_wstring(readCount) + L", DPC " + std::to_wstring(decodeCount) + L", IPC " +
               std::to_wstring(imageCount) + L", sz " + std::to_wstring(m_jobs.size()) + L" Found: " +
               (found ? L"1" : L"0") + L" foundButStillProcessing: " +
               (foundButStillProcessing ? L"1" : L"0"));
    return 0;
}

uint32_t dnBRAW_Manager::FindInQueueWhenDone(const dnBRAW_Request* request, dnBRAW_Request*& outRequest,
                                             bool& foundButStillProcessing)
{
    const auto deadline = std::chrono::steady_clock::now() + kJobEndWait;
    for (;;)
    {
        // Taken before the look, so a job that ends between the look and the wait still wakes the wait.
        const uint64_t seen = dnBRAW_UserData::jobEnds();
        FindInQueue(request, outRequest, foundButStillProcessing);
        if (outRequest != nullptr || !foundButStillProcessing)
            return 0;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline || !dnBRAW_UserData::waitForJobEnd(seen, deadline - now))
            break;
    }
    DN_LOG(LogLevel::Warn, "FindInQueue",
           request->jobPrefix() + L"No callback of the job within " + std::to_wstring(kJobEndWait.count()) +
               L" s : joining the codec");
    Join(request->m_useGPU);
    return FindInQueue(request, outRequest, foundButStillProcessing);
}

uint32_t dnBRAW_Manager::FlushQueue(int32_t queueID)
{
    const char* function = "FlushQueue";
    dnMutexLock queueLock(QueueMutex, "QueueMutex", __FILE__, function);
    const size_t before = m_jobs.size();
    DN_LOG(LogLevel::Info, function, L"Size : " + std::to_wstring(before));
    for (auto it = m_jobs.begin(); it != m_jobs.end();)
    {
        dnBRAW_UserData* record = *it;
        bool matches = false;
        {
            dnMutexLock lock(record->m_mutex, "UserData->m_mutex", __FILE__, function);
            const dnBRAW_Request* request = record->m_request;
            matches = request == nullptr || request->m_queueID == queueID ||
                      request->m_queueID == kAllQueues || queueID == kAllQueues;
        }
        if (matches)
        {
            it = m_jobs.erase(it);
            record->DeleteAsync();
        }
        else
        {
            ++it;
        }
    }
    DN_LOG(LogLevel::Info, function,
           L"QueueID : " + std::to_wstring(queueID) + L"\t Sizes : " + std::to_wstring(before) + L", " +
               std::to_wstring(m_jobs.size()));
    return 0;
}
