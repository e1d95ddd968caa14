#pragma once
// The logger of one module: a level threshold (off by default) and a log file written one line at a time.
#include "ResultStatus.h"
#include "VersionInfo.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

enum class LogLevel : int
{
    Trace = 0,
    Debug = 1,
    Info = 2,
    Warn = 3,
    Err = 4,
    Desactivated = 5
};

extern const std::array<const char*, 6> logLevelNames;
extern const std::array<const wchar_t*, 5> logLevelTags;

using FolderProvider = std::function<std::vector<std::wstring>()>;

struct dnLogger
{
    std::wstring logFolder;
    std::wstring logFilePath;
    std::mutex mutex;
    std::atomic<int> level{static_cast<int>(LogLevel::Desactivated)};
    std::atomic<bool> fileLogging{false};
    std::atomic<int64_t> startTime{0};
    FolderProvider folderProvider;
};

dnLogger& theLogger();

inline bool isLogLevelEnabled(LogLevel level)
{
    return static_cast<int>(level) >= theLogger().level.load(std::memory_order_relaxed);
}

void logMessage(const std::wstring& message, LogLevel level, const char* sourceFile, const char* function);
// The line as written to the file, for a given elapsed time, thread and processor.
std::wstring formatLogLine(int64_t micros, LogLevel level, uint32_t threadId, uint32_t processor,
                           const char* sourceFile, const char* function, const std::wstring& message);

void initLogging(LogLevel level, const std::wstring& logFileName, HostApp host, const VersionInfo& hostVersion,
                 FolderProvider provider);
void startLogging(LogLevel level, const std::wstring& logFileName, HostApp host, const std::string& hostVersion,
                  FolderProvider provider);
// Level DESACTIVATED and no file: the logger's start state, apart from its cached folder and path.
void stopLogging();
std::unique_lock<std::mutex> lockLog();

[[nodiscard]] ResultStatus getLogFolder(std::wstring& out);
[[nodiscard]] ResultStatus getFinalLogFolder(std::wstring& out);

// Nanoseconds of the monotonic clock, the time base of log lines.
int64_t currentTimeNanos();
// Appends UTF-8 text to a file; false when it cannot be opened or written.
bool appendToFile(const std::wstring& path, const std::string& utf8);
