#pragma once
// What the simulated host saw: calls into the plug-ins, notes, warnings and violations, in order. A
// violation fails the test that drives the host unless the test declared it with expectViolation.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace hostsim
{
enum class Severity
{
    Call,
    Note,
    Message,
    Warning,
    Violation,
};

const char* severityName(Severity severity);

struct JournalEntry
{
    uint64_t sequence = 0;
    Severity severity = Severity::Note;
    std::string id;     // e.g. "heap.double_dispose", "entry.exception", "call.xImportEntry"
    std::string detail; // free text
    int32_t thread = 0; // the OS thread id of the recording thread
};

class Journal
{
public:
    void record(Severity severity, std::string id, std::string detail);
    void call(std::string id, std::string detail)
    {
        record(Severity::Call, std::move(id), std::move(detail));
    }
    void note(std::string id, std::string detail)
    {
        record(Severity::Note, std::move(id), std::move(detail));
    }
    void message(std::string id, std::string detail)
    {
        record(Severity::Message, std::move(id), std::move(detail));
    }
    void warning(std::string id, std::string detail)
    {
        record(Severity::Warning, std::move(id), std::move(detail));
    }
    void violation(std::string id, std::string detail)
    {
        record(Severity::Violation, std::move(id), std::move(detail));
    }

    // Declares a violation the test provokes on purpose; it then no longer counts as unexpected.
    void expectViolation(const std::string& id);

    std::vector<JournalEntry> entries() const;
    std::vector<JournalEntry> entries(const std::string& id) const;
    size_t count(const std::string& id) const;
    std::vector<JournalEntry> unexpectedViolations() const;
    // The last `n` entries as text lines, for a hang report or a failed test.
    std::vector<std::string> tail(size_t n) const;
    // One line per unexpected violation, empty when clean.
    std::string violationSummary() const;

    // One JSON object per line; false when the file cannot be written.
    bool writeJsonLines(const std::filesystem::path& path) const;

    static std::string format(const JournalEntry& entry);

private:
    mutable std::mutex m_mutex;
    std::vector<JournalEntry> m_entries;
    std::set<std::string> m_expected;
    uint64_t m_next = 1;
};
} // namespace hostsim
