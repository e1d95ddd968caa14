/*
 * Supplies the shared fixture for engine tests: helpers write small synthetic clips into the
 * temporary profile, probe the already loaded BlackmagicRawAPI.dll for its live-object and misuse
 * counters, and read the engine log back. EngineTest::SetUp starts logging and records the misuse
 * count, bringUp creates the instance on the plug-in folder and initialises the manager, and
 * addClip and newRequest feed that manager. TearDown flushes every queue, then destroys the
 * manager and the instance, and only then checks the SDK counters. CountingRequest tallies its
 * conversions, releases and destruction into counters the fixture owns.
 */
#include "EngineTestSupport.h"

#include "braw/StandInHooks.h"
#include "braw/clip/ClipWriter.h"
#include "dnLogging.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace corvanta::test
{
fs::path pluginFolder()
{
    return CORVANTA_PLUGIN_DIR;
}

std::wstring folderText(const fs::path& folder)
{
    // The folder text always ends in a slash, e.g. "/x/plugins" becomes "/x/plugins/", which is
    // what bringUp hands to initBM.
    return folder.wstring() + L"/";
}

int64_t sdkLiveObjects(const char* kind)
{
    const std::string path = (pluginFolder() / "BlackmagicRawAPI.dll").string();
    // RTLD_NOLOAD only finds a library already in the process and never loads it, so before
    // bringUp this yields -1 rather than loading the SDK; dlclose below drops just the reference
    // this call took.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr)
        return -1;
    auto count = reinterpret_cast<CorvantaBrawLiveObjectsFn>(dlsym(library, kBrawLiveObjectsName));
    // -1 also covers a library that lacks the counter export.
    const int64_t live = count != nullptr ? count(kind) : -1;
    dlclose(library);
    return live;
}

int64_t sdkViolations(std::string* last)
{
    const std::string path = (pluginFolder() / "BlackmagicRawAPI.dll").string();
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    // Not loaded counts as no misuse, so a SetUp before any engine exists records 0.
    if (library == nullptr)
        return 0;
    auto violations = reinterpret_cast<CorvantaBrawViolationsFn>(dlsym(library, kBrawViolationsName));
    // Zeroed so that *last comes back empty when the export is missing or writes nothing; the
    // callee is given the buffer's size.
    char text[1024] = {};
    const int64_t count = violations != nullptr ? violations(text, sizeof(text)) : 0;
    if (last != nullptr)
        *last = text;
    dlclose(library);
    return count;
}

braw::ClipDescription clipDescription(float frameRate, uint32_t frameCount)
{
    braw::ClipDescription description = braw::makeClipDescription(64, 36, frameRate, frameCount);
    description.audio.bitDepth = 16;
    description.audio.channelCount = 1;
    description.audio.sampleRate = 48000;
    // 2000 samples per frame is 48000 Hz over 24 fps, the rate writeClip uses; for 2 frames this
    // gives 4001 samples.
    description.audio.sampleCount = 2000ull * frameCount + 1;
    return description;
}

fs::path writeClip(const fs::path& folder, const std::string& name, uint32_t frameCount,
                   std::vector<braw::FailureSwitch> failures)
{
    // Creating the folder is a no-op when it exists, so several clips can share it.
    fs::create_directories(folder);
    braw::ClipDescription description = clipDescription(24.0f, frameCount);
    description.failures = std::move(failures);
    const fs::path path = folder / name;
    braw::writeSyntheticClip(path, description);
    return path;
}

CountingRequest::CountingRequest(RequestCounters* counters, bool managerUsable)
    : dnBRAW_Request(managerUsable), m_counters(counters)
{
}

CountingRequest::~CountingRequest()
{
    // The counters belong to the fixture and must outlive every request that points at them.
    ++m_counters->destroyed;
}

uint32_t CountingRequest::Release()
{
    ++m_counters->released;
    // Counted before the base call, so the tally is in place whatever that call does to the
    // object.
    return dnBRAW_Request::Release();
}

uint32_t CountingRequest::onImageProcessed()
{
    ++m_counters->processed;
    m_seenWidth = m_processedWidth;
    m_seenHeight = m_processedHeight;
    // Counts as an image only when the processed image and the resource are both present.
    m_seenImage = static_cast<bool>(m_processedImage) && m_resource != nullptr;
    m_seenOnGPU = m_onGPU;
    // Dropping the processed image here is what consumes it, so the request holds no SDK image
    // after its conversion.
    m_processedImage.reset();
    return 0;
}

void EngineTest::SetUp()
{
    TempProfileTest::SetUp();
    startLogging(LogLevel::Info, L"Engine.log", HostApps::PremierePro, "24.1.0", {});
    // The counters are per process and the library may stay loaded from an earlier test, so
    // TearDown compares with this baseline rather than with 0.
    m_violationsBefore = sdkViolations();
}

void EngineTest::TearDown()
{
    // No manager exists when a test never brought the engine up; otherwise every queue is flushed
    // before the manager and instance go.
    if (dnBRAW_Manager* manager = theManager())
        manager->FlushQueue(kAllQueues);
    destroyManager();
    releaseInstance();
    // The engine must use the SDK as the real library demands (flush before release, ...).
    std::string violation;
    EXPECT_EQ(sdkViolations(&violation), m_violationsBefore) << violation;
    // Every object the engine had of the SDK is released with it: a count left over is a leaked reference.
    const int64_t live = sdkLiveObjects("all");
    EXPECT_TRUE(live <= 0) << live << " objects of the SDK outlive the engine";
    TempProfileTest::TearDown();
}

dnBRAW_Manager& EngineTest::bringUp(PluginKind kind)
{
    createInstance(kind);
    initBM(folderText(pluginFolder()));
    dnBRAW_Manager& manager = createManager();
    manager.init();
    // An EXPECT rather than an ASSERT, so the manager is returned even when init failed.
    EXPECT_EQ(manager.m_errorInfo.failed, 0) << getResultMessage(manager.m_errorInfo);
    return manager;
}

uint64_t EngineTest::addClip(const std::string& name, uint32_t frameCount,
                             std::vector<braw::FailureSwitch> failures)
{
    const fs::path path = writeClip(clipFolder(), name, frameCount, std::move(failures));
    // Returned as AddClipIfNew leaves it; the result code is checked with EXPECT, so the test
    // carries on after a failed add.
    uint64_t clipID = UINT64_MAX;
    EXPECT_EQ(dnBRAW_Manager::AddClipIfNew(path.wstring(), clipID), 0u);
    return clipID;
}

uint64_t EngineTest::addClip(const std::string& name, const braw::ClipDescription& description)
{
    fs::create_directories(clipFolder());
    const fs::path path = clipFolder() / name;
    braw::writeSyntheticClip(path, description);
    uint64_t clipID = UINT64_MAX;
    EXPECT_EQ(dnBRAW_Manager::AddClipIfNew(path.wstring(), clipID), 0u);
    return clipID;
}

CountingRequest* EngineTest::newRequest(uint64_t clipID, uint64_t frame, uint64_t frameCount, int32_t queueID)
{
    auto* request = new CountingRequest(&m_counters);
    request->m_queueID = queueID;
    // The frame number doubles as the request id, so requests of one clip are told apart by frame.
    request->m_requestID = static_cast<int64_t>(frame);
    request->setup(frame, frameCount, clipID, nullptr, 0, TargetPixelFormat::BGRA_32_UP, false);
    return request;
}

std::string EngineTest::logText() const
{
    return readFile(profile() / "AppData/Roaming/Dorunel/Corvanta/Logs/Engine.log");
}

bool EngineTest::logHas(const std::string& text) const
{
    return logText().find(text) != std::string::npos;
}

size_t EngineTest::logCount(const std::string& text) const
{
    const std::string log = logText();
    size_t count = 0;
    // Occurrences are counted without overlap: "aa" in "aaaa" counts 2, since each search resumes
    // after the previous match.
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size()))
        ++count;
    return count;
}
} // namespace corvanta::test

void PrintTo(PluginKind kind, std::ostream* out)
{
    switch (kind)
    {
    case PluginKind::Importer:
        *out << "Importer";
        return;
    case PluginKind::SourceSettings:
        *out << "SourceSettings";
        return;
    case PluginKind::LayerSettings:
        *out << "LayerSettings";
        return;
    case PluginKind::Desktop:
        *out << "Desktop";
        return;
    }
    *out << "PluginKind " << static_cast<int>(kind);
}
