/*
 * Keeps entries in a vector under one mutex. Each record gets the next sequence number, readers
 * take copies, and the text and JSON writers format those copies outside the lock.
 */
#include "Journal.h"

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace hostsim
{
const char* severityName(Severity severity)
{
    switch (severity)
    {
    case Severity::Call:
        return "call";
    case Severity::Note:
        return "note";
    case Severity::Message:
        return "message";
    case Severity::Warning:
        return "warning";
    case Severity::Violation:
        return "violation";
    }
    return "?";
}

void Journal::record(Severity severity, std::string id, std::string detail)
{
    // The thread id needs no shared state, so it is read before the lock is taken.
    const auto thread = int32_t(gettid());
    std::lock_guard lock(m_mutex);
    // Numbers start at 1 and are assigned under the lock, so their order is the order of recording
    // across all threads.
    m_entries.push_back({m_next++, severity, std::move(id), std::move(detail), thread});
}

void Journal::expectViolation(const std::string& id)
{
    std::lock_guard lock(m_mutex);
    m_expected.insert(id);
}

std::vector<JournalEntry> Journal::entries() const
{
    std::lock_guard lock(m_mutex);
    return m_entries;
}

std::vector<JournalEntry> Journal::entries(const std::string& id) const
{
    std::lock_guard lock(m_mutex);
    std::vector<JournalEntry> found;
    for (const auto& e : m_entries)
        if (e.id == id)
            found.push_back(e);
    return found;
}

size_t Journal::count(const std::string& id) const
{
    return entries(id).size();
}

std::vector<JournalEntry> Journal::unexpectedViolations() const
{
    std::lock_guard lock(m_mutex);
    std::vector<JournalEntry> found;
    for (const auto& e : m_entries)
        if (e.severity == Severity::Violation && !m_expected.contains(e.id))
            found.push_back(e);
    return found;
}

std::vector<std::string> Journal::tail(size_t n) const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> lines;
    // With 10 entries and n = 3 the lines start at index 7; an n above the size yields every
    // entry.
    const size_t first = m_entries.size() > n ? m_entries.size() - n : 0;
    for (size_t i = first; i < m_entries.size(); ++i)
        lines.push_back(format(m_entries[i]));
    return lines;
}

std::string Journal::violationSummary() const
{
    std::string text;
    // unexpectedViolations takes the lock itself and format is static, so this method holds no
    // lock of its own.
    for (const auto& e : unexpectedViolations())
        text += format(e) + "\n";
    return text;
}

std::string Journal::format(const JournalEntry& entry)
{
    std::ostringstream line;
    line << '#' << entry.sequence << " [" << severityName(entry.severity) << "] " << entry.id;
    if (!entry.detail.empty())
        line << ": " << entry.detail;
    return line.str();
}

namespace
{
std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    // Read as unsigned, so bytes from 0x80 up pass through unchanged instead of counting as
    // negative and being escaped.
    for (const unsigned char c : text)
    {
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += char(c);
        }
        else if (c < 0x20)
        {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        }
        else
            out += char(c);
    }
    return out + "\"";
}
} // namespace

bool Journal::writeJsonLines(const std::filesystem::path& path) const
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    // entries() returns a copy, so the file is written without holding the mutex.
    for (const auto& e : entries())
        out << "{\"seq\":" << e.sequence << ",\"severity\":" << jsonString(severityName(e.severity))
            << ",\"id\":" << jsonString(e.id) << ",\"detail\":" << jsonString(e.detail)
            << ",\"thread\":" << e.thread << "}\n";
    // Flushing last makes a failed write anywhere in the loop show as false.
    return bool(out.flush());
}
} // namespace hostsim
