/*
 * Turns a packed VersionInfo or a HostApp byte into display text. The wide variants build the
 * narrow text first and then widen it byte by byte through stringToWString.
 */
#include "VersionInfo.h"

#include "StringUtils.h"

#include <array>

std::string versionToString(const VersionInfo& version)
{
    std::string text;
    // A major of 255 marks an unknown version and is left out of the text. For example {255,3,1,0}
    // gives "Unknown Version. Infos : 3.1", while {2,3,1,4} gives "2.3.1.beta4".
    if (version.major != kUnknownVersionMajor)
        text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
               std::to_string(version.patch);
    else
        text =
            "Unknown Version. Infos : " + std::to_string(version.minor) + "." + std::to_string(version.patch);
    if (version.beta != 0)
        text += ".beta" + std::to_string(version.beta);
    return text;
}

std::wstring versionToWString(const VersionInfo& version)
{
    return stringToWString(versionToString(version));
}

std::string getHostAppName(HostApp host)
{
    static constexpr std::array<const char*, 11> kNames = {
        "Unknown",     "Premiere Pro", "Premiere Elements", "After Effects", "Adobe Media Encoder",
        "Cotton Wood", "Prelude",      "Speed Grade",       "Audition",      "Character Animator",
        "Desktop"};
    // Bytes 0 to 10 index this table in HostApps order. Any larger byte, for example 42, comes
    // back as its decimal text "42".
    if (host < kNames.size())
        return kNames[host];
    return std::to_string(host);
}

std::wstring getHostAppNameW(HostApp host)
{
    return stringToWString(getHostAppName(host));
}
