#pragma once
// The process-wide product description: names of the product's folders and files, version and build.
#include "VersionInfo.h"

#include <cstdint>
#include <string>

struct ProductInfo
{
    uint32_t productVersion = 0; // a packed VersionInfo
    uint32_t buildNumber = 0;
    std::wstring displayName;
    std::wstring productFolderName;
    std::wstring optionsFileName;
    std::wstring commandFileName;
};

// Written once by the first start-up step, then only read, without a lock, by every thread.
void initProductInfo();
const ProductInfo& productInfo();
VersionInfo productVersionInfo();
uint32_t packVersion(const VersionInfo& version);
VersionInfo unpackVersion(uint32_t packed);
