#include "prprojXMLConverter.h"

#include "AtomicFile.h"
#include "ProjectPacker.h"
#include "ScratchFile.h"
#include "dnFileSystem.h"
#include "dnLogging.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zstream.h>
#include <zlib.h>

namespace
{
constexpr size_t kCopyBufferBytes = 1024;
// Large enough that unpacking a big project costs few system calls and inflate calls.
constexpr size_t kInflateChunkBytes = 64 * 1024;

// The toolkit's own file opening converts names through the process locale; opening by the UTF-8 bytes
// ourselves keeps paths with non-ASCII characters working whatever the locale.
int openForReading(const std::wstring& path)
{
    return ::open(toSystemPath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

// Only a regular file is a project or an XML text: a folder or a pipe would fail or block the copy.
bool isRegularFile(int fd, off_t& size)
{
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    size = info.st_size;
    return true;
}

std::wstring fullPath(const std::wstring& path)
{
    return wxFileName(wxString(path)).GetFullPath().ToStdWstring();
}

// A project's text is XML: its first byte that is no blank (after a byte-order mark) opens a tag, and it
// holds no NUL byte. Anything else, such as a gzip of binary data, is no project this program understands.
class XmlTextCheck
{
public:
    bool accept(const char* bytes, size_t size)
    {
        if (std::memchr(bytes, '\0', size) != nullptr)
            return false;
        for (size_t i = 0; i < size && !m_started; ++i)
        {
            const unsigned char c = static_cast<unsigned char>(bytes[i]);
            if (m_bomBytes < 3 && c == kBom[m_bomBytes] && m_bomBytes == m_seen)
            {
                ++m_bomBytes;
                ++m_seen;
                continue;
            }
            ++m_seen;
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
                continue;
            if (c != '<')
                return false;
            m_started = true;
        }
        return true;
    }

private:
    static constexpr unsigned char kBom[3] = {0xEF, 0xBB, 0xBF};
    size_t m_bomBytes = 0;
    size_t m_seen = 0;
    bool m_started = false;
};

// Reads the XML text out of a project file: every gzip member in turn, as gzip itself does (a project
// written in pieces holds several), or one zlib stream. Bytes after the last member that do not start
// another one are refused: they are no part of any project.
class ProjectInflater
{
public:
    enum class Step
    {
        Bytes,
        End,
        Damaged,
        TrailingBytes
    };

    // Owns `fd`.
    explicit ProjectInflater(int fd) : m_fd(fd) {}
    ~ProjectInflater()
    {
        if (m_started)
            inflateEnd(&m_stream);
        ::close(m_fd);
    }
    ProjectInflater(const ProjectInflater&) = delete;
    ProjectInflater& operator=(const ProjectInflater&) = delete;

    // Window bits 15 + 32: a gzip or a zlib header, told apart by the stream itself.
    bool start()
    {
        m_started = inflateInit2(&m_stream, 15 + 32) == Z_OK;
        return m_started;
    }
    // The next unpacked bytes, valid until the next call.
    Step next(std::string_view& bytes);
    // How much of the project file is unpacked.
    uint64_t consumed() const { return m_readBytes - m_stream.avail_in; }

private:
    bool refill();

    int m_fd;
    z_stream m_stream = {};
    bool m_started = false;
    bool m_first = true;
    bool m_gzip = false;
    bool m_atMemberStart = true;
    bool m_outputPending = false;
    bool m_ended = false;
    uint64_t m_readBytes = 0;
    std::vector<unsigned char> m_in = std::vector<unsigned char>(kInflateChunkBytes);
    std::vector<char> m_out = std::vector<char>(kInflateChunkBytes);
};

bool ProjectInflater::refill()
{
    const size_t kept = m_stream.avail_in;
    if (kept > 0)
        std::memmove(m_in.data(), m_stream.next_in, kept);
    ssize_t got = 0;
    do
        got = ::read(m_fd, m_in.data() + kept, m_in.size() - kept);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return false;
    m_ended = got == 0;
    m_readBytes += static_cast<uint64_t>(got);
    m_stream.next_in = m_in.data();
    m_stream.avail_in = static_cast<uInt>(kept + static_cast<size_t>(got));
    return true;
}

ProjectInflater::Step ProjectInflater::next(std::string_view& bytes)
{
    for (;;)
    {
        // A member's first two bytes tell whether another member starts.
        if ((m_stream.avail_in == 0 || (m_atMemberStart && m_stream.avail_in < 2)) && !m_ended && !refill())
            return Step::Damaged;
        if (m_atMemberStart && m_stream.avail_in < 2 && !m_ended)
            continue;
        if (m_atMemberStart)
        {
            if (m_stream.avail_in == 0 && !m_first)
                return Step::End;
            const bool gzipMember =
                m_stream.avail_in >= 2 && m_stream.next_in[0] == 0x1F && m_stream.next_in[1] == 0x8B;
            if (m_first)
                m_gzip = gzipMember;
            else if (!m_gzip || !gzipMember)
                return Step::TrailingBytes;
            m_first = false;
            m_atMemberStart = false;
        }
        // Input that ends inside a member, unless inflate still holds output it had no room for.
        if (m_stream.avail_in == 0 && !m_outputPending)
            return Step::Damaged;
        m_stream.next_out = reinterpret_cast<Bytef*>(m_out.data());
        m_stream.avail_out = static_cast<uInt>(m_out.size());
        const int result = inflate(&m_stream, Z_NO_FLUSH);
        const size_t produced = m_out.size() - m_stream.avail_out;
        m_outputPending = m_stream.avail_out == 0;
        if (result == Z_STREAM_END)
        {
            inflateReset(&m_stream);
            m_atMemberStart = true;
            m_outputPending = false;
        }
        else if (result != Z_OK && result != Z_BUF_ERROR)
            return Step::Damaged;
        if (produced > 0)
        {
            bytes = std::string_view(m_out.data(), produced);
            return Step::Bytes;
        }
    }
}

// Copies the project's XML text into `out`, an AtomicFileWriter or a ScratchFile, which the caller then
// commits or reads.
template <typename Output>
ResultStatus unpackInto(const std::wstring& prprojPath, Output& out, const UnpackedBytesFeed& feed)
{
    const std::wstring projectName = fullPath(prprojPath);
    const int fd = openForReading(prprojPath);
    off_t size = 0;
    if (fd < 0 || !isRegularFile(fd, size))
    {
        if (fd >= 0)
            ::close(fd);
        return makeFailure(L"Can not open PrProj file : " + projectName);
    }
    ProjectInflater inflater(fd);
    if (size == 0 || !inflater.start())
        return makeFailure(L"PrProj File Input seems not to be a good archive file : " + projectName);
    DN_LOG(LogLevel::Info, "convertPrprojToXML",
           std::wstring(L"ZLib can handle GZIP : ") + (wxZlibInputStream::CanHandleGZip() ? L"1" : L"0"));

    if (!out.good())
        return makeFailure(L"Can not open XML file : " + std::wstring(out.status().message));
    XmlTextCheck check;
    std::string_view bytes;
    for (;;)
    {
        const ProjectInflater::Step step = inflater.next(bytes);
        if (step == ProjectInflater::Step::End)
            return ResultStatus{};
        if (step == ProjectInflater::Step::TrailingBytes)
            return makeFailure(
                L"PrProj File Input holds bytes after its compressed data that are no gzip member : " +
                projectName);
        if (step == ProjectInflater::Step::Damaged)
            return makeFailure(L"PrProj File Input is truncated or damaged : " + projectName);
        if (!check.accept(bytes.data(), bytes.size()))
            return makeFailure(L"PrProj File Input does not hold a project XML text : " + projectName);
        out.write(bytes);
        if (feed)
            feed(bytes, std::min(static_cast<double>(inflater.consumed()) / static_cast<double>(size), 1.0));
        if (!out.good())
            return makeFailure(L"Can not write XML file : " + std::wstring(out.status().message));
    }
}
} // namespace

ResultStatus convertPrprojToXML(const std::wstring& prprojPath, const std::wstring& xmlPath, bool workFile)
{
    AtomicFileWriter out(fullPath(xmlPath), !workFile);
    ResultStatus status = unpackInto(prprojPath, out, {});
    if (status.failed)
        return status;
    status = out.commit();
    if (status.failed)
        return makeFailure(L"Can not write XML file : " + std::wstring(status.message));
    return ResultStatus{};
}

ResultStatus unpackProject(const std::wstring& prprojPath, ScratchFile& xml, const UnpackedBytesFeed& feed)
{
    return unpackInto(prprojPath, xml, feed);
}

ResultStatus convertXMLToPrproj(const std::wstring& xmlPath, const std::wstring& prprojPath)
{
    const int fd = openForReading(fullPath(xmlPath));
    off_t size = 0;
    if (fd < 0 || !isRegularFile(fd, size))
    {
        if (fd >= 0)
            ::close(fd);
        return makeFailure(L"Error when convertingXML to Prproj - Impossible to open the in stream");
    }
    wxLogNull quiet;
    wxFileInputStream file(fd);
    if (!file.IsOk())
        return makeFailure(L"Error when convertingXML to Prproj - Impossible to open the in stream");

    ProjectPacker packer(prprojPath);
    if (!packer.good())
        return packer.finish();
    char buffer[kCopyBufferBytes];
    while (!file.Eof())
    {
        file.Read(buffer, sizeof(buffer));
        if (file.GetLastError() == wxSTREAM_READ_ERROR)
            return makeFailure(L"Error when convertingXML to Prproj - Impossible to read the in stream");
        packer.write(std::string_view(buffer, file.LastRead()));
    }
    return packer.finish();
}
