/*
 * Reads the project XML as lines of bytes from a path or from a descriptor it owns, refilling a
 * buffer kReadChunkBytes at a time. m_start marks the first unconsumed byte, and fill drops the
 * consumed prefix before it appends, so the buffer holds one partial line plus at most one new
 * chunk. Regular files are read with pread at m_readOffset and pipes with read. next keeps
 * m_position, m_lineStart and m_lineNumber for element bounds and messages; a read failure or an
 * overlong line stays in m_failure and fails every later call.
 */
#include "XmlLineFile.h"

#include "dnFileSystem.h"
#include "os/Text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace
{
constexpr size_t kReadChunkBytes = 256 * 1024;
}

XmlLineReader::XmlLineReader(const std::wstring& path, bool textMode) : m_textMode(textMode)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO with no writer; anything that is not a
    // regular file is then closed and the reader stays unopened.
    const int fd = ::open(toSystemPath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(fd);
        return;
    }
    m_fd = fd;
    m_regularFile = true;
    m_size = static_cast<uint64_t>(info.st_size);
}

// The descriptor is owned even when it is not a regular file; a pipe keeps m_size at 0.
XmlLineReader::XmlLineReader(int fd, bool textMode) : m_fd(fd), m_textMode(textMode)
{
    struct stat info = {};
    if (m_fd >= 0 && ::fstat(m_fd, &info) == 0 && S_ISREG(info.st_mode))
    {
        m_regularFile = true;
        m_size = static_cast<uint64_t>(info.st_size);
    }
}

XmlLineReader::~XmlLineReader()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool XmlLineReader::fill()
{
    if (m_start > 0)
    {
        m_buffer.erase(0, m_start);
        m_start = 0;
    }
    const size_t old = m_buffer.size();
    // Grows by one chunk, then shrinks back to the bytes actually read.
    m_buffer.resize(old + kReadChunkBytes);
    // A regular file is read at the reader's own offset: its descriptor may be shared with the one that wrote
    // it.
    ssize_t got = 0;
    do
        got = m_regularFile
                  ? ::pread(m_fd, m_buffer.data() + old, kReadChunkBytes, static_cast<off_t>(m_readOffset))
                  : ::read(m_fd, m_buffer.data() + old, kReadChunkBytes);
    while (got < 0 && errno == EINTR);
    if (got < 0)
    {
        m_buffer.resize(old);
        setResult(m_failure,
                  L"Impossible to read the project XML : " +
                      corvanta::text::utf8ToWide(std::generic_category().message(errno)),
                  false);
        return false;
    }
    m_buffer.resize(old + static_cast<size_t>(got));
    m_readOffset += static_cast<uint64_t>(got);
    if (m_textMode)
    {
        // Everything from the 0x1A byte on is cut off, and m_ended stops any further read, so
        // bytes after it are never seen.
        if (const void* eof = std::memchr(m_buffer.data() + old, 0x1A, static_cast<size_t>(got)))
        {
            m_buffer.resize(static_cast<size_t>(static_cast<const char*>(eof) - m_buffer.data()));
            m_ended = true;
        }
    }
    // A read of 0 bytes is end of file; the bytes still buffered are returned by next as a last
    // line.
    if (got == 0)
        m_ended = true;
    return true;
}

void XmlLineReader::skipToEnd()
{
    if (!isOpen())
        return;
    m_buffer.clear();
    m_start = 0;
    m_ended = true;
    // A regular file needs no draining; a pipe below is read until end of file or a real error.
    if (m_regularFile)
        return;
    m_buffer.resize(kReadChunkBytes);
    ssize_t got = 0;
    do
        got = ::read(m_fd, m_buffer.data(), kReadChunkBytes);
    while (got > 0 || (got < 0 && errno == EINTR));
    m_buffer.clear();
}

XmlLineRead XmlLineReader::next(std::string& line)
{
    if (!isOpen() || m_failure.failed)
        return XmlLineRead::Failed;
    // The search resumes past bytes already scanned, so a long line is not searched again after
    // each fill.
    size_t searched = m_start;
    for (;;)
    {
        const char* begin = m_buffer.data() + m_start;
        const size_t available = m_buffer.size() - m_start;
        const void* found = std::memchr(m_buffer.data() + searched, '\n', m_buffer.size() - searched);
        if (found != nullptr)
        {
            const size_t length = static_cast<size_t>(static_cast<const char*>(found) - begin);
            line.assign(begin, length);
            m_start += length + 1;
            m_lineStart = m_position;
            m_position += length + 1;
            // Only the CR is dropped; m_position still counts it, so offsets match the file.
            if (m_textMode && !line.empty() && line.back() == '\r')
                line.pop_back();
            ++m_lineNumber;
            return XmlLineRead::Line;
        }
        // Checked before m_ended, so a last line without a line feed over the cap also fails;
        // example: 17 MiB with no line feed fails once a fill passes 16 MiB.
        if (available > kMaxXmlLineBytes)
        {
            setResult(m_failure,
                      L"Line " + std::to_wstring(m_lineNumber + 1) + L" of the project XML is longer than " +
                          std::to_wstring(kMaxXmlLineBytes) + L" bytes",
                      false);
            return XmlLineRead::Failed;
        }
        if (m_ended)
        {
            // A last line without a line feed is returned as a line; the next call then returns
            // End.
            if (available == 0)
                return XmlLineRead::End;
            line.assign(begin, available);
            m_start += available;
            m_lineStart = m_position;
            m_position += available;
            ++m_lineNumber;
            return XmlLineRead::Line;
        }
        // fill resets m_start to 0, so the scan restarts at offset, which is where the old bytes
        // end in the buffer.
        const size_t offset = available;
        if (!fill())
            return XmlLineRead::Failed;
        searched = m_start + offset;
    }
}
