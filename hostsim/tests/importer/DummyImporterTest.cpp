/*
 * Tests drive the dummy importer through ImporterHost. A whole scenario (start, opening a clip,
 * audio import, close and shutdown) must end with no unexpected violations. Misbehaviours
 * triggered through host->call, and faults injected as specs, must each be logged under their id.
 * SetUp writes a small clip.braw into a temporary folder, and makeHost loads the plug-in with the
 * given fault specs. Tests declare the violations they provoke as expected, then check that
 * nothing else was logged.
 */
#include "host/importer/importer_suites.h"
#include "importer/ImporterHost.h"
#include "support/TempProfile.h"

#include <gtest/gtest.h>
#include <thread>

namespace hostsim
{
namespace
{
class DummyImporterTest : public ::testing::Test
{
protected:
    void SetUp() override { corvanta::test::writeFile(m_folder.path() / "clip.braw", "not really a clip"); }

    // EXPECT, not ASSERT, because gtest's ASSERT works only in functions returning void; a host
    // whose load failed is still returned so its journal can be checked.
    std::unique_ptr<ImporterHost> makeHost(std::vector<std::string> faults = {})
    {
        ImporterHostOptions options;
        options.pluginFolder = std::filesystem::path(HOSTSIM_DUMMY_IMPORTER).parent_path();
        options.pluginFile = std::filesystem::path(HOSTSIM_DUMMY_IMPORTER).filename();
        options.faults = std::move(faults);
        auto host = std::make_unique<ImporterHost>(options);
        EXPECT_TRUE(host->load());
        return host;
    }

    // Joins id and detail, so a failing comparison shows what happened.
    static std::vector<std::string> unexpected(ImporterHost& host)
    {
        std::vector<std::string> ids;
        for (const auto& e : host.journal().unexpectedViolations())
            ids.push_back(e.id + ": " + e.detail);
        return ids;
    }

    corvanta::test::TempFolder m_folder;
};

TEST_F(DummyImporterTest, AWholeScenarioRunsCleanAndRecordsWhatTheImporterDid)
{
    auto host = makeHost();
    ASSERT_EQ(host->start(), imNoErr);
    // Compare the test that sets appVersion to 23 and sees 23 in value52; here the default gives
    // 22.
    EXPECT_EQ(host->importInfo().value8, 1);
    EXPECT_EQ(host->importInfo().value52, 22);
    ASSERT_EQ(host->formats().size(), 1u);
    EXPECT_STREQ(host->formats()[0].formatName, "Dummy");
    EXPECT_EQ(host->pixelFormats(), (std::vector<uint32_t>{host::kPixelFormat_BGRA_8u}));

    auto file = host->openClip(m_folder.path() / "clip.braw");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->openResult, imNoErr);
    EXPECT_EQ(file->infoResult, imNoErr);
    EXPECT_NE(file->fileRef, imInvalidHandleValue);
    ASSERT_TRUE(file->prefs);
    // The importer took a 16-byte prefs block from the host heap and wrote 'D' into its last byte.
    EXPECT_EQ(host->heap().ptrSize(file->prefs), 16u);
    EXPECT_EQ(static_cast<char*>(file->prefs)[15], 'D');
    EXPECT_EQ(host->stringText(file->info->formatName), u"Dummy format");

    const auto events = host->errorEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, host::kEventWarning);
    EXPECT_EQ(events[0].title, u"dummy info");
    // The later test with ticksPerSecond 0 gets "0" here, so this text carries the configured
    // ticks.
    EXPECT_EQ(events[0].text, u"1200000000");
    const auto files = host->registeredFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].pluginID, 7);
    EXPECT_EQ(files[0].extensions, (std::vector<std::string>{"braw"}));

    // Consecutive blocks with position -1 continue where the last one ended; the clip has 3000 frames.
    std::vector<std::vector<float>> audio;
    for (int block = 0; block < 4; ++block)
    {
        ASSERT_EQ(host->importAudio(*file, 1000, 2, audio), imNoErr);
        // Block 0 starts at 0, block 1 at 1000/32768 and block 2 at 2000/32768. Block 3 starts at
        // frame 3000, past the clip, so both channels start with -12345.5.
        const float first = block < 3 ? float(block * 1000) / 32768.0f : -12345.5f;
        EXPECT_EQ(audio[0][0], first) << block;
        // Within the clip the second channel is the first negated; past the end both hold the same
        // value.
        EXPECT_EQ(audio[1][0], block < 3 ? -first : first) << block;
    }
    EXPECT_EQ(host->close(*file), imNoErr);
    EXPECT_EQ(host->shutdown(), imNoErr);
    EXPECT_EQ(unexpected(*host), std::vector<std::string>{});
}

// An importer that answers 0 and leaves clip samples of the block unwritten hands the host whatever its
// buffers held: each such channel is caught, while a block running past the clip's end owes nothing there.
TEST_F(DummyImporterTest, AudioSamplesTheImporterNeverWroteAreCaught)
{
    auto host = makeHost();
    auto file = host->openClip(m_folder.path() / "clip.braw");
    ASSERT_TRUE(file);
    ASSERT_EQ(host->call(1000, 10, 0), imNoErr);
    std::vector<std::vector<float>> audio;
    // From frame 2999 only one frame of the block lies in the clip, and nothing is reported.
    ASSERT_EQ(host->importAudio(*file, 1000, 2, audio, 2999), imNoErr);
    EXPECT_EQ(host->journal().count("audio.unwritten"), 0u);
    ASSERT_EQ(host->importAudio(*file, 1000, 2, audio, 1000), imNoErr);
    EXPECT_EQ(audio[1][0], -1000.0f / 32768.0f);
    // From frame 1000 the whole block lies in the clip. The first sample was written, but the rest
    // of the block was not, and each of the two channels is reported once.
    EXPECT_EQ(host->journal().count("audio.unwritten"), 2u);
    host->journal().expectViolation("audio.unwritten");
    EXPECT_EQ(host->close(*file), imNoErr);
    EXPECT_EQ(host->shutdown(), imNoErr);
    EXPECT_EQ(unexpected(*host), std::vector<std::string>{});
}

// One case: its printed name, the code passed to host->call to trigger it, and the journal id it
// must produce.
struct Misbehaviour
{
    const char* name;
    intptr_t how;
    const char* violation;
};

// Lets gtest print the case by name instead of dumping its bytes.
void PrintTo(const Misbehaviour& m, std::ostream* out)
{
    *out << m.name;
}

class DummyMisbehaviourTest : public DummyImporterTest, public ::testing::WithParamInterface<Misbehaviour>
{
};

TEST_P(DummyMisbehaviourTest, TheHostCatchesIt)
{
    auto host = makeHost();
    ASSERT_EQ(host->start(), imNoErr);
    // The result is ignored; only the journal matters.
    host->call(1000, GetParam().how, 0);
    host->shutdown();
    EXPECT_GE(host->journal().count(GetParam().violation), 1u);
    host->journal().expectViolation(GetParam().violation);
    // A misbehaviour may also leave a leak or damaged guard bytes behind, so these are allowed in
    // every case.
    for (const char* consequence : {"heap.leak", "heap.guard_damaged"})
        host->journal().expectViolation(consequence);
    EXPECT_EQ(unexpected(*host), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Checks, DummyMisbehaviourTest,
                         ::testing::Values(Misbehaviour{"Leak", 1, "heap.leak"},
                                           Misbehaviour{"DoubleDispose", 2, "heap.double_dispose"},
                                           Misbehaviour{"UnreleasedSuite", 3, "suite.unbalanced"},
                                           Misbehaviour{"WritePastBlock", 4, "heap.guard_damaged"},
                                           Misbehaviour{"Exception", 5, "entry.exception"},
                                           Misbehaviour{"TrapSlot", 6, "suite.trap"},
                                           Misbehaviour{"UnterminatedText", 7, "buffer.unterminated"},
                                           Misbehaviour{"LockLeftLocked", 8, "heap.lock_unbalanced"}),
                         [](const auto& info) { return std::string(info.param.name); });

// One case: its name, the fault spec that spoils the record, and every id that must follow.
struct BadRecord
{
    const char* name;
    const char* fault;
    std::vector<const char*> violations;
};

void PrintTo(const BadRecord& r, std::ostream* out)
{
    *out << r.name;
}

class DummyBadRecordTest : public DummyImporterTest, public ::testing::WithParamInterface<BadRecord>
{
};

// The fixture trusts every record: a short one is written past its end, a missing one answered as done.
TEST_P(DummyBadRecordTest, TheHostCatchesAnImporterThatTrustsIt)
{
    auto host = makeHost({GetParam().fault});
    auto file = host->openClip(m_folder.path() / "clip.braw");
    ASSERT_TRUE(file);
    // A zero-filled record with an out pointer; the fault decides how it reaches the importer.
    std::vector<uint8_t> record(7408, 0);
    void* pointer = nullptr;
    EXPECT_EQ(host->sourceSettingsCommand(*file, record, &pointer), imNoErr);
    host->close(*file);
    host->shutdown();
    // Each listed id must appear at least once; it is then declared expected, so only other
    // violations fail the test.
    for (const char* violation : GetParam().violations)
    {
        EXPECT_GE(host->journal().count(violation), 1u) << violation;
        host->journal().expectViolation(violation);
    }
    EXPECT_EQ(unexpected(*host), std::vector<std::string>{});
}

// The short record is written past its end, which the heap also sees as damaged guard bytes.
INSTANTIATE_TEST_SUITE_P(
    Faults, DummyBadRecordTest,
    ::testing::Values(
        BadRecord{"ShortRecord", "sscommand.size", {"sscommand.bad_record_accepted", "heap.guard_damaged"}},
        BadRecord{"NullHandle", "sscommand.null_handle", {"sscommand.bad_record_accepted"}},
        BadRecord{"NullRecord", "sscommand.null_record", {"sscommand.bad_record_accepted"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DummyImporterTest, EntriesOnAnotherHostThreadOrAPluginThreadAreCaught)
{
    auto host = makeHost();
    ASSERT_EQ(host->start(), imNoErr);
    // The host's reader threads may fetch frames, but the set-up entries belong to its main thread.
    std::thread([&] { host->call(imGetSupports8, 0, 0); }).join();
    // The call came from a new host thread, not the main one, and that thread is no plug-in
    // thread.
    EXPECT_EQ(host->journal().count("thread.not_main"), 1u);
    EXPECT_EQ(host->journal().count("thread.plugin_thread"), 0u);
    // A window opened from the plug-in's own thread calls the plug-in back on that thread.
    int32_t inner = -1;
    // The hook runs on the thread the plug-in opened its window from, so the inner call is logged
    // as thread.plugin_thread and not as another thread.not_main.
    host->hooks().setModalWindow(
        [&](int32_t, int32_t, uint8_t*)
        {
            inner = host->call(imGetSupports8, 0, 0);
            return 0;
        });
    EXPECT_EQ(host->call(1000, 9, 0), imNoErr);
    EXPECT_EQ(inner, imSupports8);
    EXPECT_EQ(host->journal().count("thread.plugin_thread"), 1u);
    EXPECT_EQ(host->journal().count("thread.not_main"), 1u);
    host->shutdown();
    host->journal().expectViolation("thread.not_main");
    host->journal().expectViolation("thread.plugin_thread");
    EXPECT_EQ(unexpected(*host), std::vector<std::string>{});
}

// A mistyped fault must not run a clean test: a malformed fault is caught at once, a target the host never
// looks at when the run ends.
TEST_F(DummyImporterTest, MistypedFaultsAreViolations)
{
    auto host = makeHost({"mem.newPtr,call", "mem.newPointer,call=1", "cache.off"});
    // Only the malformed first spec is reported at load; by shutdown one more, a well-formed spec
    // whose target the run never looked at, has been reported.
    EXPECT_EQ(host->journal().count("hostsim.bad_fault"), 1u);
    auto file = host->openClip(m_folder.path() / "clip.braw");
    ASSERT_TRUE(file);
    host->close(*file);
    host->shutdown();
    EXPECT_EQ(host->journal().count("hostsim.bad_fault"), 2u);
    host->journal().expectViolation("hostsim.bad_fault");
    EXPECT_EQ(unexpected(*host), std::vector<std::string>{});
}

TEST_F(DummyImporterTest, RefusedSuiteAndSlotFaultsReachTheImporter)
{
    auto host = makeHost({"suite.refuse,name=Premiere Time Suite,version=1"});
    auto file = host->openClip(m_folder.path() / "clip.braw");
    ASSERT_TRUE(file);
    // Refusing the Time Suite makes the info step answer imSuiteUnavailable; the importer's early
    // return leaves a suite unbalanced and a block leaked, both allowed here.
    EXPECT_EQ(file->infoResult, imSuiteUnavailable);
    host->journal().expectViolation("suite.unbalanced");
    host->journal().expectViolation("heap.leak");
    host->shutdown();
    EXPECT_EQ(unexpected(*host), std::vector<std::string>{});
}

TEST_F(DummyImporterTest, ConfiguredTicksAndHostVersionAreWhatTheSuitesAnswer)
{
    ImporterHostOptions options;
    options.pluginFolder = std::filesystem::path(HOSTSIM_DUMMY_IMPORTER).parent_path();
    options.pluginFile = std::filesystem::path(HOSTSIM_DUMMY_IMPORTER).filename();
    // Both settings must reach the importer unchanged: importInfo reports 23, and the event text
    // reads "0".
    options.ticksPerSecond = 0;
    options.appVersion = {23, 0, 0};
    ImporterHost host(options);
    auto file = host.openClip(m_folder.path() / "clip.braw");
    ASSERT_TRUE(file);
    EXPECT_EQ(host.importInfo().value52, 23);
    ASSERT_EQ(host.errorEvents().size(), 1u);
    EXPECT_EQ(host.errorEvents()[0].text, u"0");
    host.close(*file);
}

TEST_F(DummyImporterTest, OneHostPerProcess)
{
    auto first = makeHost();
    ImporterHostOptions options;
    options.pluginFolder = std::filesystem::path(HOSTSIM_DUMMY_IMPORTER).parent_path();
    options.pluginFile = std::filesystem::path(HOSTSIM_DUMMY_IMPORTER).filename();
    ImporterHost second(options);
    // `first` is still alive, so this load fails and is logged as process.second_host.
    EXPECT_FALSE(second.load());
    EXPECT_GE(second.journal().count("process.second_host"), 1u);
}

TEST_F(DummyImporterTest, ExportsOnlyTheEntryPoint)
{
    auto host = makeHost();
    // Unlike the ELF test fixture, the dummy importer exports only its entry point and no GNU
    // unique symbols.
    EXPECT_EQ(host->journal().count("load.extra_export"), 0u);
    EXPECT_EQ(host->journal().count("load.gnu_unique"), 0u);
}
} // namespace
} // namespace hostsim
