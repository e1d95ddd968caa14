// The manager's codecs: the main codec made at bring-up (on the CUDA device when the importer decodes with
// the GPU), and the GPU codec an effect's GPU render asks for, replaced whenever the render moves to another
// framework or OpenCL context, with every clip reopened on it.
#include "Callback.h"
#include "Manager.h"
#include "ProductInfo.h"
#include "StringUtils.h"
#include "dnLogging.h"

#include <sstream>

using corvanta::com::ComPtr;

namespace
{
// Callers test only the returned pointer, so a success code that comes with a null interface is
// turned into E_NOINTERFACE to give them a failure code to log.
ComPtr<IBlackmagicRawConfiguration> configurationOf(IBlackmagicRaw* codec, HRESULT& result)
{
    ComPtr<IBlackmagicRawConfiguration> configuration;
    result = codec->QueryInterface(IID_IBlackmagicRawConfiguration, configuration.putVoid());
    if (SUCCEEDED(result) && !configuration)
        result = E_NOINTERFACE;
    return configuration;
}

// Names the pipeline for the configuration log; a value outside the four known ones yields an
// empty name, so the log line still forms.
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
    // Only the importer with the GPU on goes further; any other plugin kind keeps the main codec
    // on its default pipeline.
    if (!instance.m_GPUEnabled || instance.m_pluginKind != PluginKind::Importer)
    {
        DN_LOG(LogLevel::Info, function,
               L"dnBRAW_Manager init - No need to set the main Codec with GPU pipeline - GPU not enabled or "
               L"plugin is not importer");
    }
    else if (!instance.m_cudaDevice && !instance.m_metalDevice && !instance.m_openCLDevice)
    {
        // Any one of the three devices passes this check, though only a CUDA device is applied to
        // the main codec below.
        DN_LOG(LogLevel::Err, function,
               L"dnBRAW_Manager init - Impossible to set GPU pipeline to main Codec because no GPU pipelines "
               L"are initialized in Instance");
    }
    else
    {
        // The query result is kept only to explain a failure in the log.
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
            // A failure here is logged and nothing else, so the main codec stays on whatever
            // pipeline it had and init goes on.
            const HRESULT deviceResult = configuration->SetFromDevice(instance.m_cudaDevice->m_device.get());
            if (FAILED(deviceResult))
                DN_LOG(LogLevel::Err, function,
                       L"Error while setting " + instance.m_cudaDevice->m_pipelineName.str() +
                           L" pipeline to main Codec in setFromDevice : " + hresultToString(deviceResult));
        }
        else
        {
            // Also reached when the instance has only a Metal or OpenCL device, or a CUDA device
            // whose m_device is empty, since the main codec is moved only to CUDA.
            DN_LOG(LogLevel::Err, function,
                   L"Impossible to set GPU pipeline to main Codec because GPU pipeline is not well "
                   L"initialized in Instance");
        }
    }
}

// The instance's device of `framework`, or null (logged) when it has none that a codec can run on.
const dnBRAW_PipelineDevice* usableDevice(const dnBRAW_Instance& instance, GPUFramework framework)
{
    // Logged under "setGPUCodec" because its logs belong to the GPU codec switch.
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
        // An unknown framework returns at once, with one log line and no device check.
        return nullptr;
    }
    // A device record without its SDK device is unusable too. For example, CUDA with no
    // m_cudaDevice logs twice (above and here), while a present record with an empty m_device logs
    // only here.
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
    // A codec separate from m_codec, made by the instance's factory, so the main codec keeps its
    // own pipeline.
    HRESULT result = instance.m_factory->CreateCodec(codec.put());
    if (FAILED(result) || !codec)
    {
        DN_LOG(LogLevel::Err, function,
               L"Impossible to create new Codec : " + hresultToString(FAILED(result) ? result : E_POINTER));
        return {};
    }
    // The new codec reports to the manager's own callback, the same object the main codec uses.
    result = codec->SetCallback(&callback);
    // Any code other than S_OK refuses the codec, success codes included; returning empty releases
    // it.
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
    // OpenCL is bound to the host's context and queue so the decoder's buffers live where the host
    // renders; the other frameworks ignore both and take the instance's device.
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

// Returns 1 when the instance is missing or the manager is not in its error state, and otherwise
// the last SDK result as a uint32_t, 0 meaning success.
uint32_t dnBRAW_Manager::init()
{
    const char* function = "init";
    dnBRAW_Instance* instance = theInstance();
    if (instance == nullptr)
    {
        DN_LOG(LogLevel::Err, function, L"dnBRAW_Manager init - Instance is nullptr !");
        return 1;
    }
    // m_errorInfo must still be in its failed state here, so a second call after a successful init
    // returns 1 without touching the codec.
    if (m_errorInfo.failed == 0)
    {
        DN_LOG(LogLevel::Err, function, L"m_errorInfo should be on Error at init");
        return 1;
    }
    clearResult(m_errorInfo);
    // The user-facing text goes to m_errorInfo, and the log gets the short form.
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
        // Returns the stored last result, not a fixed code; the reason is in m_errorInfo.
        return static_cast<uint32_t>(m_lastResult.load());
    }
    // m_lastResult records the factory's result before the check, so a failure is what init
    // returns.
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
    // Done before the callback is set, and its failures do not fail init.
    setMainCodecGPUPipeline(*instance, m_codec.get());
    // The manager owns this callback and later hands it to every GPU codec; replaceGPUCodec
    // refuses to run while it is null.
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
        // The configuration is queried only when Info lines would be written.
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
    // The getters' results are not checked, so a failing getter leaves its default (0, false or
    // CPU) in the log.
    configuration->GetCPUThreads(&threads);
    configuration->GetMaxCPUThreadCount(&maxThreads);
    configuration->IsPipelineSupported(blackmagicRawPipelineCPU, &cpu);
    configuration->IsPipelineSupported(blackmagicRawPipelineCUDA, &cuda);
    configuration->IsPipelineSupported(blackmagicRawPipelineMetal, &metal);
    configuration->IsPipelineSupported(blackmagicRawPipelineOpenCL, &openCL);
    configuration->GetWriteMetadataPerFrame(&writePerFrame);
    // Only the pipeline kind is needed, so its context and queue are not asked for.
    configuration->GetPipeline(&pipeline, nullptr, nullptr);
    std::wostringstream text;
    // The bools stream as 1 or 0.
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

uint32_t dnBRAW_Manager::setGPUCodec(GPUFramework framework, void* context, void* commandQueue)
{
    // Works on the global manager, not on `this`. It returns 0 when the codec already fits or was
    // replaced, and 1 otherwise.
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
    // The exclusive lock waits for every shared holder, such as queued GPU submissions, joins and
    // GPU clip opens, before the codec may change.
    dnExclusiveLock lock(manager->GPUCodecMutex, "GPUCodecMutex", __FILE__, "setGPUCodec");
    return manager->replaceGPUCodec(framework, context, commandQueue);
}

bool dnBRAW_Manager::alreadyOn(GPUFramework framework, void* context, void* commandQueue)
{
    // For CUDA and Metal the context and queue are ignored: asking for CUDA twice with different
    // contexts counts as already on.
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
    // Must run under the exclusive GPUCodecMutex, since it swaps m_GPUCodec and the GPU clips.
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
    // Every check and creation below happens before any state changes, so a failure leaves the old
    // codec, its clips and m_GPUFramework, m_GPUContext and m_GPUCommandQueue as they were.
    const dnBRAW_PipelineDevice* device = usableDevice(*instance, framework);
    if (device == nullptr)
        return 1;
    ComPtr<IBlackmagicRaw> codec = newCodec(*instance, *m_callback);
    if (!codec || !setCodecPipeline(codec.get(), framework, *device, context, commandQueue))
        return 1;
    // Clips are reopened on the new codec before the swap; a clip that fails keeps a null
    // m_GPUClip, which createGPUClipIfNeeded can fill later.
    std::vector<ComPtr<IBlackmagicRawClip>> retiredClips = reopenClipsOn(codec.get());
    // The old codec is held here so it can be flushed after the swap.
    ComPtr<IBlackmagicRaw> retiredCodec = std::move(m_GPUCodec);
    m_GPUCodec = std::move(codec);
    m_GPUFramework = framework;
    m_GPUContext = context;
    m_GPUCommandQueue = commandQueue;
    // Jobs sent to the old codec before the swap still run on its clips: they finish before either goes.
    if (retiredCodec)
        retiredCodec->FlushJobs();
    // The old clips go before their codec, which opened them.
    retiredClips.clear();
    retiredCodec.reset();
    return 0;
}

std::vector<ComPtr<IBlackmagicRawClip>> dnBRAW_Manager::reopenClipsOn(IBlackmagicRaw* codec)
{
    const char* function = "setGPUCodec";
    // Returns the clips' previous GPU handles, so the caller releases them only after flushing
    // their codec.
    std::vector<ComPtr<IBlackmagicRawClip>> retiredClips;
    // ClipsMutex is held for the whole loop, so no clip is read or opened on a mix of codecs.
    dnMutexLock clipsLock(ClipsMutex, "ClipsMutex", __FILE__, function);
    for (auto& clip : m_clips)
    {
        // Moving the old handle out empties the slot that put() then fills.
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
    // GPUCodecMutex before ClipsMutex, the same order replaceGPUCodec and reopenClipsOn use, so
    // the two paths cannot wait on each other.
    dnSharedLock gpuLock(manager->GPUCodecMutex, "GPUCodecMutex", __FILE__, function);
    dnMutexLock clipsLock(manager->ClipsMutex, "ClipsMutex", __FILE__, function);
    // Nothing to do when the clip is already open or there is no GPU codec yet; reopenClipsOn
    // opens it once a codec is set.
    if (clip.m_GPUClip || !manager->m_GPUCodec)
        return;
    DN_LOG(LogLevel::Info, function, L"Opening Clip on GPU Codec");
    const HRESULT result = manager->m_GPUCodec->OpenClip(clip.m_pathBstr.get(), clip.m_GPUClip.put());
    // As in reopenClipsOn, a success code with a null clip is logged as E_POINTER and leaves
    // m_GPUClip empty.
    if (FAILED(result) || !clip.m_GPUClip)
    {
        clip.m_GPUClip.reset();
        DN_LOG(LogLevel::Err, function,
               L"Impossible to OpenClip on GPU Codec : " +
                   hresultToString(FAILED(result) ? result : E_POINTER));
    }
}
