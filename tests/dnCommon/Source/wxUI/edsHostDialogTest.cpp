/*
 * Tests the about page of the host dialog and the dialog that shows a wrapped result text.
 * About-page tests build the page in about mode inside a frame, for a host from the fixture or one
 * set up by hand, and check its logo, version label and rich text. Link clicks are checked through
 * the fixture's m_opened record of launched commands. Result-dialog tests run modally: a
 * DialogScript action, queued before showWrappedText, answers the dialog from inside its modal
 * loop, measures it and ends it with EndModal, and allActionsRan confirms the action ran.
 */
#include "edsHostDialog.h"

#include "DIALOG_WRAPTEXT.h"
#include "WindowFixtures.h"
#include "wxHelpers.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

using namespace corvanta::test;

namespace
{
class AboutPageTest : public PopupTest
{
protected:
    edsHostDialog* makePage(edsHost& host)
    {
        // The frame is 700 wide, so the 620-wide logo fits.
        m_frame = new wxFrame(nullptr, wxID_ANY, "about", wxPoint(0, 0), wxSize(700, 600));
        // The page is a child of the frame, so destroying the frame in TearDown deletes the page
        // too.
        auto* page = new edsHostDialog(&host, m_frame, edsHostDialog::kModeAbout, wxID_ANY);
        m_frame->Show();
        waitUntilDrawn(*m_frame);
        return page;
    }
    void TearDown() override
    {
        // A test can fail before makePage runs, which leaves m_frame null.
        if (m_frame != nullptr)
            m_frame->Destroy();
        pump();
        PopupTest::TearDown();
    }

    wxFrame* m_frame = nullptr;
};

TEST_F(AboutPageTest, ShowsLogoVersionAndUsingList)
{
    const std::unique_ptr<cvHost> host = makeHost(HostKind::PremierePro);
    edsHostDialog* page = makePage(*host);
    ASSERT_NE(page->logo(), nullptr);
    EXPECT_EQ(page->logo()->GetSize(), wxSize(620, 248));
    EXPECT_EQ(page->versionText()->GetLabel(), "Version 2.5.3 (Build 404)");
    const wxString text = page->richText()->GetValue();
    EXPECT_TRUE(text.StartsWith("More Infos on : https://www.dorunel.com/corvanta\n\nUsing :")) << text;
    EXPECT_TRUE(text.EndsWith("\nwxWidgets : wxwidgets.org")) << text;
    // captureDrawn waits until the version text is drawn; hasInk then looks for drawn pixels
    // inside its rectangle in frame coordinates.
    const wxImage shot = captureDrawn(*m_frame, {page->versionText()}, 8);
    EXPECT_TRUE(hasInk(shot, rectIn(*m_frame, *page->versionText())));
}

TEST_F(AboutPageTest, APlainHostStartsWithItsVersionLine)
{
    // This host only runs its own init calls, so the label has an empty version and build -1,
    // giving two spaces in "Version  (Build -1)".
    edsHost host(HostKind::None);
    host.initProductInfos();
    host.initHostInfos();
    host.applyThemeColours();
    edsHostDialog* page = makePage(host);
    EXPECT_EQ(page->logo(), nullptr);
    // With no logo, the version text is the page's first child.
    EXPECT_EQ(page->GetChildren().GetFirst()->GetData(), page->versionText());
    EXPECT_EQ(page->versionText()->GetLabel(), "Version  (Build -1)");
}

TEST_F(AboutPageTest, ABrokenLogoIsSkipped)
{
    const std::unique_ptr<cvHost> host = makeHost(HostKind::PremierePro);
    static const unsigned char notAPng[] = {0x89, 'P', 'N', 'G', 0, 1, 2, 3};
    // The array is static, so the pointer stored in the host stays valid for the host's whole
    // life; the page must skip data that does not load as an image instead of failing.
    host->m_logoData = notAPng;
    host->m_logoSize = sizeof notAPng;
    EXPECT_EQ(makePage(*host)->logo(), nullptr);
}

TEST_F(AboutPageTest, LinksOpenInTheDefaultBrowser)
{
    const std::unique_ptr<cvHost> host = makeHost(HostKind::PremierePro);
    edsHostDialog* page = makePage(*host);
    const wxString before = page->richText()->GetValue();
    // The event is built by hand over the range 0 to 1; the URL the page opens is the string set
    // next, not the text at that range.
    wxTextUrlEvent click(page->richText()->GetId(), wxMouseEvent(wxEVT_LEFT_DOWN), 0, 1);
    click.SetEventObject(page->richText());
    click.SetString("https://www.wxwidgets.org");
    page->richText()->ProcessWindowEvent(click);
    ASSERT_EQ(m_opened.size(), 1u);
    // The fixture records the command rather than running it.
    EXPECT_EQ(m_opened[0], (std::vector<std::string>{"xdg-open", "https://www.wxwidgets.org"}));
    EXPECT_EQ(page->richText()->GetValue(), before);
}

class ResultDialogTest : public PopupTest
{
};

TEST_F(ResultDialogTest, SizesToItsTextAndGrowsWithTheWindow)
{
    wxSize shortSize;
    wxSize longSize;
    // Four lines, with the first 60 characters long, so the text needs a wider and taller dialog
    // than "One line.".
    const wxString longText = wxString('x', 60) + "\nline\nanother line\n" + wxString('y', 40);
    for (const auto& run : {std::pair<wxString, wxSize*>{"One line.", &shortSize},
                            std::pair<wxString, wxSize*>{longText, &longSize}})
    {
        // Each run stores the dialog's size through its own pointer, read after both runs.
        wxSize* size = run.second;
        DialogScript script;
        script.then(
            [size](wxDialog& dialog)
            {
                *size = dialog.GetSize();
                auto& result = static_cast<DIALOG_WRAPTEXT&>(dialog);
                const wxSize textBefore = result.textControl()->GetSize();
                // The dialog grows by 200 x 100; the text control must then grow both ways.
                dialog.SetSize(dialog.GetSize() + wxSize(200, 100));
                // The display server confirms the new size when it gets to it; the layout follows that.
                pumpUntil(
                    [&]
                    {
                        const wxSize textAfter = result.textControl()->GetSize();
                        return textAfter.GetWidth() > textBefore.GetWidth() &&
                               textAfter.GetHeight() > textBefore.GetHeight();
                    });
                EXPECT_GT(result.textControl()->GetSize().GetWidth(), textBefore.GetWidth());
                EXPECT_GT(result.textControl()->GetSize().GetHeight(), textBefore.GetHeight());
                dialog.EndModal(wxID_OK);
            });
        DIALOG_WRAPTEXT dialog(nullptr, "Result : test");
        // showWrappedText runs the modal loop and returns only after the script's EndModal.
        dialog.showWrappedText(run.first);
        EXPECT_TRUE(script.allActionsRan());
    }
    EXPECT_GT(longSize.GetWidth(), shortSize.GetWidth());
    EXPECT_GT(longSize.GetHeight(), shortSize.GetHeight());
}

// The diagnostic of an installation with many plug-in folders: a few hundred lines, the verdict last.
wxString longDiagnostic()
{
    // One header line, 12 folders of 7 lines each, then the verdict: 86 lines. The verdict has no
    // trailing newline, so the last position lies on it.
    wxString report = "Checking folders - Start\n";
    for (int folder = 0; folder < 12; ++folder)
    {
        report += wxString::Format("Folder /opt/adobe/common/Plug-ins/7.0/MediaCore/Set%02d :\n", folder);
        for (const char* file :
             {"Corvanta_Importer.prm", "Corvanta_Source_Settings.aex", "Corvanta_Layer_Settings.aex",
              "BlackmagicRawAPI.dll", "cudart64_102.dll", "Corvanta"})
            report += wxString::Format("    - %s : found, 2.5.3 (Build 404)\n", file);
    }
    return report + "Verdict : Some warning have been detected in the installation";
}

// A report taller than the screen once gave a dialog reaching past its top and bottom edges, the verdict line
// out of reach: the dialog stays on the screen and its text scrolls to the last line.
TEST_F(ResultDialogTest, ALongReportStaysOnTheScreenAndScrollsToItsLastLine)
{
    DialogScript script;
    script.then(
        [](wxDialog& dialog)
        {
            auto& result = static_cast<DIALOG_WRAPTEXT&>(dialog);
            wxTextCtrl& text = *result.textControl();
            const wxRect area = displayClientArea(dialog);
            // The stream output prints top and height of both rectangles when the dialog leaves
            // the screen area.
            EXPECT_TRUE(area.Contains(dialog.GetScreenRect()))
                << "dialog " << dialog.GetScreenRect().y << "+" << dialog.GetScreenRect().height << " on "
                << area.y << "+" << area.height;
            EXPECT_TRUE(wxRect(dialog.GetClientSize()).Contains(text.GetRect()));
            const long last = text.GetLastPosition();
            // ShowPosition scrolls once events are processed; PositionToCoords is relative to the
            // client area, so a y in 0 to the client height means the last line is visible.
            text.ShowPosition(last);
            pumpUntil(
                [&text, last]
                {
                    const wxPoint at = text.PositionToCoords(last);
                    return at.y >= 0 && at.y < text.GetClientSize().GetHeight();
                });
            const wxPoint at = text.PositionToCoords(last);
            EXPECT_GE(at.y, 0);
            EXPECT_LT(at.y, text.GetClientSize().GetHeight()) << "the verdict line can be scrolled to";
            saveScreenshot(captureDrawn(dialog, {&text}, 4), "result_text_dialog_long");
            dialog.EndModal(wxID_OK);
        });
    DIALOG_WRAPTEXT dialog(nullptr, "Result : Some warning have been detected in the installation");
    // The result is the code the script passed to EndModal.
    EXPECT_EQ(dialog.showWrappedText(longDiagnostic()), wxID_OK);
    EXPECT_TRUE(script.allActionsRan());
}

TEST_F(ResultDialogTest, AnEmptyReportStillShowsItsTitle)
{
    DialogScript script;
    wxString title;
    script.then(
        [&title](wxDialog& dialog)
        {
            // The title is captured inside the modal loop, while the dialog is still shown, since
            // the text is empty.
            title = dialog.GetTitle();
            EXPECT_TRUE(dialog.IsShownOnScreen());
            dialog.EndModal(wxID_OK);
        });
    DIALOG_WRAPTEXT dialog(nullptr, "Result : Installation Error");
    EXPECT_EQ(dialog.showWrappedText(wxEmptyString), wxID_OK);
    EXPECT_EQ(title, "Result : Installation Error");
}
} // namespace
