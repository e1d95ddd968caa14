#pragma once
// The process-wide RAW SDK instance: the SDK factory loaded from the plug-in folder and, when GPU decoding
// is wanted in this deliverable, one device record per GPU pipeline.
#include "braw/BlackmagicRawAPI.h"
#include "com/ComPtr.h"

#include <cstdint>
#include <memory>
#include <string>

enum class PluginKind : uint8_t
{
    Importer = 1,
    SourceSettings = 2,
    LayerSettings = 3,
    Desktop = 4
};

enum class GPUFramework : uint8_t
{
    Unknown = 0,
    CUDA = 1,
    OpenCL = 2,
    Metal = 3
};

// Only a library of exactly this size is the SDK this system was built for.
constexpr int64_t kCurrentSdkLibrarySize = 5836832;

struct dnBRAW_PipelineDevice
{
    BlackmagicRawInstructionSet m_instructionSet = 0;
    uint32_t m_index = 0;
    corvanta::com::ComPtr<IBlackmagicRawPipelineDevice> m_device;
    corvanta::com::UniqueBstr m_name;
    corvanta::com::UniqueBstr m_pipelineName;
    BlackmagicRawInterop m_interop = blackmagicRawInteropNone;
    void* m_commandQueue = nullptr;
    void* m_context = nullptr;

    uint32_t release();
};

struct dnBRAW_Instance
{
    bool BMInit = false;
    corvanta::com::UniqueBstr m_sdkFolder;
    PluginKind m_pluginKind = PluginKind::Importer;
    corvanta::com::ComPtr<IBlackmagicRawFactory> m_factory;
    bool m_GPUEnabled = false;
    std::unique_ptr<dnBRAW_PipelineDevice> m_cudaDevice;
    std::unique_ptr<dnBRAW_PipelineDevice> m_openCLDevice;
    std::unique_ptr<dnBRAW_PipelineDevice> m_metalDevice;
    // Where the CUDA runtime is looked for: the folder of the module holding the engine.
    std::wstring m_moduleFolder;
};

// The process-wide instance, set by createInstance and cleared by releaseInstance; null otherwise.
dnBRAW_Instance* theInstance();
dnBRAW_Instance& createInstance(PluginKind kind);
void releaseInstance();

// The folder of the module holding this code, with its trailing separator.
std::wstring engineModuleFolder();
// The common plug-in folder shared by the hosts, below the system root.
std::wstring commonPluginFolder();

// Brings the process-wide instance up once, with the GPU wish of the options: the SDK from the engine's
// module folder, else from the common folder. The second form names the module folder, as a host
// simulator or a test that places the plug-in folder itself does.
void initBM();
void initBM(const std::wstring& moduleFolder);
// Creates the factory from the library in `folder` (ending with a separator) and enumerates the pipelines.
bool tryToInitBM(dnBRAW_Instance& instance, std::wstring folder);

bool isTheDllLastVersion(const dnBRAW_Instance& instance);
std::string pipelineDeviceInfosToString(const dnBRAW_PipelineDevice& device);
std::string getGPUFrameworkName(GPUFramework framework);
