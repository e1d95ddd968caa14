/*
 * Finds the executable's folder and drive, and finds the host applications' plug-in folders under
 * the system root or, failing that, on the executable's drive. It also searches a folder tree for
 * exact names and sums the sizes in the cache folders. Path lookups return a ResultStatus and
 * append readable progress lines to a trace string the caller supplies. The only shared state is
 * the executable-folder override, which a mutex guards. getExeDrive builds on getExeFolder, and
 * getMediaCoreFolder and getHostPluginFolders fall back to getExeDrive when the system-root path
 * is absent.
 */
#include "HostFolders.h"

#include "dnFileSystem.h"
#include "dnLogging.h"
#include "os/System.h"
#include "os/Text.h"

#include <algorithm>
#include <dirent.h>
#include <exception>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Guards only g_exeFolderOverride; the override is copied out under the lock so the slower
// executable lookup runs unlocked.
std::mutex g_exeFolderMutex;
// An empty optional means no override; an override holding an empty string also falls back to the
// real folder, since getExeFolder tests the copied text for emptiness.
std::optional<std::wstring> g_exeFolderOverride;

bool exists(const std::wstring& path)
{
    // Tests presence only (F_OK), not readability or type; an empty path counts as absent without
    // any system call.
    return !path.empty() && access(toSystemPath(path).c_str(), F_OK) == 0;
}

// Builds a failed status from a UTF-8 message; passing false for ok sets the failed flag.
ResultStatus narrowFailure(const char* message)
{
    ResultStatus status;
    setResultFromNarrow(status, message, false);
    return status;
}

// Adds the stat size of each entry that listFolder returns, with no recursion into entries here.
void addCacheFolderSize(const std::wstring& folder, int64_t& sum)
{
    std::vector<std::wstring> entries;
    listFolder(folder, entries);
    for (const std::wstring& entry : entries)
    {
        struct stat st
        {
        };
        if (stat(toSystemPath(entry).c_str(), &st) == 0)
        {
            sum += static_cast<int64_t>(st.st_size);
            continue;
        }
        // An unreadable entry adds nothing; a negative size would pull the total below what is really used.
        DN_LOG_FROM(LogLevel::Warn, "dnFileSystem", "getCacheSpaceTaken",
                    L"Impossible to read the size of cache entry, counted as 0 : " + entry);
    }
}

// Name order, the order in which the Windows file system lists a folder, keeps reports the same on every run.
std::vector<std::string> sortedEntryNames(const std::string& folder)
{
    std::vector<std::string> names;
    // With closedir as the deleter, the handle is closed on every return path; a folder that
    // cannot be opened yields an empty list rather than an error.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), &closedir);
    if (!dir)
        return names;
    while (const dirent* entry = readdir(dir.get()))
    {
        const std::string_view name = entry->d_name;
        // Skipping the dot entries keeps findFilesRecursively from recursing into the folder
        // itself or its parent.
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace

ResultStatus getExeFolder(std::wstring& out)
{
    std::wstring folder;
    {
        std::lock_guard lock(g_exeFolderMutex);
        if (g_exeFolderOverride)
            folder = *g_exeFolderOverride;
    }
    // With no override, or an empty one, the system's executable folder is used.
    if (folder.empty())
        folder = corvanta::os::executableFolder();
    if (folder.empty())
        return narrowFailure("GetModuleFileNameW returned 0");
    // Only one trailing separator is removed: "/opt/app/" becomes "/opt/app", and "/" becomes
    // empty.
    if (folder.back() == L'/' || folder.back() == L'\\')
        folder.pop_back();
    out = folder;
    return ResultStatus{};
}

void setExeFolderOverride(std::optional<std::wstring> folder)
{
    std::lock_guard lock(g_exeFolderMutex);
    g_exeFolderOverride = std::move(folder);
}

ResultStatus getExeDrive(std::wstring& out)
{
    std::wstring folder;
    ResultStatus status = getExeFolder(folder);
    if (status.failed)
        return status;
    // The drive is everything up to and including the first separator of either kind: "/opt/app"
    // gives "/", and "C:\app" gives "C:\".
    const size_t separator = folder.find_first_of(L"/\\");
    if (separator == std::wstring::npos)
        return narrowFailure("Impossible to get Disk Path from current Exe Path");
    out = folder.substr(0, separator + 1);
    return status;
}

std::wstring systemRootPath(const std::wstring& relative)
{
    std::wstring root = corvanta::os::systemRoot();
    // Trailing slashes are stripped so that the join has exactly one separator: a root of "/"
    // becomes "", then "/Program Files/...".
    while (!root.empty() && root.back() == L'/')
        root.pop_back();
    return root + getPathSeparator() + relative;
}

ResultStatus getMediaCoreFolder(std::wstring& out, std::wstring& trace)
{
    const std::wstring normal = systemRootPath(L"Program Files/Adobe/Common/Plug-ins/7.0/MediaCore");
    if (exists(normal))
    {
        trace += L"MediaCore in the normal location exists.\n";
        out = normal;
        return ResultStatus{};
    }
    // The same relative path is tried on the executable's drive; if that candidate is missing, a
    // success status is still returned and out is unchanged, so callers must test out.
    std::wstring drive;
    ResultStatus status = getExeDrive(drive);
    if (status.failed)
        return status;
    const std::wstring candidate =
        drive + L"Program Files/Adobe" + getPathSeparator() + L"Common/Plug-ins/7.0/MediaCore";
    if (exists(candidate))
        out = candidate;
    else
        trace += L"Mediacore in current Disk Path does not exist.\n";
    return status;
}

void getHostPluginFolders(ResultStatus& status, std::vector<std::wstring>& folders, std::wstring& trace)
{
    // Clearing first stops a failure left from the caller's earlier use from surviving a
    // successful run.
    clearResult(status);
    std::wstring adobe = systemRootPath(L"Program Files/Adobe");
    if (exists(adobe))
    {
        trace += L"Adobe classic folder path exists.\n";
    }
    else
    {
        std::wstring drive;
        // Only a failed drive lookup sets a failure; a missing folder on the drive returns with a
        // cleared status and no folders added.
        status = getExeDrive(drive);
        if (status.failed)
            return;
        adobe = drive + L"Program Files/Adobe";
        if (!exists(adobe))
        {
            trace += L"Adobe folder in current Disk Path does not exist.\n";
            return;
        }
    }
    trace += L"Reading Adobe directory :\n";
    std::vector<std::wstring> entries;
    listFolder(adobe, entries);
    // Sorting keeps the folder list and the trace identical across runs, whatever order the
    // listing comes in.
    std::sort(entries.begin(), entries.end());
    for (const std::wstring& entry : entries)
    {
        struct stat st
        {
        };
        // An entry that cannot be stat'ed is reported as a non-folder and skipped, rather than
        // failing the scan.
        if (stat(toSystemPath(entry).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        {
            trace += L"    - Found non folder location : " + entry + L"\n";
            continue;
        }
        trace += L"    - Found folder : " + entry + L"\n";
        // A folder whose name contains either of the first two host names gets its Plug-Ins
        // subfolder, and one with the third name gets the deeper Support Files path; other folders
        // appear only in the trace.
        if (entry.find(L"Premiere Pro") != std::wstring::npos ||
            entry.find(L"Media Encoder") != std::wstring::npos)
            folders.push_back(entry + L"/Plug-Ins");
        else if (entry.find(L"After Effects") != std::wstring::npos)
            folders.push_back(entry + L"/Support Files/Plug-Ins");
    }
}

void findFilesRecursively(const std::wstring& folder, const std::vector<std::wstring>& names,
                          std::vector<std::vector<std::wstring>>& results, int depth)
{
    // Depths 0 through kMaxSearchDepth are scanned, so a first call with depth 0 reads at most
    // kMaxSearchDepth + 1 levels.
    if (depth > kMaxSearchDepth)
        return;
    const std::string systemFolder = toSystemPath(folder);
    for (const std::string& name : sortedEntryNames(systemFolder))
    {
        const std::wstring wideName = corvanta::text::utf8ToWide(name);
        const std::wstring path = folder + getPathSeparator() + wideName;
        // Every entry in names is compared, so a name listed twice fills both result lists;
        // results.at throws when results is shorter than names.
        for (size_t i = 0; i < names.size(); ++i)
        {
            if (names[i] == wideName)
                results.at(i).push_back(path);
        }
        // Linked folders are searched too, as junctions are on Windows; the depth limit bounds any cycle.
        struct stat st
        {
        };
        // stat follows symbolic links, so a link to a folder is descended like a folder.
        if (stat((systemFolder + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            findFilesRecursively(path, names, results, depth + 1);
    }
}

int64_t getCacheSpaceTaken()
{
    int64_t sum = 0;
    // Any exception from the folder lookups or listings is logged and swallowed, and the sum
    // gathered up to that point is still returned.
    try
    {
        std::wstring folder;
        if (!getCacheFolder(folder).failed)
            addCacheFolderSize(folder, sum);
        if (!getManualCacheFolder(folder).failed)
            addCacheFolderSize(folder, sum);
    }
    catch (const std::exception& e)
    {
        DN_LOG_FROM(LogLevel::Err, "dnFileSystem", "getCacheSpaceTaken",
                    L"Error raised during getCacheSpaceTaken call : " + corvanta::text::utf8ToWide(e.what()));
    }
    catch (...)
    {
        DN_LOG_FROM(LogLevel::Err, "dnFileSystem", "getCacheSpaceTaken",
                    L"Unknown Error raised during getCacheSpaceTaken call");
    }
    return sum;
}
