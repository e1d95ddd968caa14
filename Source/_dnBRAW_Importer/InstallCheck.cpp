// The installation check thread and the log update that starts it.
#include "Entry.h"
#include "InstallationDiagnostic.h"
#include "Utils.h"

#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace
{
// The check threads run on their own, but are joined at shut-down: a thread still returning through this
// plug-in's code when the host unloads it would run into unmapped memory.
std::mutex g_checksMutex;
std::vector<std::thread> g_checks;

const wchar_t* const kNotInstalledTitle = L"Corvanta plugins aren't installed correctly, please try to "
                                          L"re-install, or get a more precise diagnostic "
                                          L"with the Corvanta Desktop application.";

// The thread gets the host's basic suite, never the standard parameters: the host's record for imInit is
// gone once that call returns.
int32_t checkInstallFolderPPro(SPBasicSuite* basic, bool force)
{
    const char* function = "checkInstallFolderPPro";
    try
    {
        int32_t verdict = 2;
        std::wstring report;
        std::wstring trace;
        const ResultStatus status = diagnoseInstallation(verdict, report, trace);
        const LogLevel level = verdict >= 4 ? LogLevel::Err : verdict == 3 ? LogLevel::Warn : LogLevel::Info;
        IMPORTER_LOG(level, trace, function);
        if (status.failed)
        {
            IMPORTER_LOG(LogLevel::Err, L"Error in CheckInstallFolder : " + std::wstring(status.message),
                         function);
            return verdict;
        }
        if (force && verdict == 4)
            displayImporterMessage(basic, kNotInstalledTitle, L"", host::kEventError, false);
        return verdict;
    }
    catch (const std::exception& e)
    {
        IMPORTER_LOG(LogLevel::Err,
                     L"Error happened while checking Install folder" +
                         std::wstring(e.what(), e.what() + strlen(e.what())),
                     function);
    }
    catch (...)
    {
        IMPORTER_LOG(LogLevel::Err, L"Unknown Error happened while checking Install folder", function);
    }
    return 0;
}
} // namespace

void UpdateLogs(stdParms* stdParms, bool force)
{
    const char* function = "UpdateLogs";
    activateLogsIfNeeded(stdParms);
    if (!force && !isLogLevelEnabled(LogLevel::Info))
        return;
    SPBasicSuite* basic = basicSuiteOf(stdParms);
    try
    {
        std::thread check(
            [basic, force]
            {
                const ResultStatus priority = setLowestThreadPriority();
                if (priority.failed)
                    IMPORTER_LOG(LogLevel::Err,
                                 L"Error when setting CheckInstallFolder priority " +
                                     std::wstring(priority.message),
                                 "UpdateLogs");
                else
                    IMPORTER_LOG(LogLevel::Info,
                                 L"Setting CheckInstallFolder priority : " + std::wstring(priority.message),
                                 "UpdateLogs");
                checkInstallFolderPPro(basic, force);
            });
        std::lock_guard lock(g_checksMutex);
        g_checks.push_back(std::move(check));
    }
    catch (const std::system_error& e)
    {
        // A start-up without the check beats a start-up that stops here.
        IMPORTER_LOG(LogLevel::Err,
                     L"Impossible to start the installation check : " +
                         std::wstring(e.what(), e.what() + strlen(e.what())),
                     function);
    }
}

void waitForInstallationChecks()
{
    std::vector<std::thread> running;
    {
        std::lock_guard lock(g_checksMutex);
        running.swap(g_checks);
    }
    for (auto& check : running)
        check.join();
}
