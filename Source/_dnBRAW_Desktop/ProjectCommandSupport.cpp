/*
 * Gives the project commands their shared failure answers, a guard against an output that is the
 * input, the paths of their work files in the Cache folder, and an exclusive hold on that folder.
 * returnError and refuse both log the message, write it as UTF-8 to standard error and return an
 * exit code. refuseOutputThatIsInput compares device and inode numbers, so two paths that reach
 * one file count as the same file. projectWorkFiles builds on unpackedWorkFile and adds the
 * rewrite's path, named after the output project. CacheFolderLock takes a flock on a descriptor of
 * the folder and keeps it until the destructor closes that descriptor.
 */
#include "ProjectCommandSupport.h"

#include "CommandArguments.h"
#include "dnFileSystem.h"
#include "os/Text.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cwctype>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace
{
constexpr const wchar_t* kUnpackedXmlName = L"prprojXMLTemp.xml";
// Every file the program keeps in the Cache folder; a rewrite named after one would replace it.
constexpr const wchar_t* kCacheFileNames[] = {kUnpackedXmlName, L"tempBMDProjectSourceSettingsValues.json",
                                              L"brawInfos.corvanta", L"Corvanta_CmdFile.txt"};

// Takes its argument by value so the caller's text is untouched; the comparison below lowers both
// sides, so "BRAWINFOS.CORVANTA" and "brawInfos.corvanta" compare equal.
std::wstring lowered(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
    return text;
}
} // namespace

int32_t returnError(const std::wstring& message, const char* sourceFile, const char* function)
{
    DN_LOG_FROM(LogLevel::Err, sourceFile, function, L"Returning Error " + message);
    writeError(corvanta::text::wideToUtf8(message));
    return kExitWorkFailed;
}

int32_t refuse(const std::wstring& message, const char* sourceFile, const char* function, int32_t exitCode)
{
    DN_LOG_FROM(LogLevel::Err, sourceFile, function, message);
    writeError(corvanta::text::wideToUtf8(message));
    return exitCode;
}

// Returns kExitSuccess whenever either stat fails, for example when the output does not exist yet,
// so only two existing paths with the same st_dev and st_ino are refused.
int32_t refuseOutputThatIsInput(const std::wstring& input, const std::wstring& output, const char* sourceFile,
                                const char* function)
{
    struct stat in = {};
    struct stat out = {};
    if (::stat(toSystemPath(input).c_str(), &in) != 0 || ::stat(toSystemPath(output).c_str(), &out) != 0 ||
        in.st_dev != out.st_dev || in.st_ino != out.st_ino)
        return kExitSuccess;
    return refuse(L"The output file is the input file : " + output, sourceFile, function, kExitWorkFailed);
}

// Fills only cacheFolder and unpackedXml; rewrittenXml is left as the caller had it.
bool unpackedWorkFile(ProjectWorkFiles& files, std::wstring& error)
{
    if (getCacheFolder(files.cacheFolder).failed)
    {
        error = kNoCacheFolder;
        return false;
    }
    files.unpackedXml = files.cacheFolder + getPathSeparator() + kUnpackedXmlName;
    return true;
}

bool projectWorkFiles(const std::wstring& outputProject, ProjectWorkFiles& files, std::wstring& error)
{
    if (!unpackedWorkFile(files, error))
        return false;
    const std::wstring name = getFilenameFromPath(outputProject);
    // Compared without regard to case, so an output named "PRPROJXMLTEMP.XML" is refused as well.
    const bool reserved =
        std::any_of(std::begin(kCacheFileNames), std::end(kCacheFileNames),
                    [&](const wchar_t* cacheFile) { return lowered(name) == lowered(cacheFile); });
    // "." or ".." would make rewrittenXml the Cache folder itself or its parent.
    if (name.empty() || name == L"." || name == L".." || reserved)
    {
        error = L"The output project name cannot name a work file in the Cache folder : " + outputProject;
        return false;
    }
    files.rewrittenXml = files.cacheFolder + getPathSeparator() + name;
    return true;
}

CacheFolderLock::CacheFolderLock(const std::wstring& cacheFolder, const char* function)
{
    // O_DIRECTORY makes the open fail unless the path is a directory; the lock is placed on this
    // descriptor, not on any file in the folder.
    m_fd = ::open(toSystemPath(cacheFolder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The first attempt does not block, so a wait is logged only when another run really holds the
    // folder.
    if (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        return;
    // errno comes from whichever call failed; any error other than EWOULDBLOCK (no descriptor, or
    // a file system without flock) leaves the folder unheld, and the run goes on after a warning.
    if (m_fd < 0 || errno != EWOULDBLOCK)
    {
        warnUnheld(function, errno);
        return;
    }
    // A run that holds the folder may itself be stalled (a listing of a project on a share that stopped
    // answering): the log says why this one waits, and when the wait ended.
    DN_LOG(LogLevel::Warn, function,
           L"Waiting for the Cache folder, which another run holds : " + cacheFolder);
    const auto start = std::chrono::steady_clock::now();
    int result = 0;
    // A blocking flock that a signal interrupts is retried; any other error ends the wait unheld.
    while ((result = ::flock(m_fd, LOCK_EX)) != 0 && errno == EINTR)
        ;
    if (result != 0)
    {
        warnUnheld(function, errno);
        return;
    }
    DN_LOG(LogLevel::Warn, function,
           L"The Cache folder is held, after waiting " +
               std::to_wstring(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count()) +
               L" ms");
}

void CacheFolderLock::warnUnheld(const char* function, int error)
{
    DN_LOG(LogLevel::Warn, function,
           L"The Cache folder cannot be held, another run may use it at the same time : " +
               corvanta::text::utf8ToWide(std::generic_category().message(error)));
}

// Closing the descriptor releases the flock; O_CLOEXEC keeps child processes from holding it on.
CacheFolderLock::~CacheFolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}
