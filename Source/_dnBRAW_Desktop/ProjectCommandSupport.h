#pragma once
// What the project commands share: their failure answer and the work files they keep in
// the product's Cache folder.
#include "ResultStatus.h"
#include "dnLogging.h"

#include <cstdint>
#include <string>

// A failed step: ERR "Returning Error " and the message, the message on standard error, exit code 1.
int32_t returnError(const std::wstring& message, const char* sourceFile, const char* function);
// A refusal logged at ERR as it stands and written to standard error, with the given exit code.
int32_t refuse(const std::wstring& message, const char* sourceFile, const char* function, int32_t exitCode);

// Refuses (exit code 1) an output that names the same file as `input`, through a link or another path:
// writing it would replace what the command reads. Returns 0 when `output` is another file or none yet.
int32_t refuseOutputThatIsInput(const std::wstring& input, const std::wstring& output, const char* sourceFile,
                                const char* function);

// The unpacked project that the listing leaves for the replacement, and the file a rewrite writes into,
// both in the Cache folder.
struct ProjectWorkFiles
{
    std::wstring cacheFolder;
    std::wstring unpackedXml;
    std::wstring rewrittenXml;
};

// Forms the work files for an output project; the rewritten XML is named after the project without its
// extension. False with `error` set when the Cache folder cannot be had or that name is unusable: empty,
// "." or "..", or the name of one of the program's own Cache files, which the rewrite would destroy.
[[nodiscard]] bool projectWorkFiles(const std::wstring& outputProject, ProjectWorkFiles& files,
                                    std::wstring& error);
// The Cache folder and the shared unpacked project only.
[[nodiscard]] bool unpackedWorkFile(ProjectWorkFiles& files, std::wstring& error);

// The listing and the replacement share the unpacked project of the Cache folder, the one writing it for
// the other: each holds the folder for its whole run, so that a second one waits until the first has ended
// and never reads a project unpacked for another run half-way through its own. A wait is logged when it
// starts and when it ends. A file system that cannot hold a folder (some network ones) leaves a warning in
// the log and the run goes on, as it would have.
class CacheFolderLock
{
public:
    CacheFolderLock(const std::wstring& cacheFolder, const char* function);
    ~CacheFolderLock();
    CacheFolderLock(const CacheFolderLock&) = delete;
    CacheFolderLock& operator=(const CacheFolderLock&) = delete;

private:
    static void warnUnheld(const char* function, int error);

    int m_fd = -1;
};

constexpr const wchar_t* kNoCacheFolder = L"Impossible to get DN AppData Folder";
