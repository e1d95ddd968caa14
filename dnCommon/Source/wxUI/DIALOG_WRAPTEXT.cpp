#include "DIALOG_WRAPTEXT.h"

#include "wxHelpers.h"

#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

DIALOG_WRAPTEXT::DIALOG_WRAPTEXT(wxWindow* parent, const wxString& title)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | wxFRAME_TOOL_WINDOW, "dialog"),
      m_sizer(new wxBoxSizer(wxVERTICAL))
{
    SetSizer(m_sizer);
    Bind(wxEVT_SIZE, &DIALOG_WRAPTEXT::onWrapTextResize, this);
}

int DIALOG_WRAPTEXT::showWrappedText(const wxString& text)
{
    auto* measure = new wxStaticText(this, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0, "staticText");
    const wxSize natural = measure->GetBestSize();
    // The text scrolls: a long report (the diagnostic of a large installation) is taller than the screen.
    m_text = new wxTextCtrl(this, wxID_ANY, text, wxDefaultPosition,
                            wxSize(natural.GetWidth() + 10, natural.GetHeight() + 10),
                            wxTE_MULTILINE | wxTE_READONLY | wxTE_AUTO_URL | wxTE_CHARWRAP | wxBORDER_NONE,
                            wxDefaultValidator, "text");
    measure->Destroy();
    m_sizer->Add(m_text, 1, wxEXPAND | wxALL, 5);
    Fit();
    // First sized to the text, then kept on the screen, centred where it fits: its last line, the verdict
    // included, is reached by scrolling instead of lying beyond the screen's edge.
    m_text->SetMinSize(wxDefaultSize);
    CentreOnParent();
    fitOnDisplay(*this);
    return ShowModal();
}

void DIALOG_WRAPTEXT::onWrapTextResize(wxSizeEvent& event)
{
    Layout();
    event.Skip();
}
