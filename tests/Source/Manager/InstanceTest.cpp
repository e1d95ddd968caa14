/*
 * Tests how an instance finds the SDK library and the CUDA runtime, and which GPU device records
 * it builds. The helpers make module folders under the test profile with copies of the plug-in
 * folder's library, and write the GPU options before an instance is created and initialised. A
 * parameterised suite checks each plug-in kind against the two GPU options. Other tests cover the
 * common-folder fallback, a repeated init, missing or foreign libraries, the exact-size version
 * check, refused relative paths, and the text of framework names and device records.
 */
#include "CudaRuntime.h"
#include "EngineTestSupport.h"
#include "IniOptions.h"
#include "os/System.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace corvanta::test;

namespace
{
// A module folder of the test's own, holding a copy of the SDK library cut or grown to `size` bytes.
fs::path folderWithLibrary(const fs::path& root, const std::string& name, std::optional<uintmax_t> size)
{
    // With no size the folder stays empty, which is how a folder without the SDK is modelled.
    // resize_file truncates or zero-pads the copy, so only its length differs from the original.
    const fs::path folder = root / name;
    fs::create_directories(folder);
    if (size)
    {
        fs::copy_file(pluginFolder() / "BlackmagicRawAPI.dll", folder / "BlackmagicRawAPI.dll");
        fs::resize_file(folder / "BlackmagicRawAPI.dll", *size);
    }
    return folder;
}

// Every test here calls this before createInstance, so the instance is created with these
// switches.
void setGpuOptions(bool gpuDecoding, bool aeGpu)
{
    IniOptions options = getOptions();
    options.gpuDecoding = gpuDecoding;
    options.aeLayerSettingsGPUEnabled = aeGpu;
    setOptions(options);
}
} // namespace

class InstanceTest : public EngineTest
{
};

// One row of the kind-by-options table: the two options fed in, then what the instance is expected
// to show.
struct GpuCase
{
    PluginKind kind;
    bool gpuDecoding;
    bool aeGpu;
    // Expected value of m_GPUEnabled. When it is false, the log must also hold the warning that
    // GPU pipelines cannot be initialised.
    bool gpuEnabled;
    // CUDA and Metal records both follow the kind and its option.
    bool deviceRecords;
};

// The stand-in offers a simulated Metal device only while a test switches it on.
struct SimulatedMetalDevice
{
    // The environment is process-wide, so the destructor removes the variable and later tests see
    // no Metal device.
    SimulatedMetalDevice() { setenv("CORVANTA_METAL_SIMULATED_DEVICE", "1", 1); }
    ~SimulatedMetalDevice() { unsetenv("CORVANTA_METAL_SIMULATED_DEVICE"); }
    SimulatedMetalDevice(const SimulatedMetalDevice&) = delete;
    SimulatedMetalDevice& operator=(const SimulatedMetalDevice&) = delete;
};

void PrintTo(const GpuCase& c, std::ostream* out)
{
    PrintTo(c.kind, out);
    *out << (c.gpuDecoding ? " gpuDecoding" : "") << (c.aeGpu ? " aeGpu" : "")
         << (c.gpuEnabled ? " gpuEnabled" : "") << (c.deviceRecords ? " deviceRecords" : "");
}

class InstanceGpuTest : public EngineTest, public ::testing::WithParamInterface<GpuCase>
{
};

// The simulated CUDA and Metal devices of the stand-in are on, so every kind that may use them gets their
// records.
TEST_P(InstanceGpuTest, KindAndOptionsDecideTheGpuPipelines)
{
    const GpuCase& c = GetParam();
    setenv("CORVANTA_CUDA_SIMULATED_DEVICE", "1", 1);
    // The guard lives until the end of the test, so it covers initBM below.
    const SimulatedMetalDevice metal;
    setGpuOptions(c.gpuDecoding, c.aeGpu);
    dnBRAW_Instance& instance = createInstance(c.kind);
    initBM(folderText(pluginFolder()));
    ASSERT_TRUE(instance.BMInit);
    EXPECT_EQ(instance.m_GPUEnabled, c.gpuEnabled);
    EXPECT_EQ(static_cast<bool>(instance.m_cudaDevice), c.deviceRecords);
    EXPECT_EQ(static_cast<bool>(instance.m_metalDevice), c.deviceRecords);
    // Only the layer-settings kind may have an OpenCL record. For that kind the record depends on
    // the host's OpenCL and is not checked.
    if (c.kind != PluginKind::LayerSettings)
    {
        EXPECT_FALSE(instance.m_openCLDevice);
    }
    // The warning is logged exactly when GPU rendering stays off, so its presence must be the
    // negation of gpuEnabled.
    EXPECT_EQ(logHas("BMInit is maybe false, or GPU not enabled : impossible to initialize GPU pipelines"),
              !c.gpuEnabled);
    if (c.deviceRecords)
    {
        ASSERT_TRUE(instance.m_cudaDevice && instance.m_metalDevice);
        EXPECT_TRUE(instance.m_cudaDevice->m_device);
        EXPECT_TRUE(instance.m_metalDevice->m_device);
        EXPECT_TRUE(logHas("- CUDA Headers loaded, cudaDriverGetVersion() = "));
        EXPECT_TRUE(logHas("- Pipeline Infos : "));
    }
}

// Each kind answers to at most one option. The importer follows gpuDecoding and layer settings
// follow aeGpu, whatever the other option says. Source settings and desktop stay off even with
// both options on.
INSTANTIATE_TEST_SUITE_P(Kinds, InstanceGpuTest,
                         ::testing::Values(GpuCase{PluginKind::Importer, true, false, true, true},
                                           GpuCase{PluginKind::Importer, false, true, false, false},
                                           GpuCase{PluginKind::LayerSettings, false, true, true, true},
                                           GpuCase{PluginKind::LayerSettings, true, false, false, false},
                                           GpuCase{PluginKind::SourceSettings, true, true, false, false},
                                           GpuCase{PluginKind::Desktop, true, true, false, false}));

TEST_F(InstanceTest, UnusableCudaRuntimeLeavesNoCudaRecord)
{
    setenv("CORVANTA_CUDA_SIMULATED_DEVICE", "1", 1);
    setGpuOptions(true, false);
    const struct
    {
        const char* folder;
        bool foreignLibrary;
    } cases[] = {{"missing", false}, {"foreign", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.folder);
        // A module folder with the SDK, and beside it no CUDA runtime or a library that lacks its calls.
        const fs::path folder =
            folderWithLibrary(profile(), c.folder, fs::file_size(pluginFolder() / "BlackmagicRawAPI.dll"));
        if (c.foreignLibrary)
            fs::copy_file(pluginFolder() / "BlackmagicRawAPI.dll", folder / "cudart64_102.dll");
        dnBRAW_Instance& instance = createInstance(PluginKind::Importer);
        initBM(folderText(folder));
        ASSERT_TRUE(instance.BMInit);
        EXPECT_FALSE(instance.m_cudaDevice);
        // Both are the loader's exception, as a missing library or entry was for the delayed loader.
        EXPECT_EQ(logCount("cudart64_102.dll __HrLoadAllImportsForDll exception"),
                  c.foreignLibrary ? 2u : 1u);
        EXPECT_EQ(logCount("- CUDA Headers loading failed"), c.foreignLibrary ? 2u : 1u);
        // Releasing the instance lets the next row create a fresh one through createInstance.
        releaseInstance();
    }
}

TEST_F(InstanceTest, CommonFolderIsTriedOnlyWhenTheModuleFolderFails)
{
    // With the system root in the profile, the common plug-in folder resolves inside it, so the
    // fallback finds the copy made below.
    corvanta::os::setSystemRoot(profile().wstring());
    const fs::path common = profile() / "Program Files/Adobe/Common/Plug-ins/7.0/MediaCore/Corvanta";
    fs::create_directories(common);
    fs::copy_file(pluginFolder() / "BlackmagicRawAPI.dll", common / "BlackmagicRawAPI.dll");
    const fs::path empty = folderWithLibrary(profile(), "empty", std::nullopt);

    dnBRAW_Instance& instance = createInstance(PluginKind::SourceSettings);
    initBM(folderText(empty));
    EXPECT_TRUE(instance.BMInit);
    // After the fallback, m_sdkFolder records the common folder, not the empty module folder.
    EXPECT_EQ(instance.m_sdkFolder.str(), commonPluginFolder());
    const std::string log = logText();
    // Each find starts where the previous one matched, so the test passes only if failure, warning
    // and success appear in that order. A find that starts from npos also returns npos, so a
    // missing early line fails all the later checks.
    const size_t failure =
        log.find("Failed to create IBlackmagicRawFactory with this path " + empty.string() + "/");
    const size_t warning = log.find("BMInit is maybe false, or GPU not enabled", failure);
    const size_t success = log.find("Succeeded in creating IBlackmagicRawFactory with this path ", warning);
    EXPECT_NE(failure, std::string::npos);
    EXPECT_NE(warning, std::string::npos);
    EXPECT_NE(success, std::string::npos);
}

TEST_F(InstanceTest, LibraryInTheModuleFolderWinsAndASecondInitDoesNothing)
{
    setGpuOptions(false, false);
    dnBRAW_Instance& instance = createInstance(PluginKind::Importer);
    initBM(folderText(pluginFolder()));
    // The second call must do nothing, which the single success line confirms.
    initBM(folderText(pluginFolder()));
    EXPECT_TRUE(instance.BMInit);
    EXPECT_EQ(instance.m_sdkFolder.str(), folderText(pluginFolder()));
    EXPECT_EQ(logCount("Succeeded in creating IBlackmagicRawFactory"), 1u);
}

TEST_F(InstanceTest, NoLibraryAnywhereLeavesTheFactoryMissing)
{
    // Nothing is copied into the common folder here, so both the module folder and the fallback
    // fail, giving two failure lines.
    corvanta::os::setSystemRoot(profile().wstring());
    const fs::path empty = folderWithLibrary(profile(), "empty", std::nullopt);
    dnBRAW_Instance& instance = createInstance(PluginKind::Importer);
    initBM(folderText(empty));
    EXPECT_FALSE(instance.BMInit);
    EXPECT_FALSE(instance.m_factory);
    EXPECT_EQ(logCount("Failed to create IBlackmagicRawFactory with this path "), 2u);
}

TEST_F(InstanceTest, OnlyTheExactLibrarySizeIsCurrent)
{
    // The library resized to the current size, one byte shorter, one byte longer, and absent. The
    // log reports the size it read, and -1 when there is no file.
    const struct
    {
        const char* name;
        std::optional<uintmax_t> size;
        bool current;
        const char* logged;
    } cases[] = {
        {"exact", kCurrentSdkLibrarySize, true, "Dll Filesize : 5836832"},
        {"shorter", kCurrentSdkLibrarySize - 1, false, "Dll Filesize : 5836831"},
        {"longer", kCurrentSdkLibrarySize + 1, false, "Dll Filesize : 5836833"},
        {"missing", std::nullopt, false, "Dll Filesize : -1"},
    };
    for (const auto& c : cases)
    {
        // A plain local instance is enough, because only m_sdkFolder is set before
        // isTheDllLastVersion reads it.
        dnBRAW_Instance instance;
        instance.m_sdkFolder =
            corvanta::com::UniqueBstr(folderText(folderWithLibrary(profile(), c.name, c.size)));
        EXPECT_EQ(isTheDllLastVersion(instance), c.current) << c.name;
        EXPECT_TRUE(logHas(c.logged)) << c.name;
    }
    // Confirms that the plug-in folder's own library has the current size, which the other tests
    // rely on when they initialise from it.
    EXPECT_EQ(fs::file_size(pluginFolder() / "BlackmagicRawAPI.dll"),
              static_cast<uintmax_t>(kCurrentSdkLibrarySize));
}

TEST(Instance, GpuFrameworkNames)
{
    EXPECT_EQ(getGPUFrameworkName(GPUFramework::Unknown), "Unknown");
    EXPECT_EQ(getGPUFrameworkName(GPUFramework::CUDA), "CUDA");
    EXPECT_EQ(getGPUFrameworkName(GPUFramework::OpenCL), "OPENCL");
    EXPECT_EQ(getGPUFrameworkName(GPUFramework::Metal), "METAL");
    // A value outside the named ones falls back to its number as text.
    EXPECT_EQ(getGPUFrameworkName(static_cast<GPUFramework>(7)), "7");
}

TEST(Instance, DeviceRecordText)
{
    // A default record prints index 0 and interop None, as the first expected text shows.
    dnBRAW_PipelineDevice device;
    device.m_instructionSet = blackmagicRawInstructionSetAVX2;
    device.m_name = corvanta::com::UniqueBstr(L"X");
    device.m_pipelineName = corvanta::com::UniqueBstr(L"Y");
    EXPECT_EQ(pipelineDeviceInfosToString(device),
              "- Pipeline Infos : \n    - Instruction set : AVX2\n    - "
              "Device Index : 0\n    - Interop : None\n    - Name : X\n    - "
              "Pipeline Name : Y");
    // An instruction set of 0 matches no named set and prints Unknown.
    device.m_instructionSet = 0;
    device.m_interop = blackmagicRawInteropOpenGL;
    device.m_index = 3;
    const std::string text = pipelineDeviceInfosToString(device);
    EXPECT_NE(text.find("Instruction set : Unknown\n"), std::string::npos);
    EXPECT_NE(text.find("Device Index : 3\n"), std::string::npos);
    EXPECT_NE(text.find("Interop : OpenGL\n"), std::string::npos);
}

TEST(Instance, CudaRuntimePathIsAbsoluteAndWithinThePathLimit)
{
    // fits holds kMaxModulePathLength − 16 characters, so appending the 16-character runtime name
    // reaches the limit exactly. One more 'a' goes one over the limit and is refused.
    const std::wstring fits = L"/" + std::wstring(kMaxModulePathLength - 17, L'a');
    EXPECT_EQ(cudaRuntimePath(fits), fits + L"cudart64_102.dll");
    EXPECT_FALSE(cudaRuntimePath(fits + L"a"));
    // Empty and relative prefixes are refused just like an over-long one.
    EXPECT_FALSE(cudaRuntimePath(L""));
    EXPECT_FALSE(cudaRuntimePath(L"plugins/"));
}

TEST_F(InstanceTest, LibrariesAreNeverLoadedByARelativeName)
{
    setGpuOptions(false, false);
    corvanta::os::setSystemRoot(profile().wstring());
    const fs::path folder = profile() / "plugins";
    fs::create_directories(folder);
    for (const char* name : {"BlackmagicRawAPI.dll", "cudart64_102.dll"})
        fs::copy_file(pluginFolder() / name, folder / name);
    // Only non-fatal EXPECT checks run before the restore below, so the previous current folder is
    // always put back.
    const fs::path previous = fs::current_path();
    // With the profile as the current folder, the copies in plugins/ are reachable by a relative
    // name. A load through any relative prefix would therefore succeed if it were allowed.
    fs::current_path(profile());

    dnBRAW_Instance& instance = createInstance(PluginKind::Importer);
    std::string error;
    // An empty module folder (a failed module lookup) and relative ones reach the libraries in the current
    // folder only by name; none of them may be loaded.
    for (const wchar_t* relative : {L"", L"plugins/", L"./plugins/"})
    {
        EXPECT_FALSE(tryToInitBM(instance, relative)) << relative;
        EXPECT_FALSE(loadCudaRuntime(error, relative)) << relative;
    }
    // None of the refused attempts left a runtime loaded.
    EXPECT_EQ(cudaRuntime(), nullptr);
    // The same folder given as an absolute path is accepted.
    EXPECT_TRUE(tryToInitBM(instance, folderText(folder)));
    // The runtime stays loaded for the process, and device memory is shared only with the SDK beside the same
    // runtime: later tests decode with the SDK of the plug-in folder.
    EXPECT_TRUE(loadCudaRuntime(error, folderText(pluginFolder()))) << error;
    fs::current_path(previous);
}
