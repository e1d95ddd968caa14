#pragma once
// A resizable modal dialog that shows a long result text (the installation diagnostic's report), first sized
// to the text. Callers keep it as a local object and call showWrappedText once.
#include <wx/dialog.h>

class wxTextCtrl;

class DIALOG_WRAPTEXT : public wxDialog
{
public:
    DIALOG_WRAPTEXT(wxWindow* parent, const wxString& title);

    // Builds the content, sizes the dialog and runs it modally; returns the modal result.
    int showWrappedText(const wxString& text);

    wxTextCtrl* textControl() const { return m_text; }

private:
    void onWrapTextResize(wxSizeEvent& event);

    wxBoxSizer* m_sizer;
    wxTextCtrl* m_text = nullptr;
};
