#pragma once
// Replaces user files in one step, so a crash, a full disk or a refused write never leaves one half written.
#include "ResultStatus.h"

#include <string>
#include <string_view>

// Streams a new content into a temporary file beside its target; `commit` flushes it to disk and renames it
// over the target. Until then the target keeps whatever it held, and a writer dropped without a successful
// commit removes its temporary file, so a failure at any point leaves no trace.
class AtomicFileWriter
{
public:
    explicit AtomicFileWriter(const std::wstring& path);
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
    void flushBuffer();
    void fail(const std::wstring& prefix, int error);
    void discard();

    std::wstring m_path;
    std::string m_temporary;
    std::string m_buffer;
    int m_fd = -1;
    bool m_created = false;
    ResultStatus m_status;
};

// Writes the bytes to a temporary file beside `path`, flushes it to disk and renames it over `path`.
// On any failure the temporary file is removed and `path` keeps whatever it held before.
[[nodiscard]] ResultStatus writeFileAtomically(const std::wstring& path, std::string_view bytes);

// The Windows text form: every line feed not already preceded by a carriage return becomes CR LF.
std::string toCrLfLineEnds(std::string_view text);
