// The Premiere Pro source-settings effect, driven through the simulated Premiere Pro with the importer
// stood in for by the bridge's scripted and unreachable modes.
#include "EffectFixture.h"
#include "support/RefusedSuite.h"

#include <cstring>

using namespace corvanta::test;
using namespace hostsim;

namespace
{
constexpr uint32_t kPremiere = host::fourCC("PrMr");
constexpr uint32_t kAfterEffects = host::fourCC("FXTC");
constexpr const char* kPlugin = "Corvanta_Source_Settings.aex";

class SourceSettings : public EffectIntegrationTest
{
protected:
    // The importer's answer for the clip comes from a record made the way the importer makes it.
    EffectProcessOptions premiere(BridgeMode bridge = BridgeMode::Scripted)
    {
        // The clip is made with four frames, and the options target the Premiere Pro host id and
        // the source-settings plug-in, with the bridge mode chosen by the caller.
        auto o = options(kPremiere, kPlugin, makeClip("A001.braw", {"--frames", "4"}));
        o.bridge = bridge;
        const std::filesystem::path record = profile() / "A001.record";
        // The executable named by MAKE_INIT_RECORD takes the plug-in folder, the clip and the
        // output path, and exits with 0 only when the record was written.
        const ProcessResult made =
            runProcess(MAKE_INIT_RECORD, {pluginFolder().string(), o.clip.string(), record.string()});
        // This is EXPECT rather than ASSERT, so a failed run is reported but the options are still
        // returned.
        EXPECT_EQ(made.exitCode, 0) << made.err;
        const std::string bytes = readFile(record);
        // The scripted bridge answers the effect with these raw bytes, so the record's layout is
        // whatever the helper program wrote with sizeof.
        o.scriptedRecord.assign(bytes.begin(), bytes.end());
        return o;
    }

    std::unique_ptr<EffectProcess> start(EffectProcessOptions o)
    {
        auto process = std::make_unique<EffectProcess>(std::move(o));
        // A failed load is reported, but the process is still returned; the following globalSetup
        // or ASSERT is what stops the test.
        EXPECT_TRUE(process->load()) << process->error();
        return process;
    }

    // This scans every message the simulated host received and returns true at the first one that
    // contains the text as a substring.
    static bool told(EffectProcess& process, const std::string& text)
    {
        for (const auto& m : process.host().messages())
            if (m.text.find(text) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(SourceSettings, GlobalSetupDeclaresTheEffectAndSetsItsFlags)
{
    auto process = start(premiere());
    // This is ASSERT because the flag and registration checks only mean something after a
    // successful global set-up.
    ASSERT_EQ(process->globalSetup(), PF_Err_NONE);
    EXPECT_TRUE(process->host().declaredSourceSettings());
    EXPECT_EQ(process->host().outFlags(), 0x00200034u);
    EXPECT_EQ(process->host().outFlags2(), 0x00800008u);
    EXPECT_EQ(process->host().registration().matchName, "ADBE_BRAW_Source_Settings");
    // finish returns the journal's violations, so an empty string means no leaked handle or
    // checked-out parameter.
    EXPECT_EQ(process->finish(), "");
}

TEST_F(SourceSettings, RefusesAfterEffectsWithoutLeaks)
{
    auto process = start(options(kAfterEffects, kPlugin, makeClip("A001.braw")));
    // Under the After Effects id, global set-up must refuse with this code and leave both flag
    // words untouched.
    EXPECT_EQ(process->globalSetup(), 512);
    EXPECT_EQ(process->host().outFlags(), 0u);
    EXPECT_EQ(process->finish(), "");
}

TEST_F(SourceSettings, MissingSourceSettingsSuiteIsShownAndAnsweredWith13)
{
    auto o = premiere();
    // The fault makes the host refuse version 2 of the named suite when the effect asks for it.
    o.faults = {"suite.refuse,name=PF Source Settings Suite,version=2"};
    auto process = start(std::move(o));
    EXPECT_EQ(process->globalSetup(), PF_Err_MISSING_SUITE);
    ASSERT_FALSE(process->host().messages().empty());
    EXPECT_EQ(process->host().messages().back().text, "Not able to acquire AEFX Suite.");
    EXPECT_TRUE(process->host().messages().back().isError);
    EXPECT_EQ(process->finish(), "");
}

TEST_F(SourceSettings, UnreachableImporterWithoutStoredSettingsIsReported)
{
    auto process = start(premiere(BridgeMode::Unreachable));
    ASSERT_EQ(process->globalSetup(), PF_Err_NONE);
    process->apply();
    EXPECT_TRUE(
        told(*process, "BRAW - An error happened in Importer - Could be caused by an offline braw media"));
    // With no importer answer and no stored settings, the instance never gets a slot.
    EXPECT_EQ(process->instance()->slot, nullptr);
    EXPECT_EQ(process->finish(), "");
}

TEST_F(SourceSettings, StoredSettingsTooOldForAnUnreachableImporterAskForAReimport)
{
    auto process = start(premiere(BridgeMode::Unreachable));
    ASSERT_EQ(process->globalSetup(), PF_Err_NONE);
    process->apply();
    // A flat record of version 1 at that version's size is reopened while the importer is
    // unreachable, which must produce the re-import request.
    process->reopen(flatRecord(1, flatSize(1)));
    EXPECT_TRUE(told(*process, "Old data has been found. Please remove the Source clip from the project"));
    EXPECT_EQ(process->finish(), "");
}

TEST_F(SourceSettings, TranslationWritesOnlyTheSettingsPartOfThePrefs)
{
    auto process = start(premiere());
    ASSERT_EQ(process->globalSetup(), PF_Err_NONE);
    ASSERT_EQ(process->apply(), PF_Err_NONE);
    ASSERT_NE(process->instance()->slot, nullptr);
    std::vector<uint8_t>& prefs = process->instance()->prefs;
    // Each byte is set to 0xA0 plus its index mod 7, so byte 9 is 0xA2; any byte the translation
    // writes is then likely to differ from the pattern.
    std::vector<uint8_t> pattern(prefs.size());
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = uint8_t(0xA0 + i % 7);
    prefs = pattern;
    ASSERT_EQ(process->translateToPrefs(), PF_Err_NONE);
    EXPECT_EQ(prefs[4], 0); // Camera Metadata uses the clip's own attributes
    // Bytes 0 to 3 and everything from 368 on must keep the pattern; only the span between them is
    // the settings part.
    EXPECT_TRUE(std::equal(prefs.begin(), prefs.begin() + 4, pattern.begin()));
    EXPECT_TRUE(std::equal(prefs.begin() + 368, prefs.end(), pattern.begin() + 368));
    EXPECT_EQ(process->finish(), "");
}

TEST_F(SourceSettings, ChangingDecodeUsingChangesThePrefsTheImporterReceives)
{
    auto process = start(premiere());
    ASSERT_EQ(process->globalSetup(), PF_Err_NONE);
    ASSERT_EQ(process->apply(), PF_Err_NONE);
    EXPECT_EQ(process->instance()->prefs[4], 0);
    // Setting parameter 8 to 3 must flip prefs byte 4 from 0 to 1.
    ASSERT_EQ(process->edit(8, 3), PF_Err_NONE); // Custom A
    EXPECT_EQ(process->instance()->prefs[4], 1);
    EXPECT_EQ(process->finish(), "");
}

// Each case gives the block size the host reports, whether the block pointer is null, and whether
// a size error is expected (message is non-null).
struct PrefsCase
{
    const char* name;
    int32_t size;
    bool null;
    const char* message;
};
// gtest prints this case name instead of the raw bytes of the struct.
void PrintTo(const PrefsCase& c, std::ostream* os)
{
    *os << c.name;
}
class SourceSettingsPrefs : public SourceSettings, public ::testing::WithParamInterface<PrefsCase>
{
};

TEST_P(SourceSettingsPrefs, BlocksOfAnotherSizeAreLeftAlone)
{
    const PrefsCase& c = GetParam();
    auto process = start(premiere());
    ASSERT_EQ(process->globalSetup(), PF_Err_NONE);
    ASSERT_EQ(process->apply(), PF_Err_NONE);
    // The block has at least one byte, so a size of 0 still gives data to compare before and
    // after.
    std::vector<uint8_t> block(size_t(std::max(c.size, 1)), 0x5A);
    const std::vector<uint8_t> before = block;
    PF_TranslateParamsToPrefsExtra extra{c.null ? nullptr : block.data(), c.size};
    EXPECT_EQ(process->host().send(PF_Cmd_TRANSLATE_PARAMS_TO_PREFS, *process->instance(), &extra),
              PF_Err_NONE);
    EXPECT_EQ(block, before);
    // Only a non-null block of the wrong size is reported; null blocks pass silently.
    EXPECT_EQ(told(*process, "PrefsSize Error"), c.message != nullptr);
    EXPECT_EQ(process->finish(), "");
}

// A non-null block of 528 or 2 bytes expects the size error, while null blocks at 540 and 0 expect
// nothing.
INSTANTIATE_TEST_SUITE_P(Sizes, SourceSettingsPrefs,
                         ::testing::Values(PrefsCase{"Size528", 528, false, "PrefsSize Error"},
                                           PrefsCase{"Size2", 2, false, "PrefsSize Error"},
                                           PrefsCase{"Null540", 540, true, nullptr},
                                           PrefsCase{"Null0", 0, true, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SourceSettings, SavedSettingsReopenWithoutLeaks)
{
    auto process = start(premiere());
    ASSERT_EQ(process->globalSetup(), PF_Err_NONE);
    ASSERT_EQ(process->apply(), PF_Err_NONE);
    ASSERT_EQ(process->edit(8, 3), PF_Err_NONE);
    std::vector<uint8_t> flat;
    ASSERT_EQ(process->save(flat), PF_Err_NONE);
    // A version-6 flat record is 480 bytes.
    ASSERT_EQ(flat.size(), 480u);
    ASSERT_EQ(process->reopen(flat), PF_Err_NONE);
    // The Custom A choice made before the save must survive the reopen as prefs byte 4 equal to 1.
    EXPECT_EQ(process->instance()->prefs[4], 1);
    EXPECT_EQ(process->finish(), "");
}

TEST_F(SourceSettings, SetupFlattenResetupFromEveryVersionLeaksNothing)
{
    // Versions 0 through 6 inclusive each get a fresh process, seven in all, so a leak is tied to
    // one version through the trace.
    for (uint16_t version = 0; version <= 6; ++version)
    {
        SCOPED_TRACE(version);
        auto process = start(premiere());
        ASSERT_EQ(process->globalSetup(), PF_Err_NONE);
        ASSERT_EQ(process->apply(), PF_Err_NONE);
        process->reopen(flatRecord(version, flatSize(version)));
        EXPECT_EQ(process->finish(), "");
    }
}
} // namespace

namespace
{
TEST_F(SourceSettings, UnterminatedStoredCameraNameIsReadWithinItsField)
{
    auto process = start(premiere(BridgeMode::Unreachable));
    ASSERT_EQ(process->globalSetup(), PF_Err_NONE);
    process->apply();
    std::vector<uint8_t> flat = flatRecord(6, 480);
    // The 64 bytes from 408 to 471, which the test name treats as the camera name, are filled with
    // 'Z' and no terminator; the effect must still report something and leak nothing.
    std::fill(flat.begin() + 408, flat.begin() + 472, uint8_t('Z'));
    process->reopen(flat);
    EXPECT_FALSE(process->host().messages().empty());
    EXPECT_EQ(process->finish(), "");
}

TEST_F(SourceSettings, FailedTranslationLeavesThePrefsAsTheyWere)
{
    auto o = premiere();
    // Zeroing bytes 5740 to 5743 of the importer's record leaves the clip with no ISO values.
    std::fill(o.scriptedRecord.begin() + 5740, o.scriptedRecord.begin() + 5744, uint8_t(0)); // no ISO values
    auto process = start(std::move(o));
    ASSERT_EQ(process->globalSetup(), PF_Err_NONE);
    process->apply();
    ASSERT_NE(process->instance()->slot, nullptr);
    // The value is set directly through the host, skipping edit, so that the failure only shows up
    // in translateToPrefs.
    process->host().setParamValue(*process->instance(), 8, 1); // BRAW Default needs the clip's last ISO
    std::vector<uint8_t>& prefs = process->instance()->prefs;
    // Everything from byte 4 on is filled with 0x33, so a partial write by the failing translation
    // would show as a difference.
    std::fill(prefs.begin() + 4, prefs.end(), uint8_t(0x33));
    const std::vector<uint8_t> before = prefs;
    process->translateToPrefs();
    EXPECT_EQ(prefs, before);
    EXPECT_TRUE(process->host().messages().back().isError);
    EXPECT_EQ(process->finish(), "");
}

TEST_F(SourceSettings, FailedCheckoutsNeverReachTheModelAsAnEntry)
{
    auto process = start(premiere());
    ASSERT_EQ(process->globalSetup(), PF_Err_NONE);
    ASSERT_EQ(process->apply(), PF_Err_NONE);
    ASSERT_EQ(process->edit(8, 3), PF_Err_NONE);
    // A fault is armed on parameter checkout before the next two edits, whose results are ignored;
    // only the leak check at finish counts.
    process->host().faults().add("effect.checkout", *std::make_unique<std::string>());
    process->edit(26, 2);
    process->edit(39, 0.7);
    EXPECT_EQ(process->finish(), "");
}
} // namespace

namespace
{
// Every suite the source-settings effect takes in Premiere Pro, refused by the host in turn: the effect may
// answer with an error, but it never takes the host down and leaves no handle or checked-out parameter
// behind, from global set-up through a user change, the translation into the clip's prefs, a save and a
// reopen.
class SourceSettingsRefusedSuite : public SourceSettings, public ::testing::WithParamInterface<RefusedSuite>
{
};

TEST_P(SourceSettingsRefusedSuite, NeitherAbortsNorLeaks)
{
    auto o = premiere();
    // Each case refuses exactly one suite, built from its name and version.
    o.faults = {refusalFault(GetParam())};
    auto process = start(std::move(o));
    // The instance is set up whatever the global set-up answered, as the simulator's commands do: a handle
    // made for it must not outlive it either.
    const bool global = process->globalSetup() == PF_Err_NONE;
    // The edits, save and reopen run only when both global set-up and apply succeeded; otherwise
    // only the teardown is checked.
    if (process->apply() == PF_Err_NONE && global)
    {
        process->edit(8, 3); // Custom A
        process->edit(18, 1.5);
        std::vector<uint8_t> flat;
        // A reopen is attempted only with a record the save actually produced.
        if (process->save(flat) == PF_Err_NONE)
            process->reopen(flat);
    }
    EXPECT_EQ(process->finish(), "");
}

// Five suites are refused, one per case.
INSTANTIATE_TEST_SUITE_P(
    EverySuite, SourceSettingsRefusedSuite,
    ::testing::Values(RefusedSuite{"PF Handle Suite", 2}, RefusedSuite{"PF Param Utils Suite", 3},
                      RefusedSuite{"PF Utility Suite", 8}, RefusedSuite{"PF Source Settings Suite", 2},
                      RefusedSuite{"PF Effect Sequence Data Suite", 1}),
    [](const auto& info)
    {
        std::string name = std::string(info.param.name) + "V" + std::to_string(info.param.version);
        // Spaces are removed for a valid test name, so "PF Handle Suite" with version 2 becomes
        // "PFHandleSuiteV2".
        std::erase(name, ' ');
        return name;
    });
} // namespace
