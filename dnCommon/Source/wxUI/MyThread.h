#pragma once
// The update check's worker: downloads the changelog archive, reads the latest published build from it,
// deletes the archive and queues the number to the popup. It touches nothing of the window but that event.
#include <string>
#include <wx/event.h>
#include <wx/thread.h>

// id 0, integer = the latest published build, 0 when none could be read.
wxDECLARE_EVENT(updateCheckDoneEvent, wxCommandEvent);

class MyThread : public wxThread
{
public:
    MyThread(wxEvtHandler* target, std::string versionFileName, std::string archiveAddress,
             std::wstring downloadFolder, std::string archiveName);

protected:
    ExitCode Entry() override;

private:
    wxEvtHandler* m_target;
    std::string m_archiveAddress;
    std::string m_versionFileName;
    std::wstring m_downloadFolder;
    std::string m_archiveName;
};
