/*
 * Starts and stops the wxWidgets application for a product running inside a host that has none,
 * and offers small drawing and placement helpers. initWxApp returns true exactly when this call
 * started the toolkit, and false when an application already exists or the start fails;
 * cleanupWxApp undoes that start. drawTextBox fills a box sized to the text and draws the text in
 * a heavy font. fitOnDisplay shrinks and moves a window into its display's client area.
 */
#include "wxHelpers.h"

#include <algorithm>
#include <wx/app.h>
#include <wx/brush.h>
#include <wx/display.h>
#include <wx/font.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/pen.h>
#include <wx/stdpaths.h>
#include <wx/window.h>

// The toolkit's entry start builds its application object through this factory: a plain application, as the
// product's windows need nothing of their own from it.
wxIMPLEMENT_APP_NO_MAIN(wxApp);

namespace
{
constexpr int kHeavyFontWeight = 1000;
}

bool initWxApp()
{
    if (wxApp::GetInstance() != nullptr)
        return false;
    int argc = 0;
    if (!wxEntryStart(argc, static_cast<wxChar**>(nullptr)))
        return false;
    wxAppConsole* app = wxApp::GetInstance();
    // A failed CallOnInit still returns true, since the entry start succeeded and needs cleanup;
    // only the names are skipped.
    if (app == nullptr || !app->CallOnInit())
        return true;
    app->SetAppName(wxS("Corvanta"));
    app->SetVendorName(wxS("Dorunel"));
    wxStandardPaths::Get().UseAppInfo(wxStandardPaths::AppInfo_VendorName);
    return true;
}

void cleanupWxApp()
{
    wxAppConsole* app = wxApp::GetInstance();
    if (app == nullptr)
        return;
    // Logging is off during shutdown and then restored to its earlier state.
    const bool previous = wxLog::EnableLogging(false);
    app->OnExit();
    wxEntryCleanup();
    wxLog::EnableLogging(previous);
}

wxRect drawTextBox(wxDC& dc, const std::wstring& text, const wxColour& background, const wxColour& textColour)
{
    // The width is estimated as the average character width times the character count, not
    // measured from the text.
    const wxRect box(0, 0, dc.GetCharWidth() * static_cast<wxCoord>(text.size()), dc.GetCharHeight());
    dc.SetPen(wxPen(background, 1, wxPENSTYLE_SOLID));
    dc.SetBrush(wxBrush(background, wxBRUSHSTYLE_SOLID));
    dc.SetTextForeground(textColour);
    dc.SetTextBackground(background);
    dc.DrawRectangle(box);
    wxFont font = dc.GetFont().IsOk() ? dc.GetFont() : *wxNORMAL_FONT;
    font.SetNumericWeight(kHeavyFontWeight);
    dc.SetFont(font);
    dc.DrawText(wxString(text), 0, 0);
    return box;
}

wxRect displayClientArea(const wxWindow& window)
{
    const int index = wxDisplay::GetFromWindow(&window);
    // A window on no display is measured against display 0.
    return wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
}

void fitOnDisplay(wxWindow& window)
{
    const wxRect area = displayClientArea(window);
    wxRect rect = window.GetRect();
    rect.width = std::min(rect.width, area.width);
    rect.height = std::min(rect.height, area.height);
    // The size is cut first so the upper bound never falls below the lower one. For example, an
    // 800-wide window at x 1500 on a 1920-wide area starting at 0 clamps to 1120.
    rect.x = std::clamp(rect.x, area.x, area.x + area.width - rect.width);
    rect.y = std::clamp(rect.y, area.y, area.y + area.height - rect.height);
    window.SetSize(rect);
}
