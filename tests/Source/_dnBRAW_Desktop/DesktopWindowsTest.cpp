/*
 * Runs the copy of the program linked with the dialog-closing hook, so each window mode reaches
 * its end without a user. It then reads shown-dialogs.txt to see which dialogs appeared. The cases
 * cover preset slot indexes, the settings window alone and from the panel, runs with no display,
 * and the order of the install-folder check thread's lines in the UI log.
 */
#include "DesktopProgramFixture.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using corvanta::test::readFile;
using corvanta::test::writeFile;

// The program's window modes, run as the panel runs them, from a copy of the program that closes every
// dialog as soon as it is on screen and notes what it showed.
class DesktopWindows : public corvanta::test::DesktopProgram
{
protected:
    corvanta::test::ProcessResult runClosing(const std::vector<std::string>& arguments) const
    {
        // Starts the auto-closing build directly and not through program(), so setUnnamedFiles and
        // the launcher play no part here.
        return corvanta::test::runProcess(CORVANTA_AUTOCLOSE_PROGRAM, arguments,
                                          {{"USERPROFILE", profile().string()}});
    }
    std::string shownDialogs() const
    {
        const fs::path path = profile() / "shown-dialogs.txt";
        // The hook creates the file only when a dialog appears, so a run that showed nothing reads
        // as empty.
        return fs::exists(path) ? readFile(path) : "";
    }
    fs::path presetFile(int slot) const
    {
        // Each slot is its own file, so slot 3 is CV_Preset/preset_3.cvpreset.
        return product() / ("CV_Preset/preset_" + std::to_string(slot) + ".cvpreset");
    }
};

TEST_F(DesktopWindows, PresetManagerOpensAnExistingPresetOnly)
{
    writeFile(presetFile(3), "{\n    \"cv_presetName\": \"Night exterior\"\n}");
    // "3abc" opens the window for slot 3 and does not give the sorry message, so the text after
    // the digits does not stop it.
    auto result = runClosing({"-launchPresetManager", "3abc"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out + result.err, "");
    EXPECT_EQ(shownDialogs(), "Preset Manager\n");

    // Removes the record so that the next check sees only the second run.
    fs::remove(profile() / "shown-dialogs.txt");
    // Slot 0 has no file, so a message box appears instead of the window; the hook records its
    // title and text joined by " : ".
    result = runClosing({"-launchPresetManager", "0"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(shownDialogs(),
              "Corvanta : Sorry, you can only manage existing Preset. Please save it first !\n");
}

TEST_F(DesktopWindows, PresetIndexesOutsideTheSlotsAreRefused)
{
    // Such an index once reached the window, which indexes its 20 slots unchecked.
    for (const char* index : {"abc", "20", "-1", "99999999999", "", " "})
    {
        // Non-numbers, 20 and above, negatives, a value past int, and empty or blank text all exit
        // with code 2 before any dialog opens; the message repeats the argument as given.
        const auto result = runClosing({"-launchPresetManager", index});
        EXPECT_EQ(result.exitCode, 2) << index;
        EXPECT_EQ(result.err, std::string("The preset index must be a slot number from 0 to 19 : ") + index);
        EXPECT_EQ(shownDialogs(), "") << index;
    }
}

TEST_F(DesktopWindows, SettingsWindowOnItsOwnAndFromThePanel)
{
    // With no arguments the settings window opens on its own. With -fromPProPanel the extra
    // arguments are ignored, and the title says where the program runs.
    auto result = runClosing({});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out + result.err, "");
    result = runClosing({"-fromPProPanel", "ignored", "arguments"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out + result.err, "");
    EXPECT_EQ(shownDialogs(), "Corvanta 2.5.3 for Adobe CC - Currently on Desktop\n"
                              "Corvanta 2.5.3 for Adobe CC - Currently on Premiere Pro\n");
    // Logging is off by default, so no UI log is written.
    EXPECT_FALSE(fs::exists(product() / "Logs/BRAW_Desktop_UI.log"));
}

// Exit code 0 tells the panel that the window was shown and closed: without a display nothing was shown, and
// the run says so.
TEST_F(DesktopWindows, WithoutADisplayTheWindowModesFailAndSaySo)
{
    // A saved slot 3 means the preset-manager mode would open its window, so its failure has to
    // come from the missing display.
    writeFile(presetFile(3), "{\n    \"cv_presetName\": \"Night exterior\"\n}");
    const std::vector<std::vector<std::string>> modes = {
        {}, {"-fromPProPanel"}, {"-launchPresetManager", "3"}};
    for (const auto& arguments : modes)
    {
        // An empty DISPLAY and WAYLAND_DISPLAY, with GDK_BACKEND forced to x11, leave the toolkit
        // no display to open.
        const auto result = corvanta::test::runProcess(CORVANTA_AUTOCLOSE_PROGRAM, arguments,
                                                       {{"USERPROFILE", profile().string()},
                                                        {"DISPLAY", ""},
                                                        {"WAYLAND_DISPLAY", ""},
                                                        {"GDK_BACKEND", "x11"}});
        const std::string mode = arguments.empty() ? "settings" : arguments[0];
        // Exit code 3 differs from 0, which means shown and closed, and from 2, which means
        // refused arguments.
        EXPECT_EQ(result.exitCode, 3) << mode << "\n" << result.err;
        EXPECT_NE(result.err.find("No window can be shown : the window toolkit cannot start (no display)"),
                  std::string::npos)
            << mode << "\n"
            << result.err;
        EXPECT_EQ(result.out, "") << mode;
        EXPECT_EQ(shownDialogs(), "") << mode;
    }
}

TEST_F(DesktopWindows, InstallationCheckRunsBesideTheWindowAndEndsBeforeTheProgram)
{
    enableLogging("INFO");
    const auto result = runClosing({});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string log = readFile(product() / "Logs/BRAW_Desktop_UI.log");
    // at moves forward to each line found, so the four lines must appear in this order.
    size_t at = 0;
    // The check thread is joined once the window closes, so its lines come before the program's last one.
    for (const char* line : {"Launching CheckInstallFolder in another Thread",
                             "Setting CheckInstallFolder priority : Thread Priority changed from 0 to 5",
                             "Launching GUI", "End of program - returning resultCode : 0"})
    {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << log;
        at = found;
    }
    // Searched from the start, since this line may come before or after "Launching GUI"; only its
    // place before the end line is checked.
    const size_t checked = log.find("Checking Install Folders");
    ASSERT_NE(checked, std::string::npos);
    EXPECT_LT(checked, log.find("End of program"));

    // At WARN the check's INFO lines are dropped; a log that does not exist counts as empty.
    enableLogging("WARN");
    fs::remove(product() / "Logs/BRAW_Desktop_UI.log");
    EXPECT_EQ(runClosing({}).exitCode, 0);
    const fs::path warnLog = product() / "Logs/BRAW_Desktop_UI.log";
    EXPECT_EQ((fs::exists(warnLog) ? readFile(warnLog) : "").find("CheckInstallFolder"), std::string::npos);
}
