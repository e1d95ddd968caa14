#include "command_convertBmdProject.h"

#include "ProjectCommandSupport.h"
#include "ProjectPacker.h"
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
        return refuse(L"Impossible to call command_convertBmdProject with less than 3 parameters", __FILE__,
                      kFunction, kExitBadArguments);
    std::setlocale(LC_ALL, "en_US.UTF-8");
    const std::wstring& input = arguments[1];
    const std::wstring& output = arguments[2];
    if (!pathExists(input))
        return refuse(L"Prproj File Input does not exist", __FILE__, kFunction, kExitWorkFailed);
    ProjectWorkFiles files;
    std::wstring error;
    if (!projectWorkFiles(output, files, error))
        return refuse(error, __FILE__, kFunction, kExitWorkFailed);
    const std::wstring valuesJson =
        files.cacheFolder + getPathSeparator() + L"tempBMDProjectSourceSettingsValues.json";
    std::clearerr(stdout);

    ResultStatus status = convertPrprojToXML(input, files.unpackedXml, true);
    if (status.failed)
        return returnError(status.message, __FILE__, kFunction);
    DN_LOG(LogLevel::Info, kFunction, L"Convertion to XML Success");

    // The panel applies whatever values file it finds: one left by another project's run must not survive a
    // run that cannot write its own.
    const ResultStatus staleRemoved = removeFile(valuesJson);
    if (staleRemoved.failed)
        return returnError(staleRemoved.message, __FILE__, kFunction);
    ComponentDeletionMap deletionMap;
    status = getProjectItemsBRAWSourceSettings_from_BMDProject(files.unpackedXml, valuesJson, deletionMap);
    if (status.failed)
    {
        DN_LOG(LogLevel::Err, kFunction, L"Returning Error " + std::wstring(status.message));
        writeError(corvanta::text::wideToUtf8(status.message));
    }
    else
        DN_LOG(LogLevel::Info, kFunction, L"Getting Source Settings without error");

    // The project is packed from the rewritten lines as they are written, and kept only when the rewrite
    // succeeded.
    ProjectPacker packer(output);
    status = convertBMDProject(files.unpackedXml, files.rewrittenXml, deletionMap, &packer);
    if (status.failed)
        return returnError(status.message, __FILE__, kFunction);
    DN_LOG(LogLevel::Info, kFunction,
           L"convertBMDProject returned without error. Let's convert the XML to prproj.");
    status = packer.finish();
    if (status.failed)
        return returnError(status.message, __FILE__, kFunction);
    DN_LOG(LogLevel::Info, kFunction, L"Process finished without error");
    return kExitSuccess;
}
