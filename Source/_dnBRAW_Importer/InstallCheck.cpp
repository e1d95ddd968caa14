// The installation check thread and the log update that starts it.
#include "Entry.h"
#include "InstallationDiagnostic.h"
#include "SystemHelpers.h"
#include "Utils.h"

#include <mutex>
#include <pthread.h>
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
        DN_LOG(level, function, trace);
        if (status.failed)
        {
            DN_LOG(LogLevel::Err, function, L"Error in CheckInstallFolder : " + std::wstring(status.message));
            return verdict;
        }
        if (force && verdict == 4)
            displayImporterMessage(basic, kNotInstalledTitle, L"", host::kEventError, false);
        return verdict;
    }
    catch (const std::exception& e)
    {
        DN_LOG(LogLevel::Err, function,
               L"Error happened while checking Install folder" +
                   std::wstring(e.what(), e.what() + strlen(e.what())));
    }
    catch (...)
    {
        DN_LOG(LogLevel::Err, function, L"Unknown Error happened while checking Install folder");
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
                const ResultStatus priority = setLowestThreadPriority(pthread_self());
                if (priority.failed)
                    DN_LOG(LogLevel::Err, "UpdateLogs",
                           L"Error when setting CheckInstallFolder priority " +
                               std::wstring(priority.message));
                else
                    DN_LOG(LogLevel::Info, "UpdateLogs",
                           L"Setting CheckInstallFolder priority : " + std::wstring(priority.message));
                checkInstallFolderPPro(basic, force);
            });
        std::lock_guard lock(g_checksMutex);
        g_checks.push_back(std::move(check));
    }
    catch (const std::system_error& e)
    {
        // A start-up without the check beats a start-up that stops here.
        DN_LOG(LogLevel::Err, function,
               L"Impossible to start the installation check : " +
                   std::wstring(e.what(), e.what() + strlen(e.what())));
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
