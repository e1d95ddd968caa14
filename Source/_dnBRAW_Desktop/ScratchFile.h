#pragma once
// A command's own copy of an unpacked project: an unnamed file in the Cache folder that no other process can
// open or replace, read back from its start once written, and gone with the process however it ends.
#include "ResultStatus.h"

#include <string>
#include <string_view>

// Writes the whole of `bytes` to `fd`, going on after a signal interrupts a write; false when a write fails
// (errno says why) or writes nothing.
bool writeAll(int fd, std::string_view bytes);

class ScratchFile
{
public:
    explicit ScratchFile(const std::wstring& folder);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // False when the file could not be made or a write failed; `status` then says why.
    bool good() const { return m_status.failed == 0; }
    const ResultStatus& status() const { return m_status; }
    // Buffered; a failure is kept and reported by `good` and `status`.
    void write(std::string_view bytes);
    // Writes out what is buffered and gives a descriptor of the whole content for an XmlLineReader, which
    // takes it over; -1 with `status` set on failure.
    [[nodiscard]] int contentForReading();

private:
    void flushBuffer();
    void fail(const std::wstring& prefix, int error);

    int m_fd = -1;
    std::string m_buffer;
    ResultStatus m_status;
};
