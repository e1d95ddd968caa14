// Clip information, file open and close, start-up and shut-down through the host simulator.
#include "EngineFrames.h"
#include "ImporterTestSupport.h"
#include "braw/clip/ClipWriter.h"
#include "host/importer/importer_suites.h"

namespace corvanta::test
{
namespace
{
using hostsim::ImporterHost;

// One frame rate with the fraction the importer must report; a numerator of 0 marks a rate it must
// refuse, and `refusal` is the text the error title must carry.
struct RateCase
{
    const char* name;
    float fps;
    int32_t numerator; // 0: refused
    int32_t denominator;
    // Every refused case keeps this default except NearlyZero, which expects the too-low message.
    const char* refusal = "FrameRate has an unknown value";
};
// Gives googletest the case name to print in failure output instead of the struct's raw bytes.
void PrintTo(const RateCase& c, std::ostream* out)
{
    *out << c.name;
}

class InfoRateTest : public ImporterTest, public ::testing::WithParamInterface<RateCase>
{
};

// An accepted rate also places every frame: the last one is the clip's own, never an error colour.
TEST_P(InfoRateTest, RateIsGivenAsAFractionOrRefused)
{
    const RateCase& c = GetParam();
    EngineFrames engine;
    // A 96x54 clip of 7 frames, so frame 6 below is its last.
    auto description = braw::makeClipDescription(96, 54, c.fps, 7);
    description.audio = {16, 2, 48000, 0};
    ImporterHost& host = makeHost();
    const auto clip = makeClip("A001.braw", description);
    auto file = host.openClip(clip);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->openResult, imNoErr);
    const imFileInfoRec8& info = *file->info;
    // Refused branch: info fails with imOtherErr, there is no video, and an error title carries
    // the refusal followed by the rate printed with %f, e.g. 12.5f gives "... : 12.500000".
    if (c.numerator == 0)
    {
        EXPECT_EQ(file->infoResult, imOtherErr);
        EXPECT_EQ(+info.hasVideo, 0);
        char expected[128];
        std::snprintf(expected, sizeof expected, "BRAW - GetInfo from BM - %s : %f", c.refusal,
                      double(c.fps));
        EXPECT_NE(hostsim::toUtf8(eventTitles(host)).find(expected), std::string::npos)
            << hostsim::toUtf8(eventTitles(host));
    }
    else
    {
        EXPECT_EQ(file->infoResult, imNoErr);
        EXPECT_EQ(+info.hasVideo, 1);
        // The fraction travels as timeScale over sampleSize, e.g. Ntsc23976 expects 24000 and
        // 1001.
        EXPECT_EQ(+info.timeScale, c.numerator);
        EXPECT_EQ(+info.sampleSize, c.denominator);
        EXPECT_EQ(+info.imageWidth, 96);
        EXPECT_EQ(+info.imageHeight, 54);
        EXPECT_EQ(+info.durationFrames, 7);
        EXPECT_EQ(+info.isStill, 0);
        EXPECT_EQ(+info.hasAudio, 1);
        EXPECT_EQ(+info.audioNumChannels, 2);
        EXPECT_EQ(+info.audioSampleType, 3);
        EXPECT_EQ(host.stringText(info.formatName), u"Blackmagic RAW with Corvanta");
        char16_t matchName[host::kMatchNameCapacity];
        host::readMatchName(info, matchName);
        EXPECT_EQ(std::u16string(matchName), u"AE.ADBE_BRAW_Source_Settings");
        EXPECT_TRUE(host.errorEvents().empty()) << hostsim::toUtf8(eventTitles(host));
        const imFrameFormat format{96, 54, host::kPixelFormat_BGRA_8u};
        hostsim::HostReader reader;
        ASSERT_EQ(host.createReader(*file, reader), imNoErr);
        // The last frame must match, pixel for pixel, what EngineFrames renders for the same clip,
        // index and format.
        EXPECT_TRUE(host.getFrame(reader, *file, 6, format).pixels == engine.frame(clip, 6, format));
        host.closeReader(reader);
    }
    // Checked on both branches, so these fields are filled even when the rate is refused.
    EXPECT_EQ(+info.value194, 4);
    EXPECT_EQ(+info.subType, host::kBrawFileType);
    EXPECT_EQ(host.close(*file), imNoErr);
}

// Near-integer rates round to a whole fraction: 24.0005 and 23.995 give 24/1, 0.995 gives 1/1, and
// 59.995 gives 60/1. The decimal 29.97 and 12.5 are refused, as is 0.004 with its own message.
INSTANTIATE_TEST_SUITE_P(
    Rates, InfoRateTest,
    ::testing::Values(RateCase{"Ntsc23976", 24000.0f / 1001.0f, 24000, 1001},
                      RateCase{"Round24", 24.0f, 24, 1}, RateCase{"Round25", 25.0f, 25, 1},
                      RateCase{"Ntsc2997", 30000.0f / 1001.0f, 30000, 1001},
                      RateCase{"Ntsc5994", 60000.0f / 1001.0f, 60000, 1001},
                      RateCase{"NearlyRound", 24.0005f, 24, 1}, RateCase{"JustBelowOne", 0.995f, 1, 1},
                      RateCase{"JustBelow24", 23.995f, 24, 1}, RateCase{"JustBelow60", 59.995f, 60, 1},
                      RateCase{"NearlyZero", 0.004f, 0, 0, "FrameRate is too low to be played"},
                      RateCase{"Unknown12_5", 12.5f, 0, 0}, RateCase{"Decimal2997", 29.97f, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A one-frame clip is reported as a still, and importing audio from it still succeeds although it
// has no audio.
TEST_F(ImporterTest, OneFrameClipWithoutAudio)
{
    ImporterHost& host = makeHost();
    auto file = host.openClip(makeClip("still.braw", 25.0f, 1));
    ASSERT_EQ(file->infoResult, imNoErr);
    EXPECT_EQ(+file->info->isStill, 1);
    EXPECT_EQ(+file->info->durationFrames, 1);
    EXPECT_EQ(+file->info->hasAudio, 0);
    std::vector<std::vector<float>> audio;
    EXPECT_EQ(host.importAudio(*file, 100, 2, audio), imNoErr);
    host.close(*file);
}

TEST_F(ImporterTest, LifecycleLeavesNothingBehindInEveryHost)
{
    // Each pass rewrites the same clip and replaces m_host; the explicit shutdown and reset at the
    // end of a pass mean TearDown finds no host after the loop.
    for (const uint32_t app : {host::fourCC("PPro"), host::fourCC("AME "), host::fourCC("FXTC")})
    {
        SCOPED_TRACE(host::fourCCText(app));
        auto description = braw::makeClipDescription(64, 36, 25.0f, 5);
        description.audio = {24, 2, 48000, 0};
        const auto clip = makeClip("life.braw", description);
        ImporterHost& host = makeHost(options(app));
        auto file = host.openClip(clip);
        ASSERT_EQ(file->infoResult, imNoErr);
        // value100 is expected to be 1 only for the "FXTC" host and 0 for the other two.
        EXPECT_EQ(host.importInfo().value100, app == host::fourCC("FXTC") ? 1 : 0);
        EXPECT_EQ(host.importInfo().value72, 1);
        EXPECT_EQ(host.importInfo().value52, 2147483647);
        EXPECT_EQ(host.close(*file), imNoErr);
        EXPECT_EQ(host.shutdown(), imNoErr);
        // Zero live objects after shutdown means the importer released everything it created in
        // the SDK.
        EXPECT_EQ(liveSdkObjects(), 0);
        EXPECT_EQ(host.journal().violationSummary(), "");
        m_host.reset();
    }
}

TEST_F(ImporterTest, DamagedOrMissingClips)
{
    ImporterHost& host = makeHost();
    // The host is started directly, without openClip, so each file below goes through open and
    // info step by step.
    ASSERT_EQ(host.start(), imNoErr);
    hostsim::HostFile missing;
    missing.clip = m_clips.path() / "missing.braw";
    // A missing file fails at open and must leave the file reference invalid.
    EXPECT_EQ(host.open(missing), imFileOpenFailed);
    EXPECT_EQ(missing.fileRef, imInvalidHandleValue);

    // 4096 bytes of 'x' are readable but not a clip: open returns imClipNotRegistered, info fails
    // with an error title, and close still succeeds.
    writeFile(m_clips.path() / "damaged.braw", std::string(4096, 'x'));
    hostsim::HostFile damaged;
    damaged.clip = m_clips.path() / "damaged.braw";
    host.askPrefs(damaged);
    EXPECT_EQ(host.open(damaged), imClipNotRegistered);
    EXPECT_EQ(host.info(damaged), imOtherErr);
    EXPECT_EQ(+damaged.info->hasVideo, 0);
    EXPECT_NE(eventTitles(host).find(u"BRAW - GetInfo from BM - Clip has not been found"),
              std::u16string::npos);
    EXPECT_EQ(host.close(damaged), imNoErr);
}

TEST_F(ImporterTest, FirstImportOfAnUnknownClipFailsWithoutAMessage)
{
    auto o = options();
    // With no prefs, the same kind of unreadable file fails its info without any error event
    // reaching the host.
    o.prefsMode = hostsim::PrefsMode::None;
    ImporterHost& host = makeHost(o);
    writeFile(m_clips.path() / "damaged.braw", std::string(100, 'x'));
    auto file = host.openClip(m_clips.path() / "damaged.braw");
    EXPECT_EQ(file->infoResult, imOtherErr);
    EXPECT_TRUE(host.errorEvents().empty());
    host.close(*file);
}

// The open and info results expected when the host hands over the clip's path in a given form.
struct PathCase
{
    const char* name;
    hostsim::PathForm form;
    int32_t openResult;
    int32_t infoResult;
};
void PrintTo(const PathCase& c, std::ostream* out)
{
    *out << c.name;
}

class HostPathTest : public ImporterTest, public ::testing::WithParamInterface<PathCase>
{
};

// Host paths of a form the importer cannot use are refused with a result, never read past their end.
TEST_P(HostPathTest, OddHostPathsGiveAResult)
{
    auto o = options();
    o.pathForm = GetParam().form;
    ImporterHost& host = makeHost(o);
    auto file = host.openClip(makeClip("A001.braw"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->openResult, GetParam().openResult);
    EXPECT_EQ(file->infoResult, GetParam().infoResult);
    // Close is sent only when the importer left private data in the info record.
    if (file->info && file->info->privateData)
        host.close(*file);
}

// Only the Extended form opens. Short fails its info with imExceptionCaught, while Long and Unc
// fail it with imOtherErr.
INSTANTIATE_TEST_SUITE_P(
    Forms, HostPathTest,
    ::testing::Values(PathCase{"Extended", hostsim::PathForm::Extended, imNoErr, imNoErr},
                      PathCase{"Short", hostsim::PathForm::Short, imFileOpenFailed, imExceptionCaught},
                      PathCase{"Long", hostsim::PathForm::Long, imFileOpenFailed, imOtherErr},
                      PathCase{"Unc", hostsim::PathForm::Unc, imFileOpenFailed, imOtherErr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImporterTest, ReopeningAClipWhoseFirstFrameCannotBeMeasuredReloadsIt)
{
    auto description = braw::makeClipDescription(64, 36, 25.0f, 4);
    // The clip is written so that GetBitStreamSizeBytes fails with -1; both the first open and a
    // second, separate open of the same clip must still succeed through info.
    description.failures.push_back({"GetBitStreamSizeBytes", -1});
    const auto clip = makeClip("reload.braw", description);
    ImporterHost& host = makeHost();
    auto first = host.openClip(clip);
    EXPECT_EQ(first->openResult, imNoErr);
    EXPECT_EQ(first->infoResult, imNoErr);
    hostsim::HostFile second;
    second.clip = clip;
    host.askPrefs(second);
    EXPECT_EQ(host.open(second), imNoErr);
    EXPECT_EQ(host.info(second), imNoErr);
    host.close(*first);
    host.close(second);
}

// The host may send imGetInfo8 again for a file: every step runs again, and each of the eight suites is
// still held once, given back once at the close (the host checks the balance at its shutdown).
TEST_F(ImporterTest, InfoSentAgainHoldsEachSuiteOnce)
{
    ImporterHost& host = makeHost();
    auto file = host.openClip(makeClip("A001.braw", braw::makeClipDescription(64, 36, 25.0f, 12)));
    ASSERT_EQ(file->infoResult, imNoErr);
    // Three more info requests on the same file must each succeed and keep reporting all 12
    // frames.
    for (int again = 0; again < 3; ++again)
    {
        EXPECT_EQ(host.info(*file), imNoErr);
        EXPECT_EQ(+file->info->durationFrames, 12);
    }
    host.close(*file);
}

// What the log says of an open and of a frame-size choice: the file that is really opened, and the outcome
// of the choice in its five lines.
TEST_F(ImporterTest, OpenAndFrameSizeChoiceAreLoggedAsTheyHappen)
{
    enableInfoLogs();
    ImporterHost& host = makeHost();
    auto file = host.openClip(makeClip("A001.braw", braw::makeClipDescription(256, 144, 25.0f, 2)));
    ASSERT_EQ(file->infoResult, imNoErr);
    // For the 256x144 clip: 100x60 gives half size, 256/2 by 144/2 = 128x72; 32x18 gives 1/8,
    // 256/8 by 144/8 = 32x18; 400x300 keeps the 7x7 already placed in the output at 1/1.
    const struct
    {
        int32_t width, height;
        const char* outcome;
    } choices[] = {{100, 60, "\n    * OutChoice: 128x72 - 1/2\n"},
                   {32, 18, "\n    * OutChoice: 32x18 - 1/8\n"},
                   {400, 300, "\n    * OutChoice: 7x7 - 1/1\n"}};
    for (const auto& c : choices)
    {
        imClipFrameDescriptorRec record{};
        record.inPrefs = file->prefs;
        record.inDescriptor[0] = int32_t(host::kPixelFormat_BGRA_8u);
        record.inDescriptor[1] = c.width;
        record.inDescriptor[2] = c.height;
        // The output is preset to 7x7, so a choice that writes no size shows in the log as 7x7.
        record.outDescriptor[1] = 7;
        record.outDescriptor[2] = 7;
        // The record goes to the importer by address, cast to the call's integer parameter.
        EXPECT_EQ(host.call(imSelectClipFrameDescriptor, 0, reinterpret_cast<intptr_t>(&record)), imNoErr);
    }
    host.close(*file);
    const std::string log = importerLog();
    // The first choice's input lines must appear together, with the clip's own size taken from the
    // prefs.
    EXPECT_NE(
        log.find("imSelectClipFrameDescriptor :\n    * In: 100x60 - 0 / 0\n    * PxFmt: BGRA_8u - 0 - 0\n"
                 "    * Dims from prefs: 256x144"),
        std::string::npos)
        << log;
    for (const auto& c : choices)
        EXPECT_NE(log.find(c.outcome), std::string::npos) << c.outcome;
    // The log must name the clip's real path and report it as existing, with no "Exists : False"
    // line and no "Test wfopen" line.
    EXPECT_NE(log.find("  - Filepath : " + (m_clips.path() / "A001.braw").string()), std::string::npos);
    EXPECT_NE(log.find("  - Exists : True"), std::string::npos);
    EXPECT_EQ(log.find("  - Exists : False"), std::string::npos);
    EXPECT_EQ(log.find("Test wfopen : #"), std::string::npos);
}

TEST_F(ImporterTest, CompanionFilesAreRegistered)
{
    // Two companion files are placed beside the clip. The host must register both: the .braw2 file
    // by its path and description, and the sidecar by its extension.
    const auto clip = makeClip("A002.braw");
    writeFile(m_clips.path() / "A002.sidecar", "{}");
    writeFile(m_clips.path() / "A002.braw2", "");
    ImporterHost& host = makeHost();
    auto file = host.openClip(clip);
    const auto files = host.registeredFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].path, (m_clips.path() / "A002.braw2").string());
    EXPECT_EQ(files[0].description, u"BRAW dual Card File");
    EXPECT_EQ(files[1].extensions, (std::vector<std::string>{"sidecar"}));
    host.close(*file);
}
} // namespace
} // namespace corvanta::test

namespace corvanta::test
{
namespace
{
// The start-up check runs on its own thread with the host's basic suite; its message reaches the host
// before imShutdown returns, even with logging off.
TEST_F(ImporterTest, BrokenInstallationIsShownAtStartUp)
{
    // One-byte files containing "x" are written into the shared plug-in folder, and the two host
    // plug-in folders are created. A plain start and shutdown must then bring up the installation
    // complaint among the event titles.
    const std::string mediaCore = "Program Files/Adobe/Common/Plug-ins/7.0/MediaCore/Corvanta/";
    std::filesystem::create_directories(m_root.path() /
                                        "Program Files/Adobe/Adobe Premiere Pro 2020/Plug-Ins");
    std::filesystem::create_directories(
        m_root.path() / "Program Files/Adobe/Adobe After Effects 2020/Support Files/Plug-Ins");
    for (const char* file : {"Corvanta_Source_Settings.aex", "Corvanta_Layer_Settings.aex",
                             "BlackmagicRawAPI.dll", "cudart64_102.dll", "Corvanta"})
        writeFile(m_root.path() / (mediaCore + file), "x");
    hostsim::ImporterHost& host = makeHost();
    ASSERT_EQ(host.start(), imNoErr);
    host.shutdown();
    EXPECT_NE(eventTitles(host).find(u"BRAW - Corvanta plugins aren't installed correctly"),
              std::u16string::npos)
        << hostsim::toUtf8(eventTitles(host));
}

// With logging at INFO the start-up check says in the importer's log that it runs at the lowest priority.
TEST_F(ImporterTest, InstallationCheckRunsAtTheLowestPriority)
{
    // The INFO options file is written here just as enableInfoLogs writes it, but every file in
    // Logs is read, whatever its name.
    const std::filesystem::path folder = profile() / "AppData/Roaming/Dorunel/Corvanta";
    writeFile(folder / "Corvanta_options.ini", "[General]\nlogging=INFO\n");
    hostsim::ImporterHost& host = makeHost();
    ASSERT_EQ(host.start(), imNoErr);
    host.shutdown();
    std::string logs;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "Logs"))
        logs += readFile(entry.path());
    // The check reports its thread priority going from 0 to 5.
    EXPECT_NE(logs.find("Setting CheckInstallFolder priority : Thread Priority changed from 0 to 5"),
              std::string::npos)
        << logs;
}

// Installed where the hosts look, beside their plug-in folders, the importer finds its SDK there and the
// start-up check finds nothing to complain about.
TEST_F(ImporterTest, InstalledCopyRunsAndPassesTheInstallationCheck)
{
    auto o = options();
    // With `install` set, the module must load from the shared plug-in folder under the system
    // root, open a clip normally, and raise no installation complaint at shutdown.
    o.install = true;
    hostsim::ImporterHost& host = makeHost(o);
    const auto installed = m_root.path() / "Program Files/Adobe/Common/Plug-ins/7.0/MediaCore/Corvanta";
    EXPECT_TRUE(std::filesystem::equivalent(host.modulePath(), installed / "Corvanta_Importer.prm"))
        << host.modulePath();
    auto file = host.openClip(makeClip("A001.braw"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->infoResult, imNoErr);
    EXPECT_EQ(+file->info->imageWidth, 64);
    host.close(*file);
    host.shutdown();
    EXPECT_EQ(eventTitles(host).find(u"installed correctly"), std::u16string::npos)
        << hostsim::toUtf8(eventTitles(host));
}
} // namespace
} // namespace corvanta::test
