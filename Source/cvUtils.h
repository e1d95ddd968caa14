#pragma once
// The process-wide product description and the start-up moves of files left by older versions.
#include "ResultStatus.h"
#include "VersionInfo.h"

#include <cstdint>
#include <string>
#include <vector>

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

[[nodiscard]] ResultStatus getPresetFolder(std::wstring& out);
std::vector<std::wstring> getPresetFolderList();
[[nodiscard]] ResultStatus transferOldIniOptionsFile();
[[nodiscard]] ResultStatus transferOldPresetFolder();
// Removes the cache and log folders that versions before this one kept directly in the maker's folder.
void deleteOldFolders();
