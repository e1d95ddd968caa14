#include "WindowFixtures.h"
#include "cvHostPopup.h"
#include "dnPopup.h"
#include "wxHelpers.h"

#include <gtest/gtest.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>

using namespace corvanta::test;

namespace
{
// Run on a laptop's screen (1366x768) by its launcher, and on the usual test screen when the binary runs
// whole: every check holds on a screen of any size.
class SmallScreenTest : public PopupTest
{
};

std::string rectText(const wxRect& rect)
{
    return std::to_string(rect.x) + "," + std::to_string(rect.y) + " " + std::to_string(rect.width) + "x" +
           std::to_string(rect.height);
}

// The settings window was 1024x796 whatever the screen and could not shrink: on a 1366x768 screen OK and
// Cancel lay below its edge. Every page now fits the display, with the buttons on it.
TEST_F(SmallScreenTest, EveryPageOfTheSettingsWindowKeepsItsButtonsOnTheScreen)
{
    DialogScript script;
    script.then(
        [](wxDialog& dialog)
        {
            auto& popup = static_cast<dnPopup&>(dialog);
            const wxRect area = displayClientArea(dialog);
            for (const int page : {1, 3, 2})
            {
                popup.selectPage(page);
                pump();
                const wxRect window = dialog.GetScreenRect();
                EXPECT_TRUE(area.Contains(window))
                    << "page " << page << ": window " << rectText(window) << " on " << rectText(area);
                for (const int id : {kPopupOkId, kPopupCancelId})
                {
                    const wxRect button = dialog.FindWindow(id)->GetScreenRect();
                    EXPECT_TRUE(area.Contains(button) && window.Contains(button))
                        << "page " << page << ": button " << id << " at " << rectText(button);
                    EXPECT_GT(button.GetHeight(), 0);
                }
            }
            // The settings page gives up height to the buttons, never its controls: what it cannot show it
            // scrolls to.
            popup.selectPage(1);
            pump();
            auto& settings = dynamic_cast<wxScrolledWindow&>(*popup.settingsPage());
            EXPECT_GE(settings.GetVirtualSize().GetHeight(), settings.GetSizer()->GetMinSize().GetHeight());
            const wxImage shot = captureDrawn(dialog, {popup.tabs(), dialog.FindWindow(kPopupOkId)}, 8);
            saveScreenshot(shot, "settings_small_screen");
            EXPECT_TRUE(hasInk(shot, rectIn(dialog, *dialog.FindWindow(kPopupOkId))));
            clickButton(*dialog.FindWindow(kPopupCancelId));
        });
    bool changed = true;
    openSettingsPopup(HostKind::PremierePro, 1, changed);
    EXPECT_TRUE(script.allActionsRan());
    EXPECT_TRUE(script.unexpectedDialogs().empty());
    EXPECT_FALSE(changed);
}
} // namespace
