#include "DesktopCommands.h"

#include "Instance.h"
#include "Manager.h"
#include "Request.h"
#include "dnLogging.h"
#include "os/System.h"
#include "os/Text.h"

#include <exception>

namespace
{
void reportEscaped(const std::string& text)
{
    if (isLogLevelEnabled(LogLevel::Err))
        logMessage(L"Returning Error " + corvanta::text::utf8ToWide(text), LogLevel::Err, __FILE__,
                   "runGuarded");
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
        manager->FlushQueue(kAllQueues);
        destroyManager();
    }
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
        releaseGlobalManager();
        reportEscaped(std::string("Unexpected error : ") + e.what());
    }
    catch (...)
    {
        releaseGlobalManager();
        reportEscaped("Unexpected error");
    }
    return kExitBadArguments;
}

int32_t refuseArguments(const std::string& text, const char* file, const char* function)
{
    if (isLogLevelEnabled(LogLevel::Err))
        logMessage(corvanta::text::utf8ToWide(text), LogLevel::Err, file, function);
    writeError(text);
    return kExitBadArguments;
}

CommandHandler notAvailableInThisBuild()
{
    return [](const ArgumentList& arguments)
    {
        const std::string name = corvanta::text::wideToUtf8(arguments.front());
        if (isLogLevelEnabled(LogLevel::Err))
            logMessage(L"Command not available in this build : " + arguments.front(), LogLevel::Err, __FILE__,
                       "notAvailableInThisBuild");
        writeError(name + " is not available in this build");
        return kExitBadArguments;
    };
}

int32_t launchSettingsWindowUnavailable()
{
    writeError("The settings window is not available in this build");
    return kExitBadArguments;
}
