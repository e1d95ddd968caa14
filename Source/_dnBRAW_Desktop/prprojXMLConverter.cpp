#include "prprojXMLConverter.h"

#include "AtomicFile.h"
#include "ProjectPacker.h"
#include "dnFileSystem.h"
#include "dnLogging.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zstream.h>

namespace
{
constexpr size_t kCopyBufferBytes = 1024;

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
} // namespace

ResultStatus convertPrprojToXML(const std::wstring& prprojPath, const std::wstring& xmlPath, bool workFile,
                                const UnpackedBytesFeed& feed)
{
    // The toolkit reports stream errors through its log, which would reach standard error; the statuses
    // below say what went wrong instead.
    wxLogNull quiet;
    const std::wstring projectName = fullPath(prprojPath);
    const int fd = openForReading(prprojPath);
    off_t size = 0;
    if (fd < 0 || !isRegularFile(fd, size))
    {
        if (fd >= 0)
            ::close(fd);
        return makeFailure(L"Can not open PrProj file : " + projectName);
    }
    wxFileInputStream file(fd);
    if (!file.IsOk())
        return makeFailure(L"Can not open PrProj file : " + projectName);
    wxZlibInputStream unzip(file, wxZLIB_AUTO);
    if (!unzip.IsOk() || size == 0)
        return makeFailure(L"PrProj File Input seems not to be a good archive file : " + projectName);
    DN_LOG(LogLevel::Info, "convertPrprojToXML",
           std::wstring(L"ZLib can handle GZIP : ") + (wxZlibInputStream::CanHandleGZip() ? L"1" : L"0"));

    AtomicFileWriter out(fullPath(xmlPath), !workFile);
    if (!out.good())
        return makeFailure(L"Can not open XML file : " + std::wstring(out.status().message));
    XmlTextCheck check;
    char buffer[kCopyBufferBytes];
    while (!unzip.Eof())
    {
        unzip.Read(buffer, sizeof(buffer));
        const size_t read = unzip.LastRead();
        if (unzip.GetLastError() == wxSTREAM_READ_ERROR)
            return makeFailure(L"PrProj File Input is truncated or damaged : " + projectName);
        if (!check.accept(buffer, read))
            return makeFailure(L"PrProj File Input does not hold a project XML text : " + projectName);
        out.write(std::string_view(buffer, read));
        if (feed)
            feed(std::string_view(buffer, read),
                 std::clamp(static_cast<float>(file.TellI()) / static_cast<float>(size), 0.0f, 1.0f));
        if (!out.good())
            return makeFailure(L"Can not write XML file : " + std::wstring(out.status().message));
    }
    const ResultStatus committed = out.commit();
    if (committed.failed)
        return makeFailure(L"Can not write XML file : " + std::wstring(committed.message));
    return ResultStatus{};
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
