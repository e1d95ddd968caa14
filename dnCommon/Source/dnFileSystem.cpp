/*
 * Implements the per-user folder layout and the file helpers on top of POSIX calls. The folder
 * getters form a chain: the home folder comes from the user profile, a fixed maker folder sits
 * under "AppData/Roaming", then the product folder, then its Cache, ManualCache or Logs child.
 * Each step creates its folder when needed and returns the first failure. Wide paths become UTF-8
 * through toSystemPath before every system call. Removal walks a folder with listFolder and lstat,
 * so links are unlinked rather than followed, and it stops at the first failure or past
 * kMaxRemoveDepth levels.
 */
#include "dnFileSystem.h"

#include "ProductInfo.h"
#include "StringUtils.h"
#include "os/System.h"
#include "os/Text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
ResultStatus success()
{
    return ResultStatus{};
}

ResultStatus narrowFailure(const char* message)
{
    ResultStatus status;
    setResultFromNarrow(status, message, false);
    return status;
}

bool isSeparator(wchar_t c)
{
    // Both separators are accepted, so paths built with either one split the same way.
    return c == L'/' || c == L'\\';
}

// lstat: a symbolic link is reported as what it is, never as its target.
bool statNoFollow(const std::wstring& path, struct stat& st)
{
    return lstat(toSystemPath(path).c_str(), &st) == 0;
}

// Only the last level is made here. The levels above already exist, because getProductFolder
// creates them.
ResultStatus childFolder(const std::wstring& name, std::wstring& out)
{
    std::wstring product;
    ResultStatus status = getProductFolder(product);
    if (status.failed)
        return status;
    const std::wstring path = product + getPathSeparator() + name;
    status = createDirectory(path);
    if (!status.failed)
        out = path;
    return status;
}
} // namespace

std::string toSystemPath(const std::wstring& path)
{
    return corvanta::text::wideToUtf8(path);
}

const std::wstring& getPathSeparator()
{
    // Paths built here are joined with "/" only, while the parsing helpers accept either separator
    // on input.
    static const std::wstring kSeparator = L"/";
    return kSeparator;
}

bool pathExists(const std::wstring& path)
{
    struct stat st
    {
    };
    // Because this uses lstat, a symbolic link whose target is gone still counts as existing. An
    // empty path gives false without a system call.
    return !path.empty() && statNoFollow(path, st);
}

bool isFolder(const std::wstring& path)
{
    struct stat st
    {
    };
    // Unlike pathExists, this uses stat and follows links, so a link to a folder counts as a
    // folder.
    return !path.empty() && stat(toSystemPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

ResultStatus getUserHomeFolder(std::wstring& out)
{
    const std::optional<std::wstring> folder = corvanta::os::userProfileFolder();
    if (!folder)
        return narrowFailure("getUserHomeFolder - Impossible to get USERPROFILE env ...");
    // A profile folder that is set but empty, or that does not exist, is a failure too.
    if (folder->empty() || !pathExists(*folder))
        return narrowFailure("Impossible to get User Folder Path ...");
    out = *folder;
    return success();
}

ResultStatus getAppDataFolder(std::wstring& out)
{
    std::wstring home;
    ResultStatus status = getUserHomeFolder(home);
    if (status.failed)
        return status;
    // This is the only getter that creates several levels, since the levels under home may not
    // exist yet.
    const std::wstring path = home + L"/AppData/Roaming/Dorunel";
    status = createDirectoryRecursively(path);
    if (!status.failed)
        out = path;
    return status;
}

ResultStatus getProductFolder(std::wstring& out)
{
    std::wstring maker;
    ResultStatus status = getAppDataFolder(maker);
    if (status.failed)
        return status;
    const std::wstring path = maker + getPathSeparator() + productInfo().productFolderName;
    status = createDirectory(path);
    if (!status.failed)
        out = path;
    return status;
}

ResultStatus getProductLogsFolder(std::wstring& out, const std::wstring& folderName)
{
    return childFolder(folderName.empty() ? L"Logs" : folderName, out);
}

ResultStatus getCacheFolder(std::wstring& out)
{
    return childFolder(L"Cache", out);
}

ResultStatus getManualCacheFolder(std::wstring& out)
{
    return childFolder(L"ManualCache", out);
}

ResultStatus getOptionsFilePath(std::wstring& out)
{
    std::wstring product;
    ResultStatus status = getProductFolder(product);
    if (!status.failed)
        out = product + getPathSeparator() + productInfo().optionsFileName;
    return status;
}

ResultStatus createDirectory(const std::wstring& path)
{
    // An already existing path is a success, so each getter can be called again and again.
    if (mkdir(toSystemPath(path).c_str(), 0755) == 0 || errno == EEXIST)
        return success();
    return makeFailure(L"Impossible to create Directory at : " + path);
}

ResultStatus createDirectoryRecursively(const std::wstring& path)
{
    // A path of 260 wide characters or more is refused before anything is created.
    if (path.size() >= kMaxPathLength)
        return narrowFailure("createDirectoryRecursively - path seems to be too long !");
    std::wstring buffer = path;
    // The trailing separator is dropped, so the final createDirectory gets the folder itself.
    if (!buffer.empty() && isSeparator(buffer.back()))
        buffer.pop_back();
    // Each separator after the first character ends a prefix that gets created. A drive prefix
    // such as "C:" is skipped, and each backslash becomes "/" once passed. For example "C:\a\b"
    // creates "C:/a" and then "C:/a/b".
    for (size_t i = 1; i < buffer.size(); ++i)
    {
        if (!isSeparator(buffer[i]))
            continue;
        if (buffer[i - 1] != L':')
        {
            ResultStatus status = createDirectory(buffer.substr(0, i));
            if (status.failed)
                return status;
        }
        buffer[i] = L'/';
    }
    return createDirectory(buffer);
}

ResultStatus moveFile(const std::wstring& oldPath, const std::wstring& newPath)
{
    // RENAME_NOREPLACE makes the check and the rename one step: an existing target fails the call
    // instead of being replaced.
    if (renameat2(AT_FDCWD, toSystemPath(oldPath).c_str(), AT_FDCWD, toSystemPath(newPath).c_str(),
                  RENAME_NOREPLACE) == 0)
        return success();
    return makeFailure(L"Impossible to move file from " + oldPath + L" to " + newPath);
}

ResultStatus moveFolder(const std::wstring& source, const std::wstring& destination)
{
    // The checks give clearer messages. moveFile's no-replace rule still guards against a target
    // that appears between the check and the move.
    if (pathExists(destination))
        return makeFailure(L"Impossible to move folder because destination already exist : " + destination);
    if (!pathExists(source))
        return makeFailure(L"Impossible to move folder because inFolder does not exist : " + source);
    return moveFile(source, destination);
}

ResultStatus copyFile(const std::wstring& source, const std::wstring& destination)
{
    // The source is opened first so that a missing source never empties an existing destination. A folder
    // opens as a stream here but cannot be read, so it counts as a source that cannot be opened.
    std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(toSystemPath(source).c_str(), "rb"), &std::fclose);
    struct stat st
    {
    };
    if (!in || fstat(fileno(in.get()), &st) != 0 || S_ISDIR(st.st_mode))
        return narrowFailure("Impossible to open input stream");
    // "wb" empties an existing destination, but only once the source is known to be a readable
    // file.
    FILE* out = std::fopen(toSystemPath(destination).c_str(), "wb");
    if (out == nullptr)
        return narrowFailure("Impossible to open output stream");
    char buffer[64 * 1024];
    bool ok = true;
    size_t n = 0;
    while (ok && (n = std::fread(buffer, 1, sizeof(buffer), in.get())) > 0)
        ok = std::fwrite(buffer, 1, n, out) == n;
    ok = ok && !std::ferror(in.get());
    // fclose is called first, so the output is closed even after a failed copy. A flush error at
    // close also counts as a failure.
    ok = (std::fclose(out) == 0) && ok;
    if (!ok)
        return narrowFailure("Impossible to write output stream");
    return success();
}

ResultStatus removeFile(const std::wstring& path)
{
    // unlink, unlike std::remove, never takes an empty folder with it, as the Windows call never does.
    if (::unlink(toSystemPath(path).c_str()) == 0 || errno == ENOENT || errno == ENOTDIR)
        return success();
    return makeFailure(L"Impossible to remove file " + path);
}

ResultStatus removeDirectory(const std::wstring& path)
{
    if (rmdir(toSystemPath(path).c_str()) == 0)
        return success();
    char buffer[256];
    // With the GNU form of strerror_r the text may come back in a static string rather than in
    // buffer, so the return value is what gets used.
    const std::string reason = strerror_r(errno, buffer, sizeof(buffer));
    return makeFailure(L"Impossible to remove Directory at : " + path + L" : " +
                       corvanta::text::utf8ToWide(reason));
}

ResultStatus removeFolderRecursif(const std::wstring& path, int depth, bool removeItself)
{
    // depth counts the levels below the starting folder. Past 50 the call fails, and whatever was
    // removed before stays removed.
    if (depth > kMaxRemoveDepth)
        return narrowFailure("removeFolderRecursif - Max Depth Reached");
    std::vector<std::wstring> entries;
    // A folder that cannot be listed gives no entries. removeDirectory then reports why it cannot
    // be removed.
    listFolder(path, entries);
    for (const std::wstring& entry : entries)
    {
        struct stat st
        {
        };
        // An entry whose kind cannot be read is handled as a file, so its removal reports the file text.
        const bool folder = statNoFollow(entry, st) && S_ISDIR(st.st_mode);
        ResultStatus status = folder ? removeFolderRecursif(entry, depth + 1, true) : removeFile(entry);
        if (status.failed)
            return status;
    }
    // cleanFolder passes false here, which empties the folder but keeps it.
    if (removeItself)
        return removeDirectory(path);
    return success();
}

ResultStatus removeFolder(const std::wstring& path)
{
    struct stat st
    {
    };
    // A path that does not exist counts as already removed or already clean.
    if (!statNoFollow(path, st))
        return success();
    if (!S_ISDIR(st.st_mode))
        return narrowFailure("removeFolder - FolderPath input is not a folder");
    return removeFolderRecursif(path, 0, true);
}

ResultStatus cleanFolder(const std::wstring& path)
{
    struct stat st
    {
    };
    if (!statNoFollow(path, st))
        return success();
    if (!S_ISDIR(st.st_mode))
        return narrowFailure("cleanFolder - FolderPath input is not a folder");
    return removeFolderRecursif(path, 0, false);
}

void listFolder(const std::wstring& folder, std::vector<std::wstring>& entries)
{
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(toSystemPath(folder).c_str()), &closedir);
    if (!dir)
        return;
    while (const dirent* entry = readdir(dir.get()))
    {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // Entry names are decoded as UTF-8, the same form toSystemPath writes.
        entries.push_back(folder + getPathSeparator() + corvanta::text::utf8ToWide(name));
    }
}

std::wstring getFilenameFromPath(const std::wstring& path, bool keepExtension)
{
    if (path.empty() || isSeparator(path.back()))
        return {};
    size_t separator = std::wstring::npos;
    size_t dot = std::wstring::npos;
    // The last character is never examined, so a final "." starts no extension. For example
    // "/a/f.tar.gz" gives separator 2 and dot 8, so the result is "f.tar". In "/a/b.c/file" the
    // dot comes before the last separator, so the name stays "file".
    for (size_t i = 0; i + 1 < path.size(); ++i)
    {
        if (isSeparator(path[i]))
            separator = i;
        else if (path[i] == L'.')
            dot = i;
    }
    std::wstring name = path;
    if (!keepExtension && dot != std::wstring::npos && (separator == std::wstring::npos || dot > separator))
        name.resize(dot);
    return separator == std::wstring::npos ? name : name.substr(separator + 1);
}

std::wstring getParentFolder(const std::wstring& path)
{
    if (path.empty())
        return {};
    std::wstring text = path;
    if (isSeparator(text.back()))
        text.pop_back();
    if (text.size() <= 1)
        return {};
    // For example "/p/Logs/" loses its final "/" and gives "/p". A single-level path such as "/a"
    // finds the separator at index 0 and gives an empty text.
    const size_t separator = text.find_last_of(L"/\\", text.size() - 2);
    if (separator == std::wstring::npos)
        return {};
    return text.substr(0, separator);
}
