/*
 * Runs the update check on a joinable wxThread. It downloads the archive, reads the build number,
 * logs why when none came, deletes the archive and then queues the result. TestDestroy serves as
 * the cancel check of both steps, so a Delete request stops them.
 */
#include "MyThread.h"

#include "ChangelogDownload.h"
#include "dnFileSystem.h"
#include "dnLogging.h"
#include "os/Text.h"

wxDEFINE_EVENT(updateCheckDoneEvent, wxCommandEvent);

MyThread::MyThread(wxEvtHandler* target, std::string versionFileName, std::string archiveAddress,
                   std::wstring downloadFolder, std::string archiveName)
    : wxThread(wxTHREAD_JOINABLE), m_target(target), m_archiveAddress(std::move(archiveAddress)),
      m_versionFileName(std::move(versionFileName)), m_downloadFolder(std::move(downloadFolder)),
      m_archiveName(std::move(archiveName))
{
}

wxThread::ExitCode MyThread::Entry()
{
    // Plain concatenation: the folder must already end with a path separator.
    const std::wstring archivePath = m_downloadFolder + corvanta::text::utf8ToWide(m_archiveName);
    if (pathExists(archivePath))
        static_cast<void>(removeFile(archivePath));
    const CancelCheck cancelled = [this] { return TestDestroy(); };
    std::string why;
    uint32_t build = 0;
    if (downloadToFile(m_archiveAddress, archivePath, cancelled, why) && !TestDestroy())
        build = readLatestBuild(archivePath, m_versionFileName, cancelled, why);
    if (build == 0)
        DN_LOG(LogLevel::Warn, "Entry",
               L"Update check : no build number - " +
                   corvanta::text::utf8ToWide(why.empty() ? "cancelled" : why));
    if (pathExists(archivePath))
        static_cast<void>(removeFile(archivePath));
    // No event is sent once destruction is asked for; otherwise wxQueueEvent takes ownership of
    // the heap event, and m_target must still exist.
    if (!TestDestroy())
    {
        auto* done = new wxCommandEvent(updateCheckDoneEvent, 0);
        done->SetInt(static_cast<int>(build));
        wxQueueEvent(m_target, done);
    }
    return nullptr;
}
