/*
 * Builds the support zip. exportZipLogs picks a new archive name in the Final_Zip_To_Send folder
 * and creates the file exclusively. addEverything then feeds it the options file, the Cache and
 * Logs folders, the host preference folders and whatever the logger's folder provider returns.
 * Single files go in at the archive root through addFileToZip. Folders go through addFolderToZip,
 * which walks them with a wxDirZipper whose entry names come from getZipEntryName as paths
 * relative to the folder's parent. Any exception or write failure removes the archive and gives an
 * empty path, so a returned path only names an archive that closed without error.
 */
#include "LogArchive.h"

#include "ProductInfo.h"
#include "StringUtils.h"
#include "VersionInfo.h"
#include "dnFileSystem.h"
#include "dnLogging.h"
#include "os/Text.h"

#include <exception>
#include <sys/stat.h>
#include <wx/datetime.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

namespace
{
// Environment variables are not expanded: a folder name holding "$" must keep its own text in the archive.
wxString normalisedPath(const wxString& path)
{
    // The base folder and every visited path go through this same normalisation. That lets
    // getZipEntryName strip the base with a plain prefix comparison, even when one spelling holds
    // ".." or a leading "~".
    wxFileName name(path);
    name.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_TILDE | wxPATH_NORM_ABSOLUTE | wxPATH_NORM_LONG |
                   wxPATH_NORM_SHORTCUT);
    return name.GetFullPath();
}

wxDateTime modificationTime(const wxString& path)
{
    struct stat st
    {
    };
    // An unreadable time does not stop the file from being added; the entry just gets
    // wxInvalidDateTime.
    if (stat(path.utf8_str(), &st) != 0)
        return wxInvalidDateTime;
    // Seconds and nanoseconds become milliseconds for wxDateTime. For example 1700 s and 250000000
    // ns give 1700250 ms, and anything below a millisecond is dropped.
    const wxLongLong millis = wxLongLong(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return wxDateTime(millis);
}

bool isNonEmptyFolder(const wxString& path)
{
    wxDir dir(path);
    // A folder that cannot be opened counts as empty, so OnDir writes no entry for it.
    return dir.IsOpened() && (dir.HasFiles() || dir.HasSubDirs());
}

void copyFileIntoEntry(wxZipOutputStream& zip, const wxString& path, const wxString& entryName)
{
    // After a write error the archive is lost anyway; stop feeding it.
    if (!zip.IsOk())
        return;
    wxFFileInputStream in(path, wxS("rb"));
    if (!in.IsOk())
        return;
    // The size is passed as unknown, so the stream learns it while the data is written.
    if (zip.PutNextEntry(entryName, modificationTime(path), wxInvalidOffset))
        zip.Write(in);
}

void addEverything(wxZipOutputStream& zip, const std::wstring& optionsFile, const std::wstring& cacheFolder,
                   const std::wstring& logFolder)
{
    // getAppLogFolder can log, and logging takes the logger's mutex. It must therefore run before
    // lockLog below. Its status is always success, so it is ignored.
    std::vector<std::wstring> hostFolders;
    (void)getAppLogFolder(hostFolders);
    const dnLogger& logger = theLogger();
    // The provider runs before the logger's mutex is taken, so that a provider that logs cannot deadlock.
    const std::vector<std::wstring> provided =
        logger.folderProvider ? logger.folderProvider() : std::vector<std::wstring>{};

    // The mutex is held until this function returns, so no line is appended to a log file while it
    // is being copied. Nothing called under it may log, because logMessage takes the same
    // non-recursive mutex when file logging is on.
    auto lock = lockLog();
    // wxLogNull mutes wxWidgets' own messages about files that vanish or cannot be read during the
    // walk.
    wxLogNull quiet;
    if (!optionsFile.empty())
        addFileToZip(zip, optionsFile);
    addFolderToZip(zip, cacheFolder);
    addFolderToZip(zip, logFolder);
    for (const std::wstring& folder : hostFolders)
        addFolderToZip(zip, folder);
    // isFolder follows links, so a link to a folder is zipped as a folder. Anything else,
    // including a missing path, goes to addFileToZip, which ignores what is not a file.
    for (const std::wstring& path : provided)
    {
        if (isFolder(path))
            addFolderToZip(zip, path);
        else
            addFileToZip(zip, path);
    }
}

std::wstring discardArchive(const std::wstring& path, const std::wstring& reason)
{
    // The user would send whatever file is named here; a partial archive must not look like a finished one.
    if (removeFile(path).failed)
        DN_LOG(LogLevel::Err, "exportZipLogs", L"Impossible to remove incomplete log zip : " + path);
    DN_LOG(LogLevel::Err, "exportZipLogs", L"Impossible to zip logs : " + reason);
    return {};
}
} // namespace

ResultStatus getAppLogFolder(std::vector<std::wstring>& folders)
{
    std::wstring home;
    const ResultStatus status = getUserHomeFolder(home);
    // On failure the host folders are still built, from an empty home. addFolderToZip skips any
    // folder that does not exist.
    if (status.failed)
    {
        DN_LOG(LogLevel::Err, "getAppLogFolder",
               L"Impossible to get user Home folder path : " + std::wstring(status.message));
        home.clear();
    }
    // Each folder name is the host's display name from getHostAppNameW, so renaming an entry in
    // that table changes the folder looked for here.
    for (HostApp host : {HostApps::AfterEffects, HostApps::PremierePro, HostApps::MediaEncoder})
        folders.push_back(home + L"/AppData/Roaming/Adobe/" + getHostAppNameW(host));
    return ResultStatus{};
}

void addFileToZip(wxZipOutputStream& zip, const std::wstring& path)
{
    const wxString file(path);
    if (!wxFileName::FileExists(file))
        return;
    // The entry is named by the file name alone, for example "/a/b/options.json" becomes
    // "options.json".
    copyFileIntoEntry(zip, file, wxFileName(file).GetFullName());
}

void addFolderToZip(wxZipOutputStream& zip, const std::wstring& folder)
{
    if (!wxDir::Exists(wxString(folder)))
        return;
    wxDir dir(folder);
    if (!dir.IsOpened())
        return;
    wxDirZipper zipper(folder, zip);
    // Traverse recurses into every folder and calls OnFile and OnDir for each entry, hidden ones
    // included.
    dir.Traverse(zipper, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
}

wxDirZipper::wxDirZipper(const std::wstring& folder, wxZipOutputStream& zip)
    : m_zip(&zip), m_baseFolder(normalisedPath(wxString(getParentFolder(folder))))
{
    // The zipped folder itself always gets a directory entry when the stream is sound, even if it
    // is empty. Subfolders do not: OnDir skips empty ones.
    if (m_zip->IsOk())
        m_zip->PutNextDirEntry(wxString(getZipEntryName(*this, folder)), modificationTime(wxString(folder)));
}

wxDirTraverseResult wxDirZipper::OnFile(const wxString& path)
{
    // The walk goes on after a failed copy. copyFileIntoEntry stops writing by itself once the
    // stream is in error.
    copyFileIntoEntry(*m_zip, path, wxString(getZipEntryName(*this, path.ToStdWstring())));
    return wxDIR_CONTINUE;
}

wxDirTraverseResult wxDirZipper::OnDir(const wxString& path)
{
    if (m_zip->IsOk() && isNonEmptyFolder(path))
        m_zip->PutNextDirEntry(wxString(getZipEntryName(*this, path.ToStdWstring())), modificationTime(path));
    return wxDIR_CONTINUE;
}

std::wstring getZipEntryName(const wxDirZipper& zipper, const std::wstring& path)
{
    // Only the leading base folder goes: the same text deeper in the path is part of the entry's own name.
    const std::wstring full = normalisedPath(wxString(path)).ToStdWstring();
    const std::wstring base = zipper.baseFolder().ToStdWstring();
    // For example, with base "/p", the path "/p/Logs/a.log" gives "/Logs/a.log". A path outside
    // the base keeps its whole normalised text.
    if (!base.empty() && full.compare(0, base.size(), base) == 0)
        return full.substr(base.size());
    return full;
}

std::wstring exportZipLogs()
{
    std::wstring finalFolder;
    // getFinalLogFolder logs its own error.
    if (getFinalLogFolder(finalFolder).failed)
        return {};
    // Old archives in the folder are deleted first. A failed cleanup is only logged; a leftover
    // file with the same name is still caught by the existence check below.
    const ResultStatus cleaned = cleanFolder(finalFolder);
    if (cleaned.failed)
        DN_LOG(LogLevel::Err, "exportZipLogs",
               L"Impossible to clean Log Zip Folder : " + std::wstring(cleaned.message));
    // The name ends with a timestamp in file-name form. Two exports that get the same stamp
    // collide, and the second one is refused below.
    const std::wstring archive = finalFolder + getPathSeparator() + productInfo().displayName +
                                 L"_logs_TO_SEND_" +
                                 getDateTimeString(static_cast<uint8_t>(DateTimeFormat::FileName)) + L".zip";

    std::wstring logFolder;
    std::wstring cacheFolder;
    std::wstring optionsFile;
    ResultStatus status = getLogFolder(logFolder);
    if (!status.failed)
        status = getCacheFolder(cacheFolder);
    // The options file is looked up only when the product declares an options file name. Otherwise
    // optionsFile stays empty and addEverything skips it.
    if (!status.failed && !productInfo().optionsFileName.empty())
        status = getOptionsFilePath(optionsFile);
    if (status.failed)
    {
        DN_LOG(LogLevel::Err, "exportZipLogs",
               L"Impossible to zip logs : a needed folder is unavailable : " + std::wstring(status.message));
        return {};
    }

    if (pathExists(archive))
    {
        DN_LOG(LogLevel::Err, "exportZipLogs", L"Impossible to zip logs : log zip already exists");
        return {};
    }
    // Created exclusively: a file that appeared since the check above is never replaced.
    wxFile file;
    if (!file.Create(wxString(archive), false))
    {
        DN_LOG(LogLevel::Err, "exportZipLogs", L"Impossible to zip logs : cannot create steamOut");
        return {};
    }
    wxFileOutputStream fileStream(file);
    // The zip writes into fileStream, which writes into file. They are closed below from the
    // innermost out.
    wxZipOutputStream zip(fileStream);
    if (!zip.IsOk())
        return discardArchive(archive, L"cannot create zipStream");

    std::wstring failure;
    try
    {
        addEverything(zip, optionsFile, cacheFolder, logFolder);
    }
    catch (const std::exception& e)
    {
        failure =
            L"Exception raised when files were added to LogZip : " + corvanta::text::utf8ToWide(e.what());
    }
    catch (...)
    {
        failure = L"Unknown exception raised when files were added to LogZip";
    }
    if (!failure.empty())
        DN_LOG(LogLevel::Err, "exportZipLogs", failure);

    // The order matters. Closing the zip writes its final directory into fileStream, then the
    // stream's state is read, then the file is closed. Closing the file earlier would cut the
    // archive short.
    const bool zipClosed = zip.Close();
    const bool fileWritten = fileStream.IsOk();
    const bool fileClosed = file.Close();
    // An exception is reported before any write error, so the logged reason names what stopped the
    // adding.
    if (!failure.empty())
        return discardArchive(archive, L"files could not all be added, archive removed");
    if (!zipClosed || !fileWritten || !fileClosed)
        return discardArchive(archive, L"cannot write the archive completely");
    return archive;
}
