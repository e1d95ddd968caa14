#pragma once
// Per-user folder layout and small file and folder operations. Stateless; callable from any thread.
// Paths are wide, joined with getPathSeparator(); failures come back in a ResultStatus.
#include "ResultStatus.h"

#include <string>
#include <vector>

constexpr size_t kMaxPathLength = 260;
constexpr int kMaxRemoveDepth = 50;

[[nodiscard]] ResultStatus getUserHomeFolder(std::wstring& out);
[[nodiscard]] ResultStatus getAppDataFolder(std::wstring& out);
[[nodiscard]] ResultStatus getProductFolder(std::wstring& out);
[[nodiscard]] ResultStatus getProductLogsFolder(std::wstring& out, const std::wstring& folderName = L"Logs");
[[nodiscard]] ResultStatus getCacheFolder(std::wstring& out);
[[nodiscard]] ResultStatus getManualCacheFolder(std::wstring& out);
[[nodiscard]] ResultStatus getOptionsFilePath(std::wstring& out);

[[nodiscard]] ResultStatus createDirectory(const std::wstring& path);
[[nodiscard]] ResultStatus createDirectoryRecursively(const std::wstring& path);

// Moves never replace an existing target.
[[nodiscard]] ResultStatus moveFile(const std::wstring& oldPath, const std::wstring& newPath);
[[nodiscard]] ResultStatus moveFolder(const std::wstring& source, const std::wstring& destination);
[[nodiscard]] ResultStatus copyFile(const std::wstring& source, const std::wstring& destination);
[[nodiscard]] ResultStatus removeFile(const std::wstring& path);
[[nodiscard]] ResultStatus removeDirectory(const std::wstring& path);
// Symbolic links inside the folder are removed as links; what they point to is never touched.
[[nodiscard]] ResultStatus removeFolderRecursif(const std::wstring& path, int depth, bool removeItself);
[[nodiscard]] ResultStatus removeFolder(const std::wstring& path);
[[nodiscard]] ResultStatus cleanFolder(const std::wstring& path);

bool pathExists(const std::wstring& path);
bool isFolder(const std::wstring& path);
const std::wstring& getPathSeparator();
void listFolder(const std::wstring& folder, std::vector<std::wstring>& entries);
std::wstring getParentFolder(const std::wstring& path);
// The name after the last '/' or '\\', without its extension unless `keepExtension`; empty for an empty path
// or one ending in a separator. A '.' in the last position starts no extension.
std::wstring getFilenameFromPath(const std::wstring& path, bool keepExtension = false);

// Narrow UTF-8 form of a wide path, for the system calls.
std::string toSystemPath(const std::wstring& path);
