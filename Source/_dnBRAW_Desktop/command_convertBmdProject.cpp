#include "command_convertBmdProject.h"

#include "ProjectCommandSupport.h"
#include "ProjectPacker.h"
#include "ScratchFile.h"
#include "XmlLineFile.h"
#include "bmdProjectConversion.h"
#include "bmdProjectValues.h"
#include "dnFileSystem.h"
#include "os/Text.h"
#include "prprojXMLConverter.h"

#include <clocale>
#include <cstdio>
#include <deque>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace
{
// Large enough that the unpacking side seldom waits on the scan.
constexpr int kPipeBytes = 1024 * 1024;

// How much of the project file it took to unpack the text up to each point: the unpacking marks where each
// piece of text it hands on ends, and the scan, which runs up to a pipe's worth behind, reads the share of
// the file its own position stands for. So the progress rises with the bytes read, for a project of any
// number of gzip members, and a small project, unpacked whole at once, does not show its end as soon as it
// starts.
class ReadProgress
{
public:
    // The text up to `textEnd` took `readFraction` of the file (0 to 1); called before that text goes on.
    void unpacked(uint64_t textEnd, double readFraction)
    {
        const std::lock_guard lock(m_mutex);
        m_marks.push_back({textEnd, readFraction});
    }

    // The share of the file read to unpack the text up to `position`, which never goes back.
    float at(uint64_t position)
    {
        while (position > m_to.textEnd && next())
            ;
        if (position >= m_to.textEnd || m_to.textEnd == m_from.textEnd)
            return static_cast<float>(m_to.readFraction);
        const double within = static_cast<double>(position - m_from.textEnd) /
                              static_cast<double>(m_to.textEnd - m_from.textEnd);
        return static_cast<float>(m_from.readFraction + (m_to.readFraction - m_from.readFraction) * within);
    }

private:
    struct Mark
    {
        uint64_t textEnd = 0;
        double readFraction = 0.0;
    };

    bool next()
    {
        const std::lock_guard lock(m_mutex);
        if (m_marks.empty())
            return false;
        m_from = m_to;
        m_to = m_marks.front();
        m_marks.pop_front();
        return true;
    }

    std::mutex m_mutex;
    // Marks the scan has not reached yet: as many as the pieces of text between the two.
    std::deque<Mark> m_marks;
    // The piece of text the scan is in; only the scan's thread touches them.
    Mark m_from;
    Mark m_to;
};

// Unpacks the project while the values pass scans its lines on a second thread, fed through a pipe: the
// scan costs about as much as the unpacking, and neither has to wait for the other to finish. The scan's
// result counts only once the project was unpacked whole.
ResultStatus unpackAndScan(const std::wstring& input, ScratchFile& xml, BmdProjectScan& scan,
                           ResultStatus& scanned)
{
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return makeFailure(L"Impossible to read the project XML : no pipe");
    (void)::fcntl(ends[1], F_SETPIPE_SZ, kPipeBytes);
    ReadProgress readProgress;
    uint64_t unpackedBytes = 0;
    std::exception_ptr thrown;
    std::thread scanner(
        [&]
        {
            XmlLineReader in(ends[0], true);
            try
            {
                scanned = scan.scan(in, [&] { return readProgress.at(in.position()); });
            }
            catch (...)
            {
                thrown = std::current_exception();
            }
            in.skipToEnd();
        });
    bool fed = true;
    ResultStatus status;
    try
    {
        status = unpackProject(input, xml,
                               [&](std::string_view bytes, double readFraction)
                               {
                                   unpackedBytes += bytes.size();
                                   readProgress.unpacked(unpackedBytes, readFraction);
                                   fed = fed && writeAll(ends[1], bytes);
                               });
    }
    catch (...)
    {
        ::close(ends[1]);
        scanner.join();
        throw;
    }
    ::close(ends[1]);
    scanner.join();
    if (thrown)
        std::rethrow_exception(thrown);
    if (!fed && !scanned.failed)
        scanned = makeFailure(L"Impossible to read the project XML : the scan missed part of it");
    return status;
}
} // namespace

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
    // The conversion drops the camera maker's values from the project, which the panel may still need.
    if (const int32_t refused = refuseOutputThatIsInput(input, output, __FILE__, kFunction))
        return refused;
    ProjectWorkFiles files;
    std::wstring error;
    if (!projectWorkFiles(output, files, error))
        return refuse(error, __FILE__, kFunction, kExitWorkFailed);
    const std::wstring valuesJson =
        files.cacheFolder + getPathSeparator() + L"tempBMDProjectSourceSettingsValues.json";
    std::clearerr(stdout);

    // The project is unpacked into a copy of the command's own: the one of the Cache folder is the listing's,
    // which the replacement relinks.
    ScratchFile unpacked(files.cacheFolder);
    BmdProjectScan scan;
    ResultStatus scanned;
    ResultStatus status = unpackAndScan(input, unpacked, scan, scanned);
    if (status.failed)
        return returnError(status.message, __FILE__, kFunction);
    DN_LOG(LogLevel::Info, kFunction, L"Convertion to XML Success");

    // The panel applies whatever values file it finds: one left by another project's run must not survive a
    // run that cannot write its own.
    const ResultStatus staleRemoved = removeFile(valuesJson);
    if (staleRemoved.failed)
        return returnError(staleRemoved.message, __FILE__, kFunction);
    ComponentDeletionMap deletionMap;
    status = scanned.failed ? scanned : scan.write(valuesJson, deletionMap);
    if (status.failed)
    {
        DN_LOG(LogLevel::Err, kFunction, L"Returning Error " + std::wstring(status.message));
        writeError(corvanta::text::wideToUtf8(status.message));
    }
    else
        DN_LOG(LogLevel::Info, kFunction, L"Getting Source Settings without error");

    // The project is packed from the rewritten lines as they are written, and kept only when the rewrite
    // succeeded.
    XmlLineReader in(unpacked.contentForReading(), false);
    if (!in.isOpen())
        return returnError(unpacked.status().message, __FILE__, kFunction);
    ProjectPacker packer(output);
    status = convertBMDProject(in, files.rewrittenXml, deletionMap, &packer);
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
