#include "dnPopup.h"

#include "WindowFixtures.h"
#include "cvHostPopup.h"
#include "edsHostDialog.h"

#include <gtest/gtest.h>
#include <wx/panel.h>
#include <wx/sizer.h>

using namespace corvanta::test;

namespace
{
struct NavigationCase
{
    const char* address;
    WebNavigation expected;
};

void PrintTo(const NavigationCase& c, std::ostream* out)
{
    *out << c.address;
}

class NavigationTest : public ::testing::TestWithParam<NavigationCase>
{
};

TEST_P(NavigationTest, OnlyWebAddressesLeaveForTheBrowser)
{
    EXPECT_EQ(classifyWebNavigation(GetParam().address, "https://www.dorunel.com/corvanta/user-guide#top"),
              GetParam().expected);
}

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

TEST(OpenInDefaultBrowser, HandsOnlyWebAddressesToTheDesktop)
{
    std::vector<std::vector<std::string>> opened;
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
        sizer->Add(new wxPanel(m_settingsPage, wxID_ANY, wxDefaultPosition, wxSize(100, settingsHeight)));
        m_settingsPage->SetSizer(sizer);
        layoutPopupPages();
    }

    void onPopupClosing(bool byButton, bool accepted) override { closings.emplace_back(byButton, accepted); }
    void onPageSelected(bool byUser) override { selections.push_back(byUser); }

    std::vector<std::pair<bool, bool>> closings;
    std::vector<bool> selections;
};

class PopupWindowTest : public PopupTest
{
protected:
    int runPopup(TestPopup& popup, DialogScript::Action action)
    {
        DialogScript script;
        script.then(std::move(action));
        const int result = popup.ShowModal();
        EXPECT_TRUE(script.allActionsRan());
        return result;
    }
};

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
                                        EXPECT_FALSE(shown.updateRunning()) << c.name;
                                    });
        EXPECT_EQ(result, c.result) << c.name;
        ASSERT_EQ(popup.closings.size(), 1u) << c.name;
        EXPECT_EQ(popup.closings[0], c.closing) << c.name;
    }
}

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
