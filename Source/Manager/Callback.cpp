/*
 * Carries each frame job through the SDK's worker-thread callbacks. The job's user data is the
 * engine's per-request record throughout. readComplete runs under the record's mutex: it marks the
 * read, optionally reads metadata only, prepares per-frame attributes and creates the decode job,
 * and submitDecode then submits that job after the lock is released. processComplete takes the
 * record back, describes the processed image into the request, converts it, and marks the record
 * finished. Whichever callback finds a delete request pending (takeDeleteRequest true) destroys
 * the record. Every public callback runs its body through guarded and then calls signalJobEnd.
 */
#include "Callback.h"

#include "AttributesSetter.h"
#include "Clip.h"
#include "Request.h"
#include "SourceSettingsInitialization.h"
#include "StringUtils.h"
#include "UserData.h"
#include "com/ComPtr.h"
#include "dnLogging.h"

#include <exception>

using corvanta::com::ComPtr;

namespace
{
// Truncates rather than rounds, so 1,500,999 ns gives 1500 µs.
int64_t micros(int64_t nanos)
{
    return nanos / 1000;
}

// Takes the job's user data and lets go of the job, which its completion callback owns.
void* takeUserData(IBlackmagicRawJob* job)
{
    void* userData = nullptr;
    if (job != nullptr)
    {
        // The pointer is read before Release, and it stays usable afterwards because the record is
        // not owned by the job.
        job->GetUserData(&userData);
        job->Release();
    }
    return userData;
}

// The single catch-all of a callback: nothing raised on a worker thread may reach the SDK.
template <typename Body> void guarded(const char* function, Body body)
{
    try
    {
        body();
    }
    catch (const std::exception& error)
    {
        DN_LOG(LogLevel::Err, function, L"Exception raised : " + stringToWString(error.what()));
    }
    catch (...)
    {
        DN_LOG(LogLevel::Err, function, L"Unknown exception raised");
    }
}

// The caller must already hold the record's mutex. The frame attributes are always read; the full
// metadata list is read only when the record asks for it.
void readMetadataOnly(dnBRAW_UserData& record, IBlackmagicRawFrame* frame) REQUIRES(record.m_mutex)
{
    dnBRAW_Request& request = *record.m_request;
    DN_LOG(LogLevel::Info, "ReadComplete",
           L"Reading Frame Only for Metadata : Getting FrameAttributes from BM");
    const ResultStatus status = getFrameAttributesFromBM(frame, request.m_prefs.frameAttributes);
    if (status.failed != 0)
        DN_LOG(LogLevel::Err, "ReadComplete", status.message);
    else
        DN_LOG(LogLevel::Info, "ReadComplete", L"FrameAttributes retrieved without error");
    // If the metadata iterator cannot be obtained, m_metadataRead is left as it was and only the
    // attribute read is reported.
    request.m_frameAttributesRead = status.failed == 0;
    if (!record.m_readMetadata)
        return;
    ComPtr<IBlackmagicRawMetadataIterator> iterator;
    if (SUCCEEDED(frame->GetMetadataIterator(iterator.put())) && iterator)
    {
        request.m_metadata = GetMetadataFromIterator(iterator.get());
        request.m_metadataRead = true;
        DN_LOG(LogLevel::Info, "ReadComplete", L"Metadata got with success");
    }
}

// Marks a decode stage that will bring no image; the caller then owns the record only if it was flushed.
bool failDecode(dnBRAW_UserData& record, const char* function)
{
    dnMutexLock lock(record.m_mutex, "UserData->m_mutex", __FILE__, function);
    // Clearing m_inFlight lets a host thread see that no callback is pending for this record any
    // more.
    record.m_inFlight = false;
    record.m_decodeFailed = true;
    return record.takeDeleteRequest();
}

void submitDecode(dnBRAW_UserData& record, ComPtr<IBlackmagicRawJob> decodeJob, HRESULT result)
{
    const char* function = "ReadComplete";
    // A null job with a success code is turned into E_POINTER, so the failure path below runs
    // instead of dereferencing it.
    if (FAILED(result) || !decodeJob)
    {
        result = FAILED(result) ? result : E_POINTER;
        DN_LOG(LogLevel::Err, function,
               L"Result Error at the beginning of DecodeAndProcessFrame : " + hresultToString(result));
    }
    if (SUCCEEDED(result))
        result = decodeJob->SetUserData(&record);
    if (FAILED(result))
        DN_LOG(LogLevel::Err, function, L"Result Error after SetUserData : " + hresultToString(result));
    if (SUCCEEDED(result))
    {
        {
            dnMutexLock lock(record.m_mutex, "UserData->m_mutex", __FILE__, function);
            // These are written before Submit because the record may already be destroyed by the
            // time Submit returns.
            record.m_inFlight = true;
            record.m_decodeSubmitTime = steadyClockNanos();
        }
        // Once submitted, the record belongs to ProcessComplete and may be gone when Submit returns.
        result = decodeJob->Submit();
        if (SUCCEEDED(result))
        {
            // After a successful Submit the job's reference belongs to the SDK, and
            // processComplete's takeUserData releases it.
            decodeJob.detach();
            return;
        }
    }
    DN_LOG(LogLevel::Err, function, L"Result Error at the end of ReadComplete : " + hresultToString(result));
    // The job is released before failDecode, so a record destroyed below is no longer referenced
    // by any live job.
    decodeJob.reset();
    if (failDecode(record, function))
        dnBRAW_UserData::destroy(&record);
}

void readComplete(IBlackmagicRawJob* job, HRESULT result, IBlackmagicRawFrame* frame)
{
    const int64_t t0 = steadyClockNanos();
    const bool readFailed = frame == nullptr || result != S_OK;
    auto* record = static_cast<dnBRAW_UserData*>(takeUserData(job));
    // Without a record there is nothing to mark finished or free, so the callback only logs.
    if (record == nullptr)
    {
        DN_LOG(LogLevel::Err, "ReadComplete",
               L"Result Error at the beginning of ReadComplete : " + hresultToString(1));
        return;
    }
    bool decode = false;
    bool deleteNow = false;
    ComPtr<IBlackmagicRawFrameProcessingAttributes> frameAttributes;
    ComPtr<IBlackmagicRawJob> decodeJob;
    HRESULT decodeResult = S_OK;
    {
        dnMutexLock lock(record->m_mutex, "UserData->m_mutex", __FILE__, "ReadComplete");
        record->m_readCompleteTime = t0;
        record->m_readDone = true;
        record->m_inFlight = false;
        record->m_readFailed = readFailed;
        dnBRAW_Request& request = *record->m_request;
        // Decoding goes ahead only for a successful read of a request that was neither flushed nor
        // metadata-only. For example, a good read on a metadata-only record reads its metadata
        // here and then goes through takeDeleteRequest.
        decode = !readFailed && !record->m_deleteRequested && !record->m_metadataOnly;
        if (!readFailed && !record->m_deleteRequested && record->m_metadataOnly)
            readMetadataOnly(*record, frame);
        record->m_readDuration = t0 - record->m_submitTime;
        DN_LOG(LogLevel::Info, "ReadComplete",
               request.jobPrefix() + (readFailed ? L" FAILED" : L"") + L" dt " +
                   std::to_wstring(micros(record->m_readDuration)) + L" us");
        if (!decode)
        {
            deleteNow = record->takeDeleteRequest();
        }
        else
        {
            // A zero format or scale leaves the frame at the SDK's default.
            if (request.m_resourceFormat != 0)
                frame->SetResourceFormat(request.m_resourceFormat);
            if (request.m_decodeScale != 0)
                frame->SetResolutionScale(request.m_decodeScale);
            const bool useAttributes = request.m_prefs.useClipAndFrameAttributes != 0;
            if (useAttributes)
            {
                const HRESULT cloned = frame->CloneFrameProcessingAttributes(frameAttributes.put());
                // Without its own attributes the frame would be decoded with the clip's settings, not the
                // request's: the job fails instead.
                if (FAILED(cloned) || !frameAttributes)
                {
                    DN_LOG(LogLevel::Err, "ReadComplete",
                           request.jobPrefix() +
                               L"Frame processing attributes could not be cloned, frame not decoded : " +
                               hresultToString(FAILED(cloned) ? cloned : E_POINTER));
                    record->m_decodeFailed = true;
                    decode = false;
                    // The failure path also takes any pending delete request, so a flushed record
                    // is still freed even though no decode follows.
                    deleteNow = record->takeDeleteRequest();
                }
                else
                {
                    fillFrameProcessingAttributesFromPrefs(frameAttributes.get(),
                                                           request.m_prefs.frameAttributes);
                }
            }
            if (decode)
            {
                // The decode job is created under the lock but submitted after it is released,
                // because submitDecode takes the same mutex itself.
                record->m_inFlight = true;
                decodeResult = frame->CreateJobDecodeAndProcessFrame(
                    useAttributes ? request.m_clipProcessingAttributes.get() : nullptr,
                    useAttributes ? frameAttributes.get() : nullptr, decodeJob.put());
            }
        }
    }
    if (!decode)
    {
        if (deleteNow)
            dnBRAW_UserData::destroy(record);
        return;
    }
    submitDecode(*record, std::move(decodeJob), decodeResult);
}

// Fills the request's image fields from the SDK's image; the first failing query stops the others and is
// returned.
HRESULT queryImage(dnBRAW_Request& request, IBlackmagicRawProcessedImage* image)
{
    BlackmagicRawResourceFormat format = 0;
    // Each query runs only if every earlier one succeeded. The resource type decides m_onGPU:
    // anything other than a CPU buffer counts as on the GPU.
    HRESULT result = image->GetResourceType(&request.m_resourceType);
    if (SUCCEEDED(result))
    {
        request.m_onGPU = request.m_resourceType != blackmagicRawResourceTypeBufferCPU;
        result = image->GetResourceFormat(&format);
    }
    if (SUCCEEDED(result))
        result = image->GetWidth(&request.m_processedWidth);
    if (SUCCEEDED(result))
        result = image->GetHeight(&request.m_processedHeight);
    if (SUCCEEDED(result))
        result = image->GetResource(&request.m_resource);
    if (SUCCEEDED(result))
        result = image->GetResourceSizeBytes(&request.m_resourceSizeBytes);
    return result;
}

void processComplete(IBlackmagicRawJob* job, HRESULT result, IBlackmagicRawProcessedImage* image)
{
    const char* function = "ProcessComplete";
    const int64_t t0 = steadyClockNanos();
    auto* record = static_cast<dnBRAW_UserData*>(takeUserData(job));
    // A failed process result goes down the same path as a failed decode stage, and the record is
    // freed if a delete was requested.
    if (record == nullptr || result != S_OK)
    {
        DN_LOG(LogLevel::Err, function,
               L"Result Error at beginning of ProcessComplete : " +
                   hresultToString(record == nullptr ? 1 : result));
        if (record != nullptr && failDecode(*record, function))
            dnBRAW_UserData::destroy(record);
        return;
    }
    bool deleteNow = false;
    {
        // One hold from the image's arrival to the finished mark, so no host thread can hand the record back
        // or delete it between the two.
        dnMutexLock lock(record->m_mutex, "UserData->m_mutex", __FILE__, function);
        record->m_processCompleteTime = t0;
        record->m_processed = true;
        dnBRAW_Request& request = *record->m_request;
        // These are cleared first so that a flushed job, or one with no image, never leaves the
        // previous frame's size or resource visible.
        request.m_processedWidth = 0;
        request.m_processedHeight = 0;
        request.m_resource = nullptr;
        const bool flushed = record->m_deleteRequested;
        record->m_decodeDuration = t0 - record->m_decodeSubmitTime;
        DN_LOG(LogLevel::Info, function,
               request.jobPrefix() + L"DecodeAndProcess dt " +
                   std::to_wstring(micros(record->m_decodeDuration)) + L" us");
        // A flushed job's image is never taken, so nothing is left holding it.
        bool imageUsable = false;
        if (!flushed && image != nullptr)
        {
            // The ComPtr takes its own reference to the image, so the resource pointers queried
            // below stay valid after this callback returns.
            request.m_processedImage = ComPtr<IBlackmagicRawProcessedImage>(image);
            const HRESULT queried = queryImage(request, image);
            imageUsable = SUCCEEDED(queried);
            // The GPU path hands the image to the render without a conversion that could notice the gap, so
            // an image that cannot be described fails the decode on every path here.
            if (!imageUsable)
            {
                DN_LOG(LogLevel::Err, function,
                       request.jobPrefix() + L"Result Error during ProcessComplete : " +
                           hresultToString(queried));
                request.m_processedImage.reset();
                request.m_processedWidth = 0;
                request.m_processedHeight = 0;
                request.m_resource = nullptr;
                request.m_resourceSizeBytes = 0;
                record->m_decodeFailed = true;
            }
        }
        else if (!flushed)
        {
            DN_LOG(LogLevel::Err, function,
                   request.jobPrefix() + L"Result Error during ProcessComplete : no image");
            record->m_decodeFailed = true;
        }
        // The product is computed in 64 bits; at 4 bytes per pixel, 3840 × 2160 gives 33177600
        // expected bytes.
        DN_LOG(LogLevel::Info, function,
               L"expectedFrameBufferSize " +
                   std::to_wstring(static_cast<uint64_t>(request.m_bytesPerPixel) *
                                   request.m_processedHeight * request.m_processedWidth) +
                   L" and got " + std::to_wstring(request.m_resourceSizeBytes));
        if (imageUsable)
        {
            try
            {
                // A conversion that throws marks the decode failed instead of reaching guarded, so
                // the finished mark and the delete check below still run.
                request.onImageProcessed();
            }
            catch (...)
            {
                record->m_decodeFailed = true;
                DN_LOG(LogLevel::Err, function, L"Exception raised while converting the processed image");
            }
        }
        record->m_finished = true;
        record->m_inFlight = false;
        deleteNow = record->takeDeleteRequest();
    }
    // The record is destroyed only after the lock's scope has ended, because the lock refers to
    // the record's own mutex.
    if (deleteNow)
        dnBRAW_UserData::destroy(record);
    DN_LOG(LogLevel::Info, function,
           L"Finished dt " + std::to_wstring(micros(steadyClockNanos() - t0)) + L" us");
}
} // namespace

HRESULT dnBRAW_Manager_Callback::QueryInterface(REFIID, void**)
{
    return E_NOTIMPL;
}

ULONG dnBRAW_Manager_Callback::AddRef()
{
    return 0;
}

ULONG dnBRAW_Manager_Callback::Release()
{
    return 0;
}

void dnBRAW_Manager_Callback::ReadComplete(IBlackmagicRawJob* job, HRESULT result, IBlackmagicRawFrame* frame)
{
    guarded("ReadComplete", [&] { readComplete(job, result, frame); });
    // signalJobEnd runs after guarded, so it is reached even when the body throws.
    dnBRAW_UserData::signalJobEnd();
}

void dnBRAW_Manager_Callback::DecodeComplete(IBlackmagicRawJob*, HRESULT)
{
    DN_LOG(LogLevel::Info, "DecodeComplete", L"Callback DecodeComplete called");
}

void dnBRAW_Manager_Callback::ProcessComplete(IBlackmagicRawJob* job, HRESULT result,
                                              IBlackmagicRawProcessedImage* image)
{
    guarded("ProcessComplete", [&] { processComplete(job, result, image); });
    dnBRAW_UserData::signalJobEnd();
}

void dnBRAW_Manager_Callback::TrimProgress(IBlackmagicRawJob* job, float progress)
{
    guarded("TrimProgress",
            [&]
            {
                DN_LOG(LogLevel::Info, "TrimProgress",
                       L"Callback TrimProgress called with progress " + std::to_wstring(progress));
                // The job's user data is only read here, not taken, because the trim job is still
                // running and keeps its reference.
                void* userData = nullptr;
                if (job != nullptr)
                    job->GetUserData(&userData);
                auto* trim = static_cast<TrimJobRecord*>(userData);
                if (trim != nullptr && trim->progress != nullptr)
                    trim->progress(progress * 100.0f);
            });
}

void dnBRAW_Manager_Callback::TrimComplete(IBlackmagicRawJob* job, HRESULT result)
{
    guarded("TrimComplete",
            [&]
            {
                DN_LOG(LogLevel::Info, "TrimComplete", L"Callback TrimComplete called");
                // takeUserData also releases the job, which this final trim callback owns. The
                // SDK's result replaces the record's initial value of 1.
                auto* trim = static_cast<TrimJobRecord*>(takeUserData(job));
                if (trim != nullptr)
                    trim->result = result;
            });
}

void dnBRAW_Manager_Callback::SidecarMetadataParseWarning(IBlackmagicRawClip*, BSTR, uint32_t, BSTR) {}

void dnBRAW_Manager_Callback::SidecarMetadataParseError(IBlackmagicRawClip*, BSTR, uint32_t, BSTR) {}

void dnBRAW_Manager_Callback::PreparePipelineComplete(void*, HRESULT) {}
