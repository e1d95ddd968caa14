#include "command_mediaPaths.h"

#include "AtomicFile.h"
#include "ProjectCommandSupport.h"
#include "StringUtils.h"
#include "dnFileSystem.h"
#include "os/Text.h"
#include "prprojXMLConverter.h"
#include "prprojXML_Tools.h"

#include <algorithm>
#include <clocale>

namespace
{
std::string pathBytes(const std::wstring& argument)
{
    std::string bytes = wstringToUtf8(argument);
    if (!bytes.empty() && bytes.back() == '\r')
        bytes.pop_back();
    return bytes;
}

// New paths go into the XML exactly as passed, so the panel writes them as the XML needs them. A '<' or a
// control byte (a line end among them) could only break the project's structure, never name a file.
bool safeInXml(const std::string& path)
{
    return std::none_of(path.begin(), path.end(),
                        [](char c) { return c == '<' || static_cast<unsigned char>(c) < 0x20; });
}
} // namespace

int32_t command_convertPrprojToXML_and_getAllMediaPath(const ArgumentList& arguments)
{
    constexpr const char* kFunction = "command_convertPrprojToXML_and_getAllMediaPath";
    commandLog(LogLevel::Info, L"Processing getAllMediaPathInXml", kFunction);
    std::setlocale(LC_ALL, "en_US.UTF-8");
    if (arguments.size() < 3)
        return refuse(L"Impossible to call getAllMediaPathInXml with less than 3 parameters", kFunction,
                      kExitBadArguments);
    ProjectWorkFiles files;
    std::wstring error;
    if (!unpackedWorkFile(files, error))
        return refuse(error, kFunction, kExitWorkFailed);
    if (!pathExists(arguments[1]))
        return refuse(L"Prproj File Input does not exist", kFunction, kExitWorkFailed);
    ResultStatus status = convertPrprojToXML(arguments[1], files.unpackedXml, true);
    if (status.failed)
        return returnError(status.message, kFunction);
    commandLog(LogLevel::Info, L"Convertion to XML Success", kFunction);

    std::vector<std::string> paths;
    status = getAllMediaFilepathAndReplace(files.unpackedXml, L"", {}, paths);
    if (status.failed)
        return returnError(status.message, kFunction);
    commandLog(LogLevel::Info,
               L"getAllMediaFilepath returned filepaths without error. Let's write them into the out file.",
               kFunction);
    std::string list;
    for (const std::string& path : paths)
        list += path + "\n";
    if (writeFileAtomically(arguments[2], list).failed)
        return refuse(L"Impossible to write the file out", kFunction, kExitNoCommand);
    commandLog(LogLevel::Info, L"Process finished without error", kFunction);
    return kExitSuccess;
}

int32_t command_replaceAllMediaPathInXml_andConvertToPrproj(const ArgumentList& arguments)
{
    constexpr const char* kFunction = "command_replaceAllMediaPathInXml_andConvertToPrproj";
    commandLog(LogLevel::Info, L"Processing getAllMediaPathInXml", kFunction);
    std::setlocale(LC_ALL, "en_US.UTF-8");
    if (arguments.size() < 4)
        return refuse(L"Impossible to call command_replaceAllMediaPathInXml with less than 4 parameters",
                      kFunction, kExitBadArguments);
    if (arguments.size() % 2 != 0)
        return refuse(L"Impossible to call command_replaceAllMediaPathInXml with an odd number of arguments",
                      kFunction, kExitBadArguments);
    TextMap table;
    for (size_t i = 2; i + 1 < arguments.size(); i += 2)
    {
        const std::string oldPath = pathBytes(arguments[i]);
        const std::string newPath = pathBytes(arguments[i + 1]);
        if (!safeInXml(newPath))
            return refuse(
                L"The new media path holds '<' or a control character, which the project XML cannot "
                L"take as it stands : " +
                    corvanta::text::utf8ToWide(newPath),
                kFunction, kExitBadArguments);
        commandLog(LogLevel::Info,
                   L"Equivalence : " + corvanta::text::utf8ToWide(oldPath) + L" to " +
                       corvanta::text::utf8ToWide(newPath),
                   kFunction);
        table[oldPath] = newPath;
    }

    const std::wstring& output = arguments[1];
    ProjectWorkFiles files;
    std::wstring error;
    if (!projectWorkFiles(output, files, error))
        return refuse(error, kFunction, kExitWorkFailed);
    commandLog(LogLevel::Info, L"Corrected XML will be write at : " + files.rewrittenXml, kFunction);
    const ResultStatus removed = removeFile(files.rewrittenXml);
    if (removed.failed)
        commandLog(LogLevel::Err,
                   L"Removing existing corrected XML path returned error " + std::wstring(removed.message),
                   kFunction);
    else
        commandLog(LogLevel::Info, L"corrected XML path removed", kFunction);
    commandLog(LogLevel::Info, L"Size map : " + std::to_wstring(table.size()), kFunction);

    std::vector<std::string> unused;
    ResultStatus status = getAllMediaFilepathAndReplace(files.unpackedXml, files.rewrittenXml, table, unused);
    if (status.failed)
        return returnError(status.message, kFunction);
    commandLog(LogLevel::Info,
               L"getAllMediaFilepathAndReplace returned without error. Let's convert the XML to prproj.",
               kFunction);
    status = convertXMLToPrproj(files.rewrittenXml, output);
    if (status.failed)
        return returnError(status.message, kFunction);
    commandLog(LogLevel::Info, L"Process finished without error", kFunction);
    return kExitSuccess;
}
