// What the manager keeps of each clip beyond its SDK clip: the source-settings record built from its first
// frame, and the reloads of a clip whose file changed on disk or whose sidecar was edited.
#include "Manager.h"
#include "Request.h"
#include "SourceSettingsInitialization.h"
#include "StringUtils.h"
#include "UserData.h"
#include "dnLogging.h"

using corvanta::com::ComPtr;

ResultStatus dnBRAW_Manager::getSourceSettingsInitDataFromFile(ResultStatus& status,
                                                               SourceSettingsInitData** record,
                                                               bool& generated, uint64_t clipID,
                                                               ClipMetadata* metadata)
{
    const char* function = "getSourceSettingsInitDataFromFile";
    dnBRAW_Manager* manager = theManager();
    if (manager == nullptr || manager->m_errorInfo.failed != 0)
    {
        DN_LOG(LogLevel::Err, function,
               L"getSourceSettingsInitDataFromFile - Nothing to do, BM is not init !");
        status = manager != nullptr ? manager->m_errorInfo
                                    : makeFailure(abnormalError(L"Blackmagic is not initialized"));
        return status;
    }
    if (!manager->m_codec)
    {
        DN_LOG(LogLevel::Err, function, L"getSourceSettingsInitDataFromFile - Codec is null !");
        status = makeFailure(L"Codec is null !");
        return status;
    }
    DN_LOG(LogLevel::Info, function, L"Getting Clip");
    dnBRAW_Clip* clip = manager->GetClip(clipID);
    if (clip == nullptr)
    {
        status = makeFailure(L"initClipSourceSettingsInitData - Clip is NullPtr");
        return status;
    }
    dnMutexLock lock(clip->m_initDataMutex, "InitDataMutex", __FILE__, function);
    if (clip->m_sourceSettingsInitData)
    {
        generated = false;
        DN_LOG(LogLevel::Info, function, L"ClipSourceSettingsInitData already exists for this clip !");
    }
    else
    {
        const ResultStatus built = manager->buildSourceSettingsInitData(*clip, metadata);
        if (built.failed != 0)
        {
            status = built;
            return status;
        }
        SourceSettingsInitData& fresh = *clip->m_sourceSettingsInitData;
        if (record != nullptr && *record != nullptr)
            fresh.premiereTimecodeFrames = (*record)->premiereTimecodeFrames;
        DN_LOG(LogLevel::Info, function, L"Initializing ClipSourceSettingsInitData done !");
        generated = true;
    }
    SourceSettingsInitData& cached = *clip->m_sourceSettingsInitData;
    if (record != nullptr)
    {
        if (*record != nullptr && (*record)->layerSettingsRequest != 0)
            cached.layerSettingsRequest = 1;
        *record = &cached;
    }
    clearResult(status);
    return status;
}

ResultStatus dnBRAW_Manager::buildSourceSettingsInitData(dnBRAW_Clip& clip, ClipMetadata* metadata)
{
    const char* function = "getSourceSettingsInitDataFromFile";
    DN_LOG(LogLevel::Info, function,
           L"ClipSourceSettingsInitData don't exist for this clip yet, let's generate it !");
    DN_LOG(LogLevel::Info, function, L"Fist we want to process the first frame to get Infos");
    dnBRAW_Request request(true);
    request.m_clipID = clip.m_clipID;
    request.m_frameIndex = 0;
    request.m_queueID = -1;
    const uint32_t read = ProcessFrameSync(&request, true, metadata != nullptr);
    // A failed read also comes back; its attributes would be the record defaults, not the clip's own values.
    if (read != 0 || request.failed() || !request.m_frameAttributesRead)
    {
        request.Release();
        DN_LOG(LogLevel::Err, function,
               request.jobPrefix() + L"First frame could not be read for the source settings");
        return makeFailure(L"First Frame Processing error");
    }
    DN_LOG(LogLevel::Info, function, L"Processing First Frame done. Now we initClipSourceSettingsInitData");
    // The record is built on a reference of its own: an open of the clip's path on another thread may reload
    // the clip and release the clip's SDK clip between two of the build's reads.
    const ComPtr<IBlackmagicRawClip> bmClip = sdkClip(clip.m_clipID);
    ResultStatus built;
    initClipSourceSettingsInitData(built, clip, bmClip.get(), m_codec.get(), request.m_prefs.frameAttributes);
    if (metadata != nullptr)
    {
        ClipMetadata clipPairs;
        if (dnBRAW_Clip::getClipMetadata(bmClip.get(), clipPairs) == 0)
            metadata->insert(metadata->end(), clipPairs.begin(), clipPairs.end());
        metadata->insert(metadata->end(), request.m_metadata.begin(), request.m_metadata.end());
        dnBRAW_Clip::getAudioMetadata(bmClip.get(), *metadata);
    }
    request.Release();
    if (built.failed != 0)
        DN_LOG(LogLevel::Err, function, L"Error raised in initClipSourceSettingsInitData");
    return built;
}

HRESULT dnBRAW_Manager::ReloadSidecar(uint64_t clipID)
{
    const ComPtr<IBlackmagicRawClip> main = sdkClipOf(clipID, false);
    const ComPtr<IBlackmagicRawClip> gpu = sdkClipOf(clipID, true);
    if (gpu)
        gpu->ReloadSidecarFile();
    const HRESULT result = main ? main->ReloadSidecarFile() : E_POINTER;
    dnBRAW_Clip* clip = GetClip(clipID);
    if (clip == nullptr)
        return result;
    // Counted only once both SDK clips read the new file, so a frame counted with it never shows the old one.
    ++clip->m_sidecarGeneration;
    // The camera values of the clip's description follow the sidecar; a clip not described yet gets them
    // when it is.
    dnMutexLock lock(clip->m_initDataMutex, "InitDataMutex", __FILE__, "ReloadSidecar");
    if (clip->m_sourceSettingsInitData && buildSourceSettingsInitData(*clip, nullptr).failed != 0)
        DN_LOG(LogLevel::Err, "ReloadSidecar", L"The clip's description keeps the values before the reload");
    return result;
}

namespace
{
bool firstFrameReadable(IBlackmagicRawClip* clip, const char* function)
{
    corvanta::com::ComPtr<IBlackmagicRawClipEx> clipEx;
    if (FAILED(clip->QueryInterface(IID_IBlackmagicRawClipEx, clipEx.putVoid())) || !clipEx)
    {
        DN_LOG(LogLevel::Err, function, L"Impossible to query RawClipEx");
        return true;
    }
    uint32_t size = 0;
    return SUCCEEDED(clipEx->GetBitStreamSizeBytes(0, &size));
}

// The sound as the refusal names it.
std::wstring soundText(const ClipSound& sound)
{
    if (sound == ClipSound{})
        return L"none";
    return std::to_wstring(sound.bitDepth) + L"-bit " + std::to_wstring(sound.channelCount) +
           L" channel(s) " + std::to_wstring(sound.sampleRate) + L" Hz " +
           std::to_wstring(sound.sampleCount) + L" sample frames";
}

// What differs between the clip as registered and the same path opened again: its size, frame rate, decode
// resolutions or sound, as text; empty when nothing does. A reopened clip that cannot be read counts as
// changed.
std::wstring shapeChange(const dnBRAW_Clip& registered, dnBRAW_Clip& reopened)
{
    const ResultStatus read = reopened.init();
    if (read.failed != 0)
        return read.message;
    std::wstring change;
    const auto add = [&](const std::wstring& what, const std::wstring& before, const std::wstring& after)
    {
        if (before != after)
            change += (change.empty() ? L"" : L", ") + what + L" " + before + L" then " + after;
    };
    add(L"size", resolutionToWString(registered.m_width, registered.m_height),
        resolutionToWString(reopened.m_width, reopened.m_height));
    add(L"frame rate", std::to_wstring(registered.m_frameRate), std::to_wstring(reopened.m_frameRate));
    const auto resolutions = [](const dnBRAW_Clip& clip)
    {
        std::wstring text;
        for (const ClipResolution& r : clip.m_resolutions)
            text += resolutionToWString(r.width, r.height) + L"@" + std::to_wstring(r.scale) + L" ";
        return text;
    };
    add(L"resolutions", resolutions(registered), resolutions(reopened));
    add(L"sound", soundText(registered.m_sound), soundText(reopened.m_sound));
    return change;
}
} // namespace

int reloadClipIfNeeded(dnBRAW_Manager& manager, uint64_t clipID, std::wstring* refusal)
{
    const char* function = "reloadClipIfNeeded";
    if (manager.m_errorInfo.failed)
    {
        DN_LOG(LogLevel::Err, function,
               L"reloadClipIfFirstFrameNotReadable - Nothing to do, BM is not init !");
        return 1;
    }
    if (!manager.m_codec)
    {
        DN_LOG(LogLevel::Err, function, L"reloadClipIfFirstFrameNotReadable - Codec is null !");
        return 1;
    }
    dnBRAW_Clip* clip = manager.GetClip(clipID);
    if (!clip)
    {
        DN_LOG(LogLevel::Err, function, L"reloadClipIfFirstFrameNotReadable - Clip is NullPtr");
        return 1;
    }
    // Two opens of one path may run at once, and submissions take the SDK clip under this lock too.
    dnMutexLock lock(manager.ClipsMutex, "ClipsMutex", __FILE__, function);
    // A clip whose earlier reopen failed has no SDK clip to ask: it is reopened straight away.
    bool needReload = !clip->m_BM;
    if (clip->m_BM)
    {
        needReload = !firstFrameReadable(clip->m_BM.get(), function);
        if (needReload)
            DN_LOG(LogLevel::Warn, function, L"GetBitStreamSizeBytes call returned E_FAIL => Need to reload");
        else
            DN_LOG(LogLevel::Info, function, L"No need to reload Clip");
    }
    if (!needReload)
    {
        DN_LOG(LogLevel::Info, function, L"No need to reload clip !");
        return 0;
    }
    // A job being submitted, queued or still running holds the SDK clip; releasing it under them would pull
    // it from beneath their reads. The registry's lock keeps new submissions from taking the clip while it
    // is swapped: they count themselves before they take it.
    if (dnBRAW_UserData::liveCount() > 0)
    {
        DN_LOG(LogLevel::Warn, function, L"Clip not reloaded : decode jobs are still queued");
        return 0;
    }
    DN_LOG(LogLevel::Warn, function, L"Need to reload Clip !");
    dnBRAW_Clip reopened(clipID, clip->m_path);
    const HRESULT opened = manager.m_codec->OpenClip(clip->m_pathBstr.get(), reopened.m_BM.put());
    // Either way the clip is left closed, so the next open of its path reopens it.
    if (FAILED(opened) || !reopened.m_BM)
    {
        clip->m_BM.reset();
        clip->m_GPUClip.reset();
        clip->m_initialized = 0;
        DN_LOG(LogLevel::Err, function,
               FAILED(opened) ? L"Clip reloaded failed to be opened" : L"Clip reloaded is nullptr");
        return 0;
    }
    // Every item of the clip, and every thread deciding a frame's scale, goes by the size, rate and
    // resolutions read at the first open, and every item's audio reads by the sound format and length its
    // information gave: a file replaced by another clip is refused rather than mixed in.
    if (const std::wstring change = shapeChange(*clip, reopened); !change.empty())
    {
        const std::wstring text = L"The file " + clip->m_path + L" is now another clip (" + change +
                                  L") : it is refused, and the clip keeps what it was first opened with "
                                  L"until the application is restarted.";
        DN_LOG(LogLevel::Err, function, L"Clip reloaded refused : " + text);
        if (refusal != nullptr)
            *refusal = text;
        return 0;
    }
    DN_LOG(LogLevel::Info, function, L"Clip reloaded !");
    clip->m_BM = std::move(reopened.m_BM);
    clip->m_initialized = 1;
    if (isLogLevelEnabled(LogLevel::Info))
    {
        if (firstFrameReadable(clip->m_BM.get(), function))
            DN_LOG(LogLevel::Info, function, L"Reload Clip worked !");
        else
            DN_LOG(LogLevel::Warn, function,
                   L"GetBitStreamSizeBytes call returned E_FAIL => Still a problem after reloading !");
    }
    return 0;
}
