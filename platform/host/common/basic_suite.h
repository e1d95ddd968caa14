#pragma once
// The basic suite through which a plug-in acquires every other host suite by name and version. Both host
// APIs (importer and effect) hand the same record to their plug-ins.
#include <cstdint>

extern "C"
{
    // ours: only the two functions the plug-ins call; a host keeps the table alive while the plug-in is
    // loaded.
    struct SPBasicSuite
    {
        // 0 on success, with *suite pointing at the suite's function table.
        int32_t (*AcquireSuite)(const char* name, int32_t version, const void** suite);
        int32_t (*ReleaseSuite)(const char* name, int32_t version);
    };
}

namespace host
{
constexpr int32_t kSPNoError = 0;
constexpr int32_t kSPSuiteNotFoundError = 0x53214664; // ours: 'S!Fd'
} // namespace host
