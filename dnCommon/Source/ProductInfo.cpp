/*
 * Keeps one process-wide ProductInfo filled from compiled-in constants; the version is stored
 * packed into four bytes and unpacked on request.
 */
#include "ProductInfo.h"

namespace
{
ProductInfo g_productInfo;

constexpr VersionInfo kProductVersion{2, 5, 3, 0};
constexpr uint32_t kBuildNumber = 404;
} // namespace

uint32_t packVersion(const VersionInfo& version)
{
    return uint32_t{version.major} | uint32_t{version.minor} << 8 | uint32_t{version.patch} << 16 |
           uint32_t{version.beta} << 24;
}

VersionInfo unpackVersion(uint32_t packed)
{
    // Each cast keeps the low eight bits of the shifted value, which reverses packVersion exactly.
    return VersionInfo{static_cast<uint8_t>(packed), static_cast<uint8_t>(packed >> 8),
                       static_cast<uint8_t>(packed >> 16), static_cast<uint8_t>(packed >> 24)};
}

void initProductInfo()
{
    g_productInfo.productVersion = packVersion(kProductVersion);
    g_productInfo.buildNumber = kBuildNumber;
    g_productInfo.displayName = L"Corvanta";
    g_productInfo.productFolderName = L"Corvanta";
    g_productInfo.optionsFileName = L"Corvanta_options.ini";
    g_productInfo.commandFileName = L"Corvanta_CmdFile.txt";
}

const ProductInfo& productInfo()
{
    // A helper reached before start-up still finds the product's names rather than empty ones.
    if (g_productInfo.productFolderName.empty())
        initProductInfo();
    return g_productInfo;
}

VersionInfo productVersionInfo()
{
    return unpackVersion(productInfo().productVersion);
}
