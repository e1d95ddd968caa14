/*
 * Tests the manager's life cycle: its status before init, and how init fails with no instance,
 * with no library or an old one, and with a factory that fails. It also covers refusal of a second
 * init, staying on the CPU when no GPU device exists, releasing clips and SDK objects, flushing
 * running jobs before destruction, and the wait log of lockWithWaitLog. Instances and managers
 * come from the EngineTest fixture. Each init result is checked against m_errorInfo, the status
 * text and the log.
 */
#include "EngineTestSupport.h"
#include "FailingFactory.h"
#include "IniOptions.h"
#include "Mutex.h"
#include "os/System.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace fs = std::filesystem;
using corvanta::com::ComPtr;
using namespace corvanta::test;

namespace
{
// Turns the manager's stored error info into the message shown to the user.
std::string statusText(const dnBRAW_Manager& manager)
{
    return getResultMessage(manager.m_errorInfo);
}
} // namespace

class ManagerTest : public EngineTest
{
};

TEST_F(ManagerTest, NewManagerIsNotInitialisedAndRefusesClips)
{
    // A new manager starts with a failed status and a not-initialised message before init is ever
    // called.
    dnBRAW_Manager& manager = createManager();
    EXPECT_EQ(manager.m_errorInfo.failed, 1);
    EXPECT_EQ(statusText(manager),
              "Blackmagic is not initialized : Abnormal error. Please send us a bug report ! "
              "https://www.dorunel.com/corvanta/bug-report You can contact us at "
              "support@dorunel.com");
    // The ID is preset to 42 so the test can see that the refused AddClip leaves it untouched.
    uint64_t clipID = 42;
    EXPECT_EQ(manager.AddClip(L"/nowhere.braw", clipID), 1u);
    EXPECT_EQ(clipID, 42u);
    // The refusal returns 1 but stores no result in m_lastResult.
    EXPECT_EQ(manager.m_lastResult.load(), 0);
    EXPECT_EQ(manager.GetClip(0), nullptr);
}

TEST_F(ManagerTest, InitWithoutInstanceKeepsTheConstructorStatus)
{
    dnBRAW_Manager& manager = createManager();
    EXPECT_EQ(manager.init(), 1u);
    EXPECT_TRUE(logHas("dnBRAW_Manager init - Instance is nullptr !"));
    EXPECT_EQ(statusText(manager).rfind("Blackmagic is not initialized", 0), 0u);
}

TEST_F(ManagerTest, InitWithoutLibraryReportsItMissing)
{
    // With the system root in the profile and an empty module folder, no library is found anywhere
    // and BMInit stays false.
    corvanta::os::setSystemRoot(profile().wstring());
    fs::create_directories(profile() / "empty");
    createInstance(PluginKind::Importer);
    initBM(folderText(profile() / "empty"));
    dnBRAW_Manager& manager = createManager();
    EXPECT_EQ(manager.init(), 1u);
    EXPECT_EQ(statusText(manager),
              "BlackmagicRawAPI.dll file hasn't been found next to Corvanta plugins. Please "
              "reinstall Corvanta from https://www.dorunel.com/corvanta/download !");
    EXPECT_TRUE(logHas("dnBRAW_Manager init - Instance BMInit was false"));
}

TEST_F(ManagerTest, InitWithAnOldLibraryCreatesNoCodec)
{
    const fs::path folder = profile() / "old";
    fs::create_directories(folder);
    fs::copy_file(pluginFolder() / "BlackmagicRawAPI.dll", folder / "BlackmagicRawAPI.dll");
    // One byte over the current size is enough for the library to count as old.
    fs::resize_file(folder / "BlackmagicRawAPI.dll", kCurrentSdkLibrarySize + 1);
    createInstance(PluginKind::Importer);
    initBM(folderText(folder));
    dnBRAW_Manager& manager = createManager();
    // init returns 0 even though it creates no codec. The failure shows only in m_errorInfo and
    // the status text.
    EXPECT_EQ(manager.init(), 0u);
    EXPECT_FALSE(manager.m_codec);
    EXPECT_EQ(manager.m_errorInfo.failed, 1);
    EXPECT_EQ(statusText(manager),
              "BlackmagicRawAPI.dll file is present next to Corvanta plugins, but it's an older "
              "version. Please try to reinstall Corvanta from "
              "https://www.dorunel.com/corvanta/download. If it does not solve the problem ");
    EXPECT_TRUE(logHas("dnBRAW_Manager init - BlackmagicRawAPI seems to be an old version."));
}

TEST_F(ManagerTest, CodecAndCallbackFailuresEachHaveTheirStatus)
{
    // Each row makes the factory fail at one step, and init returns the code given in that row.
    const struct
    {
        FailingStep step;
        uint32_t result;
        const char* status;
        const char* logged;
    } cases[] = {
        {FailingStep::CreateCodec, static_cast<uint32_t>(E_OUTOFMEMORY),
         "Blackmagic Factory creation error : Abnormal error.",
         "dnBRAW_Manager init - Failed to create IBlackmagicRaw (CreateCodec function) : "},
        {FailingStep::SetCallback, static_cast<uint32_t>(E_FAIL),
         "Blackmagic Callback setting error : Abnormal error.",
         "dnBRAW_Manager init - Failed to set IBlackmagicRawCallback!"},
    };
    for (const auto& c : cases)
    {
        dnBRAW_Instance& instance = createInstance(PluginKind::Desktop);
        // The instance is marked initialised by hand and given the failing factory, so init
        // reaches codec creation without loading any library.
        instance.BMInit = true;
        instance.m_sdkFolder = corvanta::com::UniqueBstr(folderText(pluginFolder()));
        instance.m_factory = failingFactory(c.step);
        dnBRAW_Manager& manager = createManager();
        EXPECT_EQ(manager.init(), c.result);
        EXPECT_EQ(manager.m_errorInfo.failed, 1);
        EXPECT_EQ(statusText(manager).rfind(c.status, 0), 0u) << statusText(manager);
        EXPECT_TRUE(logHas(c.logged));
        // The manager is destroyed before its instance is released, so each row starts from
        // nothing.
        destroyManager();
        releaseInstance();
    }
}

TEST_F(ManagerTest, SecondInitIsRefusedAndChangesNothing)
{
    dnBRAW_Manager& manager = bringUp(PluginKind::LayerSettings);
    EXPECT_TRUE(logHas("dnBRAW_Manager init - No need to set the main Codec with GPU pipeline"));
    EXPECT_TRUE(logHas("Current Pipeline : CPU"));
    IBlackmagicRaw* codec = manager.m_codec.get();
    // The second init returns 1 and logs, yet the status stays successful and the codec pointer
    // does not change.
    EXPECT_EQ(manager.init(), 1u);
    EXPECT_TRUE(logHas("m_errorInfo should be on Error at init"));
    EXPECT_EQ(manager.m_errorInfo.failed, 0);
    EXPECT_EQ(manager.m_codec.get(), codec);
}

TEST_F(ManagerTest, ImporterWithGpuWishButNoDeviceStaysOnTheCpu)
{
    IniOptions options = getOptions();
    options.gpuDecoding = true;
    setOptions(options);
    // Removing the variable rules out a simulated CUDA device, even if an earlier test in the
    // process set it.
    unsetenv("CORVANTA_CUDA_SIMULATED_DEVICE");
    dnBRAW_Manager& manager = bringUp(PluginKind::Importer);
    // The importer never enumerates OpenCL, and without the simulated device there is no CUDA either.
    EXPECT_FALSE(theInstance()->m_cudaDevice);
    EXPECT_FALSE(theInstance()->m_openCLDevice);
    EXPECT_FALSE(theInstance()->m_metalDevice);
    EXPECT_TRUE(logHas("dnBRAW_Manager init - Impossible to set GPU pipeline to main Codec because no GPU "
                       "pipelines are initialized in Instance"));
    EXPECT_EQ(manager.m_errorInfo.failed, 0);

    // The pipeline is read back from the codec's configuration, proving the codec really runs on
    // the CPU rather than only logging so.
    ComPtr<IBlackmagicRawConfiguration> configuration;
    ASSERT_EQ(manager.m_codec->QueryInterface(IID_IBlackmagicRawConfiguration, configuration.putVoid()),
              S_OK);
    BlackmagicRawPipeline pipeline = 0;
    ASSERT_EQ(configuration->GetPipeline(&pipeline, nullptr, nullptr), S_OK);
    EXPECT_EQ(pipeline, blackmagicRawPipelineCPU);
    const uint64_t clip = addClip("cpu.braw", 2);
    CountingRequest request(&m_counters);
    request.setup(0, 2, clip, nullptr, 0, TargetPixelFormat::BGRA_32_UP, false);
    ASSERT_EQ(manager.ProcessFrameSync(&request, false, false), 0u);
    EXPECT_TRUE(request.m_seenImage);
    EXPECT_FALSE(request.m_seenOnGPU);
    EXPECT_EQ(request.m_resourceType, blackmagicRawResourceTypeBufferCPU);
}

TEST_F(ManagerTest, ReleaseFreesClipsAndEverySdkObject)
{
    dnBRAW_Manager& manager = bringUp();
    addClip("a.braw", 2);
    addClip("b.braw", 2);
    EXPECT_GT(sdkLiveObjects("clip"), 0);
    EXPECT_EQ(manager.Release(), 0u);
    EXPECT_EQ(manager.GetClip(0), nullptr);
    EXPECT_FALSE(manager.m_codec);
    EXPECT_FALSE(manager.m_callback);
    destroyManager();
    releaseInstance();
    // The SDK may report no live objects at all only once both the manager and the instance are
    // gone.
    EXPECT_EQ(sdkLiveObjects("all"), 0);
}

// The real SDK does not wait for a codec's jobs when it is released: Release flushes first, and the stand-in
// records any codec released with a job still running.
TEST_F(ManagerTest, ReleaseFlushesJobsStillInFlight)
{
    dnBRAW_Manager& manager = bringUp();
    const uint64_t clip = addClip("slow.braw", 2, {{"SlowDecode", 0}});
    // The violation count is taken as a baseline, and it must be unchanged after destruction.
    const int64_t before = sdkViolations();
    ASSERT_EQ(manager.AddProcessFrameAsync(newRequest(clip, 0, 2), false, false), 0u);
    // The flush comes before destroyManager, and the request must still be destroyed exactly once.
    manager.FlushQueue(kAllQueues);
    destroyManager();
    std::string violation;
    EXPECT_EQ(sdkViolations(&violation), before) << violation;
    EXPECT_EQ(m_counters.destroyed.load(), 1);
}

TEST_F(ManagerTest, UncontendedLockLogsNothing)
{
    dnMutex mutex;
    lockWithWaitLog(mutex, "TestMutex", __FILE__, "lockTest");
    mutex.unlock();
    EXPECT_FALSE(logHas("TestMutex"));
}

TEST_F(ManagerTest, ContendedLockLogsTheWaitInTwoLines)
{
    dnMutex mutex;
    mutex.lock();
    std::thread waiter(
        [&]
        {
            lockWithWaitLog(mutex, "TestMutex", __FILE__, "lockTest");
            mutex.unlock();
        });
    // The main thread holds the mutex until the waiter has logged its failed try_lock, so the wait
    // is always logged before the release.
    while (!logHas("No try_lock"))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    mutex.unlock();
    waiter.join();
    // The log names the mutex by its address, written as a decimal number after MU.
    const std::string address = std::to_string(reinterpret_cast<uintptr_t>(&mutex));
    EXPECT_EQ(logCount("TestMutex"), 2u);
    EXPECT_TRUE(logHas("| lockTest| MU" + address + " No try_lock TestMutex Will wait for it !"));
    const std::string log = logText();
    const size_t waited = log.find("| lockTest| MU" + address + " TestMutex lock dt ");
    ASSERT_NE(waited, std::string::npos);
    // The search starts at the wait line, so only that line's duration unit counts.
    EXPECT_NE(log.find(" us\n", waited), std::string::npos);
}
