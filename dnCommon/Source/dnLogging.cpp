/*
 * Runs the process-wide logger. theLogger holds one dnLogger with the level, the start time, the
 * file path, the cached log folder and the folder provider. startLogging resolves the log folder
 * and writes a session header before it turns file logging on. logMessage filters by level and
 * builds a pipe-separated line with the elapsed microseconds, thread and processor, then appends
 * it as UTF-8 under the logger's mutex. That mutex also guards logFilePath and logFolder, and
 * lockLog hands it to code that must keep the log files still.
 */
#include "dnLogging.h"

#include "SessionHeader.h"
#include "dnFileSystem.h"
#include "os/System.h"
#include "os/Text.h"

#include <cstdio>
#include <ctime>
#include <memory>

const std::array<const char*, 6> logLevelNames = {"TRACE", "DEBUG", "INFO", "WARN", "ERR", "DESACTIVATED"};
// There is no tag for Desactivated. Each tag is padded to five characters so the columns line up.
const std::array<const wchar_t*, 5> logLevelTags = {L"TRACE", L"DEBUG", L"INFO ", L"WARN ", L"ERR  "};

namespace
{
constexpr size_t kThreadFieldWidth = 5;
constexpr size_t kSourceFieldWidth = 15;

// For example "src/dnLogging.cpp" becomes "dnLogging" followed by six spaces. Longer names are cut
// to 15 characters, and a null pointer gives 15 spaces.
std::wstring sourceFileField(const char* sourceFile)
{
    std::string_view path = sourceFile != nullptr ? sourceFile : "";
    const size_t slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos)
        path.remove_prefix(slash + 1);
    const size_t dot = path.find_last_of('.');
    if (dot != std::string_view::npos)
        path = path.substr(0, dot);
    path = path.substr(0, kSourceFieldWidth);
    std::wstring field(path.begin(), path.end());
    field.resize(kSourceFieldWidth, L' ');
    return field;
}

// Each byte becomes one wide character with no UTF-8 decoding. A null pointer gives an empty text.
std::wstring widenBytes(const char* text)
{
    std::wstring out;
    for (const char* p = text; p != nullptr && *p != '\0'; ++p)
        out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
    return out;
}
} // namespace

dnLogger& theLogger()
{
    static dnLogger logger;
    return logger;
}

int64_t currentTimeNanos()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The clock is monotonic, so only differences between two readings mean anything.
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

bool appendToFile(const std::wstring& path, const std::string& utf8)
{
    // The file is opened in append mode and closed again for every line, so nothing stays buffered
    // between calls.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(toSystemPath(path).c_str(), "ab"), &std::fclose);
    if (!file)
        return false;
    const bool written = std::fwrite(utf8.data(), 1, utf8.size(), file.get()) == utf8.size();
    // release hands the handle to fclose and keeps the deleter from closing it a second time. A
    // failed close, which can mean unflushed data, counts as a failure.
    return (std::fclose(file.release()) == 0) && written;
}

std::wstring formatLogLine(int64_t micros, LogLevel level, uint32_t threadId, uint32_t processor,
                           const char* sourceFile, const char* function, const std::wstring& message)
{
    std::wstring thread = std::to_wstring(threadId);
    // A shorter id is padded to five characters; a longer one is kept whole.
    if (thread.size() < kThreadFieldWidth)
        thread.resize(kThreadFieldWidth, L' ');
    std::wstring line;
    line.reserve(64 + message.size());
    line += std::to_wstring(micros);
    line += L'|';
    // A level outside the tag table falls back to the "ERR  " tag at index 4.
    line += logLevelTags[static_cast<size_t>(level) < logLevelTags.size() ? static_cast<size_t>(level) : 4];
    line += L'|';
    line += thread;
    line += L"|~";
    line += std::to_wstring(processor);
    // A single-digit processor gets a trailing space, so "~3 " lines up with "~12".
    if (processor < 10)
        line += L' ';
    line += L'|';
    line += sourceFileField(sourceFile);
    line += L"| ";
    line += widenBytes(function);
    line += L'|';
    line += message;
    line += L'\n';
    return line;
}

void logMessage(const std::wstring& message, LogLevel level, const char* sourceFile, const char* function)
{
    dnLogger& logger = theLogger();
    if (!isLogLevelEnabled(level) || level == LogLevel::Desactivated)
        return;
    // The time is the number of microseconds since startLogging set startTime.
    const int64_t micros = (currentTimeNanos() - logger.startTime.load()) / 1000;
    const std::wstring line =
        formatLogLine(micros, level, corvanta::os::currentThreadId(), corvanta::os::currentProcessorNumber(),
                      sourceFile, function, message);
    if (!logger.fileLogging.load())
        return;
    const std::string utf8 = corvanta::text::wideToUtf8(line);
    // The lock serialises the appends and keeps logFilePath stable while it is read.
    std::lock_guard lock(logger.mutex);
    appendToFile(logger.logFilePath, utf8);
}

void initLogging(LogLevel level, const std::wstring& logFileName, HostApp host,
                 const VersionInfo& hostVersion, FolderProvider provider)
{
    startLogging(level, logFileName, host, versionToString(hostVersion), std::move(provider));
}

void startLogging(LogLevel level, const std::wstring& logFileName, HostApp host,
                  const std::string& hostVersion, FolderProvider provider)
{
    dnLogger& logger = theLogger();
    std::wstring folder;
    // This runs before the mutex is taken, because getLogFolder locks the same mutex and can
    // itself log.
    const ResultStatus folderStatus = getLogFolder(folder);
    // The provider is stored even when no folder is found, so exportZipLogs still sees it.
    logger.folderProvider = std::move(provider);
    if (folderStatus.failed || folder.empty())
    {
        // Without a log folder there is nowhere safe to write: keep lines off the file system entirely.
        logger.fileLogging = false;
        logger.level = static_cast<int>(level);
        logger.startTime = currentTimeNanos();
        return;
    }
    {
        std::lock_guard lock(logger.mutex);
        logger.logFilePath = folder + getPathSeparator() + logFileName;
        // The header is written before fileLogging is set, so it comes ahead of every line in the
        // file.
        writeSessionHeader(logger.logFilePath,
                           getHostAppNameW(host) + L" " + corvanta::text::utf8ToWide(hostVersion));
    }
    logger.fileLogging = true;
    logger.level = static_cast<int>(level);
    logger.startTime = currentTimeNanos();
}

void stopLogging()
{
    dnLogger& logger = theLogger();
    logger.level = static_cast<int>(LogLevel::Desactivated);
    logger.fileLogging = false;
}

std::unique_lock<std::mutex> lockLog()
{
    return std::unique_lock(theLogger().mutex);
}

ResultStatus getLogFolder(std::wstring& out)
{
    dnLogger& logger = theLogger();
    {
        std::lock_guard lock(logger.mutex);
        if (!logger.logFolder.empty())
        {
            out = logger.logFolder;
            return ResultStatus{};
        }
    }
    // The lock is released before this point, because DN_LOG and getProductLogsFolder run without
    // it. Two threads may both compute the folder; each stores the same path.
    DN_LOG(LogLevel::Info, "getLogFolder", L"Log folder not set yet");
    std::wstring folder;
    ResultStatus status = getProductLogsFolder(folder);
    if (status.failed)
    {
        DN_LOG(LogLevel::Err, "getLogFolder", status.message);
        out.clear();
        return status;
    }
    DN_LOG(LogLevel::Info, "getLogFolder", L"Log folder exists now");
    {
        std::lock_guard lock(logger.mutex);
        logger.logFolder = folder;
    }
    out = folder;
    return status;
}

ResultStatus getFinalLogFolder(std::wstring& out)
{
    std::wstring product;
    ResultStatus status = getProductFolder(product);
    if (status.failed)
    {
        out.clear();
        DN_LOG(LogLevel::Err, "getFinalLogFolder",
               std::wstring(L"Impossible to get or Create CV Cache Folder : ") + status.message);
        return status;
    }
    // A single createDirectory is enough here, because the product folder above was just created.
    out = product + getPathSeparator() + L"Final_Zip_To_Send";
    if (!pathExists(out))
    {
        ResultStatus created = createDirectory(out);
        if (created.failed)
        {
            DN_LOG(LogLevel::Err, "getFinalLogFolder",
                   std::wstring(L"Impossible to create Final Log Zip Folder : ") + created.message);
            return created;
        }
    }
    return status;
}
