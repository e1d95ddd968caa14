/*
 * Creates and releases the process-wide instance and manager, runs command handlers under a
 * catch-all guard, and starts or stops the window toolkit for window modes. Refusals are logged
 * and written to standard error, and each returns its exit code.
 */
#include "DesktopCommands.h"

#include "Instance.h"
#include "Manager.h"
#include "Request.h"
#include "dnLogging.h"
#include "os/System.h"
#include "os/Text.h"
#include "wxHelpers.h"

#include <exception>
#include <wx/app.h>

namespace
{
void reportEscaped(const std::string& text)
{
    DN_LOG(LogLevel::Err, "runGuarded", L"Returning Error " + corvanta::text::utf8ToWide(text));
    writeError(text);
}
} // namespace

uint32_t createGlobalManager()
{
    createInstance(PluginKind::Desktop);
    // The SDK library sits beside the program itself, whatever folder the panel started it from.
    initBM(corvanta::os::executableFolder());
    return createManager().init();
}

void releaseGlobalManager()
{
    if (dnBRAW_Manager* manager = theManager(); manager != nullptr)
    {
        // Queued jobs are flushed before the manager is destroyed, so no job runs against a
        // destroyed manager.
        manager->FlushQueue(kAllQueues);
        destroyManager();
    }
    // The instance is released even when no manager exists.
    releaseInstance();
}

bool globalManagerUsable()
{
    const dnBRAW_Manager* manager = theManager();
    return manager != nullptr && manager->m_errorInfo.failed == 0;
}

int32_t runGuarded(const CommandHandler& handler, const ArgumentList& arguments)
{
    try
    {
        return handler(arguments);
    }
    catch (const std::exception& e)
    {
        // Released before reporting, so the objects are already gone when the message reaches the
        // log and standard error.
        releaseGlobalManager();
        reportEscaped(std::string("Unexpected error : ") + e.what());
    }
    catch (...)
    {
        releaseGlobalManager();
        reportEscaped("Unexpected error");
    }
    // Reached only after an exception, so any escaped exception ends with exit code 2.
    return kExitBadArguments;
}

// Records whether this scope started the toolkit, so the destructor cleans up only what it
// started.
WindowToolkitScope::WindowToolkitScope() : m_started(initWxApp()) {}

WindowToolkitScope::~WindowToolkitScope()
{
    if (m_started)
        cleanupWxApp();
}

bool WindowToolkitScope::usable() const
{
    // Checks for any application instance, including one that was running before this scope.
    return wxApp::GetInstance() != nullptr;
}

int32_t refuseWithoutDisplay(const char* file, const char* function)
{
    const std::string text = "No window can be shown : the window toolkit cannot start (no display)";
    DN_LOG_FROM(LogLevel::Err, file, function, corvanta::text::utf8ToWide(text));
    writeError(text);
    return kExitNoWindow;
}

int32_t refuseArguments(const std::string& text, const char* file, const char* function)
{
    DN_LOG_FROM(LogLevel::Err, file, function, corvanta::text::utf8ToWide(text));
    writeError(text);
    return kExitBadArguments;
}
