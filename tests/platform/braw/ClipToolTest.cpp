/*
 * Runs the braw_make_clip tool from the plugin directory as a child process. It checks that the
 * tool's command-line options end up in the clip it writes, read back through braw::ClipFile. It
 * also checks that bad command lines exit with status 2 and write no file. runTool is the only
 * route to the tool: it spawns the tool, waits for it and turns how it ended into an exit code.
 */
#include "StandIn.h"
#include "braw/clip/ClipFile.h"
#include "support/TempProfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

using namespace corvanta;
using namespace corvanta::test;

namespace
{
// argv[0] is the tool's own path, and argv points into arguments, so arguments must outlive the
// spawn. Descriptor 2 is opened on /dev/null, so the tool's error messages stay out of the test
// output. A failure to spawn or wait, or an end by signal, returns −1, which no test expects.
int runTool(std::vector<std::string> arguments)
{
    const std::string tool = (pluginDir() / "braw_make_clip").string();
    arguments.insert(arguments.begin(), tool);
    std::vector<char*> argv;
    for (std::string& a : arguments)
    {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid)
    {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class BrawClipTool : public TempProfileTest
{
};
} // namespace

TEST_F(BrawClipTool, OptionsReachTheClip)
{
    const auto out = profile() / "tool.braw";
    // 4 frames at 29.97 fps with 48 kHz audio gives 4 / 29.97 × 48000 ≈ 6406.4, checked below as
    // 6406 samples. 00:01:00;02 in drop-frame is frame 1800, the expected timecode base. "2:" puts
    // focus on frame 2, and Read@3 becomes a failure at frame 3.
    ASSERT_EQ(runTool({"--output",
                       out.string(),
                       "--width",
                       "96",
                       "--height",
                       "54",
                       "--fps",
                       "29.97",
                       "--frames",
                       "4",
                       "--camera",
                       "Test Cam",
                       "--timecode",
                       "00:01:00;02",
                       "--drop-frame",
                       "--audio",
                       "16,2,48000",
                       "--metadata",
                       "reel_name=string:A007",
                       "--metadata",
                       "lens=u16[]:35,50",
                       "--frame-metadata",
                       "2:focus=float:1.5",
                       "--iso",
                       "1600",
                       "--read-only",
                       "fiso",
                       "--read-only",
                       "wbkv",
                       "--fail",
                       "Read@3"}),
              0);
    const braw::ClipFile clip(out);
    const braw::ClipDescription& d = clip.description();
    EXPECT_EQ(d.width, 96u);
    EXPECT_EQ(d.height, 54u);
    EXPECT_EQ(clip.frameCount(), 4u);
    EXPECT_EQ(d.cameraType, "Test Cam");
    EXPECT_EQ(d.timecodeBase, 1800u);
    EXPECT_TRUE(d.dropFrame);
    EXPECT_EQ(d.audio.sampleCount, 6406u);
    ASSERT_EQ(d.metadata.size(), 2u);
    EXPECT_EQ(d.metadata[1].numbers, (std::vector<double>{35, 50}));
    EXPECT_EQ(d.frames[2].metadata.at(0).key, "focus");
    EXPECT_EQ(d.frames[0].settings.iso, 1600u);
    ASSERT_EQ(d.failures.size(), 1u);
    EXPECT_EQ(d.failures[0].frame, 3);
    ASSERT_TRUE(d.constants);
    EXPECT_EQ(d.constants->readOnly, (std::vector<std::string>{"fiso", "wbkv"}));
}

TEST_F(BrawClipTool, BadOptionsWriteNothing)
{
    const auto out = profile() / "bad.braw";
    // Each command line is rejected: a width of 63, an unknown metadata type, --frames with no
    // value, and no --output at all. The existence check looks at the same out path after every
    // case.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--output", out.string(), "--width", "63"},
          std::vector<std::string>{"--output", out.string(), "--metadata", "x=complex:1"},
          std::vector<std::string>{"--output", out.string(), "--frames"},
          std::vector<std::string>{"--width", "64"}})
    {
        EXPECT_EQ(runTool(args), 2);
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}
