// The console companion program started by the Premiere Pro panel, one command per run.
#include "DesktopCommands.h"
#include "IniOptions.h"
#include "commandLineManager.h"
#include "cvUtils.h"
#include "dnLogging.h"
#include "os/Text.h"

namespace
{
void startLog(const std::wstring& fileName)
{
    const IniOptions options = getOptions();
    if (options.loggingLevel == static_cast<int32_t>(LogLevel::Desactivated))
        return;
    initLogging(static_cast<LogLevel>(options.loggingLevel), fileName, HostApps::Desktop,
                productVersionInfo(), getPresetFolderList);
    DN_LOG(LogLevel::Info, "wmain", optionsToString());
}
} // namespace

int main(int argc, char** argv)
{
    initProductInfo();
    loadOptions();
    int32_t resultCode = kExitNoCommand;
    if (argc > 1)
    {
        startLog(L"BRAW_Desktop.log");
        ArgumentList arguments;
        for (int i = 1; i < argc; ++i)
            arguments.push_back(corvanta::text::utf8ToWide(argv[i]));
        resultCode = processFromCommandLine(std::move(arguments));
    }
    else
    {
        startLog(L"BRAW_Desktop_UI.log");
        resultCode = launchSettingsWindowUnavailable();
    }
    DN_LOG(LogLevel::Info, "wmain",
           L"End of program - returning resultCode : " + std::to_wstring(resultCode));
    return resultCode;
}
