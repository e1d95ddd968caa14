// The After Effects layer-settings effect, driven through the simulated After Effects (and, for its refusal,
// Premiere Pro and an unknown host).
#include "EffectFixture.h"
#include "host/effect/pf_suites.h"

#include <fstream>
#include <random>
#include <regex>
#include <sstream>

using namespace corvanta::test;
using namespace hostsim;

namespace
{
// Drives the layer-settings effect plugin through a simulated host process. It checks the plugin's
// registration, its parameter list against a golden file, its answer to each host at global setup,
// which parameters are shown or disabled, the flat settings record it saves and reopens, and how
// it handles injected failures and malformed input. Most tests build an EffectProcess through the
// LayerSettings fixture, which makes one four-frame clip with reel and take metadata and loads the
// plugin with optional fault specs; applied() then runs global setup and applies one instance.
// Tests reach the plugin by sending PF commands through the host or through the process's edit,
// save, reopen and project calls. Every test expects finish() to return an empty string.
constexpr uint32_t kAfterEffects = host::fourCC("FXTC");
constexpr uint32_t kPremiere = host::fourCC("PrMr");
constexpr const char* kPlugin = "Corvanta_Layer_Settings.aex";

class LayerSettings : public EffectIntegrationTest
{
protected:
    // Builds and loads one process. Each fault string is handed to the simulator through the
    // options, and applId sets which host the simulator claims to be. A failed load is only an
    // EXPECT, so the process is still returned and its error text is printed.
    std::unique_ptr<EffectProcess> start(std::vector<std::string> faults = {},
                                         uint32_t applId = kAfterEffects)
    {
        // gtest makes a new fixture for each test, so each test gets its own clip. The clip is
        // made only on the first start() call, so loops that start several processes all read the
        // same file.
        if (m_clip.empty())
            m_clip = makeClip("A001.braw", {"--frames", "4", "--metadata", "reel_name=string:A001",
                                            "--metadata", "take=string:3"});
        // options() supplies the host, plugin and clip defaults; the faults are put in afterwards
        // so they replace whatever the defaults held.
        auto o = options(applId, kPlugin, m_clip);
        o.faults = std::move(faults);
        auto process = std::make_unique<EffectProcess>(std::move(o));
        EXPECT_TRUE(process->load()) << process->error();
        return process;
    }

    // Global set-up and one instance applied to the clip.
    std::unique_ptr<EffectProcess> applied()
    {
        auto process = start();
        // Both steps use EXPECT rather than ASSERT, so a failed setup is reported but the caller
        // still gets the process and its own checks run.
        EXPECT_EQ(process->globalSetup(), PF_Err_NONE);
        EXPECT_EQ(process->apply(), PF_Err_NONE);
        return process;
    }

    // Reads the PF_PUI_DISABLED bit from the definition the instance holds. The index counts the
    // layer input as position 0, because the instance's parameter list begins with the layer.
    static bool disabled(EffectProcess& p, int32_t index)
    {
        return (p.instance()->params[size_t(index)].def.ui_flags & PF_PUI_DISABLED) != 0;
    }
    // Visibility comes from the host's own record through paramHidden, not from the definition's
    // ui_flags.
    static bool hidden(EffectProcess& p, int32_t index) { return p.host().paramHidden(*p.instance(), index); }

    // Path of the generated clip, empty until start() first runs. The sidecar test also derives
    // the sidecar file's path from it.
    std::filesystem::path m_clip;
};

// Uses a fresh instance that only receives PARAMS_SETUP, with no sequence setup or UI update. The
// listing therefore shows the definitions exactly as the plugin added them.
TEST_F(LayerSettings, ParameterListMatchesTheGoldenFile)
{
    auto process = start();
    ASSERT_EQ(process->globalSetup(), PF_Err_NONE);
    EffectHost& host = process->host();
    EffectInstance& instance = host.newInstance(host.project().layers.front().get());
    ASSERT_EQ(host.send(PF_Cmd_PARAMS_SETUP, instance), PF_Err_NONE);
    // num_params is read from the host's last out data; adding or removing a parameter changes
    // both this count and the golden listing.
    EXPECT_EQ(host.lastOut().num_params, 58);
    std::ostringstream listed;
    for (const auto& line : host.describeParams(instance))
        listed << line << "\n";
    EXPECT_EQ(listed.str(), readFile(LAYER_SETTINGS_GOLDEN));
    EXPECT_EQ(process->finish(), "");
}

// Reads back the registration the host took from the plugin's PiPL and the raw PiPL properties.
TEST_F(LayerSettings, RegistersAsItsPiPLSaysAndExportsOnlyItsEntries)
{
    auto process = start();
    const auto& r = process->host().registration();
    EXPECT_EQ(r.name, "Corvanta Layer Settings");
    EXPECT_EQ(r.matchName, "Corvanta_Layer_Settings");
    EXPECT_EQ(r.category, "Dorunel");
    EXPECT_EQ(r.entryPoint, "EffectMain");
    EXPECT_EQ(r.kind, host::fourCC("eFKT"));
    EXPECT_EQ(r.apiMajor, 13);
    EXPECT_EQ(r.apiMinor, 25);
    EXPECT_EQ(r.reserved, 8);
    const auto& pipl = process->host().pipl();
    ASSERT_EQ(pipl.size(), 12u);
    // The eGLO value equals the out flags the parameterised After Effects case expects from global
    // setup, and the eVER value equals the my_version that global setup reports. A change on one
    // side must be mirrored on the other.
    EXPECT_EQ(host::pipl::u32Value(*host::pipl::find(pipl, host::fourCC("eGLO"))), 0x02001470u);
    EXPECT_EQ(host::pipl::u32Value(*host::pipl::find(pipl, host::fourCC("eGL2"))), 0x0A801508u);
    EXPECT_EQ(host::pipl::u32Value(*host::pipl::find(pipl, host::fourCC("eVER"))), 0x00129994u);
    EXPECT_EQ(host::pipl::u32Value(*host::pipl::find(pipl, host::fourCC("aeFL"))), 0u);
    EXPECT_EQ(process->finish(), "");
}

// One row per host: the name used for the test label, the host's fourCC, the error global setup
// must return, and the out flags it must leave.
struct GlobalCase
{
    const char* name;
    uint32_t applId;
    PF_Err expected;
    uint32_t outFlags;
};
// Makes gtest print the case by its name instead of dumping the struct's bytes.
void PrintTo(const GlobalCase& c, std::ostream* os)
{
    *os << c.name;
}

class LayerSettingsGlobalSetup : public LayerSettings, public ::testing::WithParamInterface<GlobalCase>
{
};

// my_version is checked even for refused hosts, so the plugin must report its version before
// refusing. A refused host must also be left with no global data handle.
TEST_P(LayerSettingsGlobalSetup, AnswersEachHost)
{
    const GlobalCase& c = GetParam();
    auto process = start({}, c.applId);
    EXPECT_EQ(process->globalSetup(), c.expected);
    EXPECT_EQ(process->host().outFlags(), c.outFlags);
    EXPECT_EQ(process->host().lastOut().my_version, 0x00129994u);
    if (c.expected != PF_Err_NONE)
    {
        EXPECT_EQ(process->host().globalData(), nullptr);
    }
    EXPECT_EQ(process->finish(), "");
}

// Premiere still gets out flags, differing from After Effects' by the single bit 0x00200000, yet
// global setup returns 512. An unknown fourCC gets 514 and no flags. The lambda names each
// instantiation after its case.
INSTANTIATE_TEST_SUITE_P(Hosts, LayerSettingsGlobalSetup,
                         ::testing::Values(GlobalCase{"AfterEffects", kAfterEffects, PF_Err_NONE, 0x02001470},
                                           GlobalCase{"Premiere", kPremiere, 512, 0x02201470},
                                           GlobalCase{"Unknown", host::fourCC("XXXX"), 514, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The instance is checked as applied, before any edit. Controls 3 to 9 are usable, while the A-set
// controls and 56 and 57 are shown but disabled. Their twins one index higher, and 22 to 25, are
// hidden. Parameter 10 is disabled yet still visible.
TEST_F(LayerSettings, AppliedToAClipShowsTheCustomASetDisabledAndHidesItsTwins)
{
    auto process = applied();
    for (int32_t index : {3, 4, 5, 6, 8, 9})
        EXPECT_FALSE(disabled(*process, index)) << index;
    for (int32_t index : {10, 12, 16, 18, 29, 34, 56, 57})
        EXPECT_TRUE(disabled(*process, index)) << index;
    for (int32_t index : {11, 13, 17, 19, 30, 35, 22, 23, 24, 25})
        EXPECT_TRUE(hidden(*process, index)) << index;
    EXPECT_FALSE(hidden(*process, 10));
    EXPECT_EQ(process->finish(), "");
}

// The comment is built from the clip metadata that start() supplies: reel_name A001 gives "R.A001"
// and take 3 gives "T.3", joined by " - ".
TEST_F(LayerSettings, FirstUseWritesTheShortMetadataComment)
{
    auto process = applied();
    EXPECT_EQ(process->host().project().footage.front()->comment, u"R.A001 - T.3");
    EXPECT_EQ(process->finish(), "");
}

// Editing 9 toggles Decode Using (8) between 3 and 4, and a second press returns it to 3. ISO A
// (16) is shown and enabled under Custom A; under Custom B it is hidden and its twin 17 is shown
// instead.
TEST_F(LayerSettings, SwitchABShowsTheOtherSetAndBack)
{
    auto process = applied();
    ASSERT_EQ(process->edit(8, 3), PF_Err_NONE); // Custom A
    EXPECT_FALSE(hidden(*process, 16));
    EXPECT_FALSE(disabled(*process, 16));
    ASSERT_EQ(process->edit(9, 0), PF_Err_NONE);
    EXPECT_EQ(process->host().paramValue(*process->instance(), 8), 4); // Custom B
    EXPECT_TRUE(hidden(*process, 16));
    EXPECT_FALSE(hidden(*process, 17));
    ASSERT_EQ(process->edit(9, 0), PF_Err_NONE);
    EXPECT_EQ(process->host().paramValue(*process->instance(), 8), 3);
    EXPECT_FALSE(hidden(*process, 16));
    EXPECT_EQ(process->finish(), "");
}

// The journal counts every field the plugin writes back to a parameter. A second UPDATE_PARAMS_UI
// with nothing changed must add none, so an update writes only fields that differ.
TEST_F(LayerSettings, SecondRefreshChangesNothing)
{
    auto process = applied();
    const size_t before = process->journal().count("param.update.field");
    ASSERT_EQ(process->host().send(PF_Cmd_UPDATE_PARAMS_UI, *process->instance()), PF_Err_NONE);
    EXPECT_EQ(process->journal().count("param.update.field"), before);
    EXPECT_EQ(process->finish(), "");
}

// Custom A is chosen first so that parameter 18 can be edited, then the record is flattened. The
// flattened record is 480 bytes, and Decode Using appears at byte 4 as 2 for Custom A. Reopening
// it must raise no host message.
TEST_F(LayerSettings, SavedSettingsReopenWithoutLeaks)
{
    auto process = applied();
    ASSERT_EQ(process->edit(8, 3), PF_Err_NONE);
    ASSERT_EQ(process->edit(18, 1.5), PF_Err_NONE);
    std::vector<uint8_t> flat;
    ASSERT_EQ(process->save(flat), PF_Err_NONE);
    ASSERT_EQ(flat.size(), 480u);
    EXPECT_EQ(flat[0], 1);
    EXPECT_EQ(flat[2], 6);
    EXPECT_EQ(flat[4], 2); // Custom A
    ASSERT_EQ(process->reopen(flat), PF_Err_NONE);
    EXPECT_EQ(process->host().messages().size(), 0u);
    EXPECT_EQ(process->finish(), "");
}

// Each stored version from 0 to 6 gets a fresh process, so nothing carries over between versions.
// reopen's own result is not checked; only finish() must come back empty.
TEST_F(LayerSettings, ResetupFromEveryFlatVersionLeaksNothing)
{
    for (uint16_t version = 0; version <= 6; ++version)
    {
        SCOPED_TRACE(version);
        auto process = applied();
        process->reopen(flatRecord(version, flatSize(version)));
        EXPECT_EQ(process->finish(), "");
    }
}

// The fixed seed gives the same noise on every run. Byte 0 is forced to 1, as in a real saved
// record, so the noise gets past that first byte. The cases are an empty record, two bytes, a
// version 6 record cut to 100 bytes, a version 4 record of 470 bytes, and 9000-byte records of
// versions 6 and 0.
TEST_F(LayerSettings, MalformedStoredRecordsLeakNothingAndNeverCrash)
{
    std::mt19937 random(17);
    std::vector<uint8_t> noise(480);
    for (auto& b : noise)
        b = uint8_t(random());
    noise[0] = 1;
    const std::vector<std::vector<uint8_t>> records = {
        {}, {1, 0}, flatRecord(6, 100), flatRecord(4, 470), flatRecord(6, 9000), flatRecord(0, 9000), noise};
    for (size_t i = 0; i < records.size(); ++i)
    {
        SCOPED_TRACE(i);
        auto process = applied();
        process->reopen(records[i]);
        EXPECT_EQ(process->finish(), "");
    }
}

// Version 7 is above every version the resetup test feeds in. From byte 4 on, each byte is set to
// its index times 7, kept to eight bits: byte 40 holds 280 mod 256 = 24. The message only needs to
// contain "version", and the following save must give back the record byte for byte.
TEST_F(LayerSettings, StoredRecordOfANewerVersionGivesItsMessage)
{
    auto process = applied();
    std::vector<uint8_t> newer = flatRecord(7, 480);
    for (size_t i = 4; i < newer.size(); ++i)
        newer[i] = uint8_t(i * 7);
    process->reopen(newer);
    bool told = false;
    for (const auto& m : process->host().messages())
        told = told || m.text.find("version") != std::string::npos;
    EXPECT_TRUE(told);
    // Saved again, the newer release's settings are written back as they came.
    std::vector<uint8_t> again;
    ASSERT_EQ(process->save(again), PF_Err_NONE);
    EXPECT_EQ(again, newer);
    EXPECT_EQ(process->finish(), "");
}

// Once Custom A is chosen, the instance's slot handle holds 9144 bytes. SEQUENCE_RESETUP must keep
// that same handle rather than allocate a new one, and the model's byte 2 must still read 2.
TEST_F(LayerSettings, ResetupKeepsALiveModel)
{
    auto process = applied();
    ASSERT_EQ(process->edit(8, 3), PF_Err_NONE);
    EffectInstance& instance = *process->instance();
    const auto size = process->heap().handleSize(instance.slot);
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, 9144u);
    const PF_Handle live = instance.slot;
    ASSERT_EQ(process->host().send(PF_Cmd_SEQUENCE_RESETUP, instance), PF_Err_NONE);
    EXPECT_EQ(instance.slot, live);
    EXPECT_EQ(static_cast<const uint8_t*>(*instance.slot)[2], 2); // still Custom A
    EXPECT_EQ(process->finish(), "");
}

// The fault makes the tenth add_param call fail with code 7. PARAMS_SETUP returns that code
// unchanged and adds nothing after it, leaving ten entries.
TEST_F(LayerSettings, AddParamFailureStopsTheListWithItsError)
{
    auto process = start({"effect.add_param,call=10,code=7"});
    ASSERT_EQ(process->globalSetup(), PF_Err_NONE);
    EffectHost& host = process->host();
    EffectInstance& instance = host.newInstance(host.project().layers.front().get());
    EXPECT_EQ(host.send(PF_Cmd_PARAMS_SETUP, instance), 7);
    EXPECT_EQ(instance.params.size(), 10u); // the layer and nine added
    EXPECT_EQ(process->finish(), "");
}

// Built without start() so the host can be told to hand out a null basic suite before loading.
// Global setup must then answer PF_Err_BAD_CALLBACK_PARAM rather than crash.
TEST_F(LayerSettings, MissingBasicSuiteIsAnsweredWith516)
{
    auto o = options(kAfterEffects, kPlugin, makeClip("A001.braw"));
    o.host.nullBasicSuite = true;
    EffectProcess process(std::move(o));
    ASSERT_TRUE(process.load());
    EXPECT_EQ(process.globalSetup(), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(process.finish(), "");
}

// The hook stands in for the modal window. Inside it, a second ABOUT must return PF_Err_NONE at
// once without opening another window, otherwise pages would gain entries and the hook would
// recurse. ABOUT must open page 3 and DO_DIALOG page 1, each with host kind 1, and setting
// *changed to 0 reports nothing changed.
TEST_F(LayerSettings, AboutOpensTheWindowOnItsAboutPageAndIgnoresReentry)
{
    auto process = applied();
    std::vector<int32_t> pages;
    EffectProcess* p = process.get();
    process->hooks().setModalWindow(
        [&](int32_t hostKind, int32_t page, uint8_t* changed)
        {
            EXPECT_EQ(hostKind, 1);
            pages.push_back(page);
            // A second request while the window is open returns at once.
            EXPECT_EQ(p->host().send(PF_Cmd_ABOUT, *p->instance()), PF_Err_NONE);
            *changed = 0;
            return 0;
        });
    EXPECT_EQ(process->host().send(PF_Cmd_ABOUT, *process->instance()), PF_Err_NONE);
    EXPECT_EQ(process->host().send(PF_Cmd_DO_DIALOG, *process->instance()), PF_Err_NONE);
    EXPECT_EQ(pages, (std::vector<int32_t>{3, 1}));
    EXPECT_EQ(process->finish(), "");
}

// The window reports a change only when it was accepted: the options another window left on disk are
// reloaded after OK, never after Cancel. Logging switched on in the file shows the reload.
TEST_F(LayerSettings, OnlyAnAcceptedWindowReloadsTheOptions)
{
    // The hook plays another window: while the dialog is open it writes an options file turning
    // logging on, then reports the dialog as cancelled (0) or accepted (1).
    const std::filesystem::path product = profile() / "AppData/Roaming/Dorunel/Corvanta";
    for (const uint8_t accepted : {uint8_t{0}, uint8_t{1}})
    {
        auto process = applied();
        process->hooks().setModalWindow(
            [&](int32_t, int32_t, uint8_t* changed)
            {
                writeFile(product / "Corvanta_options.ini", "[General]\r\nlogging = INFO\r\n");
                *changed = accepted;
                return 0;
            });
        ASSERT_EQ(process->host().send(PF_Cmd_DO_DIALOG, *process->instance()), PF_Err_NONE);
        // The log file appears only when the plugin reloaded the options, which must happen only
        // for an accepted window.
        EXPECT_EQ(std::filesystem::exists(product / "Logs/Corvanta_Layer_Settings.log"), accepted != 0)
            << int(accepted);
        EXPECT_EQ(process->finish(), "");
        // Removing the log folder and options file keeps the accepted pass, and any later test,
        // from finding what the cancelled pass left behind.
        std::filesystem::remove_all(product / "Logs");
        std::filesystem::remove(product / "Corvanta_options.ini");
    }
}

// Covers an unused command number (34), a negative one, and two commands the effect does not
// handle; each must be answered with PF_Err_NONE.
TEST_F(LayerSettings, CommandsOutsideTheTableAreAnsweredWithZero)
{
    auto process = applied();
    for (PF_Cmd cmd : std::vector<PF_Cmd>{34, -1, PF_Cmd_EVENT, PF_Cmd_TRANSLATE_PARAMS_TO_PREFS})
        EXPECT_EQ(process->host().send(cmd, *process->instance()), PF_Err_NONE) << cmd;
    EXPECT_EQ(process->finish(), "");
}

// After apply, the footage item's itemType is switched to 1. The next update must then disable
// even controls that were enabled before, such as 3, 8 and 9.
TEST_F(LayerSettings, LayerWithoutFootageDisablesEveryParameter)
{
    auto process = applied();
    process->host().project().footage.front()->itemType = 1;
    ASSERT_EQ(process->host().send(PF_Cmd_UPDATE_PARAMS_UI, *process->instance()), PF_Err_NONE);
    for (int32_t index : {3, 8, 9, 10, 56})
        EXPECT_TRUE(disabled(*process, index)) << index;
    EXPECT_EQ(process->finish(), "");
}

// The footage is marked missing before global setup, and apply's result is not checked. Only the
// first message must match this text exactly.
TEST_F(LayerSettings, MissingSourceWithoutStoredSettingsIsReported)
{
    auto process = start();
    process->host().project().footage.front()->missing = true;
    ASSERT_EQ(process->globalSetup(), PF_Err_NONE);
    process->apply();
    ASSERT_FALSE(process->host().messages().empty());
    EXPECT_EQ(process->host().messages().front().text, "Source is missing - impossible to init Effect");
    EXPECT_EQ(process->finish(), "");
}
} // namespace

namespace
{
// With handle locking failing, PARAMS_SETUP still succeeds, but SEQUENCE_SETUP must answer
// PF_Err_OUT_OF_MEMORY and leave the instance without a slot handle.
TEST_F(LayerSettings, HandleThatCannotBeLockedIsAnsweredWithOutOfMemory)
{
    auto process = start({"handle.lock"});
    ASSERT_EQ(process->globalSetup(), PF_Err_NONE);
    EffectHost& host = process->host();
    EffectInstance& instance = host.newInstance(host.project().layers.front().get());
    ASSERT_EQ(host.send(PF_Cmd_PARAMS_SETUP, instance), PF_Err_NONE);
    EXPECT_EQ(host.send(PF_Cmd_SEQUENCE_SETUP, instance), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(instance.slot, nullptr);
    EXPECT_EQ(process->finish(), "");
}

// Parameter 3 is set to 0 directly, without an edit command, before 4 is pressed. The plugin must
// refuse the load with the "Preset bad Index" message.
TEST_F(LayerSettings, LoadPresetOutsideTheSlotsIsRefused)
{
    auto process = applied();
    process->host().setParamValue(*process->instance(), 3, 0);
    ASSERT_EQ(process->edit(4, 0), PF_Err_NONE);
    ASSERT_FALSE(process->host().messages().empty());
    EXPECT_EQ(process->host().messages().back().text, "Preset bad Index");
    EXPECT_EQ(process->finish(), "");
}

// The dialog is sent to the global instance, and while it is open the hook removes the layer's
// instance. The command must still return PF_Err_NONE, and the removed instance must be left with
// no slot.
TEST_F(LayerSettings, RemovingTheInstanceWhileTheWindowIsOpenKeepsTheHostRunning)
{
    auto process = applied();
    EffectProcess* p = process.get();
    process->hooks().setModalWindow(
        [p](int32_t, int32_t, uint8_t*)
        {
            EXPECT_EQ(p->removeInstance(), PF_Err_NONE);
            return 0;
        });
    EXPECT_EQ(process->host().send(PF_Cmd_DO_DIALOG, process->host().globalInstance()), PF_Err_NONE);
    EXPECT_EQ(process->instance()->slot, nullptr);
    EXPECT_EQ(process->finish(), "");
}

// Copies the 9144-byte model, then relinks the footage to a text file. The path is widened one
// char at a time, so it holds only while the profile path is ASCII. The update must succeed, leave
// every model byte unchanged, and disable Decode Using.
TEST_F(LayerSettings, RelinkToAnUnreadableClipLeavesTheModelAndDisablesTheParameters)
{
    auto process = applied();
    ASSERT_EQ(process->edit(8, 3), PF_Err_NONE);
    const std::vector<uint8_t> model(static_cast<const uint8_t*>(*process->instance()->slot),
                                     static_cast<const uint8_t*>(*process->instance()->slot) + 9144);
    const std::string broken = (profile() / "B002.braw").string();
    writeFile(broken, "not a clip");
    process->host().project().footage.front()->path = std::u16string(broken.begin(), broken.end());
    ASSERT_EQ(process->host().send(PF_Cmd_UPDATE_PARAMS_UI, *process->instance()), PF_Err_NONE);
    EXPECT_TRUE(
        std::equal(model.begin(), model.end(), static_cast<const uint8_t*>(*process->instance()->slot)));
    EXPECT_TRUE(disabled(*process, 8));
    EXPECT_EQ(process->finish(), "");
}

// The injected fault makes RegisterWithAEGP return 3. Global setup must pass that code up and
// release its global data handle.
TEST_F(LayerSettings, FailedRegistrationLeavesNoGlobalHandle)
{
    auto process = start({"aegp,fn=RegisterWithAEGP,code=3"});
    EXPECT_EQ(process->globalSetup(), 3);
    EXPECT_EQ(process->host().globalData(), nullptr);
    EXPECT_EQ(process->finish(), "");
}
} // namespace

namespace
{
// Everything the save wrote comes back: the comp's size and length and the layer's stretch too, so that the
// reopened layer renders as it did.
TEST_F(LayerSettings, SavedProjectReopensInALaterProcess)
{
    // shape() is applied only in the first process: a 64 by 36 comp eight frames long at 24 per
    // second, layer stretch 200, and four frames of footage. The second process must get all of
    // these back from the saved project for the frame 5 render to match byte for byte.
    const std::filesystem::path project = profile() / "saved.hsproj";
    const auto shape = [](EffectProcess& process)
    {
        Comp& comp = *process.host().project().comps.front();
        comp.width = 64;
        comp.height = 36;
        comp.durationSeconds = 8.0 / 24.0;
        Layer& layer = *process.host().project().layers.front();
        layer.stretchNum = 200;
        process.host().project().footage.front()->durationSeconds = 4.0 / 24.0;
    };
    std::vector<uint8_t> before;
    {
        auto process = start();
        shape(*process);
        ASSERT_EQ(process->globalSetup(), PF_Err_NONE);
        ASSERT_EQ(process->apply(), PF_Err_NONE);
        ASSERT_EQ(process->edit(8, 3), PF_Err_NONE);
        ASSERT_EQ(process->edit(18, 1.25), PF_Err_NONE);
        HostWorld world(64, 36, PF_PixelFormat_ARGB32);
        ASSERT_EQ(process->host().renderSmart(*process->instance(), 5, world), PF_Err_NONE);
        before = world.buffer;
        ASSERT_TRUE(process->saveProject(project)) << process->error();
        EXPECT_TRUE(process->host().messages().empty());
        EXPECT_EQ(process->finish(), "");
    }
    auto process = start();
    ASSERT_EQ(process->globalSetup(), PF_Err_NONE);
    // Starting from an error value proves that openProject actually wrote PF_Err_NONE, rather than
    // the check passing on an untouched variable.
    PF_Err result = PF_Err_BAD_CALLBACK_PARAM;
    ASSERT_TRUE(process->openProject(project, result)) << process->error();
    EXPECT_EQ(result, PF_Err_NONE);
    ASSERT_NE(process->instance(), nullptr);
    EXPECT_EQ(process->host().paramValue(*process->instance(), 8), 3);
    EXPECT_EQ(process->host().paramValue(*process->instance(), 18), 1.25);
    // Beyond the parameter values, the footage comment and the model's byte 2 (Custom A) must also
    // survive the save.
    EXPECT_EQ(process->host().project().footage.front()->comment, u"R.A001 - T.3");
    EXPECT_EQ(static_cast<const uint8_t*>(*process->instance()->slot)[2], 2);
    HostWorld world(64, 36, PF_PixelFormat_ARGB32);
    ASSERT_EQ(process->host().renderSmart(*process->instance(), 5, world), PF_Err_NONE);
    EXPECT_EQ(world.buffer, before);
    EXPECT_TRUE(process->host().messages().empty());
    EXPECT_EQ(process->finish(), "");
}

// One process is reused for all four contents: an empty file, a JSON array, footage given as a
// number, and an object with empty members and no instances. Each must make openProject return
// false with error text set, and none may disturb the final finish().
TEST_F(LayerSettings, MalformedProjectFileIsRefused)
{
    auto process = start();
    for (const char* content :
         {"", "[]", "{\"footage\": 3}", "{\"footage\":{},\"comp\":{},\"layer\":{},\"instances\":[]}"})
    {
        writeFile(profile() / "bad.hsproj", content);
        PF_Err result = PF_Err_NONE;
        EXPECT_FALSE(process->openProject(profile() / "bad.hsproj", result)) << content;
        EXPECT_FALSE(process->error().empty());
    }
    EXPECT_EQ(process->finish(), "");
}
} // namespace

// Each pair is (parameter whose default is read, parameter whose current value it must equal). The
// B twin's default is therefore compared with the value Custom A shows, so both sets take the
// camera's values.
TEST_F(LayerSettings, FirstChangeMakesTheCameraValuesTheDefaultsOfBothSets)
{
    auto process = applied();
    ASSERT_EQ(process->edit(8, 3), PF_Err_NONE); // Custom A, filled from the camera's values
    const auto& params = process->instance()->params;
    // Colour temperature (29 A, 30 B) and tint (31 A, 32 B): Custom A shows the camera's values.
    for (const auto& [index, shownIn] : {std::pair{29, 29}, {30, 29}, {31, 31}, {32, 31}})
        EXPECT_EQ(params[size_t(index)].def.u.fs_d.dephault,
                  float(process->host().paramValue(*process->instance(), shownIn)))
            << index;
    // Color Space (12, 13), ISO (16, 17) and Gamma (34, 35): the popups' defaults name the camera's entries.
    for (const auto& [index, shownIn] : {std::pair{12, 12}, {13, 12}, {16, 16}, {17, 16}, {34, 34}, {35, 34}})
        EXPECT_EQ(params[size_t(index)].def.u.pd.dephault,
                  int16_t(process->host().paramValue(*process->instance(), shownIn)))
            << index;
    EXPECT_EQ(process->finish(), "");
}

// White Balance A is set to 8 and Tint A to 7.0 directly, as an undo would, without any edit
// command. Two updates are sent because each update takes one change. Editing 55 then writes the
// sidecar beside the clip, where the regex looks for a tint object with one digit-and-colon key
// mapped to 7.
TEST_F(LayerSettings, TintChangedWithoutAUserCommandReachesTheSidecar)
{
    auto process = applied();
    ASSERT_EQ(process->edit(8, 3), PF_Err_NONE);
    EffectInstance& instance = *process->instance();
    process->host().setParamValue(instance, 26, 8);   // White Balance of Custom A: Custom
    process->host().setParamValue(instance, 31, 7.0); // Tint of Custom A
    // An undo or an expression changes values without USER_CHANGED_PARAM: each update takes one change.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(process->host().send(PF_Cmd_UPDATE_PARAMS_UI, instance), PF_Err_NONE);
    ASSERT_EQ(process->edit(55, 1), PF_Err_NONE);
    std::ifstream sidecar(std::filesystem::path(m_clip).replace_extension(".sidecar"));
    std::stringstream text;
    text << sidecar.rdbuf();
    EXPECT_TRUE(
        std::regex_search(text.str(), std::regex(R"("white_balance_tint":\s*\{\s*"[0-9:]+":\s*7\s*\})")))
        << text.str();
    EXPECT_EQ(process->finish(), "");
}

namespace
{
// A project whose parameter values disagree with its stored settings (an undo after the save, an older
// release's project): once reopened, the ISO popup and the white-balance controls of the shown Custom set are
// put back in line with the settings.
constexpr int32_t kDecodeUsing = 8;
// Indices of the Custom A controls, as used in the tests above; the B twins sit one index higher.
constexpr int32_t kIsoA = 16;
constexpr int32_t kWhiteBalanceA = 26;
constexpr int32_t kColorTempA = 29;
constexpr int32_t kTintA = 31;

// ISO A is saved as 2, then set to 1 directly so that the parameter disagrees with the record.
// Reopening must put the popup back to 2 without any message.
TEST_F(LayerSettings, ReopenShowsTheStoredIsoInItsPopup)
{
    auto process = applied();
    ASSERT_EQ(process->edit(kDecodeUsing, 3), PF_Err_NONE);
    ASSERT_EQ(process->edit(kIsoA, 2), PF_Err_NONE);
    std::vector<uint8_t> flat;
    ASSERT_EQ(process->save(flat), PF_Err_NONE);
    process->host().setParamValue(*process->instance(), kIsoA, 1);
    ASSERT_EQ(process->reopen(flat), PF_Err_NONE);
    EXPECT_EQ(process->host().paramValue(*process->instance(), kIsoA), 2.0);
    EXPECT_TRUE(process->host().messages().empty());
    EXPECT_EQ(process->finish(), "");
}

// The record holds a colour temperature of 3200, but the popup is set to 2 directly. After
// reopening, the sliders must take 5500 and tint 10 from preset 2, and the stored settings must
// adopt them too. The check for no further updates and the save and reopen that follow both depend
// on this.
TEST_F(LayerSettings, ReopenMakesTheWhiteBalanceSlidersFollowThePresetTheirPopupShows)
{
    auto process = applied();
    ASSERT_EQ(process->edit(kDecodeUsing, 3), PF_Err_NONE);
    ASSERT_EQ(process->edit(kColorTempA, 3200), PF_Err_NONE);
    std::vector<uint8_t> flat;
    ASSERT_EQ(process->save(flat), PF_Err_NONE);
    process->host().setParamValue(*process->instance(), kWhiteBalanceA, 2); // Daylight, sliders still 3200
    ASSERT_EQ(process->reopen(flat), PF_Err_NONE);
    EffectHost& host = process->host();
    EXPECT_EQ(host.paramValue(*process->instance(), kWhiteBalanceA), 2.0);
    EXPECT_EQ(host.paramValue(*process->instance(), kColorTempA), 5500.0);
    EXPECT_EQ(host.paramValue(*process->instance(), kTintA), 10.0);
    // The settings took the preset: a second update finds nothing to change, and a save keeps Daylight.
    const size_t before = process->journal().count("param.update.field");
    ASSERT_EQ(host.send(PF_Cmd_UPDATE_PARAMS_UI, *process->instance()), PF_Err_NONE);
    EXPECT_EQ(process->journal().count("param.update.field"), before);
    std::vector<uint8_t> again;
    ASSERT_EQ(process->save(again), PF_Err_NONE);
    ASSERT_EQ(process->reopen(again), PF_Err_NONE);
    EXPECT_EQ(host.paramValue(*process->instance(), kWhiteBalanceA), 2.0);
    EXPECT_EQ(host.paramValue(*process->instance(), kColorTempA), 5500.0);
    EXPECT_TRUE(host.messages().empty());
    EXPECT_EQ(process->finish(), "");
}

// Editing both sliders leaves the popup on 8, and the record agrees with it. Reopening must
// therefore move nothing: 3200 and -5 stay as saved.
TEST_F(LayerSettings, ReopenKeepsWhiteBalanceControlsThatAgreeWithTheirPreset)
{
    auto process = applied();
    ASSERT_EQ(process->edit(kDecodeUsing, 3), PF_Err_NONE);
    ASSERT_EQ(process->edit(kColorTempA, 3200), PF_Err_NONE);
    ASSERT_EQ(process->edit(kTintA, -5), PF_Err_NONE);
    std::vector<uint8_t> flat;
    ASSERT_EQ(process->save(flat), PF_Err_NONE);
    ASSERT_EQ(process->reopen(flat), PF_Err_NONE);
    EffectHost& host = process->host();
    EXPECT_EQ(host.paramValue(*process->instance(), kWhiteBalanceA), 8.0); // Custom
    EXPECT_EQ(host.paramValue(*process->instance(), kColorTempA), 3200.0);
    EXPECT_EQ(host.paramValue(*process->instance(), kTintA), -5.0);
    EXPECT_EQ(process->finish(), "");
}
} // namespace
