/*
 * Tests the popup window and its web-link handling. classifyWebNavigation sorts an address into
 * staying in the view, opening in the desktop browser or being vetoed, and openInDefaultBrowser
 * hands only web addresses to a shell launcher that tests can swap. TestPopup builds a popup whose
 * page sizes and closing and selection callbacks can be checked. Window tests run it modally
 * through runPopup, whose scripted action runs on the shown dialog and must end the modal loop.
 * Tests that never run it modally call DownloadThreadClose before the popup is destroyed.
 */
#include "dnPopup.h"

#include "WindowFixtures.h"
#include "cvHostPopup.h"
#include "edsHostDialog.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <wx/hyperlink.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/webview.h>

using namespace corvanta::test;

namespace
{
// One parameterised case: an address, and the classification expected while the view shows the
// guide address passed in the test body.
struct NavigationCase
{
    const char* address;
    WebNavigation expected;
};

// gtest calls this to name a parameter in failure output, so a failing case prints its address
// rather than the struct's raw bytes.
void PrintTo(const NavigationCase& c, std::ostream* out)
{
    *out << c.address;
}

class NavigationTest : public ::testing::TestWithParam<NavigationCase>
{
};

// The second argument is the page being shown. By the cases below, that page with another fragment
// or none stays, as do a blank page, a browser's cancel page and some embedded third-party
// requests. Other http and https addresses go to the browser whatever the scheme's letter case,
// and every other scheme, and the empty string, is vetoed.
TEST_P(NavigationTest, OnlyWebAddressesLeaveForTheBrowser)
{
    EXPECT_EQ(classifyWebNavigation(GetParam().address, "https://www.dorunel.com/corvanta/user-guide#top"),
              GetParam().expected);
}

// Tests are named by index because the addresses hold characters that gtest does not accept in
// test names.
INSTANTIATE_TEST_SUITE_P(
    Addresses, NavigationTest,
    ::testing::Values(NavigationCase{"about:blank", WebNavigation::Stay},
                      NavigationCase{"https://www.dorunel.com/corvanta/user-guide#install",
                                     WebNavigation::Stay},
                      NavigationCase{"https://www.dorunel.com/corvanta/user-guide", WebNavigation::Stay},
                      NavigationCase{"res://ieframe.dll/navcancl.htm", WebNavigation::Stay},
                      NavigationCase{"https://www.google-analytics.com/collect?v=1", WebNavigation::Stay},
                      NavigationCase{"https://www.youtube.com/embed/abc", WebNavigation::Stay},
                      NavigationCase{"https://www.dorunel.com/shop", WebNavigation::OpenInBrowser},
                      NavigationCase{"HTTP://example.org/", WebNavigation::OpenInBrowser},
                      NavigationCase{"https://www.youtube.com/watch?v=abc", WebNavigation::OpenInBrowser},
                      NavigationCase{"javascript:alert(1)", WebNavigation::Veto},
                      NavigationCase{"file:///etc/passwd", WebNavigation::Veto},
                      NavigationCase{"mailto:a@b.c", WebNavigation::Veto},
                      NavigationCase{"ms-settings:privacy", WebNavigation::Veto},
                      NavigationCase{"", WebNavigation::Veto}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Only the first call should launch anything. The option-like "--help" is refused along with the
// non-web schemes, and the launch passes the opener and the address as separate arguments.
TEST(OpenInDefaultBrowser, HandsOnlyWebAddressesToTheDesktop)
{
    std::vector<std::vector<std::string>> opened;
    // setShellLauncher returns the launcher it replaces. That launcher is restored before the
    // assertions, so a failing ASSERT cannot leave this lambda installed after `opened` is gone.
    const ShellLauncher previous =
        setShellLauncher([&opened](const std::vector<std::string>& argv) { opened.push_back(argv); });
    EXPECT_TRUE(openInDefaultBrowser("https://www.dorunel.com"));
    EXPECT_FALSE(openInDefaultBrowser("file:///etc/passwd"));
    EXPECT_FALSE(openInDefaultBrowser("javascript:alert(1)"));
    EXPECT_FALSE(openInDefaultBrowser("--help"));
    setShellLauncher(previous);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], (std::vector<std::string>{"xdg-open", "https://www.dorunel.com"}));
}

// The popup with a settings page of a chosen height, recording how it was closed.
class TestPopup : public dnPopup
{
public:
    // Order matters: the items and the initial page are set before layoutPopupFrame, and the pages
    // are then added in index order 0 to 3 (empty, settings, web view, about), the indices the
    // tests select by. The settings content is added before layoutPopupPages, so the popup's size
    // is worked out from settingsHeight.
    TestPopup(edsHost* host, int settingsHeight, int page)
        : dnPopup(nullptr, "Test popup", wxDefaultPosition, wxDefaultSize, host,
                  wxCAPTION | wxCLOSE_BOX | wxRESIZE_BORDER)
    {
        m_items = popupItems;
        m_initialPage = page;
        layoutPopupFrame();
        m_pagesSizer->Add(m_emptyPage, 1, wxEXPAND, 0);
        m_pagesSizer->Add(m_settingsPage, 1, wxEXPAND, 0);
        m_pagesSizer->Add(m_webView, 1, wxEXPAND | wxTOP | wxBOTTOM, -15);
        m_pagesSizer->Add(m_aboutPage, 1, wxEXPAND | wxLEFT, 8);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        // This 100-wide panel, settingsHeight pixels high, is the settings page's only content.
        // With 50 the popup stays under 1024 high, and with 2000 it reaches the 1024 cap.
        sizer->Add(new wxPanel(m_settingsPage, wxID_ANY, wxDefaultPosition, wxSize(100, settingsHeight)));
        m_settingsPage->SetSizer(sizer);
        layoutPopupPages();
    }

    // One entry per close, as (byButton, accepted), so a test can check that a path reported
    // exactly once and how.
    void onPopupClosing(bool byButton, bool accepted) override { closings.emplace_back(byButton, accepted); }
    void onPageSelected(bool byUser) override { selections.push_back(byUser); }

    std::vector<std::pair<bool, bool>> closings;
    std::vector<bool> selections;
};

class PopupWindowTest : public PopupTest
{
protected:
    // The queued action runs on the shown dialog while ShowModal waits, and must close it for
    // ShowModal to return. allActionsRan catches an action that never ran.
    int runPopup(TestPopup& popup, DialogScript::Action action)
    {
        DialogScript script;
        script.then(std::move(action));
        const int result = popup.ShowModal();
        EXPECT_TRUE(script.allActionsRan());
        return result;
    }
};

// The popup is checked at a short and a tall height: the width is fixed at 1024, the height
// follows the content up to 1024, and the minimum size equals the size.
TEST_F(PopupWindowTest, IsAlways1024WideAndAtMost1024High)
{
    const std::unique_ptr<cvHost> host = makeHost(HostKind::Desktop);
    for (const auto& [height, tall] : {std::pair{50, false}, std::pair{2000, true}})
    {
        TestPopup popup(host.get(), height, 1);
        EXPECT_EQ(popup.GetSize().GetWidth(), 1024);
        if (tall)
            EXPECT_EQ(popup.GetSize().GetHeight(), 1024);
        else
            EXPECT_LT(popup.GetSize().GetHeight(), 1024);
        EXPECT_EQ(popup.GetMinSize(), popup.GetSize());
        popup.DownloadThreadClose();
    }
}

// Each closing path gets a fresh popup. OK accepts, Cancel and Escape are button closes that
// reject, and the close box reports byButton false; every path returns wxID_CANCEL except OK.
TEST_F(PopupWindowTest, ClosingPathsReportHowTheyClosed)
{
    const std::unique_ptr<cvHost> host = makeHost(HostKind::PremierePro);
    const struct
    {
        const char* name;
        std::function<void(TestPopup&)> close;
        int result;
        std::pair<bool, bool> closing;
    } cases[] = {
        {"OK", [](TestPopup& p) { clickButton(*p.FindWindow(kPopupOkId)); }, wxID_OK, {true, true}},
        {"Cancel",
         [](TestPopup& p) { clickButton(*p.FindWindow(kPopupCancelId)); },
         wxID_CANCEL,
         {true, false}},
        {"Escape",
         [](TestPopup& p) { pressKey(*p.FindWindow(kPopupOkId), WXK_ESCAPE); },
         wxID_CANCEL,
         {true, false}},
        {"CloseBox", [](TestPopup& p) { p.Close(); }, wxID_CANCEL, {false, false}},
    };
    for (const auto& c : cases)
    {
        TestPopup popup(host.get(), 50, 1);
        const int result = runPopup(popup,
                                    [&c](wxDialog& dialog)
                                    {
                                        auto& shown = static_cast<TestPopup&>(dialog);
                                        c.close(shown);
                                        // This is checked inside the action, right after the close
                                        // call and before ShowModal has returned.
                                        EXPECT_FALSE(shown.updateRunning()) << c.name;
                                    });
        EXPECT_EQ(result, c.result) << c.name;
        ASSERT_EQ(popup.closings.size(), 1u) << c.name;
        EXPECT_EQ(popup.closings[0], c.closing) << c.name;
    }
}

// Shift+Escape (the final true) moves the window to (100, 100) at the same size without closing
// it. It is done twice, so it must also work when the window is already there; a plain Escape then
// closes with wxID_CANCEL.
TEST_F(PopupWindowTest, ShiftEscapeMovesTheWindowHome)
{
    const std::unique_ptr<cvHost> host = makeHost(HostKind::PremierePro);
    TestPopup popup(host.get(), 50, 1);
    const int result =
        runPopup(popup,
                 [](wxDialog& dialog)
                 {
                     auto& shown = static_cast<TestPopup&>(dialog);
                     const wxSize size = shown.GetSize();
                     for (int i = 0; i < 2; ++i)
                     {
                         pressKey(*shown.FindWindow(kPopupCancelId), WXK_ESCAPE, true);
                         // The move may reach the window only after events are processed, so
                         // events are pumped until the position matches.
                         pumpUntil([&shown] { return shown.GetPosition() == wxPoint(100, 100); });
                         EXPECT_EQ(shown.GetPosition(), wxPoint(100, 100));
                         EXPECT_EQ(shown.GetSize(), size);
                     }
                     EXPECT_TRUE(shown.closings.empty());
                     pressKey(*shown.FindWindow(kPopupCancelId), WXK_ESCAPE);
                 });
    EXPECT_EQ(result, wxID_CANCEL);
}

// The web engine starts threads and a page process of its own as it comes up: a window that never shows the
// user guide starts none of it, and the guide page makes its view the first time it is shown.
TEST_F(PopupWindowTest, TheUserGuideMakesItsWebViewWhenFirstShown)
{
    const std::unique_ptr<cvHost> host = makeHost(HostKind::PremierePro);
    TestPopup popup(host.get(), 50, 1);
    // Pages 0, 3 and 1 leave the engine unmade and the view childless. Page 2 then makes it, and
    // selecting page 2 again after page 1 keeps a single child.
    for (int page : {0, 3, 1})
        popup.selectPage(page);
    EXPECT_FALSE(popup.hasWebEngine());
    EXPECT_TRUE(popup.webView()->GetChildren().empty());
    for (int page : {2, 1, 2})
        popup.selectPage(page);
    EXPECT_TRUE(popup.hasWebEngine());
    EXPECT_EQ(popup.webView()->GetChildren().size(), 1u);
    EXPECT_TRUE(popup.webView()->IsShown());
    popup.DownloadThreadClose();
}

// Depth-first walk that collects every descendant, at any depth, whose window name equals `name`.
void findByName(wxWindow& window, const wxString& name, std::vector<wxWindow*>& found)
{
    for (wxWindow* child : window.GetChildren())
    {
        if (child->GetName() == name)
            found.push_back(child);
        findByName(*child, name, found);
    }
}

// The darkest and the brightest against the link's background: the text's own colour at its solid pixels.
wxColour inkOf(const wxImage& shot, const wxRect& rect, const wxColour& background)
{
    // Starts from the background at ratio 1.0, a colour against itself, so only a pixel of
    // strictly higher contrast replaces it; an empty area returns the background. On a dark bar, a
    // solid white pixel beats the grey anti-aliased edge pixels, so the white is returned.
    wxColour ink = background;
    double best = 1.0;
    // Clipped to the image so pixel reads never leave the screenshot.
    const wxRect inside = rect.Intersect(wxRect(0, 0, shot.GetWidth(), shot.GetHeight()));
    for (int y = inside.GetTop(); y <= inside.GetBottom(); ++y)
    {
        for (int x = inside.GetLeft(); x <= inside.GetRight(); ++x)
        {
            const wxColour pixel(shot.GetRed(x, y), shot.GetGreen(x, y), shot.GetBlue(x, y));
            if (const double ratio = contrastRatio(pixel, background); ratio > best)
            {
                best = ratio;
                ink = pixel;
            }
        }
    }
    return ink;
}

// The bottom bar's two links are white on the dark bar however they were used: GTK's own link control drew
// its theme's blue whatever colours it was given, at a contrast of about 2.7:1.
TEST_F(PopupWindowTest, TheBottomLinksAreWhiteInEveryState)
{
    const std::unique_ptr<cvHost> host = makeHost(HostKind::Desktop);
    TestPopup popup(host.get(), 50, 1);
    runPopup(popup,
             [](wxDialog& dialog)
             {
                 std::vector<wxWindow*> links;
                 findByName(dialog, "hyperlink", links);
                 // Both bottom-bar links are found by their window name, and exactly two are
                 // expected.
                 ASSERT_EQ(links.size(), 2u);
                 const struct
                 {
                     const char* name;
                     std::function<void(wxWindow&)> use;
                 } states[] = {
                     {"normal", [](wxWindow&) {}},
                     {"hovered",
                      [](wxWindow& link)
                      {
                          // A synthetic enter event inside the link puts it in its hovered state
                          // without moving the real pointer.
                          wxMouseEvent enter(wxEVT_ENTER_WINDOW);
                          enter.SetPosition(wxPoint(2, 2));
                          link.ProcessWindowEvent(enter);
                      }},
                     {"visited",
                      [](wxWindow& link) { dynamic_cast<wxHyperlinkCtrlBase&>(link).SetVisited(true); }},
                 };
                 for (const auto& state : states)
                 {
                     for (wxWindow* link : links)
                     {
                         state.use(*link);
                         link->Refresh();
                     }
                     // Each state is captured and saved, then checked per link inside that link's
                     // rectangle.
                     const wxImage shot = captureDrawn(dialog, links, 8);
                     saveScreenshot(shot, std::string("popup_links_") + state.name);
                     for (wxWindow* link : links)
                     {
                         const wxRect rect = rectIn(dialog, *link);
                         // The link's background is taken as the most common colour in its
                         // rectangle; the ink is the colour that stands out most from it.
                         const wxColour background = mostCommonColour(shot, rect);
                         const wxColour ink = inkOf(shot, rect, background);
                         // Near-white means every channel is at least 240, and the contrast must
                         // be at least 7:1.
                         EXPECT_GE(std::min({ink.Red(), ink.Green(), ink.Blue()}), 240)
                             << state.name << ": " << ink.GetAsString(wxC2S_HTML_SYNTAX).utf8_string();
                         EXPECT_GE(contrastRatio(ink, background), 7.0) << state.name;
                     }
                 }
                 // Cancel ends the modal loop once all three states are checked.
                 clickButton(*dialog.FindWindow(kPopupCancelId));
             });
}

// Links clicked inside the loaded guide: a web address goes to the default browser, the guide's own anchor
// stays in the view, and no other scheme loads there (a local file or a data page would run with the
// guide's rights).
TEST_F(PopupWindowTest, LinksClickedInsideTheGuide)
{
    const std::unique_ptr<cvHost> host = makeHost(HostKind::PremierePro);
    // Page 2 makes the popup open on the guide.
    TestPopup popup(host.get(), 50, 2);
    const wxString guide = wxString::FromUTF8(guideAddress());
    // The guide address without its fragment; the click pages and the expected addresses are built
    // from it.
    const wxString page = guide.BeforeFirst('#');
    runPopup(
        popup,
        [&](wxDialog& dialog)
        {
            auto& shown = static_cast<TestPopup&>(dialog);
            auto* view = dynamic_cast<wxWebView*>(shown.guideView());
            // With no web engine the test fails but still cancels the dialog, so ShowModal returns
            // instead of waiting forever.
            if (view == nullptr)
            {
                ADD_FAILURE() << "no web engine";
                clickButton(*dialog.FindWindow(kPopupCancelId));
                return;
            }
            // The address is the requested one at once; the document is the guide once it has loaded.
            pumpUntil([view] { return !view->IsBusy() && view->GetCurrentTitle() == "Corvanta user guide"; });
            ASSERT_EQ(view->GetCurrentTitle(), "Corvanta user guide") << "the guide loaded";
            std::vector<std::string> asked;
            // Records every navigation request; Skip passes the event on, so the popup's own
            // handler still decides it.
            view->Bind(wxEVT_WEBVIEW_NAVIGATING,
                       [&asked](wxWebViewEvent& event)
                       {
                           asked.push_back(event.GetURL().utf8_string());
                           event.Skip();
                       });
            // A web link opens once through the launcher and leaves the view on its click page.
            // File and data links open nothing and leave it there too, while the guide's own
            // anchor moves the view to #install.
            const struct
            {
                const char* id;
                std::string address;
                std::vector<std::vector<std::string>> opened;
                const char* fragment; // of the guide's address afterwards
            } cases[] = {
                {"web",
                 "https://www.dorunel.com/corvanta/download",
                 {{"xdg-open", "https://www.dorunel.com/corvanta/download"}},
                 "#click-web"},
                {"file", "file:///etc/hostname", {}, "#click-file"},
                {"data", "data:text/html,%3Ctitle%3Einside%3C/title%3E", {}, "#click-data"},
                {"anchor", (page + "#install").utf8_string(), {}, "#install"},
            };
            for (const auto& c : cases)
            {
                // Cleared per case so each compares only its own launches and requests.
                m_opened.clear();
                asked.clear();
                // The guide's own script clicks the link when its address names it, then retitles the
                // page: the title arrives after the link's navigation was decided.
                view->LoadURL(page + "#click-" + c.id);
                const wxString clicked = wxString("clicked ") + c.id;
                pumpUntil([view, &clicked] { return view->GetCurrentTitle() == clicked; });
                // After the new title, one more pump and a wait for idle let any navigation the
                // click allowed take effect before the address and title are checked.
                pump();
                pumpUntil([view] { return !view->IsBusy(); });
                EXPECT_TRUE(std::find(asked.begin(), asked.end(), c.address) != asked.end())
                    << c.id << ": the click asked to navigate";
                EXPECT_EQ(view->GetCurrentTitle().utf8_string(), clicked.utf8_string())
                    << c.id << ": the view still shows the guide";
                EXPECT_EQ(view->GetCurrentURL().utf8_string(), (page + c.fragment).utf8_string()) << c.id;
                EXPECT_EQ(m_opened, c.opened) << c.id;
            }
            clickButton(*dialog.FindWindow(kPopupCancelId));
        });
}

// Opening on page 2 shows the web view, hides settings and selects tab 2 without any selectPage
// call.
TEST_F(PopupWindowTest, StartingOnTheUserGuideShowsIt)
{
    const std::unique_ptr<cvHost> host = makeHost(HostKind::PremierePro);
    TestPopup popup(host.get(), 50, 2);
    EXPECT_EQ(popup.currentPage(), 2);
    EXPECT_TRUE(popup.webView()->IsShown());
    EXPECT_FALSE(popup.settingsPage()->IsShown());
    EXPECT_EQ(popup.tabs()->selectedTab(), 2);
    popup.DownloadThreadClose();
}
} // namespace
