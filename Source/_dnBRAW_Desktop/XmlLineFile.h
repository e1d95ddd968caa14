#pragma once
// The project XML as lines of bytes: read one line at a time, written through a temporary file that
// replaces its target only once it is whole. Nothing is parsed, decoded or re-encoded.
#include "AtomicFile.h"
#include "ProjectPacker.h"
#include "ResultStatus.h"

#include <cstdint>
#include <string>
#include <string_view>

// A longer line is no project line this program understands (Premiere writes short lines); the cap keeps
// memory bounded whatever a damaged or hostile file holds.
constexpr size_t kMaxXmlLineBytes = 16 * 1024 * 1024;
// An element spans from the start of its opening line to the line feed of its closing line. Real elements
// stay far below this (a media element with its base64 importer settings, wrapped at 60 columns, holds a few
// kilobytes over 100 to 150 lines): one that grows past it never closed. A line count would refuse real
// elements long before it caught a broken one.
constexpr uint64_t kMaxXmlElementBytes = 16 * 1024 * 1024;

enum class XmlLineRead
{
    Line,
    End,
    Failed
};

class XmlLineReader
{
public:
    // In text mode, as the system's text-mode reading does, a CR right before a line feed is dropped and a
    // byte 0x1A ends the file; otherwise every byte but the line feed stays part of its line.
    explicit XmlLineReader(const std::wstring& path, bool textMode = false);
    // Owns `fd`: a regular file is read from its start whatever its offset, a pipe (which another thread
    // writes into) as it comes, with `size` 0.
    XmlLineReader(int fd, bool textMode);
    ~XmlLineReader();
    XmlLineReader(const XmlLineReader&) = delete;
    XmlLineReader& operator=(const XmlLineReader&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    uint64_t size() const { return m_size; }
    // Bytes consumed so far, the line feeds of the lines returned included.
    uint64_t position() const { return m_position; }
    // Where the line last returned began.
    uint64_t lineStart() const { return m_lineStart; }
    // Whether the lines from the one that began at `elementStart` up to the last one returned hold more than
    // kMaxXmlElementBytes.
    bool elementTooLarge(uint64_t elementStart) const
    {
        return m_position - elementStart > kMaxXmlElementBytes;
    }
    // The next line without its line feed. Failed for a read error or a line over kMaxXmlLineBytes;
    // `failure` then says which.
    XmlLineRead next(std::string& line);
    const ResultStatus& failure() const { return m_failure; }
    // Drops what is left; from a pipe it is read, so a writer into it never waits on a reader that stopped.
    void skipToEnd();

private:
    bool fill();

    int m_fd = -1;
    bool m_regularFile = false;
    bool m_textMode = false;
    bool m_ended = false;
    uint64_t m_size = 0;
    uint64_t m_readOffset = 0;
    uint64_t m_position = 0;
    uint64_t m_lineStart = 0;
    uint64_t m_lineNumber = 0;
    std::string m_buffer;
    size_t m_start = 0;
    ResultStatus m_failure;
};

// Writes each line followed by one line feed, so CR LF lines keep their CR and a last line gets its LF. The
// rewritten XML is a work file of the Cache folder, packed into the user's project right after: it is not
// forced to disk on its own. Given a packer, every line also goes to the project being packed.
class XmlLineWriter
{
public:
    explicit XmlLineWriter(const std::wstring& path, ProjectPacker* alsoPack = nullptr)
        : m_file(path, false), m_packer(alsoPack)
    {
    }
    bool good() const { return m_file.good(); }
    const ResultStatus& status() const { return m_file.status(); }
    void writeLine(std::string_view line)
    {
        m_file.write(line);
        m_file.write("\n");
        if (m_packer != nullptr)
        {
            m_packer->write(line);
            m_packer->write("\n");
        }
    }
    [[nodiscard]] ResultStatus commit() { return m_file.commit(); }

private:
    AtomicFileWriter m_file;
    ProjectPacker* m_packer;
};
