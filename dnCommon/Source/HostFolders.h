#pragma once
// Where the host applications keep their plug-ins, a bounded search for files by name, and the space the
// caches take. Fixed install paths sit below the system root (corvanta::os::systemRoot()). Stateless apart
// from the executable-folder override; callable from any thread.
#include "ResultStatus.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr int kMaxSearchDepth = 20;

// The folder of the running executable, without a trailing separator (the root folder gives an empty text).
[[nodiscard]] ResultStatus getExeFolder(std::wstring& out);
// The executable's folder as a host simulator or a test names it; nullopt returns to the real one.
void setExeFolderOverride(std::optional<std::wstring> folder);
// The text of the executable's folder up to and including its first separator.
[[nodiscard]] ResultStatus getExeDrive(std::wstring& out);

// The fixed path below the system root for a Windows path given without its drive, e.g. "Program
// Files/Adobe".
std::wstring systemRootPath(const std::wstring& relative);

// Adobe's shared MediaCore plug-in folder; `out` is written only when a folder is found.
[[nodiscard]] ResultStatus getMediaCoreFolder(std::wstring& out, std::wstring& trace);
// Appends the plug-in folders of the installed Premiere Pro, Media Encoder and After Effects.
void getHostPluginFolders(ResultStatus& status, std::vector<std::wstring>& folders, std::wstring& trace);

// Appends to results[i] the full path of every file or folder below `folder` named exactly names[i], down to
// kMaxSearchDepth levels. Entries are visited in name order. Throws std::out_of_range when results has fewer
// lists than names.
void findFilesRecursively(const std::wstring& folder, const std::vector<std::wstring>& names,
                          std::vector<std::vector<std::wstring>>& results, int depth);

// Bytes taken by the entries directly inside the two cache folders; an entry whose size cannot be read counts
// 0.
int64_t getCacheSpaceTaken();
