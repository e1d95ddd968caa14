#pragma once
// The About page of the popup window: the product logo, the version and build, and a read-only text with the
// product's address and the "Using :" list, whose links open in the default browser.
#include <wx/panel.h>

class edsHost;
class wxBoxSizer;
class wxRichTextCtrl;
class wxStaticText;
class wxStaticBitmap;
class wxTextUrlEvent;

class edsHostDialog : public wxPanel
{
public:
    static constexpr int kModeAbout = 0;

    edsHostDialog(edsHost* host, wxWindow* parent, int mode, wxWindowID id);

    wxStaticBitmap* logo() const { return m_logo; }
    wxStaticText* versionText() const { return m_versionText; }
    wxRichTextCtrl* richText() const { return m_richText; }

private:
    void buildAboutPage();
    void onAboutLinkClicked(wxTextUrlEvent& event);

    edsHost* m_host;
    wxWindow* m_parent;
    int m_mode;
    int m_border = 4;
    wxBoxSizer* m_sizer;
    wxStaticBitmap* m_logo = nullptr;
    wxStaticText* m_versionText = nullptr;
    wxRichTextCtrl* m_richText = nullptr;
};
