#pragma once
// The host's basic suite: it hands out the registered suite tables by (name, version), refuses the ones a
// fault names, and counts acquisitions and releases per (calling module, name, version), so a suite a
// plug-in never releases shows at the end. The calling module is found from the return address of the
// basic suite's own functions, which is why every suite entry is a separate, non-inlined function.
#include "Journal.h"
#include "host/common/basic_suite.h"

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace hostsim
{
struct SuiteKey
{
    std::string name;
    int32_t version = 0;
    auto operator<=>(const SuiteKey&) const = default;
};

struct SuiteBalance
{
    std::string module;
    SuiteKey suite;
    int64_t acquired = 0;
    int64_t released = 0;
};

class SuiteRegistry
{
public:
    // One registry serves the process's basic suite at a time; a second one while the first lives is refused
    // by `table()` returning null for it.
    explicit SuiteRegistry(Journal& journal);
    ~SuiteRegistry();
    SuiteRegistry(const SuiteRegistry&) = delete;
    SuiteRegistry& operator=(const SuiteRegistry&) = delete;

    // The basic suite to hand to plug-ins; null when another registry is active in this process.
    const SPBasicSuite* table() const;

    void add(const std::string& name, int32_t version, const void* functions);
    void refuse(const std::string& name, int32_t version);
    void refuseAll() { m_refuseAll = true; }
    // After shut-down every acquisition is flagged; the tables stay mapped.
    void setShutDown(bool shutDown) { m_shutDown = shutDown; }

    int32_t acquire(const std::string& module, const char* name, int32_t version, const void** suite);
    int32_t release(const std::string& module, const char* name, int32_t version);

    std::vector<SuiteBalance> balances() const;
    int64_t acquisitions(const std::string& name, int32_t version) const;
    // Journals `suite.unbalanced` for every (module, name, version) whose count is not even, unless that
    // suite is in `tolerated`; returns the number found.
    size_t reportUnbalanced(const std::set<SuiteKey>& tolerated = {});

private:
    Journal& m_journal;
    mutable std::mutex m_mutex;
    std::map<SuiteKey, const void*> m_suites;
    std::set<SuiteKey> m_refused;
    std::map<std::tuple<std::string, std::string, int32_t>, SuiteBalance> m_counts;
    bool m_refuseAll = false;
    bool m_shutDown = false;
    bool m_active = false;
};
} // namespace hostsim
