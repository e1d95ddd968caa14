/*
 * Three console commands over project files, each reading its input path from argument 1 and its
 * output path from argument 2 and answering with an exit code. The two plain conversions share
 * runConversion, which a per-command table of log texts and a converter function drives: log,
 * check the argument count, check that the input exists, refuse an output that is the input,
 * convert, then report. The shift fix unpacks the project into a scratch copy in the Cache folder.
 * It then rewrites that copy line by line through removeInfiniteTagInMedia and packs the rewritten
 * lines into the output in the same pass.
 */
#include "command_pproXml.h"

#include "ProjectCommandSupport.h"
#include "ProjectPacker.h"
#include "ScratchFile.h"
#include "XmlLineFile.h"
#include "dnFileSystem.h"
#include "prprojXMLConverter.h"
#include "prprojXML_Tools.h"

namespace
{
// The texts and converter that make one conversion command. inputLine and outputLine are prefixes
// joined to the path before logging; the other texts are logged or refused as they stand.
struct ConversionCommand
{
    const char* function;
    const wchar_t* start;
    const wchar_t* tooFew;
    const wchar_t* inputLine;
    const wchar_t* outputLine;
    const wchar_t* missingInput;
    // Takes the input path, then the output path. A failed status goes back through returnError
    // with its message.
    ResultStatus (*convert)(const std::wstring&, const std::wstring&);
};

int32_t runConversion(const ConversionCommand& command, const ArgumentList& arguments)
{
    DN_LOG(LogLevel::Info, command.function, command.start);
    // arguments[0] is not read here: the paths are the second and third entries, so fewer than
    // three entries is refused with kExitBadArguments.
    if (arguments.size() < 3)
        return refuse(command.tooFew, __FILE__, command.function, kExitBadArguments);
    const std::wstring& input = arguments[1];
    const std::wstring& output = arguments[2];
    DN_LOG(LogLevel::Info, command.function, command.inputLine + input);
    DN_LOG(LogLevel::Info, command.function, command.outputLine + output);
    // A missing input is logged and gives kExitWorkFailed before the converter is called, so the
    // output is never touched.
    if (!pathExists(input))
    {
        DN_LOG(LogLevel::Err, command.function, command.missingInput);
        return kExitWorkFailed;
    }
    // A nonzero value from refuseOutputThatIsInput is already the exit code to return; zero lets
    // the conversion go on.
    if (const int32_t refused = refuseOutputThatIsInput(input, output, __FILE__, command.function))
        return refused;
    const ResultStatus status = command.convert(input, output);
    if (status.failed)
        return returnError(status.message, __FILE__, command.function);
    DN_LOG(LogLevel::Info, command.function, L"Process finished without error");
    return kExitSuccess;
}
} // namespace

int32_t command_convertPrprojToXML(const ArgumentList& arguments)
{
    // The lambda captures nothing, so it converts to the plain function pointer the field needs.
    // It also leaves the workFile argument of convertPrprojToXML at its default, false.
    static constexpr ConversionCommand kCommand = {
        "command_convertPrprojToXML",
        L"Processing convertPrprojToXML",
        L"Impossible to call command_convertPrprojToXML with less than 3 parameters",
        L"Archive Path : ",
        L"XML Path : ",
        L"Archive File Input does not exist",
        [](const std::wstring& in, const std::wstring& out) { return convertPrprojToXML(in, out); }};
    return runConversion(kCommand, arguments);
}

int32_t command_convertXMLToPrproj(const ArgumentList& arguments)
{
    // convertXMLToPrproj already has the two-path signature, so it is stored directly.
    static constexpr ConversionCommand kCommand = {
        "command_convertXMLToPrproj",
        L"Processing convertXMLToPrproj",
        L"Impossible to call command_convertXMLToPrproj with less than 3 parameters",
        L"Xml Path : ",
        L"prprojFinalPath Path : ",
        L"XML File Input does not exist",
        convertXMLToPrproj};
    return runConversion(kCommand, arguments);
}

int32_t command_preventShiftIssueForPrProj(const ArgumentList& arguments)
{
    constexpr const char* kFunction = "command_preventShiftIssueForPrProj";
    DN_LOG(LogLevel::Info, kFunction, L"Processing convertXMLToPrproj");
    if (arguments.size() < 3)
        return refuse(L"Impossible to call command_preventShiftIssueForPrProj with less than 3 parameters",
                      __FILE__, kFunction, kExitBadArguments);
    const std::wstring& input = arguments[1];
    const std::wstring& output = arguments[2];
    DN_LOG(LogLevel::Info, kFunction, L"prproj Input Path : " + input);
    DN_LOG(LogLevel::Info, kFunction, L"prproj Final Path : " + output);
    if (!pathExists(input))
    {
        DN_LOG(LogLevel::Err, kFunction, L"Prproj File Input does not exist");
        return kExitWorkFailed;
    }
    ProjectWorkFiles files;
    std::wstring error;
    // projectWorkFiles derives the work locations used below, the Cache folder and the rewritten
    // XML path, from the output path; when it fails, its error text becomes the refusal message.
    if (!projectWorkFiles(output, files, error))
        return refuse(error, __FILE__, kFunction, kExitWorkFailed);

    // The project is unpacked into a copy of the command's own: the one of the Cache folder is the listing's,
    // which the replacement relinks.
    ScratchFile unpacked(files.cacheFolder);
    ResultStatus status = unpackProject(input, unpacked);
    if (!status.failed)
    {
        // When the scratch copy cannot be opened for reading, the scratch file's own status
        // becomes the failure instead of a rewrite result.
        XmlLineReader in(unpacked.contentForReading(), false);
        // The project is packed from the rewritten lines as they are written, and kept only when the
        // rewrite succeeded.
        ProjectPacker packer(output);
        status = in.isOpen() ? removeInfiniteTagInMedia(in, files.rewrittenXml, &packer) : unpacked.status();
        if (!status.failed)
            status = packer.finish();
    }
    // status starts as the unpack result, so each later step runs only if the one before
    // succeeded, and any failure leaves through returnError with its message.
    if (status.failed)
        return returnError(status.message, __FILE__, kFunction);
    return kExitSuccess;
}
