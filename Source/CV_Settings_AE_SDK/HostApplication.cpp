/*
 * Tells Premiere Pro, After Effects and other hosts apart by the host's application id, and maps
 * the effect API version the host reports to an After Effects release through a table kept newest
 * first. The table is read in two ways: its first row marks the newest API known, and the rest are
 * matched exactly.
 */
#include "HostApplication.h"

#include <array>

namespace
{
struct VersionRow
{
    VersionInfo host;
    uint32_t api;
};
// Packs major into the high 16 bits and minor into the low 16, so api(13, 25) is 13 * 65536 + 25 =
// 851993, and shifting by 16 and masking with 0xFFFF gets both back.
constexpr uint32_t api(uint32_t major, uint32_t minor)
{
    return major * 65536 + minor;
}
// Rows must stay newest first, since row 0 is taken as the newest API known; a newer release goes
// at the front, with the count in the type raised to match.
constexpr std::array<VersionRow, 21> hostVersionTable = {{
    {{18, 2, 0, 0}, api(13, 25)}, {{18, 0, 0, 0}, api(13, 24)}, {{17, 7, 0, 0}, api(13, 23)},
    {{17, 6, 0, 0}, api(13, 22)}, {{17, 5, 0, 0}, api(13, 21)}, {{17, 1, 0, 0}, api(13, 20)},
    {{17, 0, 0, 0}, api(13, 18)}, {{16, 1, 0, 0}, api(13, 17)}, {{16, 0, 0, 0}, api(13, 16)},
    {{15, 0, 0, 0}, api(13, 15)}, {{14, 1, 0, 0}, api(13, 14)}, {{14, 0, 0, 0}, api(13, 13)},
    {{13, 8, 0, 0}, api(13, 11)}, {{13, 6, 0, 0}, api(13, 10)}, {{13, 5, 0, 0}, api(13, 9)},
    {{13, 0, 0, 0}, api(13, 7)},  {{12, 2, 0, 0}, api(13, 6)},  {{12, 1, 0, 0}, api(13, 5)},
    {{12, 0, 0, 0}, api(13, 4)},  {{11, 0, 1, 0}, api(13, 3)},  {{11, 0, 0, 0}, api(13, 2)},
}};
} // namespace

HostApp hostAppOf(const PF_InData* in_data)
{
    if (in_data->appl_id == PF_APPL_ID_PREMIERE)
        return HostApps::PremierePro;
    if (in_data->appl_id == PF_APPL_ID_AFTER_EFFECTS)
        return HostApps::AfterEffects;
    return HostApps::Unknown;
}

int32_t hostKindOf(HostApp host)
{
    if (host == HostApps::PremierePro)
        return 2;
    if (host == HostApps::AfterEffects)
        return 1;
    return 0;
}

VersionInfo getHostVersionFromApiVersion(const PF_InData* in_data)
{
    const int16_t major = in_data->version_major;
    const int16_t minor = in_data->version_minor;
    const auto newest = hostVersionTable[0].api;
    const auto newestMajor = int16_t(newest >> 16);
    const auto newestMinor = int16_t(newest & 0xFFFF);
    // Anything past the first row, such as 13.26 or 14.0, is reported as an unknown newer release
    // that keeps the reported API numbers.
    if (major > newestMajor || (major == newestMajor && minor > newestMinor))
        return {kUnknownVersionMajor, uint8_t(major), uint8_t(minor), 0};
    for (const VersionRow& row : hostVersionTable)
        if (int16_t(row.api >> 16) == major && int16_t(row.api & 0xFFFF) == minor)
            return row.host;
    // A version older than the table or in a gap of it, such as 13.12, gives the all-zero
    // VersionInfo.
    return {};
}
