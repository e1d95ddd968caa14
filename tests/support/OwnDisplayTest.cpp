// The window tests' display launcher against a display server that misbehaves: one that ignores the request
// to stop, and one that never gives its display number. Either must cost the launcher a bounded wait, never
// the test's whole timeout, and leave no server behind.
#include "ProcessRunner.h"
#include "TempProfile.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
using namespace corvanta::test;

// A stand-in `Xvfb`, first on PATH: it records its process id, writes a line to its log, ignores SIGTERM
// and sleeps, after giving its display number on fd 3 when the variable GIVE_NUMBER is set.
constexpr const char* kStandIn = R"(#!/bin/sh
echo $$ >> "$(dirname "$0")/servers"
trap '' TERM
echo "stand-in display server: started" >&2
if [ -n "$GIVE_NUMBER" ]; then
    echo 99 >&3
    exec 3>&-
fi
exec sleep 600 >/dev/null
)";
// What the stand-in's process runs once it sleeps, as /proc gives its command line.
const std::string kStandInSleep = std::string("sleep") + '\0' + "600" + '\0';

class OwnDisplayLauncher : public ::testing::Test
{
protected:
    void SetUp() override
    {
        writeFile(m_bin.path() / "Xvfb", kStandIn);
        std::filesystem::permissions(m_bin.path() / "Xvfb", std::filesystem::perms::owner_all);
    }

    // A failing test kills what the launcher left, so no stand-in outlives the test either. Only a process
    // that is still the stand-in's sleep: the id of one already gone may belong to another test's process.
    void TearDown() override
    {
        for (const int server : servers())
            if (readFile("/proc/" + std::to_string(server) + "/cmdline") == kStandInSleep)
                kill(server, SIGKILL);
    }

    // The launcher runs `command` with the stand-in, under a guard that kills a launcher still waiting after
    // two minutes, so a hang fails the case instead of holding it to CTest's timeout.
    ProcessResult launch(const std::vector<std::string>& command, bool giveNumber,
                         const std::string& startSeconds = "60")
    {
        std::vector<std::string> arguments = {"-s", "KILL", "120",
                                              CORVANTA_SOURCE_DIR "/tests/support/own-display.sh"};
        arguments.insert(arguments.end(), command.begin(), command.end());
        return runProcess("/usr/bin/timeout", arguments,
                          {{"PATH", m_bin.path().string() + ":" + std::getenv("PATH")},
                           {"GIVE_NUMBER", giveNumber ? "1" : ""},
                           {"CORVANTA_DISPLAY_START_SECONDS", startSeconds}});
    }

    std::vector<int> servers() const
    {
        std::vector<int> found;
        std::ifstream in(m_bin.path() / "servers");
        for (int server = 0; in >> server;)
            found.push_back(server);
        return found;
    }

    static bool gone(int server) { return kill(server, 0) != 0 && errno == ESRCH; }

    TempFolder m_bin;
};

struct ExitCase
{
    const char* name;
    std::vector<std::string> command;
    int exitCode;
};
void PrintTo(const ExitCase& c, std::ostream* os)
{
    *os << c.name;
}

class OwnDisplayExit : public OwnDisplayLauncher, public ::testing::WithParamInterface<ExitCase>
{
};

TEST_P(OwnDisplayExit, TheProgramsStatusAndNoServerLeft)
{
    const ProcessResult result = launch(GetParam().command, true);
    EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.err;
    EXPECT_NE(result.err.find("the virtual display did not stop within 5 s: killed"), std::string::npos)
        << result.err;
    ASSERT_EQ(servers().size(), 1u);
    EXPECT_TRUE(gone(servers().front()));
}

INSTANTIATE_TEST_SUITE_P(Programs, OwnDisplayExit,
                         ::testing::Values(ExitCase{"Passing", {"sh", "-c", "test \"$DISPLAY\" = :99"}, 0},
                                           ExitCase{"Failing", {"sh", "-c", "exit 3"}, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OwnDisplayLauncher, AServerThatGivesNoNumberFailsTheRunWithItsLog)
{
    const ProcessResult result = launch({"sh", "-c", "echo the program ran"}, false, "2");
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("stand-in display server: started\n"
                              "own-display.sh: the virtual display gave no display number within 2 s"),
              std::string::npos)
        << result.err;
    ASSERT_EQ(servers().size(), 1u);
    EXPECT_TRUE(gone(servers().front()));
}
} // namespace
