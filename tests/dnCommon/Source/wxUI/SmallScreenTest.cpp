#include "CV_Presets_Manager.h"
#include "PresetManagerPopup.h"
#include "ProductInfo.h"
#include "SettingsTables.h"
#include "WindowFixtures.h"
#include "cvHostPopup.h"
#include "cvUtils.h"
#include "dnPopup.h"
#include "wxHelpers.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <ostream>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>

using namespace corvanta::test;

namespace
{
constexpr int kPresetSlot = 4;

enum class Window
{
    Settings,
    Preset
};

// A window on a screen of real size. The launcher, own-small-display.sh, runs each row on a display of the
// size at the end of the row's name, alone under CTest and beside the rows of its size when the binary runs
// whole.
struct SmallScreen
{
    Window window;
    int width;
    int height;
};

const SmallScreen kScreens[] = {
    {Window::Settings, 1366, 768}, // a common laptop
    {Window::Settings, 800, 600},  // too narrow for the settings page's row of buttons
    {Window::Settings, 800, 1024}, // as narrow, but high enough for the whole window: a screen turned upright
    {Window::Preset, 1024, 600},   // a netbook: lower than the preset manager's rows
};

std::string screenName(const SmallScreen& row)
{
    return std::string(row.window == Window::Settings ? "SettingsWindow" : "PresetWindow") + "_" +
           std::to_string(row.width) + "x" + std::to_string(row.height);
}

void PrintTo(const SmallScreen& row, std::ostream* out)
{
    *out << screenName(row);
}

std::string rectText(const wxRect& rect)
{
    return std::to_string(rect.x) + "," + std::to_string(rect.y) + " " + std::to_string(rect.width) + "x" +
           std::to_string(rect.height);
}

class SmallScreenTest : public PopupTest, public testing::WithParamInterface<SmallScreen>
{
protected:
    void SetUp() override
    {
        PopupTest::SetUp();
        presetList.clear();
    }
    void TearDown() override
    {
        presetList.clear();
        PopupTest::TearDown();
    }

    // The row checks its window only on the display it names: on another (a launcher that made the wrong
    // one, the binary run without its launcher) the windows may fit anyway, and its picture would show them
    // so in place of the row's own.
    static bool onTheRowsScreen()
    {
        const wxRect screen = wxDisplay(0u).GetGeometry();
        return screen.GetSize() == wxSize(GetParam().width, GetParam().height);
    }

    // The window lies whole on the display's free area, and so do the buttons that close it, with a height
    // a click can find.
    static void expectWindowAndButtonsOnTheScreen(wxWindow& window, std::initializer_list<int> buttons,
                                                  const std::string& where)
    {
        const wxRect area = displayClientArea(window);
        const wxRect rect = window.GetScreenRect();
        EXPECT_TRUE(area.Contains(rect))
            << where << ": window " << rectText(rect) << " on " << rectText(area);
        for (const int id : buttons)
        {
            const wxRect button = window.FindWindow(id)->GetScreenRect();
            EXPECT_TRUE(area.Contains(button) && rect.Contains(button))
                << where << ": button " << id << " at " << rectText(button);
            EXPECT_GT(button.GetHeight(), 0) << where << ": button " << id;
        }
    }

    void checkSettingsWindow();
    void checkPresetWindow();
};

// The settings window was 1024x796 whatever the screen and could not shrink: on a 1366x768 screen OK and
// Cancel lay below its edge, and on an 800 px wide one Clear Cache lay past its right edge.
void SmallScreenTest::checkSettingsWindow()
{
    const std::string name = screenName(GetParam());
    DialogScript script;
    script.then(
        [&name](wxDialog& dialog)
        {
            auto& popup = static_cast<dnPopup&>(dialog);
            for (const int page : {1, 3, 2})
            {
                popup.selectPage(page);
                pump();
                expectWindowAndButtonsOnTheScreen(dialog, {kPopupOkId, kPopupCancelId},
                                                  "page " + std::to_string(page));
            }
            // The settings page gives up height to the buttons, never its controls: what it cannot show it
            // scrolls to. Its own buttons are whole inside it without scrolling.
            popup.selectPage(1);
            pump();
            auto& settings = dynamic_cast<wxScrolledWindow&>(*popup.settingsPage());
            EXPECT_GE(settings.GetVirtualSize().GetHeight(), settings.GetSizer()->GetMinSize().GetHeight());
            const wxRect page = settings.GetScreenRect();
            for (const int id : {kOpenLogsFolderId, kInstallationDiagnosticId, kClearCacheId})
            {
                const wxRect button = dialog.FindWindow(id)->GetScreenRect();
                EXPECT_GE(button.GetLeft(), page.GetLeft()) << "button " << id << " at " << rectText(button);
                EXPECT_LE(button.GetRight(), page.GetRight())
                    << "button " << id << " at " << rectText(button);
                wxWindow& control = *dialog.FindWindow(id);
                EXPECT_GT(button.GetWidth(), control.GetTextExtent(control.GetLabel()).GetWidth())
                    << "button " << id << " wide enough for its label";
            }
            const wxImage shot = captureDrawn(dialog, {popup.tabs(), dialog.FindWindow(kPopupOkId)}, 8);
            saveScreenshot(shot, "small_screen_" + name);
            EXPECT_TRUE(hasInk(shot, rectIn(dialog, *dialog.FindWindow(kPopupOkId))));
            EXPECT_TRUE(hasInk(shot, rectIn(dialog, *dialog.FindWindow(kClearCacheId))));
            clickButton(*dialog.FindWindow(kPopupCancelId));
        });
    bool changed = true;
    // The desktop program's window has the widest settings page: the options of both hosts.
    openSettingsPopup(HostKind::Desktop, 1, changed);
    EXPECT_TRUE(script.allActionsRan());
    EXPECT_TRUE(script.unexpectedDialogs().empty());
    EXPECT_FALSE(changed);
}

// The preset manager was as high as its 19 rows, 653 px: on a 1024x600 screen it opened 600 px high with
// OK and Cancel squeezed to no height at all.
void SmallScreenTest::checkPresetWindow()
{
    const std::string name = screenName(GetParam());
    initProductInfo();
    CV_Presets_Manager::init();
    PresetSlot& slot = presetList[kPresetSlot];
    slot.mask = kAllRawParamsMask;
    slot.hasName = true;
    slot.name = "Day";
    ASSERT_FALSE(CV_Presets_Manager::savePresetFile(slot).failed);
    DialogScript script;
    script.then(
        [&name](wxDialog& dialog)
        {
            auto& popup = static_cast<PresetManagerPopup&>(dialog);
            expectWindowAndButtonsOnTheScreen(dialog, {wxID_OK, wxID_CANCEL, kPresetEnableAllId}, "preset");
            // The rows scroll to their last one.
            wxScrolledWindow& rows = *popup.rows();
            EXPECT_GE(rows.GetVirtualSize().GetHeight(), rows.GetSizer()->GetMinSize().GetHeight());
            wxCheckBox& last = *popup.checkBox(RawParam::UseVideoBlackLevel);
            rows.Scroll(0, rows.GetVirtualSize().GetHeight());
            pump();
            EXPECT_TRUE(rows.GetScreenRect().Contains(last.GetScreenRect()))
                << "last row at " << rectText(last.GetScreenRect()) << " in "
                << rectText(rows.GetScreenRect());
            // Every Apply check box lies whole beside the vertical scroll bar the rows need here, neither
            // under it nor cut by the window's edge, and so do the columns: the rows never scroll sideways.
            // GTK's scroll bar lies over the right edge of the client area; others lie beside it.
            EXPECT_TRUE(rows.HasScrollbar(wxVERTICAL));
            EXPECT_EQ(rows.GetViewStart().x, 0);
            const int bar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, &rows);
            const wxRect client(rows.ClientToScreen(wxPoint(0, 0)), rows.GetClientSize());
            const int besideBar = std::min(client.GetRight(), rows.GetScreenRect().GetRight() - bar);
            const int columns = rows.GetSizer()->GetMinSize().GetWidth();
            EXPECT_LE(client.GetLeft() + columns - 1, besideBar)
                << "columns " << columns << " px wide in " << rectText(client);
            for (size_t i = 0; i < kPresetParamCount; ++i)
            {
                const wxRect box = popup.checkBox(static_cast<RawParam>(i))->GetScreenRect();
                EXPECT_TRUE(box.GetLeft() >= client.GetLeft() && box.GetRight() <= besideBar)
                    << "check box " << i << " at " << rectText(box) << " in " << rectText(client)
                    << ", the scroll bar from " << besideBar + 1;
            }
            const wxImage shot =
                captureDrawn(dialog, {dialog.FindWindow(kPresetNameFieldId), dialog.FindWindow(wxID_OK)}, 8);
            saveScreenshot(shot, "small_screen_" + name);
            EXPECT_TRUE(hasInk(shot, rectIn(dialog, *dialog.FindWindow(wxID_OK))));
            EXPECT_TRUE(hasInk(shot, rectIn(dialog, last)));
            clickButton(*dialog.FindWindow(wxID_OK));
        });
    bool changed = true;
    CV_Presets_Manager::openPopup(kPresetSlot, changed);
    EXPECT_TRUE(script.allActionsRan());
    EXPECT_TRUE(script.unexpectedDialogs().empty());
    EXPECT_TRUE(script.messages().empty());
    EXPECT_FALSE(changed) << "OK could be clicked, and changed nothing";
}

TEST_P(SmallScreenTest, TheWindowKeepsItsButtonsOnTheScreen)
{
    if (!onTheRowsScreen())
        FAIL() << "the display is " << rectText(wxDisplay(0u).GetGeometry()) << ", not the row's "
               << GetParam().width << "x" << GetParam().height << ": run it through own-small-display.sh";
    if (GetParam().window == Window::Settings)
        checkSettingsWindow();
    else
        checkPresetWindow();
}

INSTANTIATE_TEST_SUITE_P(Screens, SmallScreenTest, testing::ValuesIn(kScreens),
                         [](const testing::TestParamInfo<SmallScreen>& info)
                         { return screenName(info.param); });
} // namespace
