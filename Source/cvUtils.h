#pragma once
// The product's preset folders and the start-up moves of files left by older versions. The product
// description itself lives beneath, in the common services, and comes along for callers of either.
#include "ProductInfo.h"
#include "ResultStatus.h"

#include <string>
#include <vector>

[[nodiscard]] ResultStatus getPresetFolder(std::wstring& out);
std::vector<std::wstring> getPresetFolderList();
[[nodiscard]] ResultStatus transferOldIniOptionsFile();
[[nodiscard]] ResultStatus transferOldPresetFolder();
// Removes the cache and log folders that versions before this one kept directly in the maker's folder.
void deleteOldFolders();
