/*
 * Finds and loads the Blackmagic RAW SDK for a single process-wide instance and records which GPU
 * devices it may decode on. initBM picks a folder, and tryToInitBM loads the SDK library from it
 * and creates the factory. When GPU decoding is enabled, enumeratePipelines walks the SDK's
 * pipelines and fills CUDA, Metal or OpenCL device records according to the plug-in kind.
 * releaseInstance drops the device records, then the factory, then the instance. The remaining
 * functions turn devices, pipelines and frameworks into log text.
 */
#include "Instance.h"

#include "CudaRuntime.h"
#include "IniOptions.h"
#include "LoadedLibrary.h"
#include "StringUtils.h"
#include "dnLogging.h"
#include "os/System.h"
#include "os/Text.h"

#include <sstream>
#include <sys/stat.h>

using corvanta::com::ComPtr;
using corvanta::com::UniqueBstr;

namespace
{
// The one instance: createInstance replaces any earlier one, and theInstance is null before it and
// after releaseInstance.
std::unique_ptr<dnBRAW_Instance> g_instance;

std::wstring withTrailingSeparator(std::wstring folder)
{
    // An empty folder stays empty; "C:/clips" becomes "C:/clips/", and "C:/clips/" is unchanged.
    if (!folder.empty() && folder.back() != L'/')
        folder += L'/';
    return folder;
}

// The SDK's loader: the library stays loaded for the life of the process, since its worker threads and
// objects may outlive any one caller.
IBlackmagicRawFactory* createFactoryFromFolder(const std::wstring& folder)
{
    ResultStatus status;
    std::unique_ptr<LoadedLibrary> library =
        LoadedLibrary::open(folder, corvanta::text::utf8ToWide(kBlackmagicRawLibraryName), status);
    // On either failure the unique_ptr unloads the library again and the caller gets a null
    // factory.
    if (!library)
        return nullptr;
    auto create = reinterpret_cast<CreateBlackmagicRawFactoryInstanceFn>(
        library->symbol(kCreateBlackmagicRawFactoryInstanceName));
    if (create == nullptr)
        return nullptr;
    // The library is kept before create runs, and the returned factory carries a reference that
    // the caller adopts.
    LoadedLibrary::keepForProcessLifetime(std::move(library));
    return create();
}

const char* pipelineName(BlackmagicRawPipeline pipeline)
{
    switch (pipeline)
    {
    case blackmagicRawPipelineCPU:
        return "CPU";
    case blackmagicRawPipelineCUDA:
        return "CUDA";
    case blackmagicRawPipelineMetal:
        return "Metal";
    case blackmagicRawPipelineOpenCL:
        return "OpenCL";
    default:
        return "Unknown";
    }
}

std::wstring bstrText(const UniqueBstr& text)
{
    return text.str();
}

// Fills a device record from the first device of `devices`; the record is dropped when there is none.
std::unique_ptr<dnBRAW_PipelineDevice> createDeviceRecord(IBlackmagicRawPipelineDeviceIterator* devices,
                                                          bool withPipelineQueue)
{
    auto record = std::make_unique<dnBRAW_PipelineDevice>();
    const HRESULT result = devices->CreateDevice(record->m_device.put());
    // A failed result and a success with a null device are both treated as no device.
    if (FAILED(result) || !record->m_device)
    {
        DN_LOG(LogLevel::Err, "tryToInitBM", L"- Error while creating Device : " + hresultToString(result));
        record->release();
        return nullptr;
    }
    IBlackmagicRawPipelineDevice* device = record->m_device.get();
    // These getters' results are not checked, so a failing one leaves its field at the default.
    device->GetInstructionSet(&record->m_instructionSet);
    device->GetIndex(&record->m_index);
    device->GetName(record->m_name.put());
    device->GetPipelineName(record->m_pipelineName.put());
    device->GetInterop(&record->m_interop);
    // Only the Metal and OpenCL records ask for the context and command queue; the pipeline value
    // read alongside them is discarded.
    if (withPipelineQueue)
    {
        BlackmagicRawPipeline pipeline = 0;
        device->GetPipeline(&pipeline, &record->m_context, &record->m_commandQueue);
    }
    DN_LOG(LogLevel::Info, "tryToInitBM", stringToWString(pipelineDeviceInfosToString(*record)));
    return record;
}

void createCudaRecord(dnBRAW_Instance& instance, IBlackmagicRawPipelineDeviceIterator* devices)
{
    DN_LOG(LogLevel::Info, "tryToInitBM", L"- Trying to load CUDA Headers next to plugins");
    std::string error;
    const bool loaded = loadCudaRuntime(error, instance.m_moduleFolder);
    // loadCudaRuntime sets the text only on failure, so this message and the next appear together.
    if (!error.empty())
        DN_LOG(LogLevel::Err, "tryToInitBM", stringToWString(error));
    if (!loaded)
    {
        DN_LOG(LogLevel::Err, "tryToInitBM", L"- CUDA Headers loading failed");
        return;
    }
    int driverVersion = 0;
    // loadCudaRuntime returned true, so cudaRuntime() is non-null here; the version call's result
    // is not checked, and driverVersion starts at 0.
    cudaRuntime()->cudaDriverGetVersion(&driverVersion);
    DN_LOG(LogLevel::Info, "tryToInitBM",
           L"- CUDA Headers loaded, cudaDriverGetVersion() = " + std::to_wstring(driverVersion));
    // The CUDA record is made only when the runtime loaded, and it has no context or command
    // queue.
    instance.m_cudaDevice = createDeviceRecord(devices, false);
}

void enumeratePipelines(dnBRAW_Instance& instance)
{
    DN_LOG(LogLevel::Info, "tryToInitBM", L"GPU Enabled - Initializing GPU pipelines");
    ComPtr<IBlackmagicRawPipelineIterator> pipelines;
    HRESULT result = instance.m_factory->CreatePipelineIterator(blackmagicRawInteropNone, pipelines.put());
    if (FAILED(result) || !pipelines)
    {
        DN_LOG(LogLevel::Err, "tryToInitBM",
               L"Error while creating Pipeline Iterator : " + hresultToString(result));
        return;
    }
    BlackmagicRawPipeline pipeline = 0;
    result = pipelines->GetPipeline(&pipeline);
    if (FAILED(result))
        DN_LOG(LogLevel::Err, "tryToInitBM", L"Getting First Pipeline error : " + hresultToString(result));
    const PluginKind kind = instance.m_pluginKind;
    const bool importerOrLayer = kind == PluginKind::Importer || kind == PluginKind::LayerSettings;
    // The loop ends on a failed GetPipeline or a zero pipeline; the result of Next is not checked.
    while (SUCCEEDED(result) && pipeline != 0)
    {
        DN_LOG(LogLevel::Info, "tryToInitBM",
               std::wstring(L"-- New Pipeline : ") + stringToWString(pipelineName(pipeline)));
        ComPtr<IBlackmagicRawPipelineDeviceIterator> devices;
        const HRESULT deviceResult = instance.m_factory->CreatePipelineDeviceIterator(
            pipeline, blackmagicRawInteropNone, devices.put());
        if (FAILED(deviceResult) || !devices)
        {
            DN_LOG(LogLevel::Err, "tryToInitBM",
                   L"- Error while creating Device Iterator : " + hresultToString(deviceResult));
            // A device iterator failure ends the whole walk, so later pipelines get no record.
            break;
        }
        // CUDA and Metal records are made for the importer and layer-settings plug-ins, OpenCL
        // only for layer settings; other kinds get none. A second matching pipeline would replace
        // the earlier record.
        if (pipeline == blackmagicRawPipelineCUDA && importerOrLayer)
            createCudaRecord(instance, devices.get());
        else if (pipeline == blackmagicRawPipelineMetal && importerOrLayer)
            instance.m_metalDevice = createDeviceRecord(devices.get(), true);
        else if (pipeline == blackmagicRawPipelineOpenCL && kind == PluginKind::LayerSettings)
            instance.m_openCLDevice = createDeviceRecord(devices.get(), true);
        devices.reset();
        pipelines->Next();
        result = pipelines->GetPipeline(&pipeline);
    }
}
} // namespace

uint32_t dnBRAW_PipelineDevice::release()
{
    // Always returns 0.
    m_device.reset();
    return 0;
}

dnBRAW_Instance* theInstance()
{
    return g_instance.get();
}

dnBRAW_Instance& createInstance(PluginKind kind)
{
    // Any previous instance is destroyed here, along with its factory and device records.
    g_instance = std::make_unique<dnBRAW_Instance>();
    g_instance->m_pluginKind = kind;
    return *g_instance;
}

void releaseInstance()
{
    if (!g_instance)
        return;
    g_instance->m_sdkFolder.put();
    // Each record drops its SDK device before the record itself goes, and all records go before
    // the factory that made them.
    for (auto* record : {&g_instance->m_cudaDevice, &g_instance->m_metalDevice, &g_instance->m_openCLDevice})
    {
        if (*record)
            (*record)->release();
        record->reset();
    }
    g_instance->m_factory.reset();
    g_instance.reset();
}

std::wstring engineModuleFolder()
{
    // The address of this function locates the module that holds it, so the result is this
    // binary's folder with a trailing '/'.
    return withTrailingSeparator(
        corvanta::os::moduleFolderOf(reinterpret_cast<const void*>(&engineModuleFolder)));
}

std::wstring commonPluginFolder()
{
    // The shared plug-in folder under the system root, tried when the module's own folder holds no
    // usable SDK.
    return withTrailingSeparator(corvanta::os::systemRoot()) +
           L"Program Files/Adobe/Common/Plug-ins/7.0/MediaCore/Corvanta/";
}

void initBM()
{
    initBM(engineModuleFolder());
}

void initBM(const std::wstring& moduleFolder)
{
    dnBRAW_Instance* instance = theInstance();
    // After a successful load BMInit is true, so later calls return at once.
    if (instance == nullptr || instance->BMInit)
        return;
    const IniOptions options = getOptions();
    // Each plug-in kind switches GPU use on through its own option, and nothing here switches it
    // off.
    if (options.gpuDecoding && instance->m_pluginKind == PluginKind::Importer)
        instance->m_GPUEnabled = true;
    if (options.aeLayerSettingsGPUEnabled && instance->m_pluginKind == PluginKind::LayerSettings)
        instance->m_GPUEnabled = true;
    instance->m_moduleFolder = withTrailingSeparator(moduleFolder);
    // The module's folder is tried first, then the shared folder; if both fail, BMInit stays false
    // and a later call tries again.
    if (!tryToInitBM(*instance, instance->m_moduleFolder))
        tryToInitBM(*instance, commonPluginFolder());
}

bool tryToInitBM(dnBRAW_Instance& instance, std::wstring folder)
{
    // An empty folder keeps the previous SDK folder.
    if (!folder.empty())
        instance.m_sdkFolder = UniqueBstr(folder);
    const std::wstring sdkFolder = bstrText(instance.m_sdkFolder);
    // BMInit is set before the factory exists and cleared below if the factory could not be
    // created.
    instance.BMInit = true;
    // This replaces any earlier factory, adopting the reference that createFactoryFromFolder
    // returned.
    instance.m_factory = ComPtr<IBlackmagicRawFactory>::adopt(createFactoryFromFolder(sdkFolder));
    if (instance.m_factory)
    {
        DN_LOG(LogLevel::Info, "tryToInitBM",
               L"Succeeded in creating IBlackmagicRawFactory with this path " + sdkFolder);
    }
    else
    {
        instance.BMInit = false;
        DN_LOG(LogLevel::Err, "tryToInitBM",
               L"Failed to create IBlackmagicRawFactory with this path " + sdkFolder);
    }
    // Pipelines are walked only with a factory and GPU decoding enabled; otherwise one warning is
    // logged.
    if (instance.BMInit && instance.m_GPUEnabled && instance.m_factory)
        enumeratePipelines(instance);
    else
        DN_LOG(LogLevel::Warn, "tryToInitBM",
               L"BMInit is maybe false, or GPU not enabled : impossible to initialize GPU pipelines");
    return instance.BMInit;
}

bool isTheDllLastVersion(const dnBRAW_Instance& instance)
{
    // The folder and file name are joined directly, so the SDK folder must end with '/', as both
    // folders initBM passes do.
    const std::string path =
        corvanta::text::wideToUtf8(bstrText(instance.m_sdkFolder)) + kBlackmagicRawLibraryName;
    struct stat status
    {
    };
    const bool read = stat(path.c_str(), &status) == 0;
    // A stat failure logs -1 and returns false.
    const int64_t size = read ? static_cast<int64_t>(status.st_size) : -1;
    DN_LOG(LogLevel::Info, "isTheDllLastVersion", L"Dll Filesize : " + std::to_wstring(size));
    // Only an exact byte-size match with kCurrentSdkLibrarySize counts as the expected library.
    return read && size == kCurrentSdkLibrarySize;
}

std::string pipelineDeviceInfosToString(const dnBRAW_PipelineDevice& device)
{
    const char* instructionSet = "Unknown";
    // Instruction sets and interops not listed here print as "Unknown".
    if (device.m_instructionSet == blackmagicRawInstructionSetSSE41)
        instructionSet = "SSE41";
    else if (device.m_instructionSet == blackmagicRawInstructionSetAVX)
        instructionSet = "AVX";
    else if (device.m_instructionSet == blackmagicRawInstructionSetAVX2)
        instructionSet = "AVX2";
    const char* interop = "Unknown";
    if (device.m_interop == blackmagicRawInteropNone)
        interop = "None";
    else if (device.m_interop == blackmagicRawInteropOpenGL)
        interop = "OpenGL";
    std::ostringstream text;
    text << "- Pipeline Infos : \n"
         << "    - Instruction set : " << instructionSet << "\n"
         << "    - Device Index : " << device.m_index << "\n"
         << "    - Interop : " << interop << "\n"
         << "    - Name : " << wstringToString(device.m_name.str()) << "\n"
         << "    - Pipeline Name : " << wstringToString(device.m_pipelineName.str());
    return text.str();
}

std::string getGPUFrameworkName(GPUFramework framework)
{
    switch (framework)
    {
    case GPUFramework::Unknown:
        return "Unknown";
    case GPUFramework::CUDA:
        return "CUDA";
    case GPUFramework::OpenCL:
        return "OPENCL";
    case GPUFramework::Metal:
        return "METAL";
    }
    // A value matching no case comes out as its number, for example 7 gives "7".
    return std::to_string(static_cast<unsigned>(framework));
}
