/*
 * Acquires host suites through the basic suite and releases them. SuiteHandler keeps each name and
 * version it acquired and releases them in reverse order when it is destroyed. ScopedSuite holds a
 * single suite for its own lifetime.
 */
#include "SuiteHandler.h"

#include "host/effect/effect_params.h"

SuiteHandler::~SuiteHandler()
{
    // The last suite acquired is released first.
    for (auto it = m_acquired.rbegin(); it != m_acquired.rend(); ++it)
        m_basicSuite->ReleaseSuite(it->first.c_str(), it->second);
}

const void* SuiteHandler::acquire(const char* name, int32_t version)
{
    // A cached table is reused only for the same name and the same version; another version of the
    // same suite is acquired separately.
    for (size_t i = 0; i < m_acquired.size(); ++i)
        if (m_acquired[i].first == name && m_acquired[i].second == version)
            return m_tables[i];
    if (m_basicSuite == nullptr)
        throw int32_t(PF_Err_BAD_CALLBACK_PARAM);
    const void* table = nullptr;
    // A refused suite is thrown before it is recorded, so the destructor never releases it.
    if (m_basicSuite->AcquireSuite(name, version, &table) != 0 || table == nullptr)
        throw int32_t(PF_Err_BAD_CALLBACK_PARAM);
    // Both vectors grow together, so index i of m_tables belongs to index i of m_acquired.
    m_acquired.emplace_back(name, version);
    m_tables.push_back(table);
    return table;
}

ScopedSuite::ScopedSuite(const PF_InData* in_data, PF_OutData* out_data, const char* name, int32_t version)
    : m_basicSuite(in_data->pica_basicP), m_name(name), m_version(version)
{
    if (m_basicSuite != nullptr && m_basicSuite->AcquireSuite(name, version, &m_table) == 0 &&
        m_table != nullptr)
        return;
    m_table = nullptr;
    if (out_data != nullptr)
    {
        out_data->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
        in_data->utils->ansi_sprintf(out_data->return_msg, "%s", "Not able to acquire AEFX Suite.");
    }
    throw int32_t(PF_Err_MISSING_SUITE);
}

ScopedSuite::~ScopedSuite()
{
    // Only a suite that was actually acquired is released.
    if (m_table != nullptr)
        m_basicSuite->ReleaseSuite(m_name, m_version);
}
