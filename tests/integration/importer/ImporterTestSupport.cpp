/*
 * Helpers for the importer fixture. They build a host simulator from this build's plug-in folder
 * and a temporary system root, and write synthetic clips into a temporary folder. They also
 * collect the host's error-event titles and the importer's log files from the test profile, and
 * query counters in the SDK library only if the importer has already loaded it into the process.
 * Tear-down shuts the host down when a test left it running, then fails the test if the host's
 * journal recorded any violation.
 */
#include "ImporterTestSupport.h"

#include "braw/StandInHooks.h"
#include "braw/clip/ClipWriter.h"

#include <dlfcn.h>

namespace corvanta::test
{
void ImporterTest::TearDown()
{
    // Only a host that loaded and is still running gets shut down here, so tests that already
    // called shutdown themselves do not send it twice.
    if (m_host)
    {
        if (!m_host->isShutDown() && m_host->loaded())
            m_host->shutdown();
        // The journal is checked after the shutdown so that violations raised during shut-down
        // also fail the test, and the host is destroyed before the base fixture's tear-down runs.
        EXPECT_EQ(m_host->journal().violationSummary(), "");
        m_host.reset();
    }
    TempProfileTest::TearDown();
}

hostsim::ImporterHostOptions ImporterTest::options(uint32_t app)
{
    hostsim::ImporterHostOptions o;
    o.pluginFolder = CORVANTA_PLUGIN_DIR;
    o.appFourCC = app;
    o.systemRoot = m_root.path();
    return o;
}

hostsim::ImporterHost& ImporterTest::makeHost(hostsim::ImporterHostOptions options)
{
    m_host = std::make_unique<hostsim::ImporterHost>(std::move(options));
    // This is EXPECT, not ASSERT: a failed load records the journal's summary but still hands back
    // the host.
    EXPECT_TRUE(m_host->load()) << m_host->journal().violationSummary();
    return *m_host;
}

std::filesystem::path ImporterTest::makeClip(const std::string& name,
                                             const braw::ClipDescription& description)
{
    const auto path = m_clips.path() / name;
    braw::writeSyntheticClip(path, description);
    return path;
}

std::filesystem::path ImporterTest::makeClip(const std::string& name, float fps, uint32_t frames)
{
    // Every clip made this way is 64x36.
    return makeClip(name, braw::makeClipDescription(64, 36, fps, frames));
}

std::u16string ImporterTest::eventTitles(const hostsim::ImporterHost& host)
{
    std::u16string titles;
    for (const auto& e : host.errorEvents())
        titles += e.title + u"\n";
    return titles;
}

void ImporterTest::enableInfoLogs()
{
    writeFile(profile() / "AppData/Roaming/Dorunel/Corvanta/Corvanta_options.ini",
              "[General]\nlogging=INFO\n");
}

std::string ImporterTest::importerLog() const
{
    std::string text;
    const auto folder = profile() / "AppData/Roaming/Dorunel/Corvanta/Logs";
    // A missing log folder gives an empty string instead of letting directory_iterator throw.
    if (!std::filesystem::is_directory(folder))
        return text;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("Corvanta_Importer_"))
            text += readFile(entry.path());
    return text;
}

int64_t ImporterTest::sdkViolations(std::string& last)
{
    const auto path = std::filesystem::path(CORVANTA_PLUGIN_DIR) / "BlackmagicRawAPI.dll";
    // RTLD_NOLOAD never loads the library: the handle is null unless the process already has it,
    // so -1 means the importer has not loaded it, and dlclose only drops the reference this dlopen
    // added.
    void* sdk = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!sdk)
        return -1;
    auto count = reinterpret_cast<CorvantaBrawViolationsFn>(dlsym(sdk, kBrawViolationsName));
    char text[512] = {};
    // A missing symbol gives -1 and leaves `last` empty, because the buffer starts zeroed.
    const int64_t violations = count ? count(text, sizeof text) : -1;
    last = text;
    dlclose(sdk);
    return violations;
}

int64_t ImporterTest::liveSdkObjects()
{
    const auto path = std::filesystem::path(CORVANTA_PLUGIN_DIR) / "BlackmagicRawAPI.dll";
    void* sdk = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!sdk)
        return -1;
    auto count = reinterpret_cast<CorvantaBrawLiveObjectsFn>(dlsym(sdk, kBrawLiveObjectsName));
    // A missing symbol also gives -1 here, the same result as an unloaded library.
    const int64_t live = count ? count("all") : -1;
    dlclose(sdk);
    return live;
}
} // namespace corvanta::test
