#include "command_exportSourceSettingsInfos.h"

#include "DesktopCommands.h"
#include "JsonFile.h"
#include "brawInfos_Tools.h"
#include "dnFileSystem.h"
#include "dnLogging.h"
#include "os/Text.h"

#include <iostream>
#include <optional>
#include <vector>

namespace
{
constexpr const char* kFunction = "exportSourceSettingsInfos";

// Builds the document into `json`; the failure text, or empty when the manager could be used.
std::string buildDocument(const ArgumentList& arguments, JsonFile& json)
{
    if (!globalManagerUsable())
    {
        DN_LOG(LogLevel::Err, kFunction, L"Impossible to process, Global_Manager is nullptr or onError ");
        return "Global Manager is nullptr or onError";
    }
    std::vector<std::wstring> paths;
    std::vector<std::wstring> nodeIds;
    for (size_t i = 1; i + 1 < arguments.size(); i += 2)
    {
        paths.push_back(arguments[i]);
        nodeIds.push_back(arguments[i + 1]);
    }
    // Clips that fail are simply missing from the document: the panel asks again for those it lacks.
    (void)createJsonWithBRAWInfos(json, json.document(), paths, nodeIds);
    return {};
}
} // namespace

std::wstring getJsonPathToExport()
{
    std::wstring folder;
    const ResultStatus status = getCacheFolder(folder);
    if (status.failed != 0)
    {
        DN_LOG(LogLevel::Err, "getJsonPathToExport", status.message);
        return {};
    }
    return folder + getPathSeparator() + L"brawInfos" + L".corvanta";
}

int32_t exportSourceSettingsInfos(const ArgumentList& arguments, bool toFile)
{
    DN_LOG(LogLevel::Info, kFunction, L"Processing getSourceSettingsInfos");
    // The arguments are checked before the decode objects exist, so a refusal has nothing to release.
    if (arguments.size() < 3)
        return refuseArguments("Impossible to call exportSourceSettingsInfos with less than 3 parameters",
                               __FILE__, kFunction);
    if (arguments.size() % 2 == 0)
        return refuseArguments(
            "Impossible to call exportSourceSettingsInfos with an unpaired clip path or node ID", __FILE__,
            kFunction);
    // Nothing written to standard output while the document is built may reach the panel before it.
    if (!toFile)
        std::cout.setstate(std::ios::failbit);

    JsonFile json;
    json.reset();
    std::string failure;
    {
        GlobalManagerScope engine;
        failure = buildDocument(arguments, json);
        if (toFile)
        {
            const std::wstring path = getJsonPathToExport();
            DN_LOG(LogLevel::Info, kFunction, L"Writing Json to Disk at " + path);
            if (path.empty() || json.save(path) != kJsonSuccess)
            {
                DN_LOG(LogLevel::Err, kFunction, L"Impossible to write JSON");
                failure = "Impossible to write JSON";
            }
            else
            {
                DN_LOG(LogLevel::Info, kFunction, L"Json written into disk !");
            }
        }
        else
        {
            DN_LOG(LogLevel::Info, kFunction, L"Getting final Json String");
            // The panel always gets one framed document, the empty one when the writer refused this one.
            std::string text = "{}";
            if (const std::optional<std::string> written = json.toString())
            {
                text = *written;
            }
            else
            {
                DN_LOG(LogLevel::Err, kFunction, L"Impossible to write JSON");
                failure = "Impossible to write JSON";
            }
            DN_LOG(LogLevel::Info, kFunction, L"Returning Info : ");
            DN_LOG(LogLevel::Info, kFunction, corvanta::text::utf8ToWide("<" + text + ">"));
            std::cout.clear();
            std::cout.flush();
            writeResult(text);
        }
    }
    if (failure.empty())
        return kExitSuccess;
    DN_LOG(LogLevel::Err, kFunction, L"Returning Error " + corvanta::text::utf8ToWide(failure));
    writeError(failure);
    return kExitBadArguments;
}
