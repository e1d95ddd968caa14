/*
 * Tests load and save the options record through a temporary profile. Most tests write text into
 * the options file, call loadOptions or saveOptions, and compare the process-wide record from
 * getOptions with either IniOptions defaults or a record in which every saved field is changed.
 * The fixture resets the record before each test and stops logging after it, so no test sees state
 * left by another. Parameterised cases check single values with both LF and CR LF line ends. Other
 * tests cover malformed, oversized and unreadable files, refused and interrupted saves, the dump
 * text and readers running during reloads.
 */
#include "IniOptions.h"

#include "AtomicFile.h"
#include "StringUtils.h"
#include "dnLogging.h"
#include "support/TempProfile.h"

#include <atomic>
#include <csignal>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

using corvanta::test::readFile;
using corvanta::test::writeFile;
using ::testing::HasSubstr;
using ::testing::Not;

// Failure messages show the whole record rather than its bytes.
void PrintTo(const IniOptions& options, std::ostream* out)
{
    *out << wstringToUtf8(optionsToString(options)) << "    - presetsNames :";
    // optionsToString leaves out presetsNames, as DumpListsEveryFieldButPresetNames shows, so they
    // are appended here in brackets, which keeps empty names visible.
    for (const auto& name : options.presetsNames)
        *out << " [" << name << "]";
}

namespace
{
// These are the exact bytes saveOptions writes for a default record: CR LF line ends, two blank
// lines between sections, and no lines for the path, the update address or the preset names. The
// default loggingLevel of 5 is written as DESACTIVATED, and disableAutoUpdate false is written as
// enableAutoUpdate = true.
const char* const kDefaultFile = "[General]\r\n"
                                 "logging = DESACTIVATED\r\n"
                                 "gpuDecoding = false\r\n"
                                 "enableCorrectXml = false\r\n"
                                 "enableAutoUpdate = true\r\n"
                                 "\r\n\r\n"
                                 "[PremierePro]\r\n"
                                 "lowerPriority = false\r\n"
                                 "pproDisableTimecodeWarning = false\r\n"
                                 "pproDisableSourceSettingsPanel = false\r\n"
                                 "\r\n\r\n"
                                 "[AfterEffects]\r\n"
                                 "lowerPriority = false\r\n"
                                 "ImporterOnlyOneFrameWhenLayerSettings = true\r\n"
                                 "aeLayerSettingsGPUEnabled2 = false\r\n";

// profile() is a temporary root from the base fixture, and every path the tests use lies under it.
class IniOptionsTest : public corvanta::test::TempProfileTest
{
protected:
    // The options record outlives a single test, so it is put back to defaults only after the base
    // fixture has set up the profile.
    void SetUp() override
    {
        TempProfileTest::SetUp();
        resetOptions();
    }
    // A log started by startTestLog is stopped here, so it does not carry over into the next test.
    void TearDown() override
    {
        stopLogging();
        TempProfileTest::TearDown();
    }

    // The options file, the CV_Preset folder that a load creates, and the Logs folder all live in
    // this folder.
    std::filesystem::path productFolder() const { return profile() / "AppData/Roaming/Dorunel/Corvanta"; }
    std::filesystem::path optionsFile() const { return productFolder() / "Corvanta_options.ini"; }

    // writeFile replaces the whole file, so nothing from an earlier save remains before the load.
    void loadText(const std::string& text)
    {
        writeFile(optionsFile(), text);
        loadOptions();
    }

    // Trace level lets every message from the loader reach options.log, which testLog then reads
    // back.
    void startTestLog() { startLogging(LogLevel::Trace, L"options.log", HostApps::Desktop, "1.0", {}); }
    std::string testLog() const { return readFile(productFolder() / "Logs/options.log"); }

    // Each saved field is moved off its default: level 0 instead of 5, flipped booleans, and a
    // path with a two-byte character and a space. Comparing with IniOptions{} then shows whether a
    // load replaced the record or kept it. needToUpdate, updateArchiveAddress and presetsNames
    // stay at their defaults.
    static IniOptions everyFieldChanged()
    {
        IniOptions options;
        options.loggingLevel = 0;
        options.gpuDecoding = true;
        options.enableCorrectXML = true;
        options.brawDesktopFilepath = "/opt/Caf\xC3\xA9 app/Corvanta";
        options.disableAutoUpdate = true;
        options.pproAmeLowerPriority = true;
        options.pproDisableTimecodeWarning = true;
        options.pproImporterOnlyOneFrameWhenLayerSettings = false;
        options.pproDisableSourceSettingsPanel = true;
        options.aeLowerPriority = true;
        options.aeLayerSettingsGPUEnabled = true;
        return options;
    }
};

// With no file, the load still replaces the changed record with defaults, and it does not create
// the file. Index 19 is the last preset slot.
TEST_F(IniOptionsTest, DefaultsWhenNoFileExists)
{
    setOptions(everyFieldChanged());
    loadOptions();
    const IniOptions options = getOptions();
    EXPECT_EQ(options, IniOptions{});
    EXPECT_EQ(options.loggingLevel, 5);
    EXPECT_TRUE(options.pproImporterOnlyOneFrameWhenLayerSettings);
    EXPECT_EQ(options.presetsNames[19], "No Preset");
    EXPECT_FALSE(std::filesystem::exists(optionsFile()));
}

// An empty file yields an all-default record, and the load creates the CV_Preset folder next to
// the options file.
TEST_F(IniOptionsTest, EmptyFileGivesDefaultsAndCreatesPresetFolder)
{
    setOptions(everyFieldChanged());
    loadText("");
    EXPECT_EQ(getOptions(), IniOptions{});
    EXPECT_TRUE(std::filesystem::is_directory(productFolder() / "CV_Preset"));
}

// Unlike the missing-file case, a path that cannot be got leaves the record exactly as it was set.
TEST_F(IniOptionsTest, KeepsRecordWhenPathCannotBeGot)
{
    setOptions(everyFieldChanged());
    removeProfile();
    loadOptions();
    EXPECT_EQ(getOptions(), everyFieldChanged());
}

// After the save and then the load, the folder must hold just two entries; a temporary file left
// by the save would make it three.
TEST_F(IniOptionsTest, SavesDefaultsInWindowsTextFormAndReadsThemBack)
{
    ASSERT_FALSE(saveOptions().failed);
    EXPECT_EQ(readFile(optionsFile()), kDefaultFile);
    setOptions(everyFieldChanged());
    loadOptions();
    EXPECT_EQ(getOptions(), IniOptions{});
    EXPECT_EQ(
        std::vector<std::filesystem::path>(std::filesystem::directory_iterator(productFolder()), {}).size(),
        2u)
        << "only the options file and the preset folder";
}

// Level 0 is written as TRACE, and disableAutoUpdate true is written as enableAutoUpdate = false.
// The path must come last in General, directly before the two blank lines and the next section
// header.
TEST_F(IniOptionsTest, RoundTripsEveryFieldWithPathLastInGeneral)
{
    setOptions(everyFieldChanged());
    ASSERT_FALSE(saveOptions().failed);
    const std::string text = readFile(optionsFile());
    EXPECT_THAT(text, HasSubstr("logging = TRACE\r\n"));
    EXPECT_THAT(text,
                HasSubstr("enableAutoUpdate = false\r\n"
                          "brawDesktopFilepath = /opt/Caf\xC3\xA9 app/Corvanta\r\n\r\n\r\n[PremierePro]"));
    // Resetting first means the equality below shows that the load set each field, not that it
    // left the old one in place.
    resetOptions();
    loadOptions();
    EXPECT_EQ(getOptions(), everyFieldChanged());
}

// A comment line, LF ends, an old slot key, an unknown key and an unknown section all make the
// load set needToUpdate. The save writes only the known keys and no preset names, so reloading its
// output gives needToUpdate false and the default names.
TEST_F(IniOptionsTest, SaveDropsOldKeysSoReloadNeedsNoUpdate)
{
    loadText("; old file\n[General]\npresetsName0 = Day\nextra = 1\n[Other]\nx = y\n");
    ASSERT_TRUE(getOptions().needToUpdate);
    ASSERT_FALSE(saveOptions().failed);
    EXPECT_EQ(readFile(optionsFile()), kDefaultFile);
    loadOptions();
    EXPECT_FALSE(getOptions().needToUpdate);
    EXPECT_EQ(getOptions().presetsNames, defaultPresetNames());
}

// The default address never appears in kDefaultFile, so this key is written only when the address
// differs from the default.
TEST_F(IniOptionsTest, UpdateArchiveAddressIsSavedOnlyWhenChosen)
{
    IniOptions options;
    options.updateArchiveAddress = "file:///srv/Changelog_Corvanta.zip";
    setOptions(options);
    ASSERT_FALSE(saveOptions().failed);
    EXPECT_THAT(readFile(optionsFile()),
                HasSubstr("updateArchiveAddress = file:///srv/Changelog_Corvanta.zip\r\n"));
    resetOptions();
    loadOptions();
    EXPECT_EQ(getOptions(), options);

    // An address that contains line breaks is left out entirely, so its embedded header and key
    // never become lines of the file, and the save still reports success.
    options.updateArchiveAddress = "http://x/\n[General]\nlogging = TRACE";
    setOptions(options);
    ASSERT_FALSE(saveOptions().failed);
    EXPECT_EQ(readFile(optionsFile()), kDefaultFile);
}

// A path with a line break is dropped the same way: the file equals the default text and the save
// does not fail.
TEST_F(IniOptionsTest, PathWithLineBreakIsNotSaved)
{
    IniOptions options;
    options.brawDesktopFilepath = "/x\n[General]\nlogging = TRACE";
    setOptions(options);
    ASSERT_FALSE(saveOptions().failed);
    EXPECT_EQ(readFile(optionsFile()), kDefaultFile);
}

// text is the file content with LF ends; expect turns a default record into the record the load
// should give.
struct ValueCase
{
    const char* name;
    std::string text;
    std::function<void(IniOptions&)> expect;
};

// Only the name is printed, because the expectation is a std::function.
void PrintTo(const ValueCase& c, std::ostream* out)
{
    *out << c.name;
}

class IniOptionsValueTest : public IniOptionsTest, public ::testing::WithParamInterface<ValueCase>
{
};

// Every case starts from everyFieldChanged, so any field the text does not mention must come back
// as its default; a load resets the record rather than patching it.
TEST_P(IniOptionsValueTest, ReadsValue)
{
    // Each case is read with LF and with CR LF line ends.
    for (const bool crlf : {false, true})
    {
        std::string text = GetParam().text;
        if (crlf)
            text = toCrLfLineEnds(text);
        IniOptions expected;
        // expected starts as defaults, and the case then applies its own changes to it.
        GetParam().expect(expected);
        setOptions(everyFieldChanged());
        loadText(text);
        EXPECT_EQ(getOptions(), expected) << (crlf ? "CR LF" : "LF");
    }
}

// Section and key names match regardless of case, but level names must match exactly: INFO gives
// 2, ERR gives 4, and "info" keeps 5. Booleans take only lowercase true, so TRUE and 1 keep false.
// A path of None counts as no path. lowerPriority sets pproAmeLowerPriority or aeLowerPriority
// depending on its section.
const ValueCase kValueCases[] = {
    {"SectionAndKeyIgnoreCase", "[general]\nLOGGING = INFO\n", [](IniOptions& o) { o.loggingLevel = 2; }},
    {"LevelNameIsExact", "[General]\nlogging = info\n", [](IniOptions&) {}},
    {"LevelFromLastName", "[General]\nlogging = ERR\n", [](IniOptions& o) { o.loggingLevel = 4; }},
    {"AutoUpdateIsInverted", "[General]\nenableAutoUpdate = false\n",
     [](IniOptions& o) { o.disableAutoUpdate = true; }},
    {"BoolIsExactTrue", "[General]\ngpuDecoding = TRUE\nenableCorrectXml = 1\n", [](IniOptions&) {}},
    {"BoolTrue", "[General]\ngpuDecoding = true\nenableCorrectXml = true\n",
     [](IniOptions& o) { o.gpuDecoding = o.enableCorrectXML = true; }},
    {"NoneIsMissing", "[General]\nbrawDesktopFilepath = None\n", [](IniOptions&) {}},
    {"Path", "[General]\nbrawDesktopFilepath = /opt/x y\n",
     [](IniOptions& o) { o.brawDesktopFilepath = "/opt/x y"; }},
    {"UpdateArchiveAddress", "[General]\nupdateArchiveAddress = http://127.0.0.1:8080/a.zip\n",
     [](IniOptions& o) { o.updateArchiveAddress = "http://127.0.0.1:8080/a.zip"; }},
    {"SameKeyInTwoSections", "[PremierePro]\nlowerPriority = true\n[AfterEffects]\nlowerPriority = false\n",
     [](IniOptions& o) { o.pproAmeLowerPriority = true; }},
    {"AfterEffectsKeys",
     "[AfterEffects]\nImporterOnlyOneFrameWhenLayerSettings = false\naeLayerSettingsGPUEnabled2 = true\n",
     [](IniOptions& o)
     {
         // The key read from the AfterEffects section sets the field named with the ppro prefix.
         o.pproImporterOnlyOneFrameWhenLayerSettings = false;
         o.aeLayerSettingsGPUEnabled = true;
     }},
    {"PremiereKeys",
     "[PremierePro]\npproDisableTimecodeWarning = true\npproDisableSourceSettingsPanel = true\n",
     [](IniOptions& o) { o.pproDisableTimecodeWarning = o.pproDisableSourceSettingsPanel = true; }},
    {"JoinedPresetNames", "[General]\npresetsNames = #1 - Day|Night|||\n",
     [](IniOptions& o)
     {
         // The joined value is split on '|' and fills the slots in order, and empty pieces leave a
         // slot at its default. The "#1 - " prefix is removed from slot 0. Any preset key sets
         // needToUpdate, even when, as in PlaceholderNamesStillNeedUpdate, every name stays at its
         // default.
         o.needToUpdate = true;
         o.presetsNames[0] = "Day";
         o.presetsNames[1] = "Night";
     }},
    {"PrefixOnlyOfOwnSlot", "[General]\npresetsNames = #2 - A|#2 - B|#3 - C\n",
     [](IniOptions& o)
     {
         // A prefix is removed only when its number matches the slot: "#2 - A" in slot 0 is kept
         // whole, while "#2 - B" in slot 1 and "#3 - C" in slot 2 lose theirs.
         o.needToUpdate = true;
         o.presetsNames[0] = "#2 - A";
         o.presetsNames[1] = "B";
         o.presetsNames[2] = "C";
     }},
    {"PlaceholderNamesStillNeedUpdate",
     "[General]\npresetsName3 = Untitled Preset 4\npresetsName4 = No Preset x\n",
     [](IniOptions& o) { o.needToUpdate = true; }},
    {"OldSlotKeys", "[General]\npresetsName2 = #3 - Dusk\npresetsName19 = Last\npresetsName20 = Beyond\n",
     [](IniOptions& o)
     {
         // Slot keys count from 0, so presetsName19 fills the last slot and presetsName20 is
         // ignored.
         o.needToUpdate = true;
         o.presetsNames[2] = "Dusk";
         o.presetsNames[19] = "Last";
     }},
    {"JoinedNamesWinOverSlotKeys", "[General]\npresetsNames = A\npresetsName1 = B\n",
     [](IniOptions& o)
     {
         // With presetsNames read first, the later presetsName1 does not change slot 1.
         o.needToUpdate = true;
         o.presetsNames[0] = "A";
     }},
    {"AtMostTwentyNames", "[General]\npresetsNames = 1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16|17|18|19|20|21\n",
     [](IniOptions& o)
     {
         // Of the 21 pieces, only the first kPresetNameSlots are kept, so slot i holds i + 1.
         o.needToUpdate = true;
         for (size_t i = 0; i < kPresetNameSlots; ++i)
             o.presetsNames[i] = std::to_string(i + 1);
     }},
    {"LongNameCutTo64Bytes", "[General]\npresetsName0 = " + std::string(70, 'n') + "\n",
     [](IniOptions& o)
     {
         // A 70-byte name is cut to its first 64 bytes.
         o.needToUpdate = true;
         o.presetsNames[0] = std::string(64, 'n');
     }},
    // Cutting inside the two bytes of the e with acute accent would leave text that is not UTF-8.
    {"LongNameCutAtCharacter", "[General]\npresetsName0 = " + std::string(63, 'n') + "\xC3\xA9xyz\n",
     [](IniOptions& o)
     {
         // 63 bytes plus the two-byte character makes 65, which is past the 64-byte limit, so the
         // cut falls back to 63 and drops that character and everything after it.
         o.needToUpdate = true;
         o.presetsNames[0] = std::string(63, 'n');
     }},
};

// Each instance is named after its case, which shows which value failed.
INSTANTIATE_TEST_SUITE_P(Cases, IniOptionsValueTest, ::testing::ValuesIn(kValueCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Bad values fall back to their defaults one by one, while good values from the same file,
// enableCorrectXml and presetsName1, are still applied. Text that is not valid UTF-8 is logged
// without the value itself; a value that is not understood is logged quoted, with its invalid byte
// replaced.
TEST_F(IniOptionsTest, MalformedFileKeepsDefaultsAndSaysWhy)
{
    startTestLog();
    loadText("[General]\n"
             "logging = LOUD\n"
             "gpuDecoding = yes\n"
             "enableCorrectXml = true\n"
             "brawDesktopFilepath = /bad\xFF path\n"
             "presetsName0 = Bad\xC3\n"
             "presetsName1 = Good\n"
             "colour = blue\n"
             "[PremierePro]\n"
             "lowerPriority = tr\xFF"
             "ue\n"
             "[Mystery]\n"
             "a = b\n"
             "garbage line without equals\n");
    IniOptions expected;
    expected.enableCorrectXML = true;
    expected.needToUpdate = true;
    expected.presetsNames[1] = "Good";
    EXPECT_EQ(getOptions(), expected);
    // The record built from this file must still be printable without throwing.
    EXPECT_NO_THROW(static_cast<void>(optionsToString()));

    const std::string log = testLog();
    for (const char* line : {
             "Options file : value \"LOUD\" of General/logging is not understood, default kept",
             "Options file : value \"yes\" of General/gpuDecoding is not understood, default kept",
             "Options file : value of General/brawDesktopFilepath is not valid UTF-8, default kept",
             "Options file : value of General/presetsName0 is not valid UTF-8, default kept",
             "Options file : value \"tr\xEF\xBF\xBDue\" of PremierePro/lowerPriority is not understood, "
             "default kept",
             "Options file : unknown key General/colour ignored",
             "Options file : unknown section [Mystery] ignored",
         })
        EXPECT_THAT(log, HasSubstr(line));
    // Values that are accepted produce no log line.
    EXPECT_THAT(log, Not(HasSubstr("enableCorrectXml")));
}

TEST_F(IniOptionsTest, UnreadableFilesGiveDefaults)
{
    startTestLog();
    setOptions(everyFieldChanged());
    // The filler alone is kMaxOptionsFileBytes long, so the header pushes the file over the limit,
    // and even the valid gpuDecoding line is not applied.
    writeFile(optionsFile(), "[General]\ngpuDecoding = true\n" + std::string(kMaxOptionsFileBytes, ';'));
    loadOptions();
    EXPECT_EQ(getOptions(), IniOptions{});
    EXPECT_THAT(testLog(), HasSubstr("Options file is larger than 1048576 bytes, defaults used : " +
                                     optionsFile().string()));

    setOptions(everyFieldChanged());
    std::filesystem::remove(optionsFile());
    // A directory at the file's path is rejected as not a regular file, and the record is reset to
    // defaults.
    std::filesystem::create_directory(optionsFile());
    loadOptions();
    EXPECT_EQ(getOptions(), IniOptions{});
    EXPECT_THAT(testLog(),
                HasSubstr("Options file is not a regular file, defaults used : " + optionsFile().string()));

    // A named pipe is never opened in a way that waits for a writer.
    setOptions(everyFieldChanged());
    std::filesystem::remove(optionsFile());
    // Nothing ever writes to this pipe, so a load that blocked while opening it would never
    // return.
    ASSERT_EQ(::mkfifo(optionsFile().c_str(), 0644), 0);
    loadOptions();
    EXPECT_EQ(getOptions(), IniOptions{});
}

// Defaults in memory after a failed load do not stand for what the file holds: saved over it, they would lose
// everything it held but the one change. A load that reads the file again lifts the refusal.
TEST_F(IniOptionsTest, AFileThatFailedToLoadIsNeverSavedOver)
{
    // The same oversized content is used in CR LF form, so the byte comparison after the refused
    // save is exact.
    const std::string tooLarge =
        "[General]\r\ngpuDecoding = true\r\n" + std::string(kMaxOptionsFileBytes, ';');
    writeFile(optionsFile(), tooLarge);
    loadOptions();
    IniOptions options = getOptions();
    options.pproDisableTimecodeWarning = true;
    setOptions(options);
    // The save returns failed set to 1 and leaves the file byte for byte as it was, even though
    // the record in memory changed.
    const ResultStatus refused = saveOptions();
    EXPECT_EQ(refused.failed, 1);
    EXPECT_THAT(std::wstring(refused.message), HasSubstr(L"could not be read and is left as it is"));
    EXPECT_EQ(readFile(optionsFile()), tooLarge);

    // After a readable file is loaded, saving works again and writes the record read from that
    // file.
    writeFile(optionsFile(), "[General]\r\ngpuDecoding = true\r\n");
    loadOptions();
    EXPECT_EQ(saveOptions().failed, 0);
    EXPECT_THAT(readFile(optionsFile()), HasSubstr("gpuDecoding = true"));
}

// The noise is fixed so a failure can be reproduced: i = 0 gives 13, and i = 1 gives 7932 % 256 =
// 252.
TEST_F(IniOptionsTest, BinaryNoiseNeverCrashes)
{
    std::string noise;
    for (int i = 0; i < 4096; ++i)
        noise += static_cast<char>((i * 7919 + 13) % 256);
    loadText(noise);
    EXPECT_NO_THROW(static_cast<void>(optionsToString()));
    // The level stays at its default of 5 whatever the noise holds.
    EXPECT_EQ(getOptions().loggingLevel, 5);
}

TEST_F(IniOptionsTest, InterruptedSaveLeavesOldFileIntact)
{
    // This first save puts an old file in place whose bytes the failed save must not touch.
    ASSERT_FALSE(saveOptions().failed);
    setOptions(everyFieldChanged());

    // A file size limit makes the write fail half-way, as a full disk would.
    rlimit previous{};
    // The previous limit is saved so that it can be restored right after the save.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // SIGXFSZ is ignored, so a write past the limit fails with "File too large" instead of ending
    // the test process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    // kDefaultFile is longer than 40 bytes, so writing the temporary file stops part-way.
    small.rlim_cur = 40;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const ResultStatus status = saveOptions();
    // Limits are restored before any check, so later file writes in the run are not capped.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_TRUE(status.failed);
    EXPECT_EQ(getResultMessage(status),
              "Impossible to write the temporary file for " + optionsFile().string() + " : File too large");
    EXPECT_EQ(readFile(optionsFile()), kDefaultFile);
    // The only entry left is the old options file, which shows the partial temporary file was
    // removed. No CV_Preset folder exists, because no load ran.
    EXPECT_EQ(std::vector<std::filesystem::path>(std::filesystem::directory_iterator(productFolder()), {}),
              std::vector<std::filesystem::path>{optionsFile()});
}

TEST_F(IniOptionsTest, RefusedReplaceReportsFailureAndLeavesNoTemporaryFile)
{
    // A directory with content stands where the file should be, and the save must neither replace
    // it nor empty it.
    std::filesystem::create_directories(optionsFile());
    writeFile(optionsFile() / "kept", "x");
    const ResultStatus status = saveOptions();
    EXPECT_TRUE(status.failed);
    EXPECT_EQ(getResultMessage(status),
              "Impossible to write " + optionsFile().string() + " : it is not a regular file");
    EXPECT_EQ(readFile(optionsFile() / "kept"), "x");
    EXPECT_EQ(std::vector<std::filesystem::path>(std::filesystem::directory_iterator(productFolder()), {}),
              std::vector<std::filesystem::path>{optionsFile()});
}

// Booleans print as 1 or 0, the UTF-8 path is widened, and the default update address is listed,
// but no preset name appears.
TEST_F(IniOptionsTest, DumpListsEveryFieldButPresetNames)
{
    IniOptions options = everyFieldChanged();
    options.needToUpdate = true;
    options.presetsNames[0] = "Day";
    EXPECT_EQ(optionsToString(options), L"Corvanta_options.ini Content : \n"
                                        L"    - needToUpdate : 1\n"
                                        L"    - loggingLevel : 0\n"
                                        L"    - gpuDecoding : 1\n"
                                        L"    - enableCorrectXML : 1\n"
                                        L"    - brawDesktopFilepath : /opt/Caf\u00e9 app/Corvanta\n"
                                        L"    - disableAutoUpdate : 1\n"
                                        L"    - updateArchiveAddress : "
                                        L"https://www.dorunel.com/corvanta/Changelog_Corvanta.zip\n"
                                        L"    - pproAmeLowerPriority : 1\n"
                                        L"    - pproDisableTimecodeWarning : 1\n"
                                        L"    - pproImporterOnlyOneFrameWhenLayerSettings : 0\n"
                                        L"    - pproDisableSourceSettingsPanel : 1\n"
                                        L"    - aeLowerPriority : 1\n"
                                        L"    - aeLayerSettingsGPUEnabled : 1\n");
    // Called without an argument, it dumps the current record, which is still at defaults after
    // SetUp.
    EXPECT_THAT(wstringToUtf8(optionsToString()), HasSubstr("    - loggingLevel : 5\n"));
}

TEST_F(IniOptionsTest, PresetNameEdges)
{
    IniOptions expected;
    IniOptions options;
    // kPresetNameSlots is one past the last slot, so this call changes nothing.
    setPresetNameFromIni(options, kPresetNameSlots, "Late");
    EXPECT_EQ(options, expected);
    // Only a name longer than its prefix loses it.
    setPresetNameFromIni(options, 0, "#1 - ");
    expected.presetsNames[0] = "#1 - ";
    // The outer pipes are trimmed before the slot's own prefix is removed, leaving "#2 - Pipes".
    setPresetNameFromIni(options, 1, "|#2 - Pipes|");
    expected.presetsNames[1] = "#2 - Pipes";
    // Nothing remains once the pipes are trimmed, so slot 2 keeps its default.
    setPresetNameFromIni(options, 2, "|||");
    // needToUpdate is still false in expected, so this function sets only the names.
    EXPECT_EQ(options, expected);
}

// Meant for ThreadSanitizer as well: readers must only ever see one whole file's record, never a mix
// and never the defaults that a reload passes through.
TEST_F(IniOptionsTest, ReadersSeeWholeRecordsDuringReload)
{
    // second differs from first in every field, so any mix of the two equals neither of them.
    IniOptions first = everyFieldChanged();
    IniOptions second;
    second.loggingLevel = 3;
    second.brawDesktopFilepath = "/second/path/that/is/long/enough/to/live/on/the/heap";
    // Both texts come from real saves, so loading each one gives back exactly first or second.
    // EXPECT is used here because ASSERT cannot appear in a lambda that returns a value.
    const std::string firstText = [&]
    {
        setOptions(first);
        EXPECT_FALSE(saveOptions().failed);
        return readFile(optionsFile());
    }();
    setOptions(second);
    ASSERT_FALSE(saveOptions().failed);
    const std::string secondText = readFile(optionsFile());
    loadText(firstText);
    ASSERT_EQ(getOptions(), first);

    std::atomic<bool> done{false};
    // A count of any record equal to neither file's record also catches the defaults seen partway
    // through a reload.
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back(
            [&]
            {
                while (!done.load())
                {
                    const IniOptions seen = getOptions();
                    if (seen != first && seen != second)
                        ++torn;
                }
            });
    // These 200 alternating loads run while the readers keep calling getOptions.
    for (int round = 0; round < 100; ++round)
    {
        loadText(secondText);
        loadText(firstText);
    }
    // All readers are joined before torn is read, so every count they made is included.
    done = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(torn.load(), 0);
}
} // namespace
