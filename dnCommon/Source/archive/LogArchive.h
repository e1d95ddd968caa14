#pragma once
// The support archive: the options file, the product's Cache and Logs folders, the hosts' preference folders
// and the logger provider's files and folders, packed into one zip file in the Final_Zip_To_Send folder.
#include "ResultStatus.h"

#include <string>
#include <vector>
#include <wx/dir.h>

class wxZipOutputStream;

// The path of a complete archive, or empty (logged at ERR) when it cannot be made completely: no partial or
// missing archive is ever named. Holds the logger's mutex while files are added.
std::wstring exportZipLogs();

// Appends the preference folders of After Effects, Premiere Pro and Media Encoder. Always succeeds.
[[nodiscard]] ResultStatus getAppLogFolder(std::vector<std::wstring>& folders);

// One file at the root of the archive, under its own name; a missing or unreadable file adds nothing.
void addFileToZip(wxZipOutputStream& zip, const std::wstring& path);
// A folder with everything under it, the folder's own name as the first level of its entries.
void addFolderToZip(wxZipOutputStream& zip, const std::wstring& folder);

// Writes every file and every non-empty folder it visits into a zip stream.
class wxDirZipper : public wxDirTraverser
{
public:
    wxDirZipper(const std::wstring& folder, wxZipOutputStream& zip);

    wxDirTraverseResult OnFile(const wxString& path) override;
    wxDirTraverseResult OnDir(const wxString& path) override;

    const wxString& baseFolder() const { return m_baseFolder; }

private:
    wxZipOutputStream* m_zip;
    wxString m_baseFolder;
};

// The path relative to the parent of the zipped folder, e.g. "/Logs/file.log" for a file of the Logs folder.
std::wstring getZipEntryName(const wxDirZipper& zipper, const std::wstring& path);
