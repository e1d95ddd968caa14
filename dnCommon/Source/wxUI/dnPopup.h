#pragma once
// The shared modal window behind the settings window: a tab strip, four pages (an empty one with a hidden
// tab, the settings page the subclass fills, the user guide in a web view and the About page), an accent line
// and a bar with two links and OK / Cancel. It runs the update check while it is open.
#include "dsTabs.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <wx/dialog.h>
#include <wx/scrolwin.h>

class edsHost;
class edsHostDialog;
class MyThread;
class wxButton;
class wxBoxSizer;
class wxPanel;
class wxSizer;

constexpr int kPopupPageCount = 4;
constexpr int kPopupOkId = 2;
constexpr int kPopupCancelId = 3;
constexpr int kPopupMaxSize = 1024;

enum class WebNavigation
{
    Stay,
    OpenInBrowser,
    Veto
};

// What the user-guide view does with a navigation: the guide, blank pages and embedded players stay in the
// view; other "http"/"https" addresses go to the default browser; every other scheme is refused.
WebNavigation classifyWebNavigation(const std::string& address, const std::string& userGuideAddress);

class dnPopup : public wxDialog
{
public:
    dnPopup(wxWindow* parent, const wxString& title, const wxPoint& position, const wxSize& size,
            edsHost* host, long style);
    ~dnPopup() override;

    virtual void onPopupClosing(bool byButton, bool accepted);
    virtual void onMouseOverControl(wxMouseEvent& event);
    virtual void onLatestBuildReceived(uint32_t build);
    virtual void onPageSelected(bool byUser);
    // The screen leaves the pages `width` pixels across, less than they were made for: a page may arrange its
    // rows to need less width.
    virtual void onPagesNarrowed(int width);

    void layoutPopupFrame();
    void layoutPopupPages();
    void selectPage(int page);
    void fitPopupToSizer(wxSizer* sizer);
    void themeButton(wxButton* button);
    void bindMouseOver(wxWindow* window);
    void bindPopupKeys(wxWindow* window);

    void startUpdateCheck();
    void DownloadThreadClose();

    int currentPage() const { return m_currentPage; }
    bool updateRunning() const { return m_updateRunning; }
    dsTabs* tabs() const { return m_tabs; }
    wxWindow* webView() const { return m_webView; }
    // True once the user guide shows in a real browser engine; false before the guide page was first shown,
    // and when the page only names the guide's address.
    bool hasWebEngine() const { return m_guideView != nullptr; }
    // The browser engine's view inside the guide page, once made.
    wxWindow* guideView() const { return m_guideView; }
    wxPanel* settingsPage() const { return m_settingsPage; }
    edsHostDialog* aboutPage() const { return m_aboutPage; }
    wxWindow* pageWindow(int page) const;

protected:
    edsHost* m_host;
    std::array<PopupItem, kPopupPageCount> m_items;
    int m_initialPage = 0;
    wxBoxSizer* m_pagesSizer = nullptr;
    wxScrolledWindow* m_settingsPage = nullptr;
    wxPanel* m_emptyPage = nullptr;
    wxWindow* m_webView = nullptr;
    edsHostDialog* m_aboutPage = nullptr;
    wxPanel* m_mainPanel = nullptr;

private:
    void createGuidePage();
    void fillGuidePage();
    void onTabSelected(wxCommandEvent& event);
    void onOK(wxCommandEvent& event);
    void onCancel(wxCommandEvent& event);
    void onPopupKeyDown(wxKeyEvent& event);
    void onPopupKeyUp(wxKeyEvent& event);
    void onCloseWindow(wxCloseEvent& event);
    void onExitCommand(wxCommandEvent& event);
    void onButtonEnter(wxMouseEvent& event);
    void onButtonLeave(wxMouseEvent& event);
    void onButtonDown(wxMouseEvent& event);
    void onUpdateCheckDone(wxCommandEvent& event);
    void closePopup(bool byButton, bool accepted, int result);
    void colourButton(wxButton* button, size_t background, size_t text);
    void loadUserGuide();

    wxFont m_boldFont;
    float m_tabPaddingFactor = 0.75f;
    int m_buttonHeight = 0;
    wxSize m_buttonSize;
    int m_currentPage = 0;
    int m_pageAreaHeight = 0;
    bool m_guidePageFilled = false;
    wxWindow* m_guideView = nullptr;
    dsTabs* m_tabs = nullptr;
    wxBoxSizer* m_mainSizer = nullptr;
    wxBoxSizer* m_barSizer = nullptr;
    wxButton* m_okButton = nullptr;
    wxButton* m_cancelButton = nullptr;
    bool m_updateCheckWanted = true;
    bool m_updateRunning = false;
    std::unique_ptr<MyThread> m_updateThread;
    wxCriticalSection m_threadLock;
};
