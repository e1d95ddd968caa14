#include "AtomicFile.h"

#include "dnFileSystem.h"
#include "os/Text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace
{
// Beyond this many links in a row the chain is taken for a loop, as the system itself does.
constexpr int kMaxLinkHops = 40;
constexpr int kMaxTemporaryNameTries = 100;

ResultStatus systemFailure(const std::wstring& prefix, int error)
{
    return makeFailure(prefix + L" : " + corvanta::text::utf8ToWide(std::generic_category().message(error)));
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty())
    {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

std::string parentOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes the rename itself survive a power cut; the new content is already whole either way.
void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// The file a chain of symbolic links ends at, which need not exist yet; false with `error` for a loop or an
// unreadable link.
bool followLinks(std::string& path, int& error)
{
    for (int hop = 0; hop < kMaxLinkHops; ++hop)
    {
        struct stat st
        {
        };
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0)
        {
            error = errno;
            return false;
        }
        target.resize(static_cast<size_t>(length));
        path = target.starts_with('/') ? target : parentOf(path) + "/" + target;
    }
    error = ELOOP;
    return false;
}

// Temporary names are ".cv", eight lower-case hexadecimal digits and this ending; only a file named exactly
// so is ever taken for one this program left.
constexpr std::string_view kTemporaryPrefix = ".cv";
constexpr size_t kTemporaryDigits = 8;
constexpr std::string_view kTemporarySuffix = ".corvanta-part";

// A name of fixed, short length: one derived from the file's name would not fit beside a name of 250 bytes.
std::string temporaryName(const std::string& folder)
{
    static std::atomic<uint32_t> counter{0};
    thread_local std::mt19937 random{std::random_device{}()};
    char digits[kTemporaryDigits + 1];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(random() ^ counter++));
    return folder + "/" + std::string(kTemporaryPrefix) + digits + std::string(kTemporarySuffix);
}

bool isTemporaryName(std::string_view name)
{
    if (name.size() != kTemporaryPrefix.size() + kTemporaryDigits + kTemporarySuffix.size() ||
        !name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix))
        return false;
    const std::string_view digits = name.substr(kTemporaryPrefix.size(), kTemporaryDigits);
    return std::all_of(digits.begin(), digits.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Whether `path` still names the file open as `fd`.
bool stillNamed(const std::string& path, int fd)
{
    struct stat named
    {
    };
    struct stat open
    {
    };
    return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &open) == 0 && named.st_dev == open.st_dev &&
           named.st_ino == open.st_ino;
}

// A temporary file is locked from its creation until its run has renamed or removed it, so a named one that
// can be locked was left by a run that ended before either (killed, or its machine stopped). Where the file
// system has no unnamed files such leftovers are removed by the next temporary file made in their folder.
// Never a file in use, never one of another naming: a file system without locks keeps them all.
void removeStaleTemporaries(const std::string& folder)
{
    DIR* const entries = ::opendir(folder.c_str());
    if (entries == nullptr)
        return;
    while (const dirent* entry = ::readdir(entries))
    {
        if (!isTemporaryName(entry->d_name))
            continue;
        const std::string path = folder + "/" + entry->d_name;
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st
        {
        };
        // Locked, it may still be renamed away by a run that ended just now: only the name that still names
        // this very file goes.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            stillNamed(path, fd))
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(entries);
}

// Locks a new temporary file until `lock`, a second descriptor of it, is closed: the writer closes the first
// before its rename, to learn of any write error. False when a sweep of another run locked the named file
// first and removes it, so that the caller makes another.
bool holdTemporary(int fd, const std::string& temporary, int& lock)
{
    lock = -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        // Where the file system has no locks, no sweep can lock the file either.
        return errno != EWOULDBLOCK;
    if (!temporary.empty() && !stillNamed(temporary, fd))
        return false;
    lock = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    return true;
}

// An unnamed file is given its name through the process's own view of its descriptors.
bool canNameUnnamedFiles()
{
    static const bool available = ::access("/proc/self/fd", X_OK) == 0;
    return available;
}

// Creates the temporary file as any new file is created, the process's umask applied, locked through `lock`
// (see holdTemporary). Where the file system has them it is an unnamed file (`temporary` left empty), named
// only by nameTemporary once whole: a process that is killed while writing leaves nothing behind. Elsewhere
// it is named from the start, and what killed runs left in the folder is removed first.
int createTemporary(const std::string& folder, std::string& temporary, int& lock)
{
    temporary.clear();
    lock = -1;
    if (canNameUnnamedFiles())
    {
        const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0)
            holdTemporary(fd, temporary, lock);
        if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
            return fd;
    }
    removeStaleTemporaries(folder);
    for (int attempt = 0; attempt < kMaxTemporaryNameTries; ++attempt)
    {
        temporary = temporaryName(folder);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 && holdTemporary(fd, temporary, lock))
            return fd;
        if (fd >= 0)
            ::close(fd);
        else if (errno != EEXIST)
        {
            temporary.clear();
            return fd;
        }
    }
    temporary.clear();
    errno = EEXIST;
    return -1;
}

// Gives an unnamed temporary file a temporary name beside its target, for the rename that replaces the
// target; a named one keeps its name. False with errno set on failure.
bool nameTemporary(int fd, const std::string& folder, std::string& temporary)
{
    if (!temporary.empty())
        return true;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < kMaxTemporaryNameTries; ++attempt)
    {
        const std::string name = temporaryName(folder);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        {
            temporary = name;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    errno = EEXIST;
    return false;
}

bool folderRefusesNewFiles(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

// The prepared bytes go straight into the file: its inode, and so its links, owner and mode, stay as they
// are.
ResultStatus writeInPlace(const std::wstring& path, const std::string& target, std::string_view bytes)
{
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return systemFailure(L"Impossible to write " + path, errno);
    const bool written =
        writeAll(fd, bytes) && ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0;
    const int writeError = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed)
        return systemFailure(L"Writing into " + path + L" failed, the file may be incomplete",
                             written ? errno : writeError);
    return ResultStatus{};
}

// The descriptor that holds a temporary file's lock, closed once the file is renamed or removed.
struct TemporaryLock
{
    TemporaryLock() = default;
    ~TemporaryLock()
    {
        if (fd >= 0)
            ::close(fd);
    }
    TemporaryLock(const TemporaryLock&) = delete;
    TemporaryLock& operator=(const TemporaryLock&) = delete;

    int fd = -1;
};

// Writes the temporary file whole, flushed and named; on failure it is removed and the descriptor closed.
ResultStatus fillTemporary(int fd, const std::string& folder, std::string& temporary,
                           const std::wstring& path, std::string_view bytes)
{
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0 && nameTemporary(fd, folder, temporary);
    const int writeError = errno;
    const bool closed = ::close(fd) == 0;
    if (written && closed)
        return ResultStatus{};
    if (!temporary.empty())
        ::unlink(temporary.c_str());
    return systemFailure(L"Impossible to write the temporary file for " + path, written ? errno : writeError);
}
} // namespace

FileReadResult readRegularFile(const std::wstring& path, size_t maxBytes, std::string& content, int& error)
{
    content.clear();
    error = 0;
    // Without O_NONBLOCK, opening a named pipe waits for a writer that may never come.
    const int fd = ::open(toSystemPath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
    {
        error = errno;
        // A path through a file ("a.json/b.json") names nothing that exists, as much as a missing one does.
        return error == ENOENT || error == ENOTDIR ? FileReadResult::Missing : FileReadResult::Failed;
    }
    struct stat st
    {
    };
    FileReadResult result = FileReadResult::Read;
    if (::fstat(fd, &st) != 0)
    {
        error = errno;
        result = FileReadResult::Failed;
    }
    else if (!S_ISREG(st.st_mode))
        result = FileReadResult::NotRegular;
    else if (static_cast<uint64_t>(st.st_size) > maxBytes)
        result = FileReadResult::TooLarge;
    else
        content.reserve(static_cast<size_t>(st.st_size));
    char buffer[8192];
    ssize_t got = 0;
    while (result == FileReadResult::Read && (got = ::read(fd, buffer, sizeof buffer)) != 0)
    {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            error = errno;
            result = FileReadResult::Failed;
        }
        else if (content.size() + static_cast<size_t>(got) > maxBytes)
            result = FileReadResult::TooLarge;
        else
            content.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    if (result != FileReadResult::Read)
        content.clear();
    return result;
}

ResultStatus writeFileAtomically(const std::wstring& path, std::string_view bytes)
{
    std::string target = toSystemPath(path);
    int error = 0;
    if (!followLinks(target, error))
        return systemFailure(L"Impossible to follow the link " + path, error);
    struct stat st
    {
    };
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT)
        return systemFailure(L"Impossible to write " + path, errno);
    if (exists && !S_ISREG(st.st_mode))
        return makeFailure(L"Impossible to write " + path + L" : it is not a regular file");
    // A file that grants write permission to nobody was made read-only on purpose, as the Windows attribute
    // does, and stays so even for an administrator.
    if (exists && ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0))
        return makeFailure(L"Impossible to write " + path + L" : the file is read-only for this user");
    // Renaming a new file over one of several hard links would split them.
    if (exists && st.st_nlink > 1)
        return writeInPlace(path, target, bytes);

    const std::string folder = parentOf(target);
    std::string temporary;
    TemporaryLock lock;
    const int fd = createTemporary(folder, temporary, lock.fd);
    if (fd < 0)
    {
        const int createError = errno;
        if (exists && folderRefusesNewFiles(createError))
            return writeInPlace(path, target, bytes);
        return systemFailure(L"Impossible to create a temporary file beside " + path, createError);
    }
    if (exists)
    {
        struct stat created
        {
        };
        const bool sameOwner =
            ::fstat(fd, &created) == 0 && created.st_uid == st.st_uid && created.st_gid == st.st_gid;
        // The owner goes first: changing it clears the set-id bits that the mode then gives back.
        if ((!sameOwner && ::fchown(fd, st.st_uid, st.st_gid) != 0) || ::fchmod(fd, st.st_mode & 07777) != 0)
        {
            if (!temporary.empty())
                ::unlink(temporary.c_str());
            ::close(fd);
            return writeInPlace(path, target, bytes);
        }
    }
    if (const ResultStatus filled = fillTemporary(fd, folder, temporary, path, bytes); filled.failed)
        return filled;
    if (::rename(temporary.c_str(), target.c_str()) != 0)
    {
        const int renameError = errno;
        ::unlink(temporary.c_str());
        return systemFailure(L"Impossible to replace " + path, renameError);
    }
    syncFolder(folder);
    return ResultStatus{};
}

ResultStatus writeNewFileAtomically(const std::wstring& path, std::string_view bytes, bool& existed)
{
    existed = false;
    const std::string target = toSystemPath(path);
    const std::string folder = parentOf(target);
    std::string temporary;
    TemporaryLock lock;
    const int fd = createTemporary(folder, temporary, lock.fd);
    if (fd < 0)
        return systemFailure(L"Impossible to create a temporary file beside " + path, errno);
    if (const ResultStatus filled = fillTemporary(fd, folder, temporary, path, bytes); filled.failed)
        return filled;
    // A link, unlike a rename, never replaces a file that is already there.
    const bool linked = ::link(temporary.c_str(), target.c_str()) == 0;
    const int linkError = errno;
    ::unlink(temporary.c_str());
    if (!linked)
    {
        existed = linkError == EEXIST;
        return systemFailure(L"Impossible to create " + path, linkError);
    }
    syncFolder(folder);
    return ResultStatus{};
}

namespace
{
// Large enough that streaming a big project costs few system calls, small enough to stay out of the way.
constexpr size_t kWriteBufferBytes = 256 * 1024;
} // namespace

AtomicFileWriter::AtomicFileWriter(const std::wstring& path, bool flushToDisk)
    : m_path(path), m_target(toSystemPath(path)), m_flushToDisk(flushToDisk)
{
    start();
}

void AtomicFileWriter::start()
{
    const std::wstring& path = m_path;
    int error = 0;
    if (!followLinks(m_target, error))
        return fail(L"Impossible to follow the link " + path, error);
    struct stat st
    {
    };
    const bool exists = ::stat(m_target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT)
        return fail(L"Impossible to write " + path, errno);
    if (exists && !S_ISREG(st.st_mode))
        return refuse(L"Impossible to write " + path + L" : it is not a regular file");
    if (exists && ((st.st_mode & 0222) == 0 || ::access(m_target.c_str(), W_OK) != 0))
        return refuse(L"Impossible to write " + path + L" : the file is read-only for this user");
    if (exists && st.st_nlink > 1)
        return refuse(L"Impossible to replace " + path + L" in one step : the file has other hard links");
    m_fd = createTemporary(parentOf(m_target), m_temporary, m_lock);
    if (m_fd < 0)
        return fail(L"Impossible to create a temporary file beside " + path, errno);
    m_created = true;
    if (exists)
    {
        struct stat created
        {
        };
        const bool sameOwner =
            ::fstat(m_fd, &created) == 0 && created.st_uid == st.st_uid && created.st_gid == st.st_gid;
        if ((!sameOwner && ::fchown(m_fd, st.st_uid, st.st_gid) != 0) ||
            ::fchmod(m_fd, st.st_mode & 07777) != 0)
            return refuse(L"Impossible to replace " + path + L" in one step : its owner cannot be kept");
    }
    m_buffer.reserve(kWriteBufferBytes);
}

AtomicFileWriter::~AtomicFileWriter()
{
    discard();
}

void AtomicFileWriter::write(std::string_view bytes)
{
    if (!good())
        return;
    if (m_buffer.size() + bytes.size() > kWriteBufferBytes)
    {
        flushBuffer();
        if (bytes.size() >= kWriteBufferBytes)
        {
            if (good() && !writeAll(m_fd, bytes))
                fail(L"Impossible to write the temporary file for " + m_path, errno);
            return;
        }
    }
    m_buffer.append(bytes);
}

ResultStatus AtomicFileWriter::commit()
{
    flushBuffer();
    if (good() && m_flushToDisk && ::fsync(m_fd) != 0)
        fail(L"Impossible to write the temporary file for " + m_path, errno);
    if (good() && !nameTemporary(m_fd, parentOf(m_target), m_temporary))
        fail(L"Impossible to write the temporary file for " + m_path, errno);
    if (good())
    {
        const int closed = ::close(m_fd);
        m_fd = -1;
        if (closed != 0)
            fail(L"Impossible to write the temporary file for " + m_path, errno);
    }
    if (good() && ::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        fail(L"Impossible to replace " + m_path, errno);
    if (!good())
        return m_status;
    m_created = false;
    discard();
    if (m_flushToDisk)
        syncFolder(parentOf(m_target));
    return m_status;
}

void AtomicFileWriter::flushBuffer()
{
    if (good() && !m_buffer.empty() && !writeAll(m_fd, m_buffer))
        fail(L"Impossible to write the temporary file for " + m_path, errno);
    m_buffer.clear();
}

void AtomicFileWriter::fail(const std::wstring& prefix, int error)
{
    refuse(prefix + L" : " + corvanta::text::utf8ToWide(std::generic_category().message(error)));
}

void AtomicFileWriter::refuse(const std::wstring& message)
{
    setResult(m_status, message, false);
    discard();
}

void AtomicFileWriter::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (m_created && !m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_created = false;
    // Only once the temporary file is renamed or removed: until then a sweep could take it for a leftover.
    if (m_lock >= 0)
        ::close(m_lock);
    m_lock = -1;
}

std::string toCrLfLineEnds(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    char previous = '\0';
    for (const char c : text)
    {
        if (c == '\n' && previous != '\r')
            out += '\r';
        out += c;
        previous = c;
    }
    return out;
}
