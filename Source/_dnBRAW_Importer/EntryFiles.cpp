// File open and close.
#include "Entry.h"
#include "Manager.h"
#include "Utils.h"
#include "os/Text.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// Turns the host's file path into the path the importer opens, opens the clip's file read-only or
// write-only, and registers the clip with the global manager. SDKOpenFile8 strips the path, opens
// it with POSIX open, and stores the descriptor in both the caller's reference and the open
// record. It then asks the manager to add the clip and reload it if needed. SDKCloseFile calls
// closeQuietFile on the file reference inside the locked private data, flushes that clip's queue,
// gives back the suites and disposes the private-data handle.
constexpr size_t kHostPathPrefixLength = 4;
constexpr int64_t kMaxEnginePathLength = 2048;
const std::wstring kOpenFileError = L"Importer OpenFile Error";
} // namespace

void GetFilePathFromUTF16(std::wstring& out, const char16_t* hostPath)
{
    // The output is emptied first, so a null or too-short path leaves an empty string rather than
    // a stale one.
    out.clear();
    if (!hostPath)
        return;
    size_t length = 0;
    while (length < kHostPathPrefixLength && hostPath[length] != 0)
        ++length;
    // Fewer than four characters means nothing follows the prefix, so the result stays empty.
    if (length < kHostPathPrefixLength)
        return;
    copyUTF16Bounded(&out, hostPath + kHostPathPrefixLength, kMaxEnginePathLength);
    // After the prefix is dropped, a leading "UNC" becomes one backslash, which joins the
    // backslash after it: "UNC\server\share" becomes "\\server\share".
    if (out.compare(0, 3, L"UNC") == 0)
        out.replace(0, 3, L"\\");
}

int32_t SDKOpenFile8(stdParms* stdParms, intptr_t* fileRef, imFileOpenRec8* openRec)
{
    const char* function = "SDKOpenFile8";
    if (!fileRef || !openRec || !openRec->path)
        return imFileOpenFailed;
    int flags = O_RDONLY;
    // Only 0 and 1 are tested; any other value keeps O_RDONLY and logs no share mode.
    if (openRec->inReadWrite == 0)
        DN_LOG(LogLevel::Info, function, L"ShareMode is Generic Read");
    else if (openRec->inReadWrite == 1)
    {
        flags = O_WRONLY;
        DN_LOG(LogLevel::Info, function, L"ShareMode is Generic Write");
    }
    std::wstring withoutPrefix;
    GetFilePathFromUTF16(withoutPrefix, openRec->path);
    // The host's extended-length form names no file here; the test is made on the path that is opened.
    if (isLogLevelEnabled(LogLevel::Info))
    {
        const std::u16string shortened = corvanta::text::wideToUtf16(withoutPrefix);
        LogsTestsOnFile(shortened.c_str(), 2044);
    }
    // The host's extended-length prefix has no meaning here; the file behind it is opened.
    const int fd = ::open(corvanta::text::wideToUtf8(withoutPrefix).c_str(), flags | O_CLOEXEC);
    *fileRef = fd < 0 ? imInvalidHandleValue : intptr_t(fd);
    if (fd < 0)
    {
        DN_LOG(LogLevel::Err, function,
               L"SDKfileRef is imInvalidHandleValue ! GetLastError : " + std::to_wstring(errno));
        return imFileOpenFailed;
    }
    openRec->fileRef = fd;
    openRec->fileType = host::kBrawFileType;

    int32_t result = imNoErr;
    dnBRAW_Manager* manager = theManager();
    // Only a missing manager stops here. A manager in a failed state is reported to the user, but
    // the clip is still added and reloaded, and imNoManager is returned after that work.
    if (!manager || manager->m_errorInfo.failed)
    {
        const std::wstring text =
            manager ? std::wstring(manager->m_errorInfo.message) : L"Global_Manager null";
        DN_LOG(LogLevel::Err, function, L"Error raised : " + text);
        displayImporterMessage(stdParms, kOpenFileError, text, host::kEventError, true);
        result = imNoManager;
        if (!manager)
            return result;
    }
    std::wstring hostPath;
    copyUTF16Bounded(&hostPath, openRec->path, -1);
    DN_LOG(LogLevel::Info, function, L"Getting Filepath : " + hostPath);
    DN_LOG(LogLevel::Info, function, L"Filepath after GetFilePathFromUTF16 : " + withoutPrefix);
    uint64_t clipID = 0;
    // A nonzero return stops before the reload. Otherwise clipID holds the ID the manager gives
    // this path.
    if (dnBRAW_Manager::AddClipIfNew(withoutPrefix, clipID) != 0)
        return imClipNotRegistered;
    std::wstring refusal;
    reloadClipIfNeeded(*manager, clipID, &refusal);
    // A refusal text is shown as a non-fatal error and does not change the returned code.
    if (!refusal.empty())
        displayImporterMessage(stdParms, kOpenFileError, refusal, host::kEventError, false);
    return result;
}

int32_t SDKCloseFile(stdParms* stdParms, intptr_t* fileRef, char** privateData)
{
    // The close work runs in the callback on the locked private data. If withPrivateData reports
    // an error, the handle is not disposed.
    const int32_t result = withPrivateData(stdParms, privateData,
                                           [&](BRAWI_PrivateData* data)
                                           {
                                               closeQuietFile(fileRef);
                                               // The queue is flushed only when the stored manager
                                               // is still the current global one, so a record tied
                                               // to another manager is not used.
                                               if (data->manager && data->manager == theManager())
                                                   data->manager->FlushQueue(data->queueID);
                                               BRAWI_PrivateData_ReleaseSuites(data);
                                               delete data->filePath;
                                               // Nulled after deletion so the record holds no
                                               // dangling path pointer.
                                               data->filePath = nullptr;
                                               return imNoErr;
                                           });
    if (result != imNoErr)
        return result;
    stdParms->piSuites->memFuncs->disposeHandle(privateData);
    return imNoErr;
}
