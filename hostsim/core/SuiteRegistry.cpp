/*
 * Serves the basic suite through plain C functions that carry no context, so they reach the one
 * active registry through an atomic pointer. The registry counts acquisitions and releases per
 * module, suite name and version; release checks against those counts, and reportUnbalanced
 * journals what differs.
 */
#include "SuiteRegistry.h"

#include "LoadedModule.h"

#include <atomic>

namespace hostsim
{
namespace
{
std::atomic<SuiteRegistry*> s_active{nullptr};

// noinline keeps this a frame of its own, so __builtin_return_address(0) below is its caller's
// call site.
extern "C" __attribute__((noinline)) int32_t basicAcquireSuite(const char* name, int32_t version,
                                                               const void** suite)
{
    const std::string module = callerModule(__builtin_return_address(0));
    SuiteRegistry* registry = s_active.load();
    if (!registry)
    {
        // With no registry active the output is still cleared and the suite reported missing.
        if (suite)
            *suite = nullptr;
        return host::kSPSuiteNotFoundError;
    }
    return registry->acquire(module, name, version, suite);
}

extern "C" __attribute__((noinline)) int32_t basicReleaseSuite(const char* name, int32_t version)
{
    const std::string module = callerModule(__builtin_return_address(0));
    SuiteRegistry* registry = s_active.load();
    return registry ? registry->release(module, name, version) : host::kSPSuiteNotFoundError;
}

const SPBasicSuite s_basicSuite{basicAcquireSuite, basicReleaseSuite};
} // namespace

SuiteRegistry::SuiteRegistry(Journal& journal) : m_journal(journal)
{
    SuiteRegistry* none = nullptr;
    // Claims the slot only if it is empty; a second registry keeps m_active false, so its table is
    // null and its destructor leaves the first one in place.
    m_active = s_active.compare_exchange_strong(none, this);
    if (!m_active)
        m_journal.violation("process.second_host", "another host already serves the basic suite");
}

SuiteRegistry::~SuiteRegistry()
{
    if (m_active)
        s_active.store(nullptr);
}

const SPBasicSuite* SuiteRegistry::table() const
{
    return m_active ? &s_basicSuite : nullptr;
}

void SuiteRegistry::add(const std::string& name, int32_t version, const void* functions)
{
    std::lock_guard lock(m_mutex);
    m_suites[{name, version}] = functions;
}

void SuiteRegistry::refuse(const std::string& name, int32_t version)
{
    std::lock_guard lock(m_mutex);
    m_refused.insert({name, version});
}

int32_t SuiteRegistry::acquire(const std::string& module, const char* name, int32_t version,
                               const void** suite)
{
    if (!name || !suite)
    {
        m_journal.violation("suite.bad_arguments", "AcquireSuite with a null name or output");
        return host::kSPSuiteNotFoundError;
    }
    *suite = nullptr;
    // *suite was just cleared, so every refusal below leaves the caller's pointer null.
    const SuiteKey key{name, version};
    std::lock_guard lock(m_mutex);
    // Acquiring after shutdown is journalled but still served.
    if (m_shutDown)
        m_journal.violation("suite.after_shutdown",
                            "AcquireSuite " + key.name + " v" + std::to_string(version));
    const auto found = m_suites.find(key);
    // A refusal is journalled as a note, not a violation.
    if (m_refuseAll || m_refused.contains(key) || found == m_suites.end())
    {
        m_journal.note("suite.refused", key.name + " v" + std::to_string(version) + " to " + module);
        return host::kSPSuiteNotFoundError;
    }
    // Counts are kept per module, so two plug-ins acquiring one suite are balanced separately.
    auto& count = m_counts[{module, key.name, version}];
    count.module = module;
    count.suite = key;
    ++count.acquired;
    *suite = found->second;
    return host::kSPNoError;
}

int32_t SuiteRegistry::release(const std::string& module, const char* name, int32_t version)
{
    if (!name)
    {
        m_journal.violation("suite.bad_arguments", "ReleaseSuite with a null name");
        return host::kSPSuiteNotFoundError;
    }
    std::lock_guard lock(m_mutex);
    auto found = m_counts.find({module, name, version});
    // A module may release at most what it acquired: after two acquisitions and two releases, a
    // third release is a violation.
    if (found == m_counts.end() || found->second.released >= found->second.acquired)
    {
        m_journal.violation("suite.release_unacquired",
                            std::string(name) + " v" + std::to_string(version) + " by " + module);
        return host::kSPSuiteNotFoundError;
    }
    ++found->second.released;
    return host::kSPNoError;
}

std::vector<SuiteBalance> SuiteRegistry::balances() const
{
    std::lock_guard lock(m_mutex);
    std::vector<SuiteBalance> all;
    // The counts are copied under the lock, so the callers below iterate without holding it.
    for (const auto& [key, balance] : m_counts)
        all.push_back(balance);
    return all;
}

int64_t SuiteRegistry::acquisitions(const std::string& name, int32_t version) const
{
    int64_t total = 0;
    // Sums over every module that acquired this name and version.
    for (const auto& b : balances())
        if (b.suite.name == name && b.suite.version == version)
            total += b.acquired;
    return total;
}

size_t SuiteRegistry::reportUnbalanced(const std::set<SuiteKey>& tolerated)
{
    size_t found = 0;
    for (const auto& b : balances())
    {
        // tolerated matches name and version for any module; a suite acquired 3 times and released
        // once gives one violation reporting both counts.
        if (b.acquired == b.released || tolerated.contains(b.suite))
            continue;
        ++found;
        m_journal.violation("suite.unbalanced", b.suite.name + " v" + std::to_string(b.suite.version) +
                                                    " by " + b.module + ": acquired " +
                                                    std::to_string(b.acquired) + ", released " +
                                                    std::to_string(b.released));
    }
    return found;
}
} // namespace hostsim
