#pragma once
// Host suites for the length of one command. Every suite is acquired at its first use and released when the
// handler ends; a host that gives no basic suite, or refuses a suite, makes the handler throw the integer
// 516, which the entry point hands back to the host.
#include "host/effect/effect_api.h"

#include <string>
#include <utility>
#include <vector>

class SuiteHandler
{
public:
    explicit SuiteHandler(SPBasicSuite* basicSuite) : m_basicSuite(basicSuite) {}
    ~SuiteHandler();
    SuiteHandler(const SuiteHandler&) = delete;
    SuiteHandler& operator=(const SuiteHandler&) = delete;

    template <typename Suite> const Suite& get(const char* name, int32_t version)
    {
        return *static_cast<const Suite*>(acquire(name, version));
    }

private:
    const void* acquire(const char* name, int32_t version);

    SPBasicSuite* m_basicSuite;
    std::vector<std::pair<std::string, int32_t>> m_acquired;
    std::vector<const void*> m_tables;
};

// One suite acquired for a scope. A refusal is shown to the user ("Not able to acquire AEFX Suite.", with
// the error-message flag) and thrown as the integer 13.
class ScopedSuite
{
public:
    ScopedSuite(const PF_InData* in_data, PF_OutData* out_data, const char* name, int32_t version);
    ~ScopedSuite();
    ScopedSuite(const ScopedSuite&) = delete;
    ScopedSuite& operator=(const ScopedSuite&) = delete;

    template <typename Suite> const Suite& get() const { return *static_cast<const Suite*>(m_table); }

private:
    SPBasicSuite* m_basicSuite;
    const char* m_name;
    int32_t m_version;
    const void* m_table = nullptr;
};
