/*
 * Declares the four-byte version record and the byte codes of the host applications, with
 * functions that render both as narrow or wide text.
 */
#pragma once
// Packed versions and host-application names, as shown in logs and windows.
#include <cstdint>
#include <string>

struct VersionInfo
{
    uint8_t major = 0;
    uint8_t minor = 0;
    uint8_t patch = 0;
    uint8_t beta = 0;
};
// The build fails if a field is added or widened, which keeps the record at exactly four one-byte
// fields.
static_assert(sizeof(VersionInfo) == 4);

// versionToString prints the "Unknown Version" form for this major and leaves the major itself
// out.
constexpr uint8_t kUnknownVersionMajor = 255;

using HostApp = uint8_t;
namespace HostApps
{
constexpr HostApp Unknown = 0;
constexpr HostApp PremierePro = 1;
constexpr HostApp PremiereElements = 2;
constexpr HostApp AfterEffects = 3;
constexpr HostApp MediaEncoder = 4;
constexpr HostApp CottonWood = 5;
constexpr HostApp Prelude = 6;
constexpr HostApp SpeedGrade = 7;
constexpr HostApp Audition = 8;
constexpr HostApp CharacterAnimator = 9;
// This is the last index of getHostAppName's name table. A new code needs a matching name there,
// or it prints as a plain number.
constexpr HostApp Desktop = 10;
} // namespace HostApps

std::string versionToString(const VersionInfo& version);
std::wstring versionToWString(const VersionInfo& version);
std::string getHostAppName(HostApp host);
std::wstring getHostAppNameW(HostApp host);
