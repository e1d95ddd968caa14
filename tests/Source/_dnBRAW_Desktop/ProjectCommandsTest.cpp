// The project commands together, as the panel runs them: on projects shaped like the ones Premiere Pro
// writes, and several at once.
#include "ProjectCommandTest.h"
#include "UnnamedFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using corvanta::test::joinLines;
using corvanta::test::kRealProjectPaths;
using corvanta::test::premiereProjectLines;
using corvanta::test::ProcessResult;
using corvanta::test::readFile;

namespace
{
bool holds(const std::string& line, const char* marker)
{
    return line.find(marker) != std::string::npos;
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// What each rewrite leaves of the project's lines.
std::vector<std::string> relinked(const std::vector<std::string>& lines, const std::string& newFolder)
{
    std::vector<std::string> kept;
    for (const std::string& line : lines)
        if (!holds(line, "<OfflineReason>0</OfflineReason>"))
            kept.push_back(holds(line, "FilePath>") ? replaced(line, "D:\\Footage", newFolder) : line);
    return kept;
}

std::vector<std::string> withoutInfinite(const std::vector<std::string>& lines)
{
    std::vector<std::string> kept;
    for (const std::string& line : lines)
        if (!holds(line, "<Infinite>true</Infinite>"))
            kept.push_back(line);
    return kept;
}

std::vector<std::string> converted(const std::vector<std::string>& lines)
{
    std::vector<std::string> kept;
    bool inCameraMakersEffect = false;
    for (const std::string& line : lines)
    {
        inCameraMakersEffect = holds(line, "ObjectID=\"fx-bmd\"") ||
                               (inCameraMakersEffect && !holds(line, "</VideoFilterComponent>"));
        if ((inCameraMakersEffect && holds(line, "Param")) || holds(line, "<Infinite>true</Infinite>") ||
            holds(line, "<OfflineReason>0</OfflineReason>") || holds(line, "ObjectRef=\"fx-own\"/>"))
            continue;
        kept.push_back(replaced(
            replaced(line, "AE.ADBE BlackmagicRawPremiereSourceEffect", "AE.ADBE_BRAW_Source_Settings"),
            "<DisplayName>Blackmagic RAW<", "<DisplayName>Corvanta Source Settings<"));
    }
    return kept;
}

// A project of `clips` more clips than premiereProjectLines, each with about 4 KiB of importer settings of
// its own, as real clips have.
std::vector<std::string> largerProject(const std::string& folder, int clips)
{
    std::vector<std::string> lines = premiereProjectLines();
    std::vector<std::string> more;
    for (int i = 0; i < clips; ++i)
    {
        const std::string id = std::to_string(100000000000 + i);
        const auto element = corvanta::test::clipMediaElement(id, "D:\\Footage\\B" + id + ".braw",
                                                              4 * 1024 + static_cast<size_t>(i));
        more.insert(more.end(), element.begin(), element.end());
    }
    lines.insert(lines.end() - 1, more.begin(), more.end());
    for (std::string& line : lines)
        line = replaced(line, "D:\\Footage", folder);
    return lines;
}

bool aRunWaitsFor(ino_t folder)
{
    std::istringstream locks(readFile("/proc/locks"));
    const std::string inode = ":" + std::to_string(folder) + " ";
    for (std::string line; std::getline(locks, line);)
        if (holds(line, "->") && holds(line, inode.c_str()))
            return true;
    return false;
}

size_t productTemporaries(const fs::path& folder)
{
    const auto names = corvanta::test::folderEntries(folder);
    return static_cast<size_t>(
        std::count_if(names.begin(), names.end(), corvanta::test::isProductTemporaryName));
}

std::string listOf(const std::vector<std::string>& lines)
{
    std::string list;
    for (const std::string& line : lines)
        if (holds(line, "<FilePath>"))
            list += line.substr(line.find('>') + 1, line.rfind('<') - line.find('>') - 1) + "\r\n";
    return list;
}
} // namespace

class ProjectCommands : public corvanta::test::DesktopProgram
{
protected:
    ProcessResult list(const fs::path& project, const fs::path& listFile) const
    {
        return run({"-convertPrprojToXML_and_getAllMediaPath", project.string(), listFile.string()});
    }
    ProcessResult fix(const fs::path& project, const fs::path& out) const
    {
        return run({"-preventShiftIssueForPrProj", project.string(), out.string()});
    }
    ProcessResult convert(const fs::path& project, const fs::path& out) const
    {
        return run({"-convertBmdProject", project.string(), out.string()});
    }
};

TEST_F(ProjectCommands, RealProjectsRunThroughEveryLineCommand)
{
    const std::vector<std::string> lines = premiereProjectLines();
    for (const char* lineEnd : {"\r\n", "\n"})
    {
        SCOPED_TRACE(lineEnd[0] == '\r' ? "CR LF" : "LF");
        const fs::path project = writeProject("Edit.prproj", joinLines(lines, lineEnd));
        const fs::path listFile = projectFolder() / "paths.txt";
        ProcessResult result = list(project, listFile);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(readFile(listFile), listOf(lines));

        const fs::path relinkedProject = projectFolder() / "Edit relinked.prproj";
        result = run({"-replaceAllMediaPathInXml_andConvertToPrproj", relinkedProject.string(),
                      kRealProjectPaths[0], "E:\\Rushes\\A001_08121545_C003.braw", kRealProjectPaths[1],
                      "E:\\Rushes\\A002_08121612_C011.braw"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(projectText(relinkedProject), joinLines(relinked(lines, "E:\\Rushes"), lineEnd));

        const fs::path fixed = projectFolder() / "Edit fixed.prproj";
        result = fix(project, fixed);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(projectText(fixed), joinLines(withoutInfinite(lines), lineEnd));

        const fs::path convertedProject = projectFolder() / "Edit converted.prproj";
        result = convert(project, convertedProject);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(projectText(convertedProject), joinLines(converted(lines), lineEnd));
        rapidjson::Document values;
        values.Parse(readFile(cache() / "tempBMDProjectSourceSettingsValues.json").c_str());
        ASSERT_TRUE(values.IsObject());
        const auto& item = values["bmdSourceSettings"]["item-a001"];
        EXPECT_STREQ(item["ssValues"]["1"]["value"].GetString(), "800.");
        EXPECT_STREQ(item["ssValues"]["4"]["value"].GetString(), "5600.");
        EXPECT_EQ(item["itemHadBothSSPlugins"].GetInt(), 1);
        EXPECT_STREQ(item["filePath"].GetString(), kRealProjectPaths[0].c_str());
    }
}

TEST_F(ProjectCommands, CommandsRunAtOnceEachKeepTheirOwnProject)
{
    // Each command once re-opened the unpacked project by its name in the Cache folder, after another
    // command may have put its own there: some outputs held the other project, with exit code 0.
    const std::vector<std::string> a = largerProject("D:\\Footage", 150);
    const std::vector<std::string> b = largerProject("F:\\Other", 150);
    const fs::path projectA = writeProject("A.prproj", joinLines(a, "\r\n"));
    const fs::path projectB = writeProject("B.prproj", joinLines(b, "\r\n"));
    for (int round = 0; round < 6; ++round)
    {
        SCOPED_TRACE(round);
        ProcessResult first;
        ProcessResult second;
        std::thread other([&] { second = fix(projectB, projectFolder() / "B fixed.prproj"); });
        first = fix(projectA, projectFolder() / "A fixed.prproj");
        other.join();
        EXPECT_EQ(first.exitCode + second.exitCode, 0) << first.err << second.err;
        EXPECT_TRUE(projectText(projectFolder() / "A fixed.prproj") == joinLines(withoutInfinite(a), "\r\n"));
        EXPECT_TRUE(projectText(projectFolder() / "B fixed.prproj") == joinLines(withoutInfinite(b), "\r\n"));

        other = std::thread([&] { second = convert(projectB, projectFolder() / "B converted.prproj"); });
        first = list(projectA, projectFolder() / "A paths.txt");
        other.join();
        EXPECT_EQ(first.exitCode + second.exitCode, 0) << first.err << second.err;
        EXPECT_EQ(readFile(projectFolder() / "A paths.txt"), listOf(a));
        EXPECT_TRUE(projectText(projectFolder() / "B converted.prproj") == joinLines(converted(b), "\r\n"));
    }
}

TEST_F(ProjectCommands, TheRelinkingCommandsWaitForEachOther)
{
    // The listing and the replacement share the unpacked project of the Cache folder: each holds the folder
    // for its whole run. This test holds it as another run would, and as a run that held it only shared
    // would: the command must wait for both. A wait said nothing, so a listing stalled on a share kept every
    // later one waiting without a word in the log.
    enableLogging("WARN");
    fs::create_directories(cache());
    const fs::path project = writeProject("Edit.prproj", joinLines(premiereProjectLines(), "\r\n"));
    const fs::path listFile = projectFolder() / "paths.txt";
    const fs::path log = product() / "Logs/Corvanta_Cmd_convertPrprojToXML_and_getAllMediaPath.log";
    for (const int kind : {LOCK_EX, LOCK_SH})
    {
        SCOPED_TRACE(kind == LOCK_EX ? "exclusive" : "shared");
        fs::remove(listFile);
        fs::remove(cache() / "prprojXMLTemp.xml");
        const int folder = ::open(cache().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
        ASSERT_EQ(::flock(folder, kind), 0);
        ProcessResult result;
        std::thread listing([&] { result = list(project, listFile); });

        // The kernel lists a run that waits for the folder with "->" before its lock.
        struct stat info = {};
        ASSERT_EQ(::fstat(folder, &info), 0);
        bool seen = false;
        for (int attempt = 0; attempt < 12000 && !seen; ++attempt)
        {
            seen = aRunWaitsFor(info.st_ino);
            if (!seen)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(seen);
        EXPECT_FALSE(fs::exists(listFile));
        EXPECT_FALSE(fs::exists(cache() / "prprojXMLTemp.xml"));
        const std::string waiting = readFile(log);
        EXPECT_NE(waiting.find("Waiting for the Cache folder, which another run holds : " + cache().string()),
                  std::string::npos)
            << waiting;
        EXPECT_EQ(waiting.find("The Cache folder is held, after waiting"), std::string::npos) << waiting;
        ::close(folder);
        listing.join();
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(readFile(listFile), listOf(premiereProjectLines()));
        EXPECT_NE(readFile(log).find("The Cache folder is held, after waiting"), std::string::npos);
    }
}

TEST_F(ProjectCommands, AnOutputThatIsTheInputIsRefused)
{
    // Each of these commands once wrote its output over its own input with exit code 0: the listing left
    // the project holding its list of paths.
    const std::string text = joinLines(premiereProjectLines(), "\r\n");
    const fs::path project = writeProject("Edit.prproj", text);
    const std::string projectBytes = readFile(project);
    const fs::path xml = projectFolder() / "Edit.xml";
    corvanta::test::writeFile(xml, text);
    fs::create_symlink(project, projectFolder() / "link.prproj");
    fs::create_hard_link(project, projectFolder() / "hard.prproj");
    fs::create_symlink(xml, projectFolder() / "link.xml");
    fs::create_directory_symlink(projectFolder(), profile() / "folder link");
    struct Case
    {
        const char* command;
        fs::path input;
        fs::path output;
    };
    const Case cases[] = {
        {"-convertPrprojToXML", project, project},
        {"-convertPrprojToXML", project, projectFolder() / "link.prproj"},
        {"-convertPrprojToXML", project, projectFolder() / "hard.prproj"},
        {"-convertPrprojToXML", project, profile() / "folder link/Edit.prproj"},
        {"-convertXMLToPrproj", xml, xml},
        {"-convertXMLToPrproj", xml, projectFolder() / "link.xml"},
        {"-convertPrprojToXML_and_getAllMediaPath", project, project},
        {"-convertPrprojToXML_and_getAllMediaPath", project, projectFolder() / "link.prproj"},
        {"-convertBmdProject", project, project},
        {"-convertBmdProject", project, projectFolder() / "hard.prproj"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.command) + " " + c.output.string());
        const ProcessResult result = run({c.command, c.input.string(), c.output.string()});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "The output file is the input file : " + c.output.string());
        EXPECT_TRUE(readFile(project) == projectBytes);
        EXPECT_TRUE(readFile(xml) == text);
    }

    // The relinking reads the project the listing unpacked into the Cache folder: neither the list nor the
    // relinked project may replace it.
    ASSERT_EQ(list(project, projectFolder() / "paths.txt").exitCode, 0);
    const fs::path unpacked = cache() / "prprojXMLTemp.xml";
    ProcessResult result = list(project, unpacked);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "The output file is the input file : " + unpacked.string());
    result = run({"-replaceAllMediaPathInXml_andConvertToPrproj", unpacked.string(), kRealProjectPaths[0],
                  "E:\\A001.braw"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "The output file is the input file : " + unpacked.string());
    EXPECT_TRUE(readFile(unpacked) == text);

    // The time-shift fix reads its project whole before it writes: its output may be its input.
    fs::remove(projectFolder() / "hard.prproj");
    result = fix(projectFolder() / "link.prproj", project);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(projectText(project) == joinLines(withoutInfinite(premiereProjectLines()), "\r\n"));
}

TEST_F(ProjectCommands, AKilledRunLeavesNoTemporaryFile)
{
    // A run ended from outside once left hidden temporary files of the project's size beside the user's
    // files and in the Cache folder, which nothing removed. On a drive without unnamed files (exFAT, network
    // shares) a killed run cannot help leaving its named one: the next run that writes beside it removes it.
    const std::string text = joinLines(largerProject("D:\\Footage", 150), "\r\n");
    const fs::path project = writeProject("Edit.prproj", text);
    const fs::path xml = projectFolder() / "Edit.xml";
    corvanta::test::writeFile(xml, text);
    fs::create_directories(cache());
    // Never removed: a file of another naming, and one of the product's naming that a running program holds.
    const fs::path othersFile = projectFolder() / ".cv0123abcd";
    const fs::path heldTemporary = projectFolder() / ".cv0123abcd.corvanta-part";
    corvanta::test::writeFile(othersFile, "another program's");
    corvanta::test::writeFile(heldTemporary, "a running program's");
    const int held = ::open(heldTemporary.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const std::vector<std::vector<std::string>> commands = {
        {"-convertPrprojToXML", project.string(), (projectFolder() / "Edit copy.xml").string()},
        {"-convertXMLToPrproj", xml.string(), (projectFolder() / "Edit copy.prproj").string()},
        {"-convertPrprojToXML_and_getAllMediaPath", project.string(),
         (projectFolder() / "paths.txt").string()},
        {"-preventShiftIssueForPrProj", project.string(), project.string()},
        {"-convertBmdProject", project.string(), (projectFolder() / "Edit converted.prproj").string()},
    };
    for (const bool unnamedFiles : {true, false})
    {
        SCOPED_TRACE(unnamedFiles ? "unnamed files" : "no unnamed files");
        setUnnamedFiles(unnamedFiles);
        size_t leftBehind = 0;
        for (const auto& command : commands)
        {
            SCOPED_TRACE(command.front());
            const auto projects = corvanta::test::folderEntries(projectFolder());
            const auto cached = corvanta::test::folderEntries(cache());
            // Killed once it has written 16 KiB into a file: the packed project when packing, the unpacked
            // project otherwise.
            const ProcessResult result = runKilledAtFileSize(command, 16 * 1024);
            EXPECT_EQ(result.exitCode, -1000) << "not killed: " << result.err;
            EXPECT_TRUE(projectText(project) == text);
            if (unnamedFiles)
            {
                EXPECT_EQ(corvanta::test::folderEntries(projectFolder()), projects);
                EXPECT_EQ(corvanta::test::folderEntries(cache()), cached);
                continue;
            }
            leftBehind += productTemporaries(projectFolder()) - 1 + productTemporaries(cache());
            const ProcessResult next = run(command);
            EXPECT_EQ(next.exitCode, 0) << next.err;
            EXPECT_EQ(productTemporaries(projectFolder()), 1u) << "only the held one";
            EXPECT_EQ(productTemporaries(cache()), 0u);
            // The next command works on the project as it was.
            writeProject("Edit.prproj", text);
        }
        // Without unnamed files the runs killed while writing an output did leave their temporary files.
        EXPECT_EQ(leftBehind > 0, !unnamedFiles);
    }
    EXPECT_TRUE(readFile(xml) == text);
    EXPECT_EQ(readFile(othersFile), "another program's");
    EXPECT_EQ(readFile(heldTemporary), "a running program's");
    ::close(held);
}

// The conversion's first pass counts to 50 as it reads the project. It took the size of the project's text
// from the gzip trailer at the project's end, which in a project of several members gives the last member's
// size only: a project whose last member held a tenth of its text reached 50 after a tenth of the scan, and
// stayed there for thousands of values.
TEST_F(ProjectCommands, TheConversionsProgressRisesWithTheProjectRead)
{
    const std::vector<std::string> lines = largerProject("D:\\Footage", 300);
    const std::string text = joinLines(lines, "\r\n");
    // Premiere Pro writes a project in one member; a project written in pieces holds several.
    const size_t split = text.find("\r\n", text.size() * 9 / 10) + 2;
    struct Case
    {
        const char* name;
        std::string packed;
    };
    const Case cases[] = {
        {"one member", gzipped(text)},
        {"two members", gzipped(text.substr(0, split)) + gzipped(text.substr(split))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const fs::path project = projectFolder() / "Edit.prproj";
        corvanta::test::writeFile(project, c.packed);
        const ProcessResult result = convert(project, projectFolder() / "Edit converted.prproj");
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const size_t passEnd = result.out.find("<50><54>");
        ASSERT_NE(passEnd, std::string::npos);
        std::vector<float> values;
        for (size_t at = 0; at < passEnd; at = result.out.find('<', at + 1))
            values.push_back(std::strtof(result.out.c_str() + at + 1, nullptr));
        // One value per line, which follows the share of the text read up to the end of that line: the
        // clips' settings pack alike all through the project.
        ASSERT_EQ(values.size(), lines.size());
        size_t read = 0;
        size_t wrong = 0;
        float largestMiss = 0.0f;
        for (size_t i = 0; i < lines.size(); ++i)
        {
            read = std::min(read + lines[i].size() + 2, text.size());
            const float miss =
                std::abs(values[i] - 50.0f * static_cast<float>(read) / static_cast<float>(text.size()));
            largestMiss = std::max(largestMiss, miss);
            wrong += miss > 1.0f || (i > 0 && values[i] < values[i - 1]) ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0u) << "largest miss " << largestMiss << " of 50";
    }
}
