#pragma once
// Reads and replaces the user's files: only regular files are read, and a replacement happens in one step, so
// a crash, a full disk or a refused write never leaves one half written.
#include "ResultStatus.h"

#include <cstddef>
#include <string>
#include <string_view>

enum class FileReadResult
{
    Read,
    Missing,
    // A folder, a named pipe, a device: never opened in a way that could block.
    NotRegular,
    TooLarge,
    Failed
};

// Reads a whole regular file of at most `maxBytes`; `error` holds the system's error code of a failure.
[[nodiscard]] FileReadResult readRegularFile(const std::wstring& path, size_t maxBytes, std::string& content,
                                             int& error);

// Writes `bytes` as the new content of the user's file `path`:
// - a symbolic link is followed and its target is written, in the target's folder;
// - an existing file keeps its permission bits and, where the process may set it, its owner and group;
// - a file that grants write permission to nobody, or that this process may not write, is refused, as is
//   anything that is not a regular file;
// - normally the bytes go to a temporary file beside the target, which is flushed and renamed over it (an
//   unnamed file until then where the file system has them, so a killed process leaves none behind;
//   elsewhere a named one, which the next temporary file made in that folder removes if a killed process
//   left it there);
// - where that cannot keep the file what it is (hard links, an owner the process cannot give back, a folder
//   the process may not write in), the prepared bytes are written into the file itself and flushed, and any
//   failure is reported.
// On any failure the temporary file is removed and, except for a failed write in place, `path` keeps its
// bytes.
[[nodiscard]] ResultStatus writeFileAtomically(const std::wstring& path, std::string_view bytes);

// Writes `bytes` to `path` in one step only when no file of that name exists; `existed` tells a refusal for
// that reason from any other failure.
[[nodiscard]] ResultStatus writeNewFileAtomically(const std::wstring& path, std::string_view bytes,
                                                  bool& existed);

// Streams a new content into a temporary file beside its target (unnamed where the file system has them, as
// with writeFileAtomically); `commit` flushes it to disk and renames it over the target. Until then the
// target keeps whatever it held, and a writer dropped without a successful commit removes its temporary file,
// so a failure at any point leaves no trace. Links are followed and the file keeps its permission bits and
// owner, as with writeFileAtomically; where a rename cannot keep the file what it is (hard links, a folder
// the process may not write in) the write is refused, since a content that is still streaming cannot be
// written in place safely.
class AtomicFileWriter
{
public:
    // Without `flushToDisk` the content is not forced to disk before the rename: for work files that a crash
    // may lose, never for the user's own files.
    explicit AtomicFileWriter(const std::wstring& path, bool flushToDisk = true);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // False when the temporary file could not be made or a write failed; `status` then says why.
    bool good() const { return m_status.failed == 0; }
    const ResultStatus& status() const { return m_status; }
    // Buffered; a failure is kept and reported by `good`, `status` and `commit`.
    void write(std::string_view bytes);
    [[nodiscard]] ResultStatus commit();

private:
    void start();
    void flushBuffer();
    void fail(const std::wstring& prefix, int error);
    void refuse(const std::wstring& message);
    void discard();

    std::wstring m_path;
    std::string m_target;
    std::string m_temporary;
    std::string m_buffer;
    int m_fd = -1;
    // Holds the temporary file's lock, which marks it as in use, until it is renamed or removed.
    int m_lock = -1;
    bool m_created = false;
    bool m_flushToDisk = true;
    ResultStatus m_status;
};

// The Windows text form: every line feed not already preceded by a carriage return becomes CR LF.
std::string toCrLfLineEnds(std::string_view text);
