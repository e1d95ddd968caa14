/*
 * Tests the settings window opened through openSettingsPopup and showSettingsPopup: which options
 * OK writes and when, the close paths that write nothing, each host kind's rows and title, the
 * cache, log-folder and diagnostic buttons, the update notice and screenshots of each tab. Inside
 * the modal window the test acts through DialogScript, whose actions run in order as dialogs
 * appear. openAndRun wraps one action, checks that every action ran and no other dialog appeared,
 * and keeps the message boxes shown so the test can inspect them. PopupTest keeps the update check
 * local and records every address handed to the desktop's opener in m_opened.
 */
#include "cvHostPopup.h"

#include "DIALOG_WRAPTEXT.h"
#include "IniOptions.h"
#include "LocalHttpServer.h"
#include "WindowFixtures.h"
#include "dnFileSystem.h"
#include "dnLogging.h"
#include "edsHostDialog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/webview.h>

using namespace corvanta::test;
using ::testing::HasSubstr;

namespace
{
// The background of the test's user guide page.
const wxColour kGuideBackground(0x20, 0x40, 0x60);

class SettingsWindowTest : public PopupTest
{
protected:
    // Where the options file lands under the test's profile; tests check whether it exists to tell
    // whether OK wrote it.
    std::filesystem::path productFolder() const { return profile() / "AppData/Roaming/Dorunel/Corvanta"; }
    std::filesystem::path optionsFile() const { return productFolder() / "Corvanta_options.ini"; }

    // Opens the settings window through the plug-ins' entry and runs `action` inside it.
    bool openAndRun(HostKind kind, int page, DialogScript::Action action)
    {
        DialogScript script;
        script.then(std::move(action));
        // Starts true, so a false result shows the window itself cleared it.
        bool changed = true;
        openSettingsPopup(kind, page, changed);
        EXPECT_TRUE(script.allActionsRan());
        EXPECT_TRUE(script.unexpectedDialogs().empty());
        // Copied before script is destroyed at return, for the test to inspect the message boxes
        // afterwards.
        m_messages = script.messages();
        return changed;
    }

    template <typename T> static T& control(wxDialog& dialog, int id)
    {
        wxWindow* window = dialog.FindWindow(id);
        EXPECT_NE(window, nullptr) << "control " << id;
        // dynamic_cast on a reference throws std::bad_cast if the control has another type.
        return dynamic_cast<T&>(*window);
    }

    void setLevel(int32_t level)
    {
        // Changes only the options held in memory, through getOptions and setOptions.
        IniOptions options = getOptions();
        options.loggingLevel = level;
        setOptions(options);
    }

    std::vector<ShownMessage> m_messages;
};

// One level case: the level set before opening, the state the debug box is left in, the level
// expected after reloading, and whether the options file is written at all.
struct LevelCase
{
    const char* name;
    int32_t startLevel;
    bool tickDebugBox;
    int32_t savedLevel;
    bool written;
};

void PrintTo(const LevelCase& c, std::ostream* out)
{
    *out << c.name;
}

class SettingsLevelTest : public SettingsWindowTest, public ::testing::WithParamInterface<LevelCase>
{
};

TEST_P(SettingsLevelTest, OkSavesTheLevelOnlyWhenItChanges)
{
    const LevelCase& c = GetParam();
    setLevel(c.startLevel);
    const bool changed = openAndRun(HostKind::PremierePro, 1,
                                    [&c](wxDialog& dialog)
                                    {
                                        auto& box = control<wxCheckBox>(dialog, kWriteDebugLogsId);
                                        // The box shows ticked whenever the level is below 5, so 5
                                        // stands for logs off here.
                                        EXPECT_EQ(box.GetValue(), c.startLevel < 5);
                                        // Clicks only when the box differs from the wanted state:
                                        // WarnBecomesInfo starts at 3, already ticked, and OK
                                        // alone saves level 2.
                                        if (box.GetValue() != c.tickDebugBox)
                                            clickCheckBox(box);
                                        clickButton(control<wxButton>(dialog, kPopupOkId));
                                    });
    EXPECT_EQ(changed, c.written);
    EXPECT_EQ(std::filesystem::exists(optionsFile()), c.written);
    loadOptions();
    // When nothing is written, reloading finds no file and the level is 5, as OffStaysOff and the
    // unwritten cases expect.
    EXPECT_EQ(getOptions().loggingLevel, c.written ? c.savedLevel : 5);
}

// Traced: levels 3 and 4 ticked save 2, while 0 and 2 stay as they are with no file; ticking from
// 5 saves 2 and unticking from 1 saves 5.
INSTANTIATE_TEST_SUITE_P(Levels, SettingsLevelTest,
                         ::testing::Values(LevelCase{"WarnBecomesInfo", 3, true, 2, true},
                                           LevelCase{"ErrBecomesInfo", 4, true, 2, true},
                                           LevelCase{"TraceStays", 0, true, 0, false},
                                           LevelCase{"InfoStays", 2, true, 2, false},
                                           LevelCase{"TickingTurnsLogsOn", 5, true, 2, true},
                                           LevelCase{"UntickingTurnsLogsOff", 1, false, 5, true},
                                           LevelCase{"OffStaysOff", 5, false, 5, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsWindowTest, OkCopiesEveryChangedOption)
{
    const bool changed = openAndRun(HostKind::Desktop, 1,
                                    [](wxDialog& dialog)
                                    {
                                        // Each of the four boxes is ticked from its default; the
                                        // two GPU boxes each bring up a confirmation message.
                                        for (int id : {kPproGpuDecodingId, kAeLayerSettingsGpuId,
                                                       kDisableTimecodeWarningId, kDisableAutoUpdateId})
                                            clickCheckBox(control<wxCheckBox>(dialog, id));
                                        clickButton(control<wxButton>(dialog, kPopupOkId));
                                    });
    EXPECT_TRUE(changed);
    // The ticked disable box is stored in the file with the opposite sense, as "enableAutoUpdate =
    // false".
    EXPECT_THAT(readFile(optionsFile()), HasSubstr("enableAutoUpdate = false"));
    // Resetting first makes the values checked below come from the file, not from what is still in
    // memory.
    resetOptions();
    loadOptions();
    const IniOptions options = getOptions();
    EXPECT_TRUE(options.gpuDecoding);
    EXPECT_TRUE(options.aeLayerSettingsGPUEnabled);
    EXPECT_TRUE(options.pproDisableTimecodeWarning);
    EXPECT_TRUE(options.disableAutoUpdate);
    ASSERT_EQ(m_messages.size(), 2u) << "one warning per GPU option ticked";
    EXPECT_EQ(m_messages[0].caption, L"Advanced User feature confirmation");
    EXPECT_EQ(m_messages[0].text,
              L"Don't forget to update your GPU drivers to latest version and disable this "
              L"checkbox if decoding is buggy !");
}

// An option that cannot be saved is said so, is not reported as changed and leaves the file as it was; a file
// that could not be read when the options were loaded is never saved over with defaults and one change.
TEST_F(SettingsWindowTest, OptionsThatCannotBeSavedAreReportedAndTheFileKept)
{
    // A comment of kMaxOptionsFileBytes bytes pushes the file past the size limit, so loading it
    // fails.
    std::string bigComment = "; " + std::string(kMaxOptionsFileBytes, 'x') + "\r\n";
    const struct
    {
        const char* name;
        std::string content;
        std::filesystem::perms mode;
        const wchar_t* reason;
    } cases[] = {
        {"ReadOnlyFile", "[General]\r\nlogging = WARN\r\ngpuDecoding = true\r\n",
         std::filesystem::perms(0444), L"read-only"},
        {"TooLargeToLoad", "[General]\r\nlogging = WARN\r\ngpuDecoding = true\r\n" + bigComment,
         std::filesystem::perms(0644), L"could not be read and is left as it is"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(productFolder());
        std::error_code ignored;
        // Makes the file writable again, since the previous case left it 0444; the error is
        // ignored because on the first pass the file may not exist yet.
        std::filesystem::permissions(optionsFile(), std::filesystem::perms(0644), ignored);
        writeFile(optionsFile(), c.content);
        std::filesystem::permissions(optionsFile(), c.mode);
        loadOptions();
        IniOptions options = getOptions();
        // Set again after loading, so the window's update check stays local.
        options.updateArchiveAddress = missingArchiveAddress();
        setOptions(options);
        // Taken after that change, so the comparison at the end sees only what OK itself might
        // alter.
        const IniOptions before = getOptions();
        const bool changed =
            openAndRun(HostKind::PremierePro, 1,
                       [](wxDialog& dialog)
                       {
                           clickCheckBox(control<wxCheckBox>(dialog, kDisableTimecodeWarningId));
                           clickButton(control<wxButton>(dialog, kPopupOkId));
                       });
        EXPECT_FALSE(changed) << "nothing was saved, so the caller has nothing to reload";
        ASSERT_EQ(m_messages.size(), 1u);
        EXPECT_THAT(m_messages[0].text, HasSubstr(L"The options could not be saved : "));
        EXPECT_THAT(m_messages[0].text, HasSubstr(c.reason));
        EXPECT_EQ(readFile(optionsFile()), c.content);
        EXPECT_EQ(getOptions(), before) << "the option is not in effect either";
    }
    // Leaves the file writable so the test's folder can be removed.
    std::filesystem::permissions(optionsFile(), std::filesystem::perms(0644));
}

// The GPU warning comes only on ticking: starting ticked and unticking the box shows no message.
TEST_F(SettingsWindowTest, UncheckingAGpuOptionShowsNothing)
{
    IniOptions options = getOptions();
    options.gpuDecoding = true;
    setOptions(options);
    openAndRun(HostKind::MediaEncoder, 1,
               [](wxDialog& dialog)
               {
                   clickCheckBox(control<wxCheckBox>(dialog, kPproGpuDecodingId));
                   clickButton(control<wxButton>(dialog, kPopupCancelId));
               });
    EXPECT_TRUE(m_messages.empty());
}

struct CloseCase
{
    const char* name;
    std::function<void(wxDialog&)> close;
};

void PrintTo(const CloseCase& c, std::ostream* out)
{
    *out << c.name;
}

class SettingsCloseTest : public SettingsWindowTest, public ::testing::WithParamInterface<CloseCase>
{
};

// Changes two boxes before closing, so any path that saved would create the options file.
TEST_P(SettingsCloseTest, NeverWritesAnything)
{
    const bool changed = openAndRun(HostKind::PremierePro, 1,
                                    [](wxDialog& dialog)
                                    {
                                        clickCheckBox(control<wxCheckBox>(dialog, kWriteDebugLogsId));
                                        clickCheckBox(control<wxCheckBox>(dialog, kDisableTimecodeWarningId));
                                        GetParam().close(dialog);
                                    });
    EXPECT_FALSE(changed);
    EXPECT_FALSE(std::filesystem::exists(optionsFile()));
}

INSTANTIATE_TEST_SUITE_P(Paths, SettingsCloseTest,
                         ::testing::Values(CloseCase{"CancelButton", [](wxDialog& d)
                                                     { clickButton(*d.FindWindow(kPopupCancelId)); }},
                                           CloseCase{
                                               "EscapeKey", [](wxDialog& d)
                                               { pressKey(*d.FindWindow(kWriteDebugLogsId), WXK_ESCAPE); }},
                                           CloseCase{"CloseBox", [](wxDialog& d) { d.Close(); }},
                                           CloseCase{"ExitCommand",
                                                     [](wxDialog& d)
                                                     {
                                                         // A menu command with wxID_EXIT sent straight to the
                                                         // dialog's own handlers.
                                                         wxCommandEvent exit(wxEVT_MENU, wxID_EXIT);
                                                         d.ProcessWindowEvent(exit);
                                                     }}),
                         [](const auto& info) { return std::string(info.param.name); });

// One host kind: whether each of the two GPU rows exists, and the exact window title.
struct KindCase
{
    HostKind kind;
    bool pproRow;
    bool aeRow;
    const wchar_t* title;
};

void PrintTo(const KindCase& c, std::ostream* out)
{
    *out << static_cast<int>(c.kind);
}

class SettingsKindTest : public SettingsWindowTest, public ::testing::WithParamInterface<KindCase>
{
};

TEST_P(SettingsKindTest, ShowsTheRowsAndTitleOfItsHost)
{
    const KindCase& c = GetParam();
    openAndRun(c.kind, 1,
               [&c](wxDialog& dialog)
               {
                   EXPECT_EQ(dialog.FindWindow(kPproGpuDecodingId) != nullptr, c.pproRow);
                   EXPECT_EQ(dialog.FindWindow(kAeLayerSettingsGpuId) != nullptr, c.aeRow);
                   EXPECT_EQ(dialog.GetTitle().ToStdWstring(), c.title);
                   // Only the desktop kind opens without wxSTAY_ON_TOP.
                   EXPECT_EQ((dialog.GetWindowStyle() & wxSTAY_ON_TOP) != 0, c.kind != HostKind::Desktop);
                   // Checks the default layout: 1024 px wide at 32,32 on the test display.
                   EXPECT_EQ(dialog.GetSize().GetWidth(), 1024);
                   EXPECT_EQ(dialog.GetPosition(), wxPoint(32, 32));
                   clickButton(*dialog.FindWindow(kPopupCancelId));
               });
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, SettingsKindTest,
    ::testing::Values(KindCase{HostKind::None, true, false, L"Corvanta 2.5.3 for Adobe CC"},
                      KindCase{HostKind::AfterEffects, false, true,
                               L"Corvanta 2.5.3 for Adobe CC - Currently on After Effects"},
                      KindCase{HostKind::PremierePro, true, false,
                               L"Corvanta 2.5.3 for Adobe CC - Currently on Premiere Pro"},
                      KindCase{HostKind::MediaEncoder, true, false,
                               L"Corvanta 2.5.3 for Adobe CC - Currently on Media Encoder"},
                      KindCase{HostKind::Desktop, true, true,
                               L"Corvanta 2.5.3 for Adobe CC - Currently on Desktop"}),
    [](const auto& info) { return "Kind" + std::to_string(static_cast<int>(info.param.kind)); });

TEST_F(SettingsWindowTest, ClearCacheShowsKilobytesAndCleansBothFolders)
{
    std::wstring cache;
    std::wstring manual;
    ASSERT_FALSE(getCacheFolder(cache).failed);
    ASSERT_FALSE(getManualCacheFolder(manual).failed);
    // 1023 bytes are still below one kilobyte, so the label reads 0 Ko.
    writeFile(std::filesystem::path(cache) / "a.bin", std::string(1023, 'a'));
    openAndRun(HostKind::PremierePro, 1,
               [&](wxDialog& dialog)
               {
                   auto& button = control<wxButton>(dialog, kClearCacheId);
                   EXPECT_EQ(button.GetLabel(), "Clear Cache (0 Ko)");
                   writeFile(std::filesystem::path(manual) / "b.bin", std::string(2048, 'b'));
                   // The label is recomputed only here, after the second file is written.
                   static_cast<cvHostPopup&>(dialog).updateClearCacheLabel();
                   // Both folders count together: 1023 + 2048 = 3071 bytes, rounded down to 2 Ko.
                   EXPECT_EQ(button.GetLabel(), "Clear Cache (2 Ko)");
                   clickButton(button);
                   // After a clean the label is recomputed and reads 0 Ko again.
                   EXPECT_EQ(button.GetLabel(), "Clear Cache (0 Ko)");
                   clickButton(*dialog.FindWindow(kPopupCancelId));
               });
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].caption, L"Message");
    EXPECT_EQ(m_messages[0].text, L"Cache cleaned !");
    EXPECT_TRUE(std::filesystem::is_empty(cache));
    EXPECT_TRUE(std::filesystem::is_empty(manual));
}

TEST_F(SettingsWindowTest, ClearCacheNeverClaimsSuccessAfterAFailure)
{
    std::wstring manual;
    ASSERT_FALSE(getManualCacheFolder(manual).failed);
    writeFile(std::filesystem::path(manual) / "b.bin", "b");
    // A file where the Cache folder belongs: its lookup fails, the other folder is still cleaned.
    std::wstring cache;
    ASSERT_FALSE(getCacheFolder(cache).failed);
    std::filesystem::remove_all(cache);
    // The file sits where the cache folder belongs; it is left unchanged while the other folder is
    // still emptied.
    writeFile(cache, "not a folder");
    openAndRun(HostKind::PremierePro, 1,
               [](wxDialog& dialog)
               {
                   clickButton(*dialog.FindWindow(kClearCacheId));
                   clickButton(*dialog.FindWindow(kPopupCancelId));
               });
    ASSERT_EQ(m_messages.size(), 1u);
    // The failure message ends with the support notice and never contains the success text.
    EXPECT_THAT(m_messages[0].text, ::testing::EndsWith(L" - Contact Us !"));
    EXPECT_THAT(m_messages[0].text, ::testing::Not(HasSubstr(L"Cache cleaned !")));
    EXPECT_TRUE(std::filesystem::is_empty(manual));
    EXPECT_EQ(readFile(cache), "not a folder");
}

TEST_F(SettingsWindowTest, OpenLogsFolderWarnsWhenLogsAreOffAndOpensTheArchiveFolder)
{
    // With the default options logs are off, so the first run shows the warning and still opens a
    // folder whose path names the archive.
    openAndRun(HostKind::PremierePro, 1,
               [](wxDialog& dialog)
               {
                   clickButton(*dialog.FindWindow(kOpenLogsFolderId));
                   clickButton(*dialog.FindWindow(kPopupCancelId));
               });
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_THAT(m_messages[0].text, ::testing::StartsWith(L"WARNING - Logs are not activated"));
    ASSERT_EQ(m_opened.size(), 1u);
    // back() is the last argument of the recorded command, the path handed to the opener.
    EXPECT_THAT(m_opened[0].back(), HasSubstr("Final_Zip_To_Send"));

    m_opened.clear();
    // Level 2 with logging started makes the second run write an archive into the folder it opens.
    setLevel(2);
    startLogging(LogLevel::Info, L"windows.log", HostApps::Desktop, "1.0", {});
    openAndRun(HostKind::PremierePro, 1,
               [](wxDialog& dialog)
               {
                   clickButton(*dialog.FindWindow(kOpenLogsFolderId));
                   clickButton(*dialog.FindWindow(kPopupCancelId));
               });
    // Logging stops before the folder is inspected.
    stopLogging();
    ASSERT_EQ(m_opened.size(), 1u);
    const std::filesystem::path opened(m_opened[0].back());
    ASSERT_TRUE(std::filesystem::is_directory(opened));
    EXPECT_FALSE(std::filesystem::is_empty(opened)) << "the archive was written into the folder it opens";
}

TEST_F(SettingsWindowTest, DiagnosticShowsItsReportInTheResultDialog)
{
    // Two actions: the first in the settings window, the second in the result dialog that the
    // diagnostic click opens.
    DialogScript script;
    wxString title;
    wxString report;
    script.then(
        [](wxDialog& dialog)
        {
            // The result dialog runs its own modal loop inside the click and answers the next action.
            clickButton(*dialog.FindWindow(kInstallationDiagnosticId));
            // Runs only after the result dialog's EndModal returns control to the click above.
            clickButton(*dialog.FindWindow(kPopupCancelId));
        });
    script.then(
        [&](wxDialog& dialog)
        {
            auto& result = static_cast<DIALOG_WRAPTEXT&>(dialog);
            title = dialog.GetTitle();
            report = result.textControl()->GetValue();
            const wxImage shot = captureDrawn(dialog, {result.textControl()}, 4);
            saveScreenshot(shot, "result_text_dialog");
            EXPECT_GT(countDistinctColours(shot), 4u);
            EXPECT_TRUE(hasInk(shot, rectIn(dialog, *result.textControl())));
            // Ends the result dialog so the settings window's action can go on.
            dialog.EndModal(wxID_OK);
        });
    bool changed = true;
    openSettingsPopup(HostKind::PremierePro, 1, changed);
    EXPECT_TRUE(script.allActionsRan());
    EXPECT_THAT(title.ToStdWstring(), ::testing::StartsWith(L"Result : "));
    // The fixture's system root is an empty folder, so the diagnostic finds nothing installed.
    EXPECT_THAT(title.ToStdWstring(), HasSubstr(L"Installation Error")) << "nothing could be checked here";
    EXPECT_FALSE(report.empty());
}

TEST_F(SettingsWindowTest, TellsTheUserOfANewerBuildOnly)
{
    // 405 is newer than the running build and is told; 404 is the same build, which brings neither
    // message nor open.
    for (const auto& [published, told] : {std::pair{"405\n", true}, std::pair{"404\n", false}})
    {
        LocalHttpServer server(LocalHttpServer::Mode::Serve, makeZip({{"Corvanta.txt", published}}));
        IniOptions options = getOptions();
        options.updateArchiveAddress = server.address();
        setOptions(options);
        m_opened.clear();
        openAndRun(HostKind::PremierePro, 1,
                   [](wxDialog& dialog)
                   {
                       auto& popup = static_cast<dnPopup&>(dialog);
                       // Waits until the check has ended, then pumps once more so its done event
                       // is handled before Cancel.
                       pumpUntil([&popup] { return !popup.updateRunning(); });
                       pump();
                       clickButton(*dialog.FindWindow(kPopupCancelId));
                   });
        // One request per opening of the window.
        EXPECT_EQ(server.requests(), 1);
        if (told)
        {
            ASSERT_EQ(m_messages.size(), 1u) << published;
            EXPECT_EQ(m_messages[0].text,
                      L"A new version of Corvanta is available ! Download now on https://www.dorunel.com");
            ASSERT_EQ(m_opened.size(), 1u);
            // On Linux the changelog page is handed to xdg-open through the recorded launcher.
            EXPECT_EQ(m_opened[0], (std::vector<std::string>{"xdg-open", kChangelogPageAddress}));
        }
        else
        {
            EXPECT_TRUE(m_messages.empty()) << published;
            EXPECT_TRUE(m_opened.empty());
        }
    }
}

TEST_F(SettingsWindowTest, ClosingDuringASlowDownloadStopsTheCheck)
{
    // The server never answers, which keeps the check running until the window closes.
    LocalHttpServer server(LocalHttpServer::Mode::Hang, {});
    IniOptions options = getOptions();
    options.updateArchiveAddress = server.address();
    setOptions(options);
    openAndRun(HostKind::PremierePro, 1,
               [&server](wxDialog& dialog)
               {
                   pumpUntil([&server] { return server.requests() > 0; });
                   EXPECT_TRUE(static_cast<dnPopup&>(dialog).updateRunning());
                   clickButton(*dialog.FindWindow(kPopupCancelId));
                   // The stop is complete by the time the Cancel click returns.
                   EXPECT_FALSE(static_cast<dnPopup&>(dialog).updateRunning());
               });
    pump();
    EXPECT_TRUE(m_messages.empty());
    // No message and no archive left, even after events are pumped.
    EXPECT_FALSE(std::filesystem::exists(profile() / "AppData/Roaming/Dorunel/Changelog_Corvanta.zip"));
}

// Moves the mouse along the tab strip until tab `index` is under it, then presses there.
void clickTab(dnPopup& popup, int index)
{
    dsTabs& tabs = *popup.tabs();
    // Mid-height of the strip, stepping 2 px to the right, so a tab at least 2 px wide is always
    // crossed.
    const int y = tabs.GetClientSize().GetHeight() / 2;
    for (int x = 0; x < tabs.GetClientSize().GetWidth(); x += 2)
    {
        wxMouseEvent motion(wxEVT_MOTION);
        motion.SetPosition(wxPoint(x, y));
        // The motion is what updates hoveredTab, which shows when the mouse is over the wanted
        // tab.
        tabs.ProcessWindowEvent(motion);
        if (tabs.hoveredTab() != index)
            continue;
        wxMouseEvent down(wxEVT_LEFT_DOWN);
        down.SetPosition(wxPoint(x, y));
        tabs.ProcessWindowEvent(down);
        wxMouseEvent up(wxEVT_LEFT_UP);
        up.SetPosition(wxPoint(x, y));
        tabs.ProcessWindowEvent(up);
        // Waits for the page switch the release causes before returning.
        pumpUntil([&popup, index] { return popup.currentPage() == index; });
        return;
    }
    // Reached only if no position along the strip hovered that tab.
    ADD_FAILURE() << "tab " << index << " not found";
}

TEST_F(SettingsWindowTest, ScreenshotsOfEveryTab)
{
    // Built through makeHost, so the user guide is the local page with its known background.
    const std::unique_ptr<cvHost> host = makeHost(HostKind::Desktop);
    const wxString guide = wxString::FromUTF8(guideAddress());
    DialogScript script;
    script.then(
        [&guide](wxDialog& dialog)
        {
            auto& popup = static_cast<dnPopup&>(dialog);
            const struct
            {
                int page;
                const char* name;
                int labelId;
            } tabs[] = {{1, "settings_tab_settings", kDebugLabelId},
                        {2, "settings_tab_user_guide", wxID_NONE},
                        {3, "settings_tab_about", wxID_NONE}};
            for (const auto& tab : tabs)
            {
                clickTab(popup, tab.page);
                ASSERT_EQ(popup.currentPage(), tab.page);
                EXPECT_TRUE(popup.pageWindow(tab.page)->IsShown());
                // The guide is photographed once the view has loaded and drawn it, not half painted.
                const bool guidePage = tab.page == 2 && popup.hasWebEngine();
                if (guidePage)
                {
                    auto& view = dynamic_cast<wxWebView&>(*popup.guideView());
                    // Waits until the view is on screen, idle and at the guide address, the #top
                    // included.
                    pumpUntil(
                        [&view, &guide] {
                            return view.IsShownOnScreen() && !view.IsBusy() && view.GetCurrentURL() == guide;
                        });
                    EXPECT_EQ(view.GetCurrentURL(), guide) << "the guide loaded";
                    // Loading is not enough: it waits until the page's background dominates the
                    // view's area in a fresh capture, so the page has been painted.
                    pumpUntil(
                        [&] {
                            return mostCommonColour(captureWindow(dialog), rectIn(dialog, view)) ==
                                   kGuideBackground;
                        });
                }
                // The windows listed here must show ink in the capture; the tab strip always does.
                std::vector<wxWindow*> inked{popup.tabs()};
                if (tab.labelId != wxID_NONE)
                    inked.push_back(dialog.FindWindow(tab.labelId));
                if (tab.page == 3)
                    inked.push_back(popup.aboutPage()->versionText());
                const wxImage shot = captureDrawn(dialog, inked, 8);
                saveScreenshot(shot, tab.name);
                EXPECT_GT(countDistinctColours(shot), 8u) << tab.name;
                EXPECT_TRUE(hasInk(shot, rectIn(dialog, *popup.tabs()))) << tab.name;
                if (tab.labelId != wxID_NONE)
                {
                    EXPECT_TRUE(hasInk(shot, rectIn(dialog, *dialog.FindWindow(tab.labelId)))) << tab.name;
                }
                if (guidePage)
                {
                    const wxRect view = rectIn(dialog, *popup.webView());
                    EXPECT_EQ(mostCommonColour(shot, view), kGuideBackground)
                        << "the guide's page, not a blank view";
                    EXPECT_TRUE(hasInk(shot, view)) << "its heading drawn";
                }
                if (tab.page == 3)
                {
                    EXPECT_TRUE(hasInk(shot, rectIn(dialog, *popup.aboutPage()->versionText())));
                    saveScreenshot(shot, "about_page");
                }
            }
            clickButton(*dialog.FindWindow(kPopupCancelId));
        });
    bool changed = true;
    // Calls the entry that takes a host directly, here the desktop host from makeHost; Cancel
    // makes it return wxID_CANCEL.
    EXPECT_EQ(showSettingsPopup(host.get(), nullptr, 1, changed), wxID_CANCEL);
    EXPECT_TRUE(script.allActionsRan());
    EXPECT_FALSE(changed);
    // No address was handed to the desktop's opener: the guide opened inside the window.
    EXPECT_TRUE(m_opened.empty()) << "the local guide stays in the view";
}
} // namespace
