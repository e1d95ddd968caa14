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

ResultStatus writeFileAtomically(const std::wstring& path, std::string_view bytes)
{
    std::string temporary = toSystemPath(path) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return systemFailure(L"Impossible to create a temporary file beside " + path, errno);

    // mkostemp creates the file private to its owner; the replaced file is an ordinary user file.
    ::fchmod(fd, 0644);
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    const int writeError = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed)
    {
        ::unlink(temporary.c_str());
        return systemFailure(L"Impossible to write the temporary file for " + path,
                             written ? errno : writeError);
    }
    if (::rename(temporary.c_str(), toSystemPath(path).c_str()) != 0)
    {
        const int renameError = errno;
        ::unlink(temporary.c_str());
        return systemFailure(L"Impossible to replace " + path, renameError);
    }
    syncParentFolder(path);
    return ResultStatus{};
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
