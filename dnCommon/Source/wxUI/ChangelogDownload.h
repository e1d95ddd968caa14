#pragma once
// The two halves of the update check's work, apart from its thread: fetching the changelog archive and
// reading the latest build number out of it. Both are bounded in time and size and never show anything;
// they say why they failed so the check can log it.
#include <cstdint>
#include <functional>
#include <string>

// Gives up after this long, so a silent server can never hold a closing window for long either.
constexpr long kDownloadTimeoutSeconds = 30;
constexpr long kConnectTimeoutSeconds = 10;
// A changelog archive is a few kilobytes; anything far larger is not one.
constexpr int64_t kMaxArchiveBytes = 16 * 1024 * 1024;
constexpr size_t kMaxVersionEntryBytes = 4096;

// True once the caller wants the work abandoned; asked often while a transfer runs.
using CancelCheck = std::function<bool()>;

// Fetches an "http" or "https" address into `path`, redirects included; any other scheme is refused unread.
[[nodiscard]] bool downloadToFile(const std::string& address, const std::wstring& path,
                                  const CancelCheck& cancelled, std::string& why);

// The build number held by the first non-folder entry named exactly `entryName`: leading blanks skipped, the
// digits up to the first other character. 0 with a reason when there is none.
[[nodiscard]] uint32_t readLatestBuild(const std::wstring& archivePath, const std::string& entryName,
                                       const CancelCheck& cancelled, std::string& why);
