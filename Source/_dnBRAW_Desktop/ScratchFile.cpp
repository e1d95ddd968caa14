/*
 * Keeps a command's work copy in a file without a name, made with O_TMPFILE or, where the file
 * system lacks it, with mkostemp followed at once by unlink. Writes gather in a buffer of
 * kBufferBytes and go out through writeAll. contentForReading flushes the buffer and hands out a
 * duplicate descriptor, so the reader's close leaves m_fd open. Only the first failure is kept in
 * m_status, because fail ignores every later one.
 */
#include "ScratchFile.h"

#include "dnFileSystem.h"
#include "os/Text.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace
{
// Large enough that copying a big project costs few system calls.
constexpr size_t kBufferBytes = 256 * 1024;

int createUnnamed(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Only the errors that mean "unnamed files unsupported" lead to the named fallback; any other
    // error returns -1 with errno set.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    // A file system without unnamed files: a named one removed at once is gone before anything is written.
    std::string name = folder + "/.cvXXXXXX";
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0)
        ::unlink(name.c_str());
    return named;
}
} // namespace

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty())
    {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        // A write that returns 0 counts as a failure, so the loop cannot spin without progress.
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

ScratchFile::ScratchFile(const std::wstring& folder) : m_fd(createUnnamed(toSystemPath(folder)))
{
    if (m_fd < 0)
        fail(L"Impossible to create a work file in " + folder, errno);
    else
        m_buffer.reserve(kBufferBytes);
}

ScratchFile::~ScratchFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void ScratchFile::write(std::string_view bytes)
{
    if (!good())
        return;
    // Example: 200 KiB buffered plus 100 KiB more exceeds 256 KiB, so the buffer is flushed and
    // the 100 KiB buffered; a 300 KiB write after the flush goes straight to the file.
    if (m_buffer.size() + bytes.size() > kBufferBytes)
    {
        flushBuffer();
        if (bytes.size() >= kBufferBytes)
        {
            if (good() && !writeAll(m_fd, bytes))
                fail(L"Impossible to write a work file", errno);
            return;
        }
    }
    m_buffer.append(bytes);
}

int ScratchFile::contentForReading()
{
    flushBuffer();
    if (!good())
        return -1;
    // The duplicate shares the file offset, which stands at the end after writing; XmlLineReader
    // reads a regular file with pread from offset 0, so that offset does not matter.
    const int copy = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        fail(L"Impossible to read a work file", errno);
    return copy;
}

void ScratchFile::flushBuffer()
{
    if (good() && !m_buffer.empty() && !writeAll(m_fd, m_buffer))
        fail(L"Impossible to write a work file", errno);
    // Cleared even after a failed write, so a failed file stops holding memory.
    m_buffer.clear();
}

void ScratchFile::fail(const std::wstring& prefix, int error)
{
    if (!good())
        return;
    setResult(m_status, prefix + L" : " + corvanta::text::utf8ToWide(std::generic_category().message(error)),
              false);
}
