#include "SettingsLauncher.h"

#include "DesktopCommands.h"
#include "InstallationDiagnostic.h"
#include "SystemHelpers.h"
#include "cvHost.h"
#include "cvHostPopup.h"
#include "dnLogging.h"
#include "os/Text.h"

#include <exception>
#include <future>
#include <system_error>
#include <thread>

namespace
{
constexpr int kSettingsPage = 1;
}

void checkInstallFolder()
{
    constexpr const char* kFunction = "checkInstallFolder";
    try
    {
        int32_t verdict = static_cast<int32_t>(LogLevel::Info);
        std::wstring report;
        std::wstring trace;
        (void)diagnoseInstallation(verdict, report, trace);
        DN_LOG(LogLevel::Info, kFunction, L"Checking Install Folders");
        DN_LOG(static_cast<LogLevel>(verdict), kFunction, trace);
    }
    catch (const std::exception& e)
    {
        DN_LOG(LogLevel::Err, kFunction,
               L"Error happened while checking Install folder" + corvanta::text::utf8ToWide(e.what()));
    }
    catch (...)
    {
        DN_LOG(LogLevel::Err, kFunction, L"Unknown Error happened while checking Install folder");
    }
}

int32_t launchSettingsWindow(bool fromPanel)
{
    constexpr const char* kFunction = "launchSettingsWindow";
    // Exit code 0 tells the panel the window was shown and closed.
    const WindowToolkitScope toolkit;
    if (!toolkit.usable())
        return refuseWithoutDisplay(__FILE__, kFunction);
    cvHost host(fromPanel ? HostKind::PremierePro : HostKind::Desktop);
    host.initProductInfos();
    host.initHostInfos();
    host.applyThemeColours();

    // Joined once the window has closed: a check still running while the process exits would race the
    // logger's and the toolkit's teardown.
    std::thread check;
    if (isLogLevelEnabled(LogLevel::Info))
    {
        DN_LOG(LogLevel::Info, kFunction, L"Launching CheckInstallFolder in another Thread");
        try
        {
            // The check waits until its priority is set: a check that ended first would leave no thread to
            // lower, and the priority call would fail.
            std::promise<void> prioritySet;
            check = std::thread(
                [ready = prioritySet.get_future()]
                {
                    ready.wait();
                    checkInstallFolder();
                });
            const ResultStatus priority = setLowestThreadPriority(check.native_handle());
            prioritySet.set_value();
            if (priority.failed)
                DN_LOG(LogLevel::Err, kFunction,
                       L"Error when setting CheckInstallFolder priority " + std::wstring(priority.message));
            else
                DN_LOG(LogLevel::Info, kFunction,
                       L"Setting CheckInstallFolder priority : " + std::wstring(priority.message));
        }
        catch (const std::system_error&)
        {
            DN_LOG(LogLevel::Err, kFunction,
                   L"Impossible to start the CheckInstallFolder thread, no check is made");
        }
        DN_LOG(LogLevel::Info, kFunction, L"Launching GUI");
    }
    bool changed = false;
    (void)showSettingsPopup(&host, nullptr, kSettingsPage, changed);
    if (check.joinable())
        check.join();
    return kExitSuccess;
}
