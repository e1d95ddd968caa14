// Selector dispatch, the exception guard, host faults and the settings window of the prefs request.
#include "ImporterTestSupport.h"
#include "host/importer/importer_suites.h"

#include <cstdio>
#include <thread>

namespace corvanta::test
{
namespace
{
using hostsim::ImporterHost;

// The importer leaves no file open once it is shut down: the only descriptor the host finds is the one the
// test itself keeps open across imShutdown.
TEST_F(ImporterTest, DescriptorsLeftOpenAfterShutdownAreWarnedOf)
{
    ImporterHost& host = makeHost();
    auto file = host.openClip(makeClip("A001.braw"));
    ASSERT_EQ(file->infoResult, imNoErr);
    // The clip is closed before shutdown, so its own file cannot be the descriptor that is
    // reported.
    host.close(*file);
    FILE* held = std::fopen((m_clips.path() / "held.txt").c_str(), "w");
    ASSERT_NE(held, nullptr);
    host.shutdown();
    // The file is closed only after shutdown, so it was still open when the host checked.
    std::fclose(held);
    const auto warnings = host.journal().entries("fd.left_open");
    // On failure, the journal's last entry is printed to show what was logged instead.
    ASSERT_EQ(warnings.size(), 1u) << host.journal().tail(20).back();
    EXPECT_NE(warnings[0].detail.find("held.txt"), std::string::npos) << warnings[0].detail;
}

// The frame cache serves only threads the host is calling the importer on.
TEST_F(ImporterTest, CacheCallsFromAThreadOfThePlugInAreViolations)
{
    ImporterHost& host = makeHost();
    ASSERT_EQ(host.start(), imNoErr);
    const void* table = nullptr;
    // The suite is acquired under the name "test" and released under that name as well.
    ASSERT_EQ(host.suites().acquire("test", host::kPPixCacheSuite, host::kPPixCacheSuiteVersion, &table), 0);
    const auto* cache = static_cast<const PrSDKPPixCacheSuite*>(table);
    PPixHand found = nullptr;
    imFrameFormat format{64, 36, host::kPixelFormat_BGRA_8u};
    // The violation is announced before the call, so the journal expects it rather than failing
    // the test on it.
    host.journal().expectViolation("thread.not_host");
    // The lookup runs on a new thread that the host never called the importer on, and it is joined
    // before the checks.
    std::thread([&] { cache->GetFrameFromCache(1, 0, 0, 1, &format, &found, nullptr, 0); }).join();
    host.suites().release("test", host::kPPixCacheSuite, host::kPPixCacheSuiteVersion);
    EXPECT_EQ(host.journal().count("thread.not_host"), 1u);
    // No frame is handed out to the foreign thread.
    EXPECT_EQ(found, nullptr);
}

TEST_F(ImporterTest, SelectorsOutsideTheTableAnswerTheirFixedCodes)
{
    ImporterHost& host = makeHost();
    ASSERT_EQ(host.start(), imNoErr);
    // Each pair is a selector and the code it must answer when both parameters are 0.
    const std::pair<int32_t, int32_t> cases[] = {{76, imNoErr},
                                                 {2, imUnsupported},
                                                 {-1, imUnsupported},
                                                 {67, imUnsupported},
                                                 {imGetSupports8, 101},
                                                 {imDataRateAnalysis, imNoErr},
                                                 {imImportImage, imUnsupported},
                                                 {imCheckTrim8, imNoErr},
                                                 {imSaveFile8, imUnsupported},
                                                 {imQueryStreamLabel, imUnsupported}};
    for (const auto& [selector, expected] : cases)
        EXPECT_EQ(host.call(selector, 0, 0), expected) << "selector " << selector;
}

// Every selector that takes a record answers a code when the host sends none; only those with nothing to
// answer say 0.
TEST_F(ImporterTest, NullRecordsAreAnsweredWithACode)
{
    ImporterHost& host = makeHost();
    // A clip is opened first, so the null records reach an importer with a file open; the file is
    // closed at the end.
    auto file = host.openClip(makeClip("A001.braw"));
    ASSERT_EQ(file->infoResult, imNoErr);
    // imGetPrefs8 answers imNoErr and ImportAudio7 answers 1; every other selector here answers an
    // error code.
    const std::pair<int32_t, int32_t> cases[] = {{imCloseFile, imExceptionCaught},
                                                 {imAnalysis, imOtherErr},
                                                 {imGetIndFormat, imBadFormatIndex},
                                                 {ImportAudio7, 1},
                                                 {imGetIndPixelFormat, imBadFormatIndex},
                                                 {imGetInfo8, imOtherErr},
                                                 {imGetPrefs8, imNoErr},
                                                 {imOpenFile8, imFileOpenFailed},
                                                 {imGetPreferredFrameSize, imOtherErr},
                                                 {imCreateAsyncImporter, imOtherErr},
                                                 {imGetTimeInfo8, imOtherErr},
                                                 {imQueryInputFileList, imUnsupported},
                                                 {imSelectClipFrameDescriptor, imBadPrefs},
                                                 {imPerformSourceSettingsCommand, imOtherErr}};
    for (const auto& [selector, expected] : cases)
        EXPECT_EQ(host.call(selector, 0, 0), expected) << "selector " << selector;
    host.close(*file);
}

TEST_F(ImporterTest, QuietFileClosesOnceAndIgnoresNull)
{
    ImporterHost& host = makeHost();
    auto file = host.openClip(makeClip("A001.braw"));
    ASSERT_NE(file->fileRef, imInvalidHandleValue);
    // A null file reference is accepted without error.
    EXPECT_EQ(host.call(imQuietFile, 0, 0), imNoErr);
    // Quieting closes the file and marks the host's reference invalid.
    EXPECT_EQ(host.call(imQuietFile, reinterpret_cast<intptr_t>(&file->fileRef), 0), imNoErr);
    EXPECT_EQ(file->fileRef, imInvalidHandleValue);
    // A second quiet of an already invalid reference is still no error, and the later close
    // succeeds.
    EXPECT_EQ(host.call(imQuietFile, reinterpret_cast<intptr_t>(&file->fileRef), 0), imNoErr);
    EXPECT_EQ(host.close(*file), imNoErr);
}

// A private-data handle of the wrong size is refused with 99 and the message, and nothing is disposed of.
TEST_F(ImporterTest, WrongSizePrivateDataIsRefusedByEveryFileSelector)
{
    ImporterHost& host = makeHost();
    auto file = host.openClip(makeClip("A001.braw"));
    ASSERT_EQ(file->infoResult, imNoErr);
    // The handle is one byte smaller, then one byte larger, than the file's real private data.
    for (const int32_t delta : {-1, 1})
    {
        char** wrong = reinterpret_cast<char**>(host.heap().newHandle(
            size_t(host.heap().handleSize(reinterpret_cast<void**>(file->privateData)).value_or(0) + delta),
            "host"));
        // The handle is handed to the host, so the heap treats it as the host's own.
        host.heap().giveToHost(wrong);
        intptr_t ref = imInvalidHandleValue;
        EXPECT_EQ(host.call(imCloseFile, reinterpret_cast<intptr_t>(&ref), reinterpret_cast<intptr_t>(wrong)),
                  imExceptionCaught);
        // The refused handle is not disposed of by the importer; the test disposes of it at the
        // end of each pass.
        EXPECT_TRUE(host.heap().isLiveHandle(reinterpret_cast<void**>(wrong)));
        // Ten samples for each of two channels give the audio call a valid buffer, so only the
        // private data is wrong.
        std::vector<float> left(10), right(10);
        float* channels[] = {left.data(), right.data()};
        imImportAudioRec7 audio{};
        audio.size = 10;
        audio.buffer = channels;
        audio.privateData = wrong;
        EXPECT_EQ(host.call(ImportAudio7, 0, reinterpret_cast<intptr_t>(&audio)), imExceptionCaught);
        host.heap().disposeHandle(reinterpret_cast<void**>(wrong));
    }
    const auto events = host.errorEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().title, u"BRAW - Importer GetInfos Error");
    // rfind at position 0 checks that the text begins with the message.
    EXPECT_EQ(events.back().text.rfind(u"Wrong PrivateData Size ! - Please send us a bug report !", 0), 0u);
    EXPECT_EQ(events.back().type, host::kEventError);
    host.close(*file);
}

// A suite that throws something other than a standard exception: neither entry lets it reach the host.
// The reader answers 1; the importer's entry answers 99 with its message, and the file's record is still
// closed cleanly.
TEST_F(ImporterTest, EveryThrownValueIsCaughtByBothEntries)
{
    ImporterHost& host = makeHost();
    auto file = host.openClip(makeClip("A001.braw"));
    ASSERT_EQ(file->infoResult, imNoErr);
    hostsim::HostReader reader;
    ASSERT_EQ(host.createReader(*file, reader), imNoErr);
    std::string error;
    // The fault makes a slot of the PPix Cache Suite throw on its first call during the reader's
    // frame fetch.
    ASSERT_TRUE(host.faults().add("slot,suite=Premiere PPix Cache Suite,slot=2,throw=1,code=7,call=1", error))
        << error;
    const hostsim::HostFrame frame = host.getFrame(reader, *file, 0, {64, 36, host::kPixelFormat_BGRA_8u});
    // The reader answers 1 and delivers nothing.
    EXPECT_EQ(frame.result, 1);
    EXPECT_FALSE(frame.delivered);
    host.closeReader(reader);

    // A second fault makes a slot of the Time Suite throw, so the next clip information fails
    // inside the importer's entry.
    ASSERT_TRUE(host.faults().add("slot,suite=Premiere Time Suite,slot=1,throw=1,code=7,call=1", error))
        << error;
    hostsim::HostFile second;
    second.clip = file->clip;
    // A second file of the same clip gets its prefs and is opened from scratch.
    host.askPrefs(second);
    ASSERT_EQ(host.open(second), imNoErr);
    EXPECT_EQ(host.info(second), imExceptionCaught);
    const auto events = host.errorEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().title, u"BRAW - Importer GetInfos Error");
    EXPECT_EQ(events.back().text.rfind(u"Unknown Error raised - Please send us a bug report !", 0), 0u);
    EXPECT_EQ(host.close(second), imNoErr);
    // No exception got past either entry into the host.
    EXPECT_EQ(host.journal().count("entry.exception"), 0u);
    host.close(*file);
}

TEST_F(ImporterTest, NoMemoryFunctionsGivesAnErrorNotACrash)
{
    auto o = options();
    // With the memory functions missing, opening still succeeds, but the information and the close
    // answer imOtherErr.
    o.faults = {"memfuncs.null"};
    ImporterHost& host = makeHost(o);
    ASSERT_EQ(host.start(), imNoErr);
    hostsim::HostFile file;
    file.clip = makeClip("A001.braw");
    EXPECT_EQ(host.open(file), imNoErr);
    EXPECT_EQ(host.info(file), imOtherErr);
    intptr_t ref = file.fileRef;
    char** fake = nullptr;
    // The close is sent a null private-data handle.
    EXPECT_EQ(host.call(imCloseFile, reinterpret_cast<intptr_t>(&ref), reinterpret_cast<intptr_t>(fake)),
              imOtherErr);
    // The file reference is quieted so the importer's open file is closed; the answer is not
    // checked.
    host.call(imQuietFile, reinterpret_cast<intptr_t>(&file.fileRef), 0);
}

// A refused suite is reported by name; the later steps skip what is missing and the code is the answer.
TEST_F(ImporterTest, RefusedSuitesAreReportedAndNeverCalled)
{
    for (const char* suite : {"MediaCore StringSuite,version=1", "Premiere PPix Cache Suite,version=6",
                              "Premiere Error Suite,version=3"})
    {
        SCOPED_TRACE(suite);
        auto o = options();
        // Each pass refuses one suite at the version named in the fault.
        o.faults = {std::string("suite.refuse,name=") + suite};
        ImporterHost& host = makeHost(o);
        auto file = host.openClip(makeClip("A001.braw"));
        // The information is still filled in (the width is 64) even though the answer is
        // imSuiteUnavailable.
        EXPECT_EQ(file->infoResult, imSuiteUnavailable);
        // The unary plus promotes the field to an integer for the comparison.
        EXPECT_EQ(+file->info->imageWidth, 64);
        EXPECT_EQ(host.close(*file), imNoErr);
        host.shutdown();
        EXPECT_EQ(host.journal().violationSummary(), "");
        // The host is dropped so the next pass starts with a fresh one.
        m_host.reset();
    }
}

TEST_F(ImporterTest, ZeroTicksIsReportedAndNotAnError)
{
    auto o = options();
    // A time suite answering 0 ticks per second.
    o.ticksPerSecond = 0;
    ImporterHost& host = makeHost(o);
    auto file = host.openClip(makeClip("A001.braw"));
    // The clip information still succeeds; the missing ticks only raise an error event.
    EXPECT_EQ(file->infoResult, imNoErr);
    EXPECT_NE(eventTitles(host).find(u"BRAW - Importer GetInfos Error"), std::u16string::npos);
    EXPECT_EQ(host.errorEvents().back().text.rfind(u"Impossible to get TicksPerSeconds from TimeSuite", 0),
              0u);
    host.close(*file);
}

TEST_F(ImporterTest, NewHostVersionIsAnnouncedOnlyAbove22InKnownHosts)
{
    // Each case pairs the host's fourCC and major version with whether the new-version window is
    // expected.
    const struct
    {
        uint32_t app;
        int32_t major;
        bool warned;
    } cases[] = {{host::fourCC("PPro"), 23, true},
                 {host::fourCC("PPro"), 22, false},
                 {host::fourCC("XXXX"), 30, false}};
    for (const auto& c : cases)
    {
        auto o = options(c.app);
        o.appVersion = {c.major, 0, 0};
        ImporterHost& host = makeHost(o);
        ASSERT_EQ(host.start(), imNoErr);
        EXPECT_EQ(eventTitles(host).find(u"BRAW - New Adobe CC Version detected") != std::u16string::npos,
                  c.warned)
            << c.major;
        // Each case shuts down and drops its host before the next one starts.
        host.shutdown();
        m_host.reset();
    }
}

TEST_F(ImporterTest, SettingsWindowOpensOnceInMediaEncoderAndNeverInPremiere)
{
    for (const uint32_t app : {host::fourCC("AME "), host::fourCC("PPro")})
    {
        ImporterHost& host = makeHost(options(app));
        ASSERT_EQ(host.start(), imNoErr);
        int inner = -1;
        // The hook stands in for the settings window and records a nested prefs request made while
        // the window is open.
        host.hooks().setModalWindow(
            [&](int32_t hostKind, int32_t, uint8_t* changed)
            {
                // The importer opens the window with host kind 3.
                EXPECT_EQ(hostKind, 3);
                // A second request while the window is up sizes the prefs without a second window.
                imGetPrefsRec again{};
                inner = host.call(imGetPrefs8, 0, reinterpret_cast<intptr_t>(&again));
                EXPECT_EQ(again.prefsLength, 540);
                *changed = 1;
                return 0;
            });
        imGetPrefsRec prefs{};
        EXPECT_EQ(host.call(imGetPrefs8, 0, reinterpret_cast<intptr_t>(&prefs)), imNoErr);
        EXPECT_EQ(prefs.prefsLength, 540);
        const bool encoder = app == host::fourCC("AME ");
        // Media Encoder opens the window once; in Premiere, prefsLength is 540 with no window at
        // all.
        EXPECT_EQ(host.hooks().windowCount(), encoder ? 1 : 0);
        // In Premiere the hook never runs, so inner keeps its starting -1.
        EXPECT_EQ(inner, encoder ? imNoErr : -1);
        host.shutdown();
        m_host.reset();
    }
}
} // namespace
} // namespace corvanta::test
