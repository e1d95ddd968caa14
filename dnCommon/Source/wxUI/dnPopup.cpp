/*
 * Builds and runs the shared frame of the product's popup windows. The frame is a themed main
 * panel with a tab strip, four pages stacked in one sizer, and a bar with two links and OK and
 * Cancel. A subclass first sets m_items and m_initialPage and calls layoutPopupFrame. It then adds
 * its pages to m_pagesSizer in pageWindow's order and calls layoutPopupPages, which measures the
 * pages, selects the starting page and fits the window to the screen. OK, Cancel, Escape and
 * closing the window all go through closePopup, which lets the subclass read its controls, stops
 * the update-check thread and ends the modal loop. The user guide's web view is made only when its
 * page is first shown, and classifyWebNavigation judges each address it is about to open.
 */
#include "dnPopup.h"

#include "MyThread.h"
#include "ProductInfo.h"
#include "SystemHelpers.h"
#include "WebEngine.h"
#include "dnFileSystem.h"
#include "dnLogging.h"
#include "edsHost.h"
#include "edsHostDialog.h"
#include "os/Text.h"
#include "wxHelpers.h"

#include <cmath>
#include <wx/button.h>
#include <wx/hyperlink.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace
{
constexpr int kTabMargin = 8;
// Added to the sizer's minimum width and height before the window is fitted.
constexpr int kFitMargin = 32;
constexpr int kSettingsScrollStep = 8;
// Addresses the guide page may load besides its own: analytics and embedded videos.
constexpr const char* kAnalyticsPrefix = "https://www.google-analytics.com/";
constexpr const char* kVideoEmbedPrefix = "https://www.youtube.com/embed/";

// An empty prefix never matches. So when the guide address is empty or starts with "#", its empty
// home does not let every address stay.
bool startsWith(const std::string& text, const std::string& prefix)
{
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

bool startsWithNoCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// OK and the button with id 1004 get the accent colours; every other button gets the secondary
// ones.
bool isPrimaryButton(const wxButton* button)
{
    return button->GetId() == kPopupOkId || button->GetId() == 1004;
}
} // namespace

WebNavigation classifyWebNavigation(const std::string& address, const std::string& userGuideAddress)
{
    const std::string home = userGuideAddress.substr(0, userGuideAddress.find('#'));
    // Prefixes are compared case-sensitively, and the first one matched keeps the navigation in
    // the view.
    for (const std::string& prefix : {std::string("about:blank"), home, std::string("res://"),
                                      std::string(kAnalyticsPrefix), std::string(kVideoEmbedPrefix)})
    {
        if (startsWith(address, prefix))
            return WebNavigation::Stay;
    }
    // Any other web address goes to the default browser, and everything else, such as "file:"
    // addresses, is refused.
    if (startsWithNoCase(address, "http://") || startsWithNoCase(address, "https://"))
        return WebNavigation::OpenInBrowser;
    return WebNavigation::Veto;
}

dnPopup::dnPopup(wxWindow* parent, const wxString& title, const wxPoint& position, const wxSize& size,
                 edsHost* host, long style)
    : wxDialog(parent, wxID_ANY, title, position, size, style, "dialog"), m_host(host)
{
    // Escape goes to the popup's own key handler, which closes it as Cancel, not to the dialog's default.
    SetEscapeId(wxID_NONE);
}

// Stops an update check that is still running before the window's members go away.
dnPopup::~dnPopup()
{
    DownloadThreadClose();
}

// Hooks a subclass may override. The base class does nothing on closing, on a new build, on a page
// change or on narrowing.
void dnPopup::onPopupClosing(bool, bool) {}

// bindMouseOver routes enter, leave and motion events here. Skipping lets each control keep its
// own handling.
void dnPopup::onMouseOverControl(wxMouseEvent& event)
{
    event.Skip();
}

void dnPopup::onLatestBuildReceived(uint32_t) {}

void dnPopup::onPageSelected(bool) {}

void dnPopup::onPagesNarrowed(int) {}

// The page numbers that the tabs, selectPage and the sizer order follow. Any other number gives
// null.
wxWindow* dnPopup::pageWindow(int page) const
{
    switch (page)
    {
    case 0:
        return m_emptyPage;
    case 1:
        return m_settingsPage;
    case 2:
        return m_webView;
    case 3:
        return m_aboutPage;
    default:
        return nullptr;
    }
}

void dnPopup::layoutPopupFrame()
{
    m_host->enableTheme();
    // The result arrives as updateCheckDoneEvent, which is bound before the thread starts so an
    // early answer is not lost.
    if (m_updateCheckWanted)
    {
        Bind(updateCheckDoneEvent, &dnPopup::onUpdateCheckDone, this);
        startUpdateCheck();
    }

    m_mainPanel = new wxPanel(this, 1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel");
    if (m_host->m_themeEnabled)
    {
        SetBackgroundColour(m_host->colour(kThemeBackground));
        m_mainPanel->SetBackgroundColour(m_host->colour(kThemeBackground));
    }
    SetForegroundColour(m_host->colour(kThemeText));
    m_mainPanel->SetForegroundColour(m_host->colour(kThemeText));
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(frameSizer);
    frameSizer->Add(m_mainPanel, 1, wxEXPAND, 0);

    createGuidePage();

    m_emptyPage = new wxPanel(m_mainPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
    // The settings page scrolls where a small screen leaves the pages less than their height, or less than
    // their width once its rows are arranged to need less. It is measured by its content, so it scrolls only
    // once fitPopupToSizer finds the screen too small.
    m_settingsPage = new wxScrolledWindow(m_mainPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                          wxTAB_TRAVERSAL | wxBORDER_NONE | wxVSCROLL | wxHSCROLL, "panel");
    m_settingsPage->SetMinSize(wxSize(-1, 0));
    for (wxPanel* page : {m_emptyPage, static_cast<wxPanel*>(m_settingsPage)})
    {
        if (m_host->m_themeEnabled)
            page->SetBackgroundColour(m_host->colour(kThemeBackground));
        page->SetForegroundColour(m_host->colour(kThemeText));
    }
    m_aboutPage = new edsHostDialog(m_host, m_mainPanel, edsHostDialog::kModeAbout, wxID_ANY);

    m_mainSizer = new wxBoxSizer(wxVERTICAL);
    m_pagesSizer = new wxBoxSizer(wxHORIZONTAL);
    m_mainPanel->Bind(wxEVT_MOTION, &dnPopup::onMouseOverControl, this);
    bindMouseOver(m_mainPanel);
    // Radio button events from the tabs arrive here; onTabSelected acts only on those with id 0.
    Bind(wxEVT_RADIOBUTTON, &dnPopup::onTabSelected, this);

    // The tabs read m_items and m_initialPage, which the subclass sets before calling this.
    m_tabs = new dsTabs(m_mainPanel, kTabMargin, m_tabPaddingFactor, this, m_host, m_items.data(),
                        kPopupPageCount, m_initialPage);

    m_boldFont = GetFont().Bold();
    // Buttons are (2 × padding factor + 1) times the bold font's pixel height, rounded: a 14-pixel
    // font with a factor of 0.5 gives 28 pixels.
    m_buttonHeight = static_cast<int>(std::lround((2 * m_tabPaddingFactor + 1) *
                                                  static_cast<float>(m_boldFont.GetPixelSize().GetHeight())));
    m_buttonSize = wxSize(-1, m_buttonHeight);

    m_barSizer = new wxBoxSizer(wxHORIZONTAL);
    const auto makeLink = [this](const wxString& label, const wxString& address)
    {
        // The toolkit's own link control: GTK's native one draws its theme's blue whatever colours it is
        // given, which is barely legible on the dark bar.
        auto* link = new wxGenericHyperlinkCtrl(
            m_mainPanel, wxID_ANY, label, address, wxDefaultPosition, wxDefaultSize,
            wxHL_ALIGN_LEFT | wxHL_CONTEXTMENU | wxBORDER_NONE, "hyperlink");
        const wxColour white(255, 255, 255);
        link->SetForegroundColour(white);
        link->SetNormalColour(white);
        link->SetHoverColour(white);
        link->SetVisitedColour(white);
        // The default browser gets the address through the product's own opener, never the toolkit's.
        link->Bind(wxEVT_HYPERLINK,
                   [](wxHyperlinkEvent& event) { openInDefaultBrowser(event.GetURL().utf8_string()); });
        m_barSizer->Add(link, 0, wxLEFT | wxRIGHT | wxTOP, 12);
    };
    makeLink(kMakerSiteLabel, kMakerSiteAddress);
    m_barSizer->AddSpacer(16);
    makeLink("Send us your feedback!", wxString::FromUTF8(m_host->m_contactAddress));
    // The stretch spacer pushes OK and Cancel to the right end of the bar.
    m_barSizer->AddStretchSpacer(1);

    m_cancelButton = new wxButton(m_mainPanel, kPopupCancelId, "Cancel", wxDefaultPosition, wxDefaultSize, 0,
                                  wxDefaultValidator, "button");
    m_okButton = new wxButton(m_mainPanel, kPopupOkId, "OK", wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "button");
    for (wxButton* button : {m_cancelButton, m_okButton})
    {
        button->SetFont(m_boldFont);
        button->SetMinSize(m_buttonSize);
        bindMouseOver(button);
        themeButton(button);
    }
    Bind(wxEVT_BUTTON, &dnPopup::onCancel, this, kPopupCancelId);
    Bind(wxEVT_BUTTON, &dnPopup::onOK, this, kPopupOkId);
    // Closing from the title bar also goes through closePopup, as a cancel that came from no
    // button.
    Bind(wxEVT_CLOSE_WINDOW, &dnPopup::onCloseWindow, this);
    Bind(wxEVT_MENU, &dnPopup::onExitCommand, this, wxID_EXIT);
    m_barSizer->Add(m_okButton, 1, wxEXPAND | wxALL, 6);
    m_barSizer->Add(m_cancelButton, 1, wxEXPAND | wxALL, 6);
    m_barSizer->SetMinSize(m_buttonSize);
    m_barSizer->Layout();
}

void dnPopup::createGuidePage()
{
    // The page stays empty until it is first shown: the web engine, its threads and its page process start
    // only for a window that shows the guide.
    auto* page = new wxPanel(m_mainPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                             wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
    if (m_host->m_themeEnabled)
        page->SetBackgroundColour(m_host->colour(kThemeBackground));
    page->SetForegroundColour(m_host->colour(kThemeText));
    page->SetSizer(new wxBoxSizer(wxVERTICAL));
    // Hidden until selectPage shows page 2.
    page->Hide();
    m_webView = page;
}

void dnPopup::fillGuidePage()
{
    // The filter runs for each address the view is about to open. It keeps guide and allowed
    // addresses, hands other web addresses to the default browser, and refuses the rest with a
    // warning in the log.
    m_guideView = createWebView(m_webView,
                                [this](const std::string& address)
                                {
                                    switch (classifyWebNavigation(address, m_host->m_userGuideAddress))
                                    {
                                    case WebNavigation::Stay:
                                        return true;
                                    case WebNavigation::OpenInBrowser:
                                        openInDefaultBrowser(address);
                                        return false;
                                    case WebNavigation::Veto:
                                        DN_LOG(LogLevel::Warn, "filterWebNavigation",
                                               L"User guide : navigation refused : " +
                                                   corvanta::text::utf8ToWide(address));
                                        return false;
                                    }
                                    // Reached only with a value outside the enumeration.
                                    return false;
                                });
    if (m_guideView != nullptr)
    {
        m_webView->GetSizer()->Add(m_guideView, 1, wxEXPAND, 0);
        return;
    }
    DN_LOG(LogLevel::Warn, "layoutPopupFrame",
           L"User guide : no web engine, the page shows the guide's address");
    // Without a web engine, the page shows the guide's address as text.
    m_webView->GetSizer()->Add(
        new wxStaticText(m_webView, wxID_ANY,
                         "The user guide is on : " + wxString::FromUTF8(m_host->m_userGuideAddress),
                         wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL, "staticText"),
        0, wxEXPAND | wxALL, 16);
}

void dnPopup::layoutPopupPages()
{
    // Called by the subclass once it has added its pages and their controls.
    m_mainSizer->Add(m_tabs, 0, wxEXPAND, 0);
    m_mainSizer->Add(m_pagesSizer, 1, wxEXPAND | wxTOP | wxBOTTOM, 16);
    // A one-pixel accent line between the pages and the bar.
    auto* line = new wxPanel(m_mainPanel, wxID_ANY, wxDefaultPosition, wxSize(-1, 1),
                             wxTAB_TRAVERSAL | wxBORDER_NONE, "dsLinePanel");
    line->SetBackgroundColour(m_host->colour(kThemeAccent));
    m_mainSizer->Add(line, 0, wxEXPAND, 0);
    m_mainSizer->AddSpacer(8);
    m_mainSizer->Add(m_barSizer, 0, wxEXPAND | wxTOP | wxBOTTOM, 8);
    m_mainSizer->AddSpacer(8);

    m_mainPanel->SetSizer(m_mainSizer);
    m_mainPanel->Layout();
    m_mainPanel->Refresh();
    Layout();
    Refresh();
    m_tabs->refreshTabs(true);

    // Each page is shown in turn so its best size is measured while it is laid out, and the
    // tallest sets the page area. Page 2 is left out, so measuring never starts the web engine.
    int height = 0;
    for (int page : {0, 1, 3})
    {
        selectPage(page);
        height = std::max(height, pageWindow(page)->GetBestSize().GetHeight());
    }
    // Pages of 300, 420 and 380 pixels with 40 extra give 460, so the sizer's minimum becomes 484
    // high and kPopupMaxSize wide.
    m_pageAreaHeight = height + static_cast<int>(m_host->m_extraPageHeight);
    m_pagesSizer->SetMinSize(wxSize(kPopupMaxSize, m_pageAreaHeight + 24));

    // Back to the starting page only after measuring.
    selectPage(m_initialPage);
    Centre(wxBOTH);
    // Fitted last, once the pages and the bar have their minimum sizes.
    fitPopupToSizer(m_mainSizer);
    Refresh();
    // Bound last so the key handlers reach every window made above, children included. Only
    // windows that exist at this call are bound.
    bindPopupKeys(this);
}

void dnPopup::selectPage(int page)
{
    // -1 keeps the m_currentPage that onTabSelected has just set.
    if (page >= 0)
        m_currentPage = page;
    m_webView->Show(m_currentPage == 2);
    // The guide is loaded only when its page becomes visible.
    if (m_currentPage == 2)
        loadUserGuide();
    m_emptyPage->Show(m_currentPage == 0);
    m_settingsPage->Show(m_currentPage == 1);
    m_aboutPage->Show(m_currentPage == 3);
    m_mainPanel->Layout();
    m_mainPanel->Refresh();
    // false means selected by code. After a tab click, onTabSelected also calls the hook with
    // true, so the hook runs twice.
    onPageSelected(false);
}

void dnPopup::loadUserGuide()
{
    // The view is made once, on first display. The flag is set whatever the outcome, so a missing
    // engine is not looked for again.
    if (!m_guidePageFilled)
    {
        fillGuidePage();
        m_guidePageFilled = true;
        m_webView->Layout();
    }
    if (m_guideView == nullptr)
        return;
    // showInWebView skips the load while the view is still on this exact address, so returning to
    // the tab keeps the page.
    showInWebView(m_guideView, wxString::FromUTF8(m_host->m_userGuideAddress));
}

void dnPopup::fitPopupToSizer(wxSizer* sizer)
{
    const wxSize minimum = sizer->GetMinSize();
    // Each side gets the margin and is then capped at kPopupMaxSize.
    wxSize size(std::min(minimum.GetWidth() + kFitMargin, kPopupMaxSize),
                std::min(minimum.GetHeight() + kFitMargin, kPopupMaxSize));
    // On a screen smaller than the window (1366x768) OK and Cancel would lie beyond its edge: the window
    // takes the display's free area at most, and the pages give up what is missing.
    const wxRect area = displayClientArea(*this);
    // For example, a 1000x900 window on a 1366x728 free area misses 0x172. The pages' minimum then
    // shrinks by 172 in height with its width untouched, so onPagesNarrowed is not called.
    const wxSize missing(std::max(0, size.GetWidth() - area.GetWidth()),
                         std::max(0, size.GetHeight() - area.GetHeight()));
    if (missing != wxSize(0, 0))
    {
        const wxSize pages = m_pagesSizer->GetMinSize();
        const wxSize narrowed(std::max(0, pages.GetWidth() - missing.GetWidth()),
                              std::max(0, pages.GetHeight() - missing.GetHeight()));
        // The lower minimum lets the sizer shrink; the window's own size comes from `size -=
        // missing` below.
        m_pagesSizer->SetMinSize(narrowed);
        if (missing.GetWidth() > 0)
            onPagesNarrowed(narrowed.GetWidth());
        // A page may then be smaller than its content: the settings page scrolls, the About text is cut.
        for (int page = 0; page < kPopupPageCount; ++page)
            pageWindow(page)->SetMinSize(wxSize(missing.GetWidth() > 0 ? 0 : -1, 0));
        // Horizontal scrolling only when the width was cut; vertical scrolling whenever the screen
        // was too small.
        m_settingsPage->SetScrollRate(missing.GetWidth() > 0 ? kSettingsScrollStep : 0, kSettingsScrollStep);
        size -= missing;
    }
    SetSize(size);
    // The fitted size is also the minimum, so the window cannot be shrunk below it.
    SetMinSize(size);
    fitOnDisplay(*this);
}

void dnPopup::colourButton(wxButton* button, size_t background, size_t text)
{
    button->SetBackgroundColour(m_host->colour(background));
    button->SetForegroundColour(m_host->colour(text));
    button->Refresh();
}

void dnPopup::themeButton(wxButton* button)
{
    if (m_host->m_themeEnabled)
    {
        if (isPrimaryButton(button))
            colourButton(button, kThemeAccent, kThemePrimaryText);
        else
            colourButton(button, kThemeSecondaryBackground, kThemeSecondaryText);
        button->SetWindowStyle(button->GetWindowStyle() | wxBORDER_NONE);
    }
    else
        button->SetForegroundColour(m_host->colour(kThemeAccent));
    button->Bind(wxEVT_ENTER_WINDOW, &dnPopup::onButtonEnter, this);
    button->Bind(wxEVT_LEAVE_WINDOW, &dnPopup::onButtonLeave, this);
    button->Bind(wxEVT_LEFT_DOWN, &dnPopup::onButtonDown, this);
}

// Hover, leave and press each recolour a themed button, and leave restores the resting colours
// that themeButton set. Each skips the event so the button still handles its own click.
void dnPopup::onButtonEnter(wxMouseEvent& event)
{
    auto* button = static_cast<wxButton*>(event.GetEventObject());
    if (m_host->m_themeEnabled)
    {
        if (isPrimaryButton(button))
            colourButton(button, kThemeAccentHover, kThemePrimaryText);
        else
            colourButton(button, kThemeDark, kThemeAccent);
    }
    event.Skip();
}

void dnPopup::onButtonLeave(wxMouseEvent& event)
{
    auto* button = static_cast<wxButton*>(event.GetEventObject());
    if (m_host->m_themeEnabled)
    {
        if (isPrimaryButton(button))
            colourButton(button, kThemeAccent, kThemePrimaryText);
        else
            colourButton(button, kThemeSecondaryBackground, kThemeSecondaryText);
    }
    event.Skip();
}

void dnPopup::onButtonDown(wxMouseEvent& event)
{
    auto* button = static_cast<wxButton*>(event.GetEventObject());
    if (m_host->m_themeEnabled)
    {
        if (isPrimaryButton(button))
            colourButton(button, kThemeDark, kThemeAccent);
        else
            colourButton(button, kThemeAccent, kThemeSecondaryBackground);
    }
    event.Skip();
}

void dnPopup::bindMouseOver(wxWindow* window)
{
    for (const auto& type : {wxEVT_ENTER_WINDOW, wxEVT_LEAVE_WINDOW, wxEVT_MOTION})
        window->Bind(type, &dnPopup::onMouseOverControl, this);
}

void dnPopup::bindPopupKeys(wxWindow* window)
{
    window->Bind(wxEVT_KEY_DOWN, &dnPopup::onPopupKeyDown, this);
    window->Bind(wxEVT_KEY_UP, &dnPopup::onPopupKeyUp, this);
    for (wxWindow* child : window->GetChildren())
        bindPopupKeys(child);
}

void dnPopup::onTabSelected(wxCommandEvent& event)
{
    // Radio button events with other ids are passed on untouched.
    if (event.GetId() != 0)
    {
        event.Skip();
        return;
    }
    // The tab strip puts the chosen page number in the event's integer; selectPage(-1) then keeps
    // it.
    m_currentPage = event.GetInt();
    selectPage(-1);
    onPageSelected(true);
}

// The subclass reads its controls before the thread stops and the modal loop ends. A window not
// shown modally is hidden instead.
void dnPopup::closePopup(bool byButton, bool accepted, int result)
{
    onPopupClosing(byButton, accepted);
    DownloadThreadClose();
    if (IsModal())
        EndModal(result);
    else
        Hide();
}

void dnPopup::onOK(wxCommandEvent&)
{
    closePopup(true, true, wxID_OK);
}

void dnPopup::onCancel(wxCommandEvent&)
{
    closePopup(true, false, wxID_CANCEL);
}

void dnPopup::onPopupKeyDown(wxKeyEvent& event)
{
    if (event.GetKeyCode() != WXK_ESCAPE)
    {
        event.Skip();
        return;
    }
    // Shift+Escape moves the window to 100,100 instead of closing it.
    if (event.ShiftDown())
    {
        Move(100, 100);
        return;
    }
    // Escape alone counts as Cancel by button.
    closePopup(true, false, wxID_CANCEL);
}

void dnPopup::onPopupKeyUp(wxKeyEvent& event)
{
    event.Skip();
}

void dnPopup::onCloseWindow(wxCloseEvent&)
{
    closePopup(false, false, wxID_CANCEL);
}

void dnPopup::onExitCommand(wxCommandEvent&)
{
    // A forced close raises wxEVT_CLOSE_WINDOW, which onCloseWindow turns into a cancel.
    Close(true);
}

void dnPopup::startUpdateCheck()
{
    // Only one check runs at a time.
    if (m_updateRunning)
        return;
    std::wstring folder;
    // Without the per-user folder there is nowhere safe to put the archive, so there is no check this time.
    if (getAppDataFolder(folder).failed)
    {
        DN_LOG(LogLevel::Warn, "startUpdateCheck", L"Update check : no per-user folder to download into");
        return;
    }
    // Stored on the host with a trailing separator, as the download folder the thread writes into.
    m_host->m_downloadFolder = folder + getPathSeparator();
    m_updateThread =
        std::make_unique<MyThread>(this, m_host->m_versionFileName, m_host->m_changelogArchiveAddress,
                                   m_host->m_downloadFolder, m_host->m_changelogArchiveName);
    // A thread that did not start is dropped, and m_updateRunning stays false so a later call may
    // try again.
    if (m_updateThread->Run() != wxTHREAD_NO_ERROR)
    {
        m_updateThread.reset();
        return;
    }
    m_updateRunning = true;
}

void dnPopup::onUpdateCheckDone(wxCommandEvent& event)
{
    m_updateRunning = false;
    // The event's integer carries the latest build; zero or less means no build was learned.
    if (event.GetInt() > 0)
        onLatestBuildReceived(static_cast<uint32_t>(event.GetInt()));
    // The finished thread is still waited for and released here.
    if (m_updateThread)
        DownloadThreadClose();
}

void dnPopup::DownloadThreadClose()
{
    // Called on closing, from the destructor and by the done handler; a later call finds nothing
    // to stop.
    if (!m_updateThread)
        return;
    {
        const wxCriticalSectionLocker lock(m_threadLock);
        // The worker sees the request at its next check; its transfer gives up within a second of it.
        if (m_updateThread->Delete(nullptr, wxTHREAD_WAIT_BLOCK) != wxTHREAD_NO_ERROR)
            wxLogDebug("Can't delete the thread!");
    }
    // Released only after Delete has waited for the thread to end.
    m_updateThread.reset();
    m_updateRunning = false;
}
