#include "AtomicFile.h"

#include "dnFileSystem.h"
#include "os/Text.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace
{
// Large enough that streaming a big project costs few system calls, small enough to stay out of the way.
constexpr size_t kWriteBufferBytes = 256 * 1024;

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

// Makes the rename itself survive a power cut; the new content is already whole either way.
void syncParentFolder(const std::wstring& path)
{
    const int fd = ::open(toSystemPath(getParentFolder(path)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}
} // namespace

AtomicFileWriter::AtomicFileWriter(const std::wstring& path)
    : m_path(path), m_temporary(toSystemPath(path) + ".XXXXXX")
{
    m_fd = ::mkostemp(m_temporary.data(), O_CLOEXEC);
    if (m_fd < 0)
    {
        fail(L"Impossible to create a temporary file beside " + path, errno);
        return;
    }
    m_created = true;
    // mkostemp creates the file private to its owner; the replaced file is an ordinary user file.
    ::fchmod(m_fd, 0644);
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
    if (good() && ::fsync(m_fd) != 0)
        fail(L"Impossible to write the temporary file for " + m_path, errno);
    if (good())
    {
        const int closed = ::close(m_fd);
        m_fd = -1;
        if (closed != 0)
            fail(L"Impossible to write the temporary file for " + m_path, errno);
    }
    if (good() && ::rename(m_temporary.c_str(), toSystemPath(m_path).c_str()) != 0)
        fail(L"Impossible to replace " + m_path, errno);
    if (!good())
        return m_status;
    m_created = false;
    syncParentFolder(m_path);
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
    setResult(m_status, prefix + L" : " + corvanta::text::utf8ToWide(std::generic_category().message(error)),
              false);
    discard();
}

void AtomicFileWriter::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (m_created)
        ::unlink(m_temporary.c_str());
    m_created = false;
}

ResultStatus writeFileAtomically(const std::wstring& path, std::string_view bytes)
{
    AtomicFileWriter writer(path);
    writer.write(bytes);
    return writer.commit();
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
