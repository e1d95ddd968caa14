/*
 * Tests a tab strip by sending synthetic mouse events straight to it inside a shown frame, then
 * reading back its hovered, pressed and selected tab. The fixture builds a themed desktop host and
 * a frame that the strip fills through a sizer. It records each radio-button event posted to a
 * target handler as an (id, int) pair. Tests find tabs by sweeping the mouse along x, so they
 * depend on the drawn layout rather than on fixed coordinates.
 */
#include "dsTabs.h"

#include "WindowFixtures.h"
#include "cvHostPopup.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/sizer.h>

using namespace corvanta::test;

namespace
{
class TabStripTest : public PopupTest
{
protected:
    void SetUp() override
    {
        PopupTest::SetUp();
        m_host = makeHost(HostKind::Desktop);
        m_host->enableTheme();
        m_frame = new wxFrame(nullptr, wxID_ANY, "tabs", wxPoint(0, 0), wxSize(600, 120));
        m_tabs = new dsTabs(m_frame, 8, 0.75f, &m_target, m_host.get(), popupItems.data(), 4, 1);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_tabs, 1, wxEXPAND);
        m_frame->SetSizer(sizer);
        m_frame->Show();
        // The strip posts to m_target rather than calling it, so posted() has to process pending
        // events before reading m_posted.
        m_target.Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent& event)
                      { m_posted.emplace_back(event.GetId(), event.GetInt()); });
        // Hit-testing and GetClientSize only reflect the sizer's layout once the frame has been
        // drawn.
        waitUntilDrawn(*m_frame);
    }
    void TearDown() override
    {
        // Destroy defers the deletion; pump() lets it run before the base fixture tears down.
        m_frame->Destroy();
        pump();
        PopupTest::TearDown();
    }

    void mouse(wxEventType type, int x)
    {
        wxMouseEvent event(type);
        // Only x picks a tab; y 20 stays inside the strip in a frame 120 high.
        event.SetPosition(wxPoint(x, 20));
        m_tabs->ProcessWindowEvent(event);
    }
    // The first x at which tab `index` is under the mouse.
    int firstXOf(int index)
    {
        // Each step sends a real motion event, so the search also leaves the hover on the tab it
        // found; a tab never hovered, such as the hidden tab 0, gives -1.
        for (int x = 0; x < m_tabs->GetClientSize().GetWidth(); ++x)
        {
            mouse(wxEVT_MOTION, x);
            if (m_tabs->hoveredTab() == index)
                return x;
        }
        return -1;
    }
    std::vector<std::pair<int, int>> posted()
    {
        wxTheApp->ProcessPendingEvents();
        return m_posted;
    }

    std::unique_ptr<cvHost> m_host;
    wxFrame* m_frame = nullptr;
    dsTabs* m_tabs = nullptr;
    wxEvtHandler m_target;
    std::vector<std::pair<int, int>> m_posted;
};

TEST_F(TabStripTest, TheHiddenFirstTabTakesNoSpace)
{
    // Tab 0 takes no width, so tab 1 starts right at 8.
    EXPECT_EQ(firstXOf(1), 8);
    EXPECT_GT(firstXOf(2), firstXOf(1));
    EXPECT_EQ(firstXOf(0), -1);
    const wxImage shot = captureWindow(*m_tabs);
    saveScreenshot(shot, "tab_strip");
    EXPECT_TRUE(hasInk(shot, wxRect(8, 8, 40, 20)));
}

TEST_F(TabStripTest, SelectsOnPressAndPostsTheTab)
{
    const int about = firstXOf(3);
    mouse(wxEVT_LEFT_DOWN, about);
    EXPECT_EQ(m_tabs->selectedTab(), 3);
    mouse(wxEVT_LEAVE_WINDOW, about);
    // The pair is id 0 and the selected tab 3; the post happened on the press, not on a release.
    EXPECT_EQ(posted(), (std::vector<std::pair<int, int>>{{0, 3}})) << "released outside, still selected";
    EXPECT_EQ(m_tabs->pressedTab(), -1);
}

TEST_F(TabStripTest, ClickingTheSelectedTabDoesNothing)
{
    const int settings = firstXOf(1);
    mouse(wxEVT_LEFT_DOWN, settings);
    mouse(wxEVT_LEFT_UP, settings);
    EXPECT_EQ(m_tabs->selectedTab(), 1);
    EXPECT_TRUE(posted().empty());
}

TEST_F(TabStripTest, DraggingWithTheButtonDownKeepsTheHover)
{
    const int settings = firstXOf(1);
    const int guide = firstXOf(2);
    mouse(wxEVT_MOTION, settings);
    mouse(wxEVT_LEFT_DOWN, settings);
    mouse(wxEVT_MOTION, guide);
    // While the button is held, the hover stays on the pressed tab 1 even over tab 2.
    EXPECT_EQ(m_tabs->hoveredTab(), 1);
    mouse(wxEVT_LEFT_UP, guide);
    EXPECT_EQ(m_tabs->hoveredTab(), 2) << "releasing over a tab hovers it again";
    EXPECT_EQ(m_tabs->selectedTab(), 1);
}
} // namespace
