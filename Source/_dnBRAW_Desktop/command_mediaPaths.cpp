#include "command_mediaPaths.h"

#include "AtomicFile.h"
#include "ProjectCommandSupport.h"
#include "ProjectPacker.h"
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
    DN_LOG(LogLevel::Info, kFunction, L"Processing getAllMediaPathInXml");
    std::setlocale(LC_ALL, "en_US.UTF-8");
    if (arguments.size() < 3)
        return refuse(L"Impossible to call getAllMediaPathInXml with less than 3 parameters", __FILE__,
                      kFunction, kExitBadArguments);
    ProjectWorkFiles files;
    std::wstring error;
    if (!unpackedWorkFile(files, error))
        return refuse(error, __FILE__, kFunction, kExitWorkFailed);
    if (!pathExists(arguments[1]))
        return refuse(L"Prproj File Input does not exist", __FILE__, kFunction, kExitWorkFailed);
    // The list may replace neither the project nor the unpacked copy the replacement will read.
    for (const std::wstring& input : {arguments[1], files.unpackedXml})
        if (const int32_t refused = refuseOutputThatIsInput(input, arguments[2], __FILE__, kFunction))
            return refused;
    const CacheFolderLock lock(files.cacheFolder, kFunction);
    ResultStatus status = convertPrprojToXML(arguments[1], files.unpackedXml, true);
    if (status.failed)
        return returnError(status.message, __FILE__, kFunction);
    DN_LOG(LogLevel::Info, kFunction, L"Convertion to XML Success");

    std::vector<std::string> paths;
    status = getAllMediaFilepathAndReplace(files.unpackedXml, L"", {}, paths);
    if (status.failed)
        return returnError(status.message, __FILE__, kFunction);
    DN_LOG(LogLevel::Info, kFunction,
           L"getAllMediaFilepath returned filepaths without error. Let's write them into the out file.");
    // A text file as the Windows program writes it, each path followed by CR LF as the lines of the values
    // file are; the replacement drops the CR of a pair taken from it with its line end.
    std::string list;
    for (const std::string& path : paths)
        list += path + "\r\n";
    if (writeFileAtomically(arguments[2], list).failed)
        return refuse(L"Impossible to write the file out", __FILE__, kFunction, kExitNoCommand);
    DN_LOG(LogLevel::Info, kFunction, L"Process finished without error");
    return kExitSuccess;
}

int32_t command_replaceAllMediaPathInXml_andConvertToPrproj(const ArgumentList& arguments)
{
    constexpr const char* kFunction = "command_replaceAllMediaPathInXml_andConvertToPrproj";
    DN_LOG(LogLevel::Info, kFunction, L"Processing getAllMediaPathInXml");
    std::setlocale(LC_ALL, "en_US.UTF-8");
    if (arguments.size() < 4)
        return refuse(L"Impossible to call command_replaceAllMediaPathInXml with less than 4 parameters",
                      __FILE__, kFunction, kExitBadArguments);
    if (arguments.size() % 2 != 0)
        return refuse(L"Impossible to call command_replaceAllMediaPathInXml with an odd number of arguments",
                      __FILE__, kFunction, kExitBadArguments);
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
                __FILE__, kFunction, kExitBadArguments);
        DN_LOG(LogLevel::Info, kFunction,
               L"Equivalence : " + corvanta::text::utf8ToWide(oldPath) + L" to " +
                   corvanta::text::utf8ToWide(newPath));
        table[oldPath] = newPath;
    }

    const std::wstring& output = arguments[1];
    ProjectWorkFiles files;
    std::wstring error;
    if (!projectWorkFiles(output, files, error))
        return refuse(error, __FILE__, kFunction, kExitWorkFailed);
    const CacheFolderLock lock(files.cacheFolder, kFunction);
    if (const int32_t refused = refuseOutputThatIsInput(files.unpackedXml, output, __FILE__, kFunction))
        return refused;
    DN_LOG(LogLevel::Info, kFunction, L"Corrected XML will be write at : " + files.rewrittenXml);
    const ResultStatus removed = removeFile(files.rewrittenXml);
    if (removed.failed)
        DN_LOG(LogLevel::Err, kFunction,
               L"Removing existing corrected XML path returned error " + std::wstring(removed.message));
    else
        DN_LOG(LogLevel::Info, kFunction, L"corrected XML path removed");
    DN_LOG(LogLevel::Info, kFunction, L"Size map : " + std::to_wstring(table.size()));

    // The project is packed from the rewritten lines as they are written, and kept only when the rewrite
    // succeeded.
    ProjectPacker packer(output);
    std::vector<std::string> unused;
    ResultStatus status =
        getAllMediaFilepathAndReplace(files.unpackedXml, files.rewrittenXml, table, unused, &packer);
    if (status.failed)
        return returnError(status.message, __FILE__, kFunction);
    DN_LOG(LogLevel::Info, kFunction,
           L"getAllMediaFilepathAndReplace returned without error. Let's convert the XML to prproj.");
    status = packer.finish();
    if (status.failed)
        return returnError(status.message, __FILE__, kFunction);
    DN_LOG(LogLevel::Info, kFunction, L"Process finished without error");
    return kExitSuccess;
}
