// The decode engine: one manager per process that owns the RAW SDK's codecs, the registry of every clip the
// process opened (a clip's ID is its place in the registry, kept until the manager is released), the queue of
// decode jobs with the requests they carry, and the status that says whether decoding is possible at all.
// This file brings the manager up and down and keeps the registry; the codecs, the queue and the clips' data
// (source-settings records, reloads) have files of their own.
#include "Manager.h"

#include "Callback.h"
#include "ProductInfo.h"
#include "dnLogging.h"

#include <algorithm>

namespace
{
std::unique_ptr<dnBRAW_Manager> g_manager;
} // namespace

std::wstring dnBRAW_Manager::abnormalError(const wchar_t* head)
{
    return std::wstring(head) + L" : Abnormal error. Please send us a bug report ! " + kBugReportAddress +
           L" You can contact us at " + kSupportEmailAddress;
}

dnBRAW_Manager* theManager()
{
    return g_manager.get();
}

dnBRAW_Manager& createManager()
{
    g_manager = std::make_unique<dnBRAW_Manager>();
    return *g_manager;
}

void destroyManager()
{
    g_manager.reset();
}

dnBRAW_Manager::dnBRAW_Manager()
{
    setResult(m_errorInfo, abnormalError(L"Blackmagic is not initialized"), false);
    dnMutexLock lock(ClipsMutex, "ClipsMutex", __FILE__, "dnBRAW_Manager");
    m_clips.clear();
}

dnBRAW_Manager::~dnBRAW_Manager()
{
    Release();
}

uint32_t dnBRAW_Manager::Release() NO_THREAD_SAFETY_ANALYSIS
{
    if (m_codec)
        m_codec->FlushJobs();
    if (m_GPUCodec)
        m_GPUCodec->FlushJobs();
    // At shutdown no other thread touches the registry, so the clips are walked without its lock.
    for (auto& clip : m_clips)
        clip->releaseSdkClips();
    m_codec.reset();
    m_GPUCodec.reset();
    for (auto& clip : m_clips)
        clip.reset();
    {
        dnMutexLock lock(ClipsMutex, "ClipsMutex", __FILE__, "Release");
        m_clips.clear();
    }
    m_callback.reset();
    return 0;
}

dnBRAW_Clip* dnBRAW_Manager::GetClip(uint64_t clipID)
{
    dnMutexLock lock(ClipsMutex, "ClipsMutex", __FILE__, "GetClip");
    return clipID < m_clips.size() ? m_clips[clipID].get() : nullptr;
}

bool dnBRAW_Manager::GetClipIDFromFilepath(const std::wstring& path, uint64_t& clipID)
{
    dnMutexLock lock(ClipsMutex, "ClipsMutex", __FILE__, "GetClipIDFromFilepath");
    for (const auto& clip : m_clips)
    {
        if (clip->m_path == path)
        {
            clipID = clip->m_clipID;
            return true;
        }
    }
    return false;
}

uint32_t dnBRAW_Manager::AddClipIfNew(const std::wstring& path, uint64_t& clipID, bool* found)
{
    const char* function = "AddClipIfNew";
    dnBRAW_Manager* manager = theManager();
    if (manager == nullptr)
        return 1;
    DN_LOG(LogLevel::Info, function, L"Calling AddClipIfNew with path : " + path);
    if (manager->GetClipIDFromFilepath(path, clipID))
    {
        DN_LOG(LogLevel::Info, function, L"Clip has been found. ID : " + std::to_wstring(clipID));
        if (found != nullptr)
            *found = true;
        return 0;
    }
    DN_LOG(LogLevel::Info, function, L"Clip has not been found : need to add it");
    if (found != nullptr)
        *found = false;
    return manager->AddClip(path, clipID);
}

uint32_t dnBRAW_Manager::AddClip(const std::wstring& path, uint64_t& clipID)
{
    const char* function = "AddClip";
    DN_LOG(LogLevel::Info, function, L"Calling AddClip");
    m_lastResult = 0;
    if (m_errorInfo.failed != 0)
        return 1;
    dnMutexLock lock(ClipsMutex, "ClipsMutex", __FILE__, function);
    const uint64_t newID = m_clips.size();
    auto clip = std::make_unique<dnBRAW_Clip>(newID, path);
    DN_LOG(LogLevel::Info, function, L"Opening new clip");
    HRESULT result = m_codec->OpenClip(clip->m_pathBstr.get(), clip->m_BM.put());
    if (SUCCEEDED(result) && !clip->m_BM)
    {
        DN_LOG(LogLevel::Err, function, L"Opening new clip worked but newClip->m_BM is nullptr, weird !");
        result = 1;
    }
    else if (SUCCEEDED(result))
    {
        const ResultStatus status = clip->init();
        if (status.failed != 0)
        {
            DN_LOG(LogLevel::Err, function,
                   std::wstring(L"Error while initilizing Clip : ") + status.message);
            result = 1;
        }
    }
    if (result == S_OK)
    {
        m_clips.push_back(std::move(clip));
        clipID = newID;
        DN_LOG(LogLevel::Info, function, L"New Clip with ID #" + std::to_wstring(newID) + L" initialized !");
    }
    m_lastResult = result;
    DN_LOG(LogLevel::Info, function,
           L"Number of clips in memory : " +
               std::to_wstring(std::count_if(m_clips.begin(), m_clips.end(),
                                             [](const auto& registered)
                                             { return registered->m_initialized != 0; })));
    if (result != S_OK)
        DN_LOG(LogLevel::Err, function, L"Opening clip did not work !");
    return static_cast<uint32_t>(result);
}
