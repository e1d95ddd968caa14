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

// Writes one line; callers go through DN_LOG, which skips building the text when the level is off.
void logMessage(const std::wstring& message, LogLevel level, const char* sourceFile, const char* function);

// The one front door of logging: the message (everything after `function`, any expression giving a
// std::wstring) is evaluated only when `level` is on, so a line costs one relaxed load while logging is off.
// DN_LOG_FROM names the source file itself, for lines that keep the name of the module they belong to.
// A build defining CORVANTA_LOG_CALLS_REMOVED compiles every call away, the reference that shows what
// logging off costs.
#if defined(CORVANTA_LOG_CALLS_REMOVED)
#define DN_LOG_FROM(level, sourceFile, function, ...)                                                        \
    do                                                                                                       \
    {                                                                                                        \
        if constexpr (false)                                                                                 \
            logMessage((__VA_ARGS__), (level), (sourceFile), (function));                                    \
    } while (false)
#else
#define DN_LOG_FROM(level, sourceFile, function, ...)                                                        \
    do                                                                                                       \
    {                                                                                                        \
        if (const LogLevel dnLogLevel = (level); isLogLevelEnabled(dnLogLevel))                              \
            logMessage((__VA_ARGS__), dnLogLevel, (sourceFile), (function));                                 \
    } while (false)
#endif
#define DN_LOG(level, function, ...) DN_LOG_FROM(level, __FILE__, function, __VA_ARGS__)

// The line as written to the file, for a given elapsed time, thread and processor.
std::wstring formatLogLine(int64_t micros, LogLevel level, uint32_t threadId, uint32_t processor,
                           const char* sourceFile, const char* function, const std::wstring& message);

void initLogging(LogLevel level, const std::wstring& logFileName, HostApp host,
                 const VersionInfo& hostVersion, FolderProvider provider);
void startLogging(LogLevel level, const std::wstring& logFileName, HostApp host,
                  const std::string& hostVersion, FolderProvider provider);
// Level DESACTIVATED and no file: the logger's start state, apart from its cached folder and path.
void stopLogging();
std::unique_lock<std::mutex> lockLog();

[[nodiscard]] ResultStatus getLogFolder(std::wstring& out);
[[nodiscard]] ResultStatus getFinalLogFolder(std::wstring& out);

// Nanoseconds of the monotonic clock, the time base of log lines.
int64_t currentTimeNanos();
// Appends UTF-8 text to a file; false when it cannot be opened or written.
bool appendToFile(const std::wstring& path, const std::string& utf8);
