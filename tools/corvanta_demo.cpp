// Shows what the common services do at a deliverable's start, in the profile USERPROFILE names.
#include "cvUtils.h"
#include "dnFileSystem.h"
#include "dnLogging.h"
#include "os/Text.h"

#include <cstdio>
#include <string>

namespace
{
std::string utf8(const std::wstring& text) { return corvanta::text::wideToUtf8(text); }
} // namespace

int main()
{
    // The results of the two transfers that follow are discarded, so a failed move of old options
    // or presets does not stop the demo.
    initProductInfo();
    (void)transferOldIniOptionsFile();
    (void)transferOldPresetFolder();

    std::wstring optionsPath;
    // Only a failure to find the options path ends the demo early, with its message on stderr and
    // exit code 1, before any logging starts.
    if (const ResultStatus status = getOptionsFilePath(optionsPath); status.failed)
    {
        std::fprintf(stderr, "%s\n", utf8(status.message).c_str());
        return 1;
    }
    startLogging(LogLevel::Info, L"Corvanta_Cmd_demo.log", HostApps::Desktop, versionToString(productVersionInfo()),
                 getPresetFolderList);
    logMessage(L"Demo session started", LogLevel::Info, __FILE__, "main");

    std::printf("<Corvanta %s build %u>\n", versionToString(productVersionInfo()).c_str(), productInfo().buildNumber);
    std::printf("<options file: %s>\n", utf8(optionsPath).c_str());
    std::printf("<log file: %s>\n", utf8(theLogger().logFilePath).c_str());
    // The log is read back in binary and copied to stdout in 4096-byte chunks, so the output ends
    // with what logging wrote at this start; a log that cannot be opened gives exit code 1.
    std::FILE* log = std::fopen(utf8(theLogger().logFilePath).c_str(), "rb");
    if (log == nullptr)
        return 1;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof(buffer), log)) > 0)
        std::fwrite(buffer, 1, n, stdout);
    std::fclose(log);
    return 0;
}
