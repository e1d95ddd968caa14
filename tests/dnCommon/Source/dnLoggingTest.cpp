/*
 * Tests the logging module: the fixed-width line format, lines written from many threads at once,
 * the session header, the move of the previous log to a _lastSession file, the level threshold and
 * stopping, running with no log folder, folder caching, drive reports, and CPU detection driven by
 * a fake cpuid reader. Fixture tests write into the temporary profile's log folder. TearDown stops
 * the logger and clears its cached folder so the next test resolves its own.
 */
#include "dnLogging.h"

#include "SessionHeader.h"
#include "TempProfile.h"
#include "dnFileSystem.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using corvanta::test::readFile;

namespace
{
// Splits text on '\n'; a final newline adds no empty element.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}
} // namespace

class Logging : public corvanta::test::TempProfileTest
{
protected:
    void TearDown() override
    {
        // Stops the logger before the base TearDown runs, and clears the folder that getLogFolder
        // would otherwise keep reusing.
        stopLogging();
        theLogger().logFolder.clear();
        corvanta::test::TempProfileTest::TearDown();
    }
    fs::path logs() const { return profile() / "AppData/Roaming/Dorunel/Corvanta/Logs"; }
};

TEST(LogLine, FieldsArePaddedAndCut)
{
    struct Case
    {
        uint32_t thread;
        uint32_t processor;
        const char* source;
        const wchar_t* expected;
    };
    // Reading the rows: the level is padded to five characters, and the thread is padded to five
    // but a longer one is kept whole. The processor after '~' is padded to two, and the source's
    // base name, without folders or extension, is padded or cut to 15, so
    // "SourceSettingsInitialization" keeps "SourceSettingsI".
    const Case cases[] = {
        {123, 3, "C:\\src\\Manager\\Manager.cpp", L"42|INFO |123  |~3 |Manager        | init|msg\n"},
        {123456, 12, "/x/y/SourceSettingsInitialization.cpp",
         L"42|INFO |123456|~12|SourceSettingsI| init|msg\n"},
        {7, 0, "noext", L"42|INFO |7    |~0 |noext          | init|msg\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatLogLine(42, LogLevel::Info, c.thread, c.processor, c.source, "init", L"msg"),
                  c.expected);
    // The first field is the sequence number, written bare even when it is zero.
    EXPECT_EQ(formatLogLine(0, LogLevel::Err, 1, 1, "a.cpp", "f", L"m").substr(0, 8), L"0|ERR  |");
}

TEST_F(Logging, LinesFromManyThreadsKeepTheFormat)
{
    startLogging(LogLevel::Info, L"Test.log", HostApps::PremierePro, "24.1.0", {});
    // 8 threads of 200 lines each must give exactly 1600 matching lines.
    constexpr int kThreads = 8;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [t]
            {
                for (int i = 0; i < kLines; ++i)
                    logMessage(L"thread " + std::to_wstring(t) + L" line " + std::to_wstring(i),
                               LogLevel::Info, "/src/dnCommon/Source/dnLoggingTest.cpp", "worker");
            });
    for (auto& thread : threads)
        thread.join();
    // This line is below the Info threshold; it would also hold "worker", so writing it would
    // break the count or the pattern.
    logMessage(L"hidden", LogLevel::Debug, __FILE__, "worker");

    // Each matched line must be whole, so lines from different threads never mix inside one line;
    // "dnLoggingTest" plus two spaces fills the 15-wide source field.
    const std::regex pattern(R"(\d+\|INFO \|\d+ *\|~\d+ ?\|dnLoggingTest  \| worker\|thread \d line \d+)");
    int matched = 0;
    for (const std::string& line : lines(readFile(logs() / "Test.log")))
    {
        if (line.find("worker") == std::string::npos)
            continue;
        EXPECT_TRUE(std::regex_match(line, pattern)) << line;
        ++matched;
    }
    EXPECT_EQ(matched, kThreads * kLines);
}

TEST_F(Logging, HeaderDescribesTheSessionAndPreviousLogIsKept)
{
    startLogging(LogLevel::Info, L"Session.log", HostApps::AfterEffects, "23.0.0", {});
    logMessage(L"first session", LogLevel::Err, __FILE__, "test");
    // Starting again under the same name moves the first session's file to the _lastSession name
    // and begins an empty file.
    startLogging(LogLevel::Info, L"Session.log", HostApps::AfterEffects, "23.0.0", {});
    logMessage(L"second session", LogLevel::Err, __FILE__, "test");

    const std::string current = readFile(logs() / "Session.log");
    const std::string previous = readFile(logs() / "Session_lastSession.log");
    EXPECT_NE(previous.find("first session"), std::string::npos);
    EXPECT_EQ(current.find("first session"), std::string::npos);
    EXPECT_NE(current.find("second session"), std::string::npos);

    const auto header = lines(current);
    ASSERT_GT(header.size(), 6u);
    EXPECT_EQ(header[0], std::string(68, '-'));
    EXPECT_TRUE(header[1].starts_with("Log creation DateTime : "));
    EXPECT_EQ(header[2], "Host and version : After Effects 23.0.0");
    EXPECT_EQ(header[3], "Ostrevia version 2.5.3 - BUILD 404");
    EXPECT_EQ(header[5], "Hardware informations : ");
    EXPECT_NE(current.find("         - Cores number : "), std::string::npos);
}

TEST_F(Logging, NothingIsWrittenBelowTheThresholdOrWithFileLoggingOff)
{
    startLogging(LogLevel::Warn, L"Quiet.log", HostApps::Desktop, "1.0.0", {});
    logMessage(L"info line", LogLevel::Info, __FILE__, "test");
    // A message given the Desactivated level is never written.
    logMessage(L"off level", LogLevel::Desactivated, __FILE__, "test");
    stopLogging();
    // After stopLogging nothing is written, and even Err reports as disabled.
    logMessage(L"after stop", LogLevel::Err, __FILE__, "test");
    const std::string text = readFile(logs() / "Quiet.log");
    EXPECT_EQ(text.find("info line"), std::string::npos);
    EXPECT_EQ(text.find("off level"), std::string::npos);
    EXPECT_EQ(text.find("after stop"), std::string::npos);
    EXPECT_FALSE(isLogLevelEnabled(LogLevel::Err));
}

TEST_F(Logging, NoLogFolderKeepsFileLoggingOff)
{
    // With the profile removed, no log folder can be found, so startLogging leaves file logging
    // off instead of failing.
    removeProfile();
    startLogging(LogLevel::Info, L"Nowhere.log", HostApps::Desktop, "1.0.0", {});
    EXPECT_FALSE(theLogger().fileLogging);
    logMessage(L"dropped", LogLevel::Err, __FILE__, "test");
    // Checks that nothing was written at the filesystem root, where an empty folder joined with
    // "/" would put it.
    EXPECT_FALSE(fs::exists("/Nowhere.log"));
}

TEST_F(Logging, LogFolderIsCachedAndArchiveFolderCreated)
{
    std::wstring first;
    std::wstring second;
    ASSERT_FALSE(getLogFolder(first).failed);
    ASSERT_FALSE(getLogFolder(second).failed);
    // The second call returns the cached folder, equal to the first.
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, logs().wstring());

    std::wstring archive;
    ASSERT_FALSE(getFinalLogFolder(archive).failed);
    // The getter creates the archive folder, not just its name.
    EXPECT_TRUE(fs::is_directory(archive));
    EXPECT_TRUE(archive.ends_with(L"/Final_Zip_To_Send"));
}

TEST_F(Logging, DriveWhoseQueryFailsGetsNoBlock)
{
    // Sets a system root that cannot be queried, then resets it to "/" right after the call so
    // later tests see the usual root.
    corvanta::os::setSystemRoot((profile() / "no/such/root").wstring());
    std::wostringstream out;
    writeDrivesInfo(out);
    corvanta::os::setSystemRoot(L"/");
    const std::wstring text = out.str();
    // Only the profile's drive is reported; the failing root produces no block at all.
    EXPECT_TRUE(text.starts_with(L"    - Drive " + profile().wstring() + L" has :\n")) << text;
    EXPECT_EQ(text.find(L"no/such/root"), std::wstring::npos);
    // Searching from index 1 finds any block after the first.
    EXPECT_EQ(text.find(L"    - Drive ", 1), std::wstring::npos) << "one block, the profile's drive";
}

TEST(SessionHeader, LastSessionPath)
{
    // "_lastSession" goes before ".log"; a name without that suffix, like "ab", gets
    // "_lastSession.log" appended.
    EXPECT_EQ(lastSessionLogPath(L"/a/Corvanta_Importer_Premiere Pro.log"),
              L"/a/Corvanta_Importer_Premiere Pro_lastSession.log");
    EXPECT_EQ(lastSessionLogPath(L"ab"), L"ab_lastSession.log");
}

namespace
{
using Regs = corvanta::os::CpuidRegisters;

// Copies four characters, in memory order, into one register value.
uint32_t fourChars(const char* s)
{
    uint32_t v = 0;
    std::memcpy(&v, s, 4);
    return v;
}

// A fake processor: leaf 0 names the vendor, the other leaves come from the table.
CpuidReader fakeCpu(const char* vendor, uint32_t highest,
                    std::map<std::pair<uint32_t, uint32_t>, Regs> leaves)
{
    // The first field of leaf 0 is the highest leaf. The vendor's characters go 0–3 into the
    // second field, 8–11 into the third and 4–7 into the fourth, so the reader joins the second,
    // fourth and third fields to get "GenuineIntel".
    leaves[{0, 0}] = Regs{highest, fourChars(vendor), fourChars(vendor + 8), fourChars(vendor + 4)};
    // Any leaf or subleaf not in the table reads as all zeros.
    return [leaves](uint32_t leaf, uint32_t sub)
    {
        const auto it = leaves.find({leaf, sub});
        return it == leaves.end() ? Regs{} : it->second;
    };
}
} // namespace

TEST(CpuInfo, VendorPaths)
{
    // Bit 28 of the fourth field of leaf 1 is the hyper-threading flag the reader tests.
    constexpr uint32_t kHtt = 1u << 28;
    // Intel without the topology leaf, leaf 4 giving one core: at least two logical cores.
    CPUInfo info =
        getCPUInfo(fakeCpu("GenuineIntel", 4, {{{1, 0}, Regs{0, 1u << 16, 0, kHtt}}, {{4, 0}, Regs{}}}));
    EXPECT_EQ(info.vendor, "GenuineIntel");
    EXPECT_EQ(info.cores, 1);
    EXPECT_EQ(info.logicalCores, 2);

    // Without hyper-threading both counts are one whatever the leaves say.
    info = getCPUInfo(fakeCpu("AuthenticAMD", 1, {{{1, 0}, Regs{0, 16u << 16, 0, 0}}}));
    EXPECT_EQ(info.cores, 1);
    EXPECT_EQ(info.logicalCores, 1);

    // Intel topology leaf: counts taken as they are, and a zero thread count does not divide by zero.
    info = getCPUInfo(
        fakeCpu("GenuineIntel", 11, {{{11, 0}, Regs{0, 0, 1u << 8, 0}}, {{11, 1}, Regs{0, 16, 2u << 8, 0}}}));
    EXPECT_EQ(info.logicalCores, 16);
    EXPECT_EQ(info.cores, 16);
    info = getCPUInfo(
        fakeCpu("GenuineIntel", 11, {{{11, 0}, Regs{0, 2, 1u << 8, 0}}, {{11, 1}, Regs{0, 16, 2u << 8, 0}}}));
    // Subleaf 0 now reports 2 threads per core, so 16 logical cores give 16 / 2 = 8 cores.
    EXPECT_EQ(info.cores, 8);

    // Brand string: leading spaces trimmed, padding removed.
    std::map<std::pair<uint32_t, uint32_t>, Regs> brand = {
        {{0x80000002u, 0}, Regs{fourChars("  Fa"), fourChars("ke C"), fourChars("PU\0\0"), 0}}};
    info = getCPUInfo(fakeCpu("Other Vendor", 1, brand));
    EXPECT_EQ(info.brand, "Fake CPU");
    // A vendor string that neither test above used leaves the core count at zero.
    EXPECT_EQ(info.cores, 0);
}

TEST(SessionHeader, DriveText)
{
    // 500000000000 bytes divided by 1024³ gives 465.661 GB; zero bytes print as "0 GB".
    EXPECT_EQ(driveText(L"/", 500000000000ull, 0),
              L"    - Drive / has :\n        - Bytes Total: 500000000000(465.661 GB)\n        - Bytes "
              L"Available: 0(0 GB)\n");
}
