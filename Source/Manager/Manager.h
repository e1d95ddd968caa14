#pragma once
// The process-wide decode manager: the SDK codecs, the clip registry, the decode job queue and the callback
// object, with a status record that says whether decoding is possible at all and, when not, why.
#include "Clip.h"
#include "Instance.h"
#include "Mutex.h"
#include "ResultStatus.h"
#include "SourceSettingsInitData.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

class dnBRAW_Manager_Callback;
class dnBRAW_Request;
class dnBRAW_UserData;

class dnBRAW_Manager
{
public:
    dnBRAW_Manager();
    ~dnBRAW_Manager();
    dnBRAW_Manager(const dnBRAW_Manager&) = delete;
    dnBRAW_Manager& operator=(const dnBRAW_Manager&) = delete;

    // Brings the manager up on the process-wide instance; callers test m_errorInfo.failed afterwards.
    uint32_t init();
    // Waits for the SDK's jobs, then lets go of codecs, clips and the callback object.
    uint32_t Release();

    // Registers `path` on the process-wide manager unless a clip of exactly this path exists.
    static uint32_t AddClipIfNew(const std::wstring& path, uint64_t& clipID, bool* found = nullptr);
    // Opens and registers a new clip; `clipID` is written only when the clip entered the registry.
    uint32_t AddClip(const std::wstring& path, uint64_t& clipID) EXCLUDES(ClipsMutex);
    // The clip, valid until Release, or null for an unknown ID.
    dnBRAW_Clip* GetClip(uint64_t clipID) EXCLUDES(ClipsMutex);
    bool GetClipIDFromFilepath(const std::wstring& path, uint64_t& clipID) EXCLUDES(ClipsMutex);
    // The clip's SDK clip with a reference of its own, or null: an open of the clip's path on another thread
    // may reload the clip and replace the clip's own at any time.
    corvanta::com::ComPtr<IBlackmagicRawClip> sdkClip(uint64_t clipID) EXCLUDES(ClipsMutex)
    {
        return sdkClipOf(clipID, false);
    }

    // The clip's source-settings init data, built on the first call for the clip and then cached in it. On
    // success `*record` (when `record` is given) points at the clip's record, which lives as long as the
    // clip; the caller's record lends its premiereTimecodeFrames to a record built now and can only raise
    // layerSettingsRequest. On failure `*record` is left as it was. `metadata`, when given and only when this
    // call builds the record, receives the clip's pairs, the first frame's pairs and the audio pairs.
    // Throws std::runtime_error when the clip has no SDK clip.
    static ResultStatus getSourceSettingsInitDataFromFile(ResultStatus& status,
                                                          SourceSettingsInitData** record, bool& generated,
                                                          uint64_t clipID, ClipMetadata* metadata = nullptr);

    // Moves the GPU codec onto the instance's device of `framework` (for OpenCL: the host's context and
    // queue) and re-opens every clip on it. 0 when the GPU codec runs on `framework` afterwards; 1 on any
    // failure, with the previous GPU codec and its clips untouched.
    static uint32_t setGPUCodec(GPUFramework framework, void* context, void* commandQueue);
    // Opens `clip` on the GPU codec unless it is open there already or there is no GPU codec.
    static void createGPUClipIfNeeded(dnBRAW_Clip& clip);

    // Queues `request`; from then until FindInQueue hands it back, its job owns it. Throws std::runtime_error
    // when the request's clip has no SDK clip for the wanted codec. Under a source-settings or desktop
    // instance every job is a metadata-only read, whatever `metadataOnly` says. Returns the request's own
    // result (also left in request->m_result): a clip processing attributes object the SDK cannot clone
    // refuses the job.
    uint32_t AddProcessFrameAsync(dnBRAW_Request* request, bool metadataOnly, bool readMetadata)
        EXCLUDES(QueueMutex);
    // Decodes `request` and always takes it back from the queue before returning, so it may live on the
    // caller's stack; its job never owns it, so a flush from another thread drops the job but never the
    // request. 0 when its job ran to its end (see request->failed()), else 1.
    uint32_t ProcessFrameSync(dnBRAW_Request* request, bool metadataOnly, bool readMetadata)
        EXCLUDES(QueueMutex);
    // Waits until every job of the codec, and its callbacks, have completed.
    uint32_t Join(bool useGPU) EXCLUDES(QueueMutex);
    // Hands back the first queued request that matches `request` and is done; `outRequest` is left as is
    // when none is.
    uint32_t FindInQueue(const dnBRAW_Request* request, dnBRAW_Request*& outRequest,
                         bool& foundButStillProcessing) EXCLUDES(QueueMutex);
    // FindInQueue that, while the matching job is still running, waits for that job to end (not for every job
    // of the codec, as Join does) and looks again. Should the SDK not call back within kJobEndWait, it falls
    // back to Join and looks once more.
    uint32_t FindInQueueWhenDone(const dnBRAW_Request* request, dnBRAW_Request*& outRequest,
                                 bool& foundButStillProcessing) EXCLUDES(QueueMutex);
    static constexpr std::chrono::seconds kJobEndWait{10};
    // Asks the clip's SDK clips (on the main and the GPU codec) to read their sidecar file again; frames read
    // afterwards follow it. Then counts the reload in the clip and builds its description again when it has
    // one. The main clip's result, E_POINTER for a clip without an SDK clip.
    HRESULT ReloadSidecar(uint64_t clipID) EXCLUDES(ClipsMutex);
    // Discards the jobs of `queueID` (-2: of every queue) with the requests they own.
    uint32_t FlushQueue(int32_t queueID) EXCLUDES(QueueMutex);
    size_t queuedJobCount() EXCLUDES(QueueMutex);

    ResultStatus m_errorInfo;
    // The last SDK result any thread got; each request carries its own in m_result, so this never decides
    // whether another thread's request is queued or succeeded.
    std::atomic<int32_t> m_lastResult{0};
    dnMutex ClipsMutex;
    std::vector<std::unique_ptr<dnBRAW_Clip>> m_clips GUARDED_BY(ClipsMutex);
    dnMutex QueueMutex;
    std::list<dnBRAW_UserData*> m_jobs GUARDED_BY(QueueMutex);
    corvanta::com::ComPtr<IBlackmagicRaw> m_codec;
    // Shared by every GPU submission and GPU Join, exclusive while setGPUCodec replaces the codec, so no job
    // is ever sent to a codec that is being released. Taken before ClipsMutex and QueueMutex.
    dnSharedMutex GPUCodecMutex;
    corvanta::com::ComPtr<IBlackmagicRaw> m_GPUCodec GUARDED_BY(GPUCodecMutex);
    GPUFramework m_GPUFramework GUARDED_BY(GPUCodecMutex) = GPUFramework::Unknown;
    // The host's OpenCL context and queue the GPU codec runs on: another one needs a codec of its own.
    void* m_GPUContext GUARDED_BY(GPUCodecMutex) = nullptr;
    void* m_GPUCommandQueue GUARDED_BY(GPUCodecMutex) = nullptr;
    std::atomic<bool> m_GPURenderFailed{false};
    std::unique_ptr<dnBRAW_Manager_Callback> m_callback;

private:
    // The message of a failure that only a fault of ours explains, with where to report it.
    static std::wstring abnormalError(const wchar_t* head);
    uint32_t queueRequest(dnBRAW_Request* request, bool metadataOnly, bool readMetadata, bool jobOwnsRequest)
        EXCLUDES(QueueMutex);
    // Takes `request` itself (not a look-alike) out of the queue; whether its job reached its end.
    bool takeBackFromQueue(dnBRAW_Request* request) EXCLUDES(QueueMutex);
    void logCodecConfiguration();
    // Whether the GPU codec already runs on `framework` (for OpenCL: on this context and queue; logged when
    // it does).
    bool alreadyOn(GPUFramework framework, void* context, void* commandQueue) REQUIRES_SHARED(GPUCodecMutex);
    uint32_t replaceGPUCodec(GPUFramework framework, void* context, void* commandQueue)
        REQUIRES(GPUCodecMutex);
    // Opens every clip on `codec` in place of its GPU clip and hands back the GPU clips it replaced.
    std::vector<corvanta::com::ComPtr<IBlackmagicRawClip>> reopenClipsOn(IBlackmagicRaw* codec)
        REQUIRES(GPUCodecMutex) EXCLUDES(ClipsMutex);
    // The request's SDK clip on the wanted codec, with its own reference, or null.
    corvanta::com::ComPtr<IBlackmagicRawClip> sdkClipOf(uint64_t clipID, bool gpu) EXCLUDES(ClipsMutex);
    ResultStatus buildSourceSettingsInitData(dnBRAW_Clip& clip, ClipMetadata* metadata);
};

// Reopens the clip's SDK clip when its first frame cannot be read. 1 when nothing could be checked (failed
// manager, no codec, unknown clip), else 0, whether or not the clip was reloaded. A reopened clip whose size,
// frame rate or resolutions differ from the registered ones is refused and the clip's SDK clip kept; then
// `refusal`, when given, receives the reason for the user.
int reloadClipIfNeeded(dnBRAW_Manager& manager, uint64_t clipID, std::wstring* refusal = nullptr);

// The process-wide manager, set by createManager and cleared by destroyManager; null otherwise.
dnBRAW_Manager* theManager();
dnBRAW_Manager& createManager();
void destroyManager();
