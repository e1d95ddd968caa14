// Linked only into the test copy of the program: every modal dialog is written down in the profile's
// "shown-dialogs.txt" (its title, and a message box's text) and closed once it is on screen, as a user
// closing it would, so the window modes run to their end under a virtual display.
#include <cstdlib>
#include <fstream>
#include <string>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

namespace
{
void record(const wxString& line)
{
    const char* profile = std::getenv("USERPROFILE");
    if (profile != nullptr)
        std::ofstream(std::string(profile) + "/shown-dialogs.txt", std::ios::app)
            << line.utf8_string() << "\n";
}

class AutoClose : public wxModalDialogHook
{
public:
    AutoClose() { Register(); }

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* message = dynamic_cast<wxMessageDialogBase*>(dialog))
        {
            record(message->GetTitle() + " : " + message->GetMessage());
            return wxID_OK;
        }
        record(dialog->GetTitle());
        dialog->CallAfter([dialog] { dialog->EndModal(wxID_CANCEL); });
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

const AutoClose autoClose;
} // namespace
