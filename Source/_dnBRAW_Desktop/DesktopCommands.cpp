#include "DesktopCommands.h"

#include "dnLogging.h"
#include "os/Text.h"

#include <exception>

namespace
{
void reportEscaped(const std::string& text)
{
    if (isLogLevelEnabled(LogLevel::Err))
        logMessage(L"Returning Error " + corvanta::text::utf8ToWide(text), LogLevel::Err, __FILE__, "runGuarded");
    writeError(text);
}
} // namespace

int32_t runGuarded(const CommandHandler& handler, const ArgumentList& arguments)
{
    try
    {
        return handler(arguments);
    }
    catch (const std::exception& e)
    {
        reportEscaped(std::string("Unexpected error : ") + e.what());
    }
    catch (...)
    {
        reportEscaped("Unexpected error");
    }
    return kExitBadArguments;
}

CommandHandler notAvailableInThisBuild()
{
    return [](const ArgumentList& arguments) {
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
