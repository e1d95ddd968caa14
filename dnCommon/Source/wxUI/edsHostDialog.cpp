/*
 * Builds the About page as a themed panel whose vertical sizer stacks an optional logo, a bold
 * enlarged version line and a read-only rich text of links. The host supplies the colours, logo
 * bytes, version, build, product address and "Using :" entries. A click on any link in the text is
 * handed to the default browser. Only the About mode fills the panel; other modes leave it empty
 * with its sizer.
 */
#include "edsHostDialog.h"

#include "SystemHelpers.h"
#include "edsHost.h"

#include <cmath>
#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace
{
constexpr double kVersionFontScale = 1.4;
constexpr int kRichTextLines = 12;

// Writes the label underlined and tagged with the address, so a click on it reports that address
// through wxEVT_TEXT_URL.
void writeLink(wxRichTextCtrl& text, const wxString& label, const wxString& address)
{
    text.BeginURL(address);
    text.BeginUnderline();
    text.WriteText(label);
    text.EndUnderline();
    text.EndURL();
}
} // namespace

edsHostDialog::edsHostDialog(edsHost* host, wxWindow* parent, int mode, wxWindowID id)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      m_host(host), m_parent(parent), m_mode(mode), m_sizer(new wxBoxSizer(wxVERTICAL))
{
    // The background follows the theme only when the host enables theming, but the text colour is
    // always set.
    if (m_host->m_themeEnabled)
        SetBackgroundColour(m_host->colour(kThemeBackground));
    SetForegroundColour(m_host->colour(kThemeText));
    SetSizer(m_sizer);
    if (m_mode == kModeAbout)
        buildAboutPage();
}

void edsHostDialog::buildAboutPage()
{
    // The logo is decoded from PNG bytes held in memory. Without data, or when decoding fails, the
    // page simply starts at the version line.
    if (m_host->m_logoData != nullptr && m_host->m_logoSize != 0)
    {
        // Silences wx error messages while the image is decoded.
        const wxLogNull quiet;
        wxMemoryInputStream stream(m_host->m_logoData, static_cast<size_t>(m_host->m_logoSize));
        const wxImage image(stream, wxBITMAP_TYPE_PNG);
        if (image.IsOk())
        {
            m_logo = new wxStaticBitmap(this, wxID_ANY, wxBitmap(image), wxDefaultPosition, wxDefaultSize, 0,
                                        "staticBitmap");
            m_sizer->Add(m_logo, 0, wxALIGN_CENTER | wxLEFT, 8);
        }
    }

    const wxString version = "Version " + wxString(m_host->m_versionText) + " (Build " +
                             wxString::Format("%d", m_host->m_build) + ")";
    m_versionText = new wxStaticText(this, wxID_ANY, version, wxDefaultPosition, wxDefaultSize,
                                     wxALIGN_CENTRE_HORIZONTAL, "staticText");
    wxFont font = GetFont().Bold();
    const wxSize pixels = font.GetPixelSize();
    // Both pixel dimensions are scaled by 1.4 with rounding; for example, 13 px becomes 18 px.
    font.SetPixelSize(wxSize(static_cast<int>(std::lround(pixels.GetWidth() * kVersionFontScale)),
                             static_cast<int>(std::lround(pixels.GetHeight() * kVersionFontScale))));
    m_versionText->SetFont(font);
    m_sizer->Add(m_versionText, 0, wxEXPAND | wxALL, 8);

    // The text is sized to twelve lines of the enlarged version font, for example 12 × 18 = 216
    // px; proportion 1 in the sizer may give it more.
    const int height = kRichTextLines * m_versionText->GetFont().GetPixelSize().GetHeight();
    m_richText = new wxRichTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(-1, height),
                                    wxRE_READONLY | wxRE_MULTILINE | wxRE_CENTRE_CARET | wxTE_AUTO_URL |
                                        wxTE_NO_VSCROLL | wxHSCROLL | wxBORDER_NONE,
                                    wxDefaultValidator, "text");
    m_richText->SetBackgroundColour(m_host->colour(kThemeBackground));
    m_richText->BeginTextColour(m_host->colour(kThemeText));
    m_richText->WriteText("More Infos on : ");
    writeLink(*m_richText, m_host->m_productAddress, m_host->m_productAddress);
    m_richText->WriteText("\n\nUsing :");
    for (const UsingEntry& entry : m_host->m_usingList)
    {
        m_richText->WriteText("\n" + wxString::FromUTF8(entry.name) + " : ");
        writeLink(*m_richText, wxString::FromUTF8(entry.label), wxString::FromUTF8(entry.address));
    }
    m_richText->EndTextColour();
    wxRichTextAttr centred;
    centred.SetAlignment(wxTEXT_ALIGNMENT_CENTRE);
    // Centring is applied afterwards to every paragraph at once, which leaves the character styles
    // and links untouched.
    m_richText->SetStyleEx(wxRichTextRange(0, m_richText->GetLastPosition()), centred,
                           wxRICHTEXT_SETSTYLE_PARAGRAPHS_ONLY);
    m_richText->Bind(wxEVT_TEXT_URL, &edsHostDialog::onAboutLinkClicked, this);
    m_sizer->Add(m_richText, 1, wxEXPAND, 0);
    if (m_host->m_themeEnabled)
        m_richText->SetBackgroundColour(m_host->colour(kThemeBackground));
    m_richText->SetForegroundColour(m_host->colour(kThemeText));
}

void edsHostDialog::onAboutLinkClicked(wxTextUrlEvent& event)
{
    // For wxRichTextCtrl the event string carries the clicked link's address; Skip lets other
    // handlers see the click too.
    openInDefaultBrowser(event.GetString().utf8_string());
    event.Skip();
}
