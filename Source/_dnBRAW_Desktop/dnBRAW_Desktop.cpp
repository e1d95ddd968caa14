// The console companion program started by the Premiere Pro panel, one command per run.
#include "DesktopCommands.h"
#include "IniOptions.h"
#include "SettingsLauncher.h"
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
// The 1-based position of the first argument that is not valid UTF-8, or 0.
int firstArgumentNotUtf8(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        if (!corvanta::text::isValidUtf8(argv[i]))
            return i;
    }
    return 0;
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
        const int badArgument = firstArgumentNotUtf8(argc, argv);
        // A path decoded with replacement characters names another file: trimming would delete and write
        // that one, and the clip information would quietly leave the clip out.
        resultCode =
            badArgument != 0
                ? refuseArguments("Argument " + std::to_string(badArgument) + " is not valid UTF-8 text",
                                  __FILE__, "wmain")
                : runGuarded([](const ArgumentList& list) { return processFromCommandLine(list); },
                             arguments);
    }
    else
    {
        startLog(L"BRAW_Desktop_UI.log");
        resultCode = launchSettingsWindow(false);
    }
    DN_LOG(LogLevel::Info, "wmain",
           L"End of program - returning resultCode : " + std::to_wstring(resultCode));
    return resultCode;
}
