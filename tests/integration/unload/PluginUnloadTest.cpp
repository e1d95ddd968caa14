// A host loads every plug-in of its folders at start-up, reads its registration and unloads it; it may also
// unload a plug-in after its set-up, at any moment. This program does not link the window toolkit, so what
// stays loaded after an unload is the plug-ins' own doing. Run beside a busy loop on every processor, the
// threads of anything a plug-in starts as it loads would still be running when it goes away.
#include "EffectProcess.h"
#include "importer/ImporterHost.h"
#include "support/LoadedLibraries.h"
#include "support/TempProfile.h"

#include <string>

using namespace corvanta::test;

namespace
{
constexpr int kRounds = 3;

struct UnloadCase
{
    const char* name;
    const char* file;
    uint32_t applId; // 0: the importer
    bool setUp;
};
void PrintTo(const UnloadCase& c, std::ostream* os)
{
    *os << c.name;
}

class PluginUnload : public TempProfileTest, public ::testing::WithParamInterface<UnloadCase>
{
protected:
    // Loaded, registered (the importer has no registration), set up and set down when the case says so, and
    // unloaded; the journal's violations.
    std::string loadAndUnload(const UnloadCase& c)
    {
        if (c.applId == 0)
        {
            hostsim::ImporterHostOptions o;
            o.pluginFolder = CORVANTA_PLUGIN_DIR;
            o.systemRoot = m_root.path();
            hostsim::ImporterHost host(o);
            if (!host.load())
                return host.journal().violationSummary() + "not loaded";
            if (c.setUp)
            {
                EXPECT_EQ(host.start(), imNoErr);
                host.shutdown();
            }
            return host.journal().violationSummary();
        }
        hostsim::EffectProcessOptions o;
        o.pluginFolder = CORVANTA_PLUGIN_DIR;
        o.pluginFile = c.file;
        o.host.applId = c.applId;
        hostsim::EffectProcess process(o);
        if (!process.load())
            return process.error();
        if (c.setUp)
        {
            EXPECT_EQ(process.globalSetup(), PF_Err_NONE);
        }
        return process.finish();
    }

    TempFolder m_root;
};

TEST_P(PluginUnload, AgainAndAgainLeavesTheToolkitAndStartsNoWebEngine)
{
    const UnloadCase& c = GetParam();
    for (int round = 0; round < kRounds; ++round)
    {
        ASSERT_EQ(loadAndUnload(c), "") << "round " << round;
        ASSERT_FALSE(libraryLoaded(c.file)) << "round " << round;
    }
    for (const char* library : {"libwx_gtk3u_core", "libwx_gtk3u_richtext", "libgtk-3"})
        EXPECT_TRUE(libraryLoaded(library)) << library;
    // The web engine starts threads as it loads; no window asked for it.
    for (const char* library : {"libwx_gtk3u_webview", "libwebkit2gtk", "libjavascriptcoregtk"})
        EXPECT_FALSE(libraryLoaded(library)) << library;
}

INSTANTIATE_TEST_SUITE_P(
    Plugins, PluginUnload,
    ::testing::Values(
        UnloadCase{"LayerSettingsRegistered", "Corvanta_Layer_Settings.aex", host::fourCC("FXTC"), false},
        UnloadCase{"LayerSettingsSetUp", "Corvanta_Layer_Settings.aex", host::fourCC("FXTC"), true},
        UnloadCase{"SourceSettingsRegistered", "Corvanta_Source_Settings.aex", host::fourCC("PrMr"), false},
        UnloadCase{"SourceSettingsSetUp", "Corvanta_Source_Settings.aex", host::fourCC("PrMr"), true},
        UnloadCase{"ImporterLoaded", "Corvanta_Importer.prm", 0, false},
        UnloadCase{"ImporterStarted", "Corvanta_Importer.prm", 0, true}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace
