#include "Manager.h"

#include "AttributesSetter.h"
#include "Callback.h"
#include "ProductInfo.h"
#include "Request.h"
#include "SourceSettingsInitialization.h"
#include "StringUtils.h"
#include "UserData.h"
#include "dnLogging.h"

#include <algorithm>
#include <optional>
#include <sstream>
#include <stdexcept>

using corvanta::com::ComPtr;

namespace
{
std::unique_ptr<dnBRAW_Manager> g_manager;

// The source-settings effect and the desktop program only read a clip's first frame for its attributes and
// metadata: every job of theirs stops after the read and never carries clip processing attributes.
bool readsMetadataOnly()
{
    const dnBRAW_Instance* instance = theInstance();
    if (instance == nullptr)
        return false;
    const PluginKind kind = instance->m_pluginKind;
    return kind == PluginKind::SourceSettings || kind == PluginKind::Desktop;
}

std::wstring abnormalError(const wchar_t* head)
{
    return std::wstring(head) + L" : Abnormal error. Please send us a bug report ! " + kBugReportAddress +
           L" You can contact us at " + kSupportEmailAddress;
}

ComPtr<IBlackmagicRawConfiguration> configurationOf(IBlackmagicRaw* codec, HRESULT& result)
{
    ComPtr<IBlackmagicRawConfiguration> configuration;
    result = codec->QueryInterface(IID_IBlackmagicRawConfiguration, configuration.putVoid());
    if (SUCCEEDED(result) && !configuration)
        result = E_NOINTERFACE;
    return configuration;
}

const wchar_t* currentPipelineName(BlackmagicRawPipeline pipeline)
{
    switch (pipeline)
    {
    case blackmagicRawPipelineCPU:
        return L"CPU";
    case blackmagicRawPipelineCUDA:
        return L"CUDA";
    case blackmagicRawPipelineMetal:
        return L"Metal";
    case blackmagicRawPipelineOpenCL:
        return L"OpenCL";
    default:
        return L"";
    }
}

// The importer with the GPU on decodes on the CUDA device with its main codec too; failures are logged and
// leave the codec as it was.
void setMainCodecGPUPipeline(const dnBRAW_Instance& instance, IBlackmagicRaw* codec)
{
    const char* function = "init";
    if (!instance.m_GPUEnabled || instance.m_pluginKind != PluginKind::Importer)
    {
        DN_LOG(LogLevel::Info, function,
               L"dnBRAW_Manager init - No need to set the main Codec with GPU pipeline - GPU not enabled or "
               L"plugin is not importer");
    }
    else if (!instance.m_cudaDevice && !instance.m_metalDevice && !instance.m_openCLDevice)
    {
        DN_LOG(LogLevel::Err, function,
               L"dnBRAW_Manager init - Impossible to set GPU pipeline to main Codec because no GPU pipelines "
               L"are initialized in Instance");
    }
    else
    {
        HRESULT queryResult = S_OK;
        const ComPtr<IBlackmagicRawConfiguration> configuration = configurationOf(codec, queryResult);
        if (!configuration)
        {
            DN_LOG(LogLevel::Err, function,
                   L"dnBRAW_Manager init - Impossible to query Configuration from Codec : " +
                       hresultToString(queryResult));
        }
        else if (instance.m_cudaDevice && instance.m_cudaDevice->m_device)
        {
            const HRESULT deviceResult = configuration->SetFromDevice(instance.m_cudaDevice->m_device.get());
            if (FAILED(deviceResult))
                DN_LOG(LogLevel::Err, function,
                       L"Error while setting " + instance.m_cudaDevice->m_pipelineName.str() +
                           L" pipeline to main Codec in setFromDevice : " + hresultToString(deviceResult));
        }
        else
        {
            DN_LOG(LogLevel::Err, function,
                   L"Impossible to set GPU pipeline to main Codec because GPU pipeline is not well "
                   L"initialized in Instance");
        }
    }
}

// The instance's device of `framework`, or null (logged) when it has none that a codec can run on.
const dnBRAW_PipelineDevice* usableDevice(const dnBRAW_Instance& instance, GPUFramework framework)
{
    const char* function = "setGPUCodec";
    const dnBRAW_PipelineDevice* device = nullptr;
    switch (framework)
    {
    case GPUFramework::CUDA:
        device = instance.m_cudaDevice.get();
        if (device == nullptr)
            DN_LOG(LogLevel::Err, function, L"Pipeline CUDA Nullptr !");
        break;
    case GPUFramework::OpenCL:
        device = instance.m_openCLDevice.get();
        if (device == nullptr)
            DN_LOG(LogLevel::Err, function, L"Pipeline OpenCL Nullptr !");
        break;
    case GPUFramework::Metal:
        device = instance.m_metalDevice.get();
        if (device == nullptr)
            DN_LOG(LogLevel::Err, function, L"Pipeline Metal Nullptr !");
        break;
    default:
        DN_LOG(LogLevel::Err, function, L"Framework unknown !");
        return nullptr;
    }
    if (device == nullptr || !device->m_device)
    {
        DN_LOG(LogLevel::Err, function, L"Device is nullptr - Impossible to setup GPU Codec");
        return nullptr;
    }
    return device;
}

// A codec of its own for the GPU, calling back into `callback`; null (logged) on failure.
ComPtr<IBlackmagicRaw> newCodec(dnBRAW_Instance& instance, dnBRAW_Manager_Callback& callback)
{
    const char* function = "setGPUCodec";
    ComPtr<IBlackmagicRaw> codec;
    HRESULT result = instance.m_factory->CreateCodec(codec.put());
    if (FAILED(result) || !codec)
    {
        DN_LOG(LogLevel::Err, function,
               L"Impossible to create new Codec : " + hresultToString(FAILED(result) ? result : E_POINTER));
        return {};
    }
    result = codec->SetCallback(&callback);
    if (result != S_OK)
    {
        DN_LOG(LogLevel::Err, function,
               L"Impossible to set Callback on new Codec : " + hresultToString(result));
        return {};
    }
    return codec;
}

// Puts `codec` on the pipeline of `framework`: OpenCL on the host's context and queue, the others on the
// device. False (logged) on failure.
bool setCodecPipeline(IBlackmagicRaw* codec, GPUFramework framework, const dnBRAW_PipelineDevice& device,
                      void* context, void* commandQueue)
{
    const char* function = "setGPUCodec";
    HRESULT result = S_OK;
    const ComPtr<IBlackmagicRawConfiguration> configuration = configurationOf(codec, result);
    if (!configuration)
    {
        DN_LOG(LogLevel::Err, function,
               L"Impossible to query Config on new Codec : " + hresultToString(result));
        return false;
    }
    if (framework == GPUFramework::OpenCL)
    {
        result = configuration->SetPipeline(blackmagicRawPipelineOpenCL, context, commandQueue);
        if (FAILED(result))
        {
            DN_LOG(LogLevel::Err, function,
                   L"Impossible to Set OpenCL pipeline on new Codec: " + hresultToString(result));
            return false;
        }
    }
    else
    {
        result = configuration->SetFromDevice(device.m_device.get());
        if (FAILED(result))
        {
            DN_LOG(LogLevel::Err, function,
                   L"Impossible to SetFromDevice on new Codec : " + hresultToString(result));
            return false;
        }
    }
    return true;
}
} // namespace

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

uint32_t dnBRAW_Manager::init()
{
    const char* function = "init";
    dnBRAW_Instance* instance = theInstance();
    if (instance == nullptr)
    {
        DN_LOG(LogLevel::Err, function, L"dnBRAW_Manager init - Instance is nullptr !");
        return 1;
    }
    if (m_errorInfo.failed == 0)
    {
        DN_LOG(LogLevel::Err, function, L"m_errorInfo should be on Error at init");
        return 1;
    }
    clearResult(m_errorInfo);
    if (!instance->BMInit)
    {
        setResult(
            m_errorInfo,
            std::wstring(L"BlackmagicRawAPI.dll file hasn't been found next to Corvanta plugins. Please "
                         L"reinstall Corvanta from ") +
                kDownloadAddress + L" !",
            false);
        DN_LOG(LogLevel::Err, function, L"dnBRAW_Manager init - Instance BMInit was false");
        return 1;
    }
    if (!isTheDllLastVersion(*instance))
    {
        setResult(
            m_errorInfo,
            std::wstring(L"BlackmagicRawAPI.dll file is present next to Corvanta plugins, but it's an older "
                         L"version. Please try to reinstall Corvanta from ") +
                kDownloadAddress + L". If it does not solve the problem ",
            false);
        DN_LOG(LogLevel::Err, function,
               L"dnBRAW_Manager init - BlackmagicRawAPI seems to be an old version.");
        return static_cast<uint32_t>(m_lastResult.load());
    }
    HRESULT result = instance->m_factory->CreateCodec(m_codec.put());
    m_lastResult = result;
    if (FAILED(result) || !m_codec)
    {
        setResult(m_errorInfo, abnormalError(L"Blackmagic Factory creation error"), false);
        DN_LOG(LogLevel::Err, function,
               L"dnBRAW_Manager init - Failed to create IBlackmagicRaw (CreateCodec function) : " +
                   hresultToString(result));
        return static_cast<uint32_t>(m_lastResult.load());
    }
    setMainCodecGPUPipeline(*instance, m_codec.get());
    m_callback = std::make_unique<dnBRAW_Manager_Callback>();
    result = m_codec->SetCallback(m_callback.get());
    m_lastResult = result;
    if (result != S_OK)
    {
        setResult(m_errorInfo, abnormalError(L"Blackmagic Callback setting error"), false);
        DN_LOG(LogLevel::Err, function, L"dnBRAW_Manager init - Failed to set IBlackmagicRawCallback!");
    }
    else if (isLogLevelEnabled(LogLevel::Info))
    {
        logCodecConfiguration();
    }
    return static_cast<uint32_t>(m_lastResult.load());
}

void dnBRAW_Manager::logCodecConfiguration()
{
    HRESULT result = S_OK;
    const ComPtr<IBlackmagicRawConfiguration> configuration = configurationOf(m_codec.get(), result);
    if (!configuration)
    {
        DN_LOG(LogLevel::Err, "init", L"Blackmagic Query Constant error for RawConfiguration");
        return;
    }
    uint32_t threads = 0;
    uint32_t maxThreads = 0;
    bool writePerFrame = false;
    bool cpu = false;
    bool cuda = false;
    bool metal = false;
    bool openCL = false;
    BlackmagicRawPipeline pipeline = blackmagicRawPipelineCPU;
    configuration->GetCPUThreads(&threads);
    configuration->GetMaxCPUThreadCount(&maxThreads);
    configuration->IsPipelineSupported(blackmagicRawPipelineCPU, &cpu);
    configuration->IsPipelineSupported(blackmagicRawPipelineCUDA, &cuda);
    configuration->IsPipelineSupported(blackmagicRawPipelineMetal, &metal);
    configuration->IsPipelineSupported(blackmagicRawPipelineOpenCL, &openCL);
    configuration->GetWriteMetadataPerFrame(&writePerFrame);
    configuration->GetPipeline(&pipeline, nullptr, nullptr);
    std::wostringstream text;
    text << L"Thread : \n"
         << L"    - Count : " << threads << L"\n"
         << L"    - MaxCount : " << maxThreads << L"\n"
         << L"WriteMetadataPerFrame : " << writePerFrame << L"\n"
         << L"Pipeline supported : \n"
         << L"    - CPU : " << cpu << L"\n"
         << L"    - CUDA : " << cuda << L"\n"
         << L"    - METAL : " << metal << L"\n"
         << L"    - OPENCL : " << openCL << L"\n"
         << L"Current Pipeline : " << currentPipelineName(pipeline);
    DN_LOG(LogLevel::Info, "init", text.str());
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

HRESULT dnBRAW_Manager::ReloadSidecar(uint64_t clipID)
{
    const ComPtr<IBlackmagicRawClip> main = sdkClipOf(clipID, false);
    const ComPtr<IBlackmagicRawClip> gpu = sdkClipOf(clipID, true);
    if (gpu)
        gpu->ReloadSidecarFile();
    return main ? main->ReloadSidecarFile() : E_POINTER;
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

uint32_t dnBRAW_Manager::setGPUCodec(GPUFramework framework, void* context, void* commandQueue)
{
    dnBRAW_Manager* manager = theManager();
    if (manager == nullptr)
    {
        DN_LOG(LogLevel::Err, "setGPUCodec", L"setGPUCodec - Manager is nullptr");
        return 1;
    }
    // Hosts call this before every GPU render: a call that changes nothing must not wait for the GPU
    // decodes in flight, which hold the lock shared.
    {
        dnSharedLock lock(manager->GPUCodecMutex, "GPUCodecMutex", __FILE__, "setGPUCodec");
        if (manager->alreadyOn(framework, context, commandQueue))
            return 0;
    }
    dnExclusiveLock lock(manager->GPUCodecMutex, "GPUCodecMutex", __FILE__, "setGPUCodec");
    return manager->replaceGPUCodec(framework, context, commandQueue);
}

bool dnBRAW_Manager::alreadyOn(GPUFramework framework, void* context, void* commandQueue)
{
    if (framework != m_GPUFramework)
        return false;
    // An OpenCL codec belongs to one host context and queue; the decoder's buffers live in that context.
    if (framework == GPUFramework::OpenCL && (context != m_GPUContext || commandQueue != m_GPUCommandQueue))
        return false;
    DN_LOG(LogLevel::Info, "setGPUCodec", L"GPU Codec is already set to the good framework");
    return true;
}

uint32_t dnBRAW_Manager::replaceGPUCodec(GPUFramework framework, void* context, void* commandQueue)
{
    const char* function = "setGPUCodec";
    // Another thread may have made the same switch between the shared check and the exclusive lock.
    if (alreadyOn(framework, context, commandQueue))
        return 0;
    DN_LOG(LogLevel::Info, function,
           L"Setting GPU Codec to " + stringToWString(getGPUFrameworkName(framework)));
    dnBRAW_Instance* instance = theInstance();
    if (instance == nullptr || !instance->m_factory || !m_callback)
    {
        DN_LOG(LogLevel::Err, function, L"setGPUCodec - Blackmagic is not initialized");
        return 1;
    }
    const dnBRAW_PipelineDevice* device = usableDevice(*instance, framework);
    if (device == nullptr)
        return 1;
    ComPtr<IBlackmagicRaw> codec = newCodec(*instance, *m_callback);
    if (!codec || !setCodecPipeline(codec.get(), framework, *device, context, commandQueue))
        return 1;
    std::vector<ComPtr<IBlackmagicRawClip>> retiredClips = reopenClipsOn(codec.get());
    ComPtr<IBlackmagicRaw> retiredCodec = std::move(m_GPUCodec);
    m_GPUCodec = std::move(codec);
    m_GPUFramework = framework;
    m_GPUContext = context;
    m_GPUCommandQueue = commandQueue;
    // Jobs sent to the old codec before the swap still run on its clips: they finish before either goes.
    if (retiredCodec)
        retiredCodec->FlushJobs();
    retiredClips.clear();
    retiredCodec.reset();
    return 0;
}

std::vector<ComPtr<IBlackmagicRawClip>> dnBRAW_Manager::reopenClipsOn(IBlackmagicRaw* codec)
{
    const char* function = "setGPUCodec";
    std::vector<ComPtr<IBlackmagicRawClip>> retiredClips;
    dnMutexLock clipsLock(ClipsMutex, "ClipsMutex", __FILE__, function);
    for (auto& clip : m_clips)
    {
        retiredClips.push_back(std::move(clip->m_GPUClip));
        const HRESULT opened = codec->OpenClip(clip->m_pathBstr.get(), clip->m_GPUClip.put());
        if (FAILED(opened) || !clip->m_GPUClip)
        {
            clip->m_GPUClip.reset();
            DN_LOG(LogLevel::Err, function,
                   L"Impossible to OpenClip : " + clip->m_path + L" : " +
                       hresultToString(FAILED(opened) ? opened : E_POINTER));
        }
    }
    return retiredClips;
}

void dnBRAW_Manager::createGPUClipIfNeeded(dnBRAW_Clip& clip)
{
    const char* function = "createGPUClipIfNeeded";
    dnBRAW_Manager* manager = theManager();
    if (manager == nullptr)
        return;
    dnSharedLock gpuLock(manager->GPUCodecMutex, "GPUCodecMutex", __FILE__, function);
    dnMutexLock clipsLock(manager->ClipsMutex, "ClipsMutex", __FILE__, function);
    if (clip.m_GPUClip || !manager->m_GPUCodec)
        return;
    DN_LOG(LogLevel::Info, function, L"Opening Clip on GPU Codec");
    const HRESULT result = manager->m_GPUCodec->OpenClip(clip.m_pathBstr.get(), clip.m_GPUClip.put());
    if (FAILED(result) || !clip.m_GPUClip)
    {
        clip.m_GPUClip.reset();
        DN_LOG(LogLevel::Err, function,
               L"Impossible to OpenClip on GPU Codec : " +
                   hresultToString(FAILED(result) ? result : E_POINTER));
    }
}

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

// What differs between the clip as registered and the same path opened again: its size, frame rate or
// decode resolutions, as text; empty when nothing does. A reopened clip that cannot be read counts as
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
    // resolutions read at the first open: a file replaced by another clip is refused rather than mixed in.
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
