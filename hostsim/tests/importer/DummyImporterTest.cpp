#include "host/importer/importer_suites.h"
#include "importer/ImporterHost.h"
#include "support/TempProfile.h"

#include <gtest/gtest.h>

namespace hostsim
{
namespace
{
class DummyImporterTest : public ::testing::Test
{
protected:
    void SetUp() override { corvanta::test::writeFile(m_folder.path() / "clip.braw", "not really a clip"); }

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
    EXPECT_EQ(host->heap().ptrSize(file->prefs), 16u);
    EXPECT_EQ(static_cast<char*>(file->prefs)[15], 'D');
    EXPECT_EQ(host->stringText(file->info->formatName), u"Dummy format");

    const auto events = host->errorEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, host::kEventWarning);
    EXPECT_EQ(events[0].title, u"dummy info");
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
        const float first = block < 3 ? float(block * 1000) / 32768.0f : -12345.5f;
        EXPECT_EQ(audio[0][0], first) << block;
        EXPECT_EQ(audio[1][0], block < 3 ? -first : first) << block;
    }
    EXPECT_EQ(host->close(*file), imNoErr);
    EXPECT_EQ(host->shutdown(), imNoErr);
    EXPECT_EQ(unexpected(*host), std::vector<std::string>{});
}

struct Misbehaviour
{
    const char* name;
    intptr_t how;
    const char* violation;
};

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
    host->call(1000, GetParam().how, 0);
    host->shutdown();
    EXPECT_GE(host->journal().count(GetParam().violation), 1u);
    host->journal().expectViolation(GetParam().violation);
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

TEST_F(DummyImporterTest, RefusedSuiteAndSlotFaultsReachTheImporter)
{
    auto host = makeHost({"suite.refuse,name=Premiere Time Suite,version=1"});
    auto file = host->openClip(m_folder.path() / "clip.braw");
    ASSERT_TRUE(file);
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
    EXPECT_FALSE(second.load());
    EXPECT_GE(second.journal().count("process.second_host"), 1u);
}

TEST_F(DummyImporterTest, ExportsOnlyTheEntryPoint)
{
    auto host = makeHost();
    EXPECT_EQ(host->journal().count("load.extra_export"), 0u);
    EXPECT_EQ(host->journal().count("load.gnu_unique"), 0u);
}
} // namespace
} // namespace hostsim
