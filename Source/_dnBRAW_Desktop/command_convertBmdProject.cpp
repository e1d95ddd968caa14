#include "command_convertBmdProject.h"

#include "ProjectCommandSupport.h"
#include "bmdProjectConversion.h"
#include "bmdProjectValues.h"
#include "dnFileSystem.h"
#include "os/Text.h"
#include "prprojXMLConverter.h"

#include <clocale>
#include <cstdio>

int32_t command_convertBmdProject(const ArgumentList& arguments)
{
    constexpr const char* kFunction = "command_convertBmdProject";
    if (arguments.size() < 3)
        return refuse(L"Impossible to call command_convertBmdProject with less than 3 parameters", kFunction,
                      kExitBadArguments);
    std::setlocale(LC_ALL, "en_US.UTF-8");
    const std::wstring& input = arguments[1];
    const std::wstring& output = arguments[2];
    if (!pathExists(input))
        return refuse(L"Prproj File Input does not exist", kFunction, kExitWorkFailed);
    ProjectWorkFiles files;
    std::wstring error;
    if (!projectWorkFiles(output, files, error))
        return refuse(error, kFunction, kExitWorkFailed);
    const std::wstring valuesJson =
        files.cacheFolder + getPathSeparator() + L"tempBMDProjectSourceSettingsValues.json";
    std::clearerr(stdout);

    ResultStatus status = convertPrprojToXML(input, files.unpackedXml, true);
    if (status.failed)
        return returnError(status.message, kFunction);
    commandLog(LogLevel::Info, L"Convertion to XML Success", kFunction);

    // The panel applies whatever values file it finds: one left by another project's run must not survive a
    // run that cannot write its own.
    const ResultStatus staleRemoved = removeFile(valuesJson);
    if (staleRemoved.failed)
        return returnError(staleRemoved.message, kFunction);
    ComponentDeletionMap deletionMap;
    status = getProjectItemsBRAWSourceSettings_from_BMDProject(files.unpackedXml, valuesJson, deletionMap);
    if (status.failed)
    {
        commandLog(LogLevel::Err, L"Returning Error " + std::wstring(status.message), kFunction);
        writeError(corvanta::text::wideToUtf8(status.message));
    }
    else
        commandLog(LogLevel::Info, L"Getting Source Settings without error", kFunction);

    status = convertBMDProject(files.unpackedXml, files.rewrittenXml, deletionMap);
    if (status.failed)
        return returnError(status.message, kFunction);
    commandLog(LogLevel::Info, L"convertBMDProject returned without error. Let's convert the XML to prproj.",
               kFunction);
    status = convertXMLToPrproj(files.rewrittenXml, output);
    if (status.failed)
        return returnError(status.message, kFunction);
    commandLog(LogLevel::Info, L"Process finished without error", kFunction);
    return kExitSuccess;
}
