/*
 * Runs one command per process. processFromCommandLine logs the arguments and, when the first is
 * "-readCmdFile", replaces them with the lines of the command file in the Cache folder. The first
 * argument then picks a handler from the fixed table of commandHandlers. Logging to a file named
 * after the command starts only after a handler is found and the options allow it, and the handler
 * then runs through runGuarded. Every refusal before the handler runs returns kExitNoCommand.
 */
#include "commandLineManager.h"

#include "DesktopCommands.h"
#include "IniOptions.h"
#include "JsonFile.h"
#include "SettingsLauncher.h"
#include "command_convertBmdProject.h"
#include "command_exportSourceSettingsInfos.h"
#include "command_mediaPaths.h"
#include "command_pproXml.h"
#include "command_presetManager.h"
#include "command_sidecarLutFix.h"
#include "command_trim.h"
#include "cvUtils.h"
#include "dnFileSystem.h"
#include "dnLogging.h"
#include "os/Text.h"

#include <cstdio>

namespace
{
// Joins the arguments with line feeds and no trailing one, for the logs; an empty list gives empty
// text.
std::wstring listText(const ArgumentList& arguments)
{
    std::wstring text;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        text += arguments[i];
        if (i + 1 < arguments.size())
            text += L"\n";
    }
    return text;
}

// Writes errorText as the error only when one is given, and always returns kExitNoCommand so
// callers can return its result directly.
int32_t fail(LogLevel level, const wchar_t* logText, const char* errorText)
{
    DN_LOG(level, "processFromCommandLine", logText);
    if (errorText != nullptr)
        writeError(errorText);
    return kExitNoCommand;
}

// Replaces `arguments` with the lines of the command file; kExitSuccess only when the file was
// read, every line was valid UTF-8 and at least one line was found.
int32_t readCommandFile(ArgumentList& arguments)
{
    std::wstring cacheFolder;
    const ResultStatus cache = getCacheFolder(cacheFolder);
    if (cache.failed)
    {
        // Without the Cache folder there is no trustworthy command file: never read one from elsewhere.
        DN_LOG(LogLevel::Err, "processFromCommandLine",
               std::wstring(L"Impossible to get the Cache folder for the readCmdFile : ") + cache.message);
        return kExitNoCommand;
    }
    const std::wstring path = cacheFolder + getPathSeparator() + productInfo().commandFileName;
    DN_LOG(LogLevel::Info, "processFromCommandLine", L"Reading Cmd File at " + path);
    // Only a regular file is read: a folder or a pipe in its place is refused, never waited on.
    std::string bytes;
    if (readFileText(path, bytes) != kJsonSuccess)
        return fail(LogLevel::Err, L"Impossible to open the readCmdFile stream", nullptr);
    arguments.clear();
    const bool decoded = parseCommandFile(bytes, arguments);
    (void)removeFile(path);
    if (!decoded)
        return fail(LogLevel::Err, L"readCmdLine - Problem cmd line is not valid UTF-8 !", nullptr);
    DN_LOG(LogLevel::Info, "processFromCommandLine",
           L"Got " + std::to_wstring(arguments.size()) + L" arguments in ArgsCmdFile : \n" +
               listText(arguments));
    // Refused here because processFromCommandLine reads arguments.front() right after.
    if (arguments.empty())
        return fail(LogLevel::Err, L"readCmdLine - Problem cmd line is empty !", nullptr);
    return kExitSuccess;
}
} // namespace

const std::map<std::wstring, CommandHandler>& commandHandlers()
{
    // Built once, on the first call. The two source-settings commands differ only in the flag:
    // false prints the document, true saves it to a file.
    static const std::map<std::wstring, CommandHandler> kHandlers = {
        {L"-getSourceSettingsInfos",
         [](const ArgumentList& arguments) { return exportSourceSettingsInfos(arguments, false); }},
        {L"-generateJsonInfosFromBRAWPath",
         [](const ArgumentList& arguments) { return exportSourceSettingsInfos(arguments, true); }},
        {L"-convertPrprojToXML", command_convertPrprojToXML},
        {L"-convertXMLToPrproj", command_convertXMLToPrproj},
        {L"-launchPresetManager", command_presetManager},
        {L"-fromPProPanel", [](const ArgumentList&) { return launchSettingsWindow(true); }},
        {L"-convertPrprojToXML_and_getAllMediaPath", command_convertPrprojToXML_and_getAllMediaPath},
        {L"-replaceAllMediaPathInXml_andConvertToPrproj",
         command_replaceAllMediaPathInXml_andConvertToPrproj},
        {L"-convertBmdProject", command_convertBmdProject},
        {L"-trim", command_trim},
        {L"-preventShiftIssueForPrProj", command_preventShiftIssueForPrProj},
        {L"-sidecarLutFix", command_sidecarLutFix},
    };
    return kHandlers;
}

bool parseCommandFile(const std::string& bytes, ArgumentList& arguments)
{
    // Everything from the first 0x1A byte on is dropped; with none, find gives npos and substr
    // keeps all the bytes.
    std::string content = bytes.substr(0, bytes.find('\x1A'));
    std::string line;
    bool valid = true;
    auto push = [&]
    {
        // A line that is not valid UTF-8 is still pushed and only the result turns false, so there
        // is one argument per line either way.
        if (!corvanta::text::isValidUtf8(line))
            valid = false;
        arguments.push_back(corvanta::text::utf8ToWide(line));
        line.clear();
    };
    for (size_t i = 0; i < content.size(); ++i)
    {
        const char c = content[i];
        // For "a\r\nb\n" the CR before each LF is skipped and each LF pushes, giving "a" and "b";
        // a lone CR stays in its line.
        if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n')
            continue;
        if (c == '\n')
            push();
        else
            line.push_back(c);
    }
    // A last line with no line feed still counts, while a final line feed leaves the line empty
    // and adds nothing.
    if (!line.empty())
        push();
    return valid;
}

int32_t processFromCommandLine(ArgumentList arguments)
{
    DN_LOG(LogLevel::Info, "processFromCommandLine",
           L"Application called with " + std::to_wstring(arguments.size()) + L" arguments : \n" +
               listText(arguments));
    if (arguments.empty())
        return fail(LogLevel::Err, L"Command Line function called but CommandLine empty",
                    "Command Line is empty !");
    // The file's lines replace the original arguments entirely, so the file's first line names the
    // command.
    if (arguments.front() == L"-readCmdFile")
    {
        if (readCommandFile(arguments) != kExitSuccess)
            return kExitNoCommand;
    }
    const auto& handlers = commandHandlers();
    const auto handler = handlers.find(arguments.front());
    if (handler == handlers.end())
        return fail(LogLevel::Err, L"Command Line function called but CommandLine not found",
                    "Command Line not found !");

    // The log name drops the command's first character: "-trim" gives "Corvanta_Cmd_trim.log".
    const IniOptions options = getOptions();
    if (options.loggingLevel != static_cast<int32_t>(LogLevel::Desactivated))
        initLogging(static_cast<LogLevel>(options.loggingLevel),
                    L"Corvanta_Cmd_" + arguments.front().substr(1) + L".log", HostApps::Desktop,
                    productVersionInfo(), getPresetFolderList);
    return runGuarded(handler->second, arguments);
}
