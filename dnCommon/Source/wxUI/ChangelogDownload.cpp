/*
 * Fetches a changelog archive with libcurl and reads a build number out of one of its zip entries
 * with wxWidgets streams. downloadToFile starts libcurl globally once and then sets up one easy
 * handle per call. It points writeChunk at a Transfer that counts the bytes going into the open
 * file, and onProgress at the caller's CancelCheck, so a stop request aborts the transfer.
 * readLatestBuild scans the archive entry by entry, reads a few kilobytes of the matching one and
 * hands the text to parseBuildNumber. Neither function deletes the file.
 */
#include "ChangelogDownload.h"

#include "dnFileSystem.h"

#include <cctype>
#include <cstdio>
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

namespace
{
struct FileCloser
{
    void operator()(FILE* file) const { std::fclose(file); }
};

struct CurlCleanup
{
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

struct Transfer
{
    FILE* file = nullptr;
    int64_t written = 0;
    bool tooLarge = false;
};

// Any return other than size*count makes libcurl abort with a write error, so returning 0 stops a
// body that would pass kMaxArchiveBytes, and a short fwrite stops it too. With 100 bytes left
// under the cap, a 200-byte chunk is refused whole.
size_t writeChunk(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (transfer->written + static_cast<int64_t>(bytes) > kMaxArchiveBytes)
    {
        transfer->tooLarge = true;
        return 0;
    }
    transfer->written += static_cast<int64_t>(bytes);
    return std::fwrite(data, 1, bytes, transfer->file);
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* cancelled = static_cast<const CancelCheck*>(user);
    return (*cancelled)() ? 1 : 0;
}

// curl_global_init must run before any easy handle exists; call_once runs it a single time,
// whichever thread asks first.
void startCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// strtol's reading, capped to what the result event carries: blanks skipped, an optional sign, then decimal
// digits up to the first other character.
bool parseBuildNumber(const std::string& text, uint32_t& build)
{
    // Example: " +2024\n" skips the blank and the plus, reads 2024 and stops at the newline.
    // Digits stop being taken once the value passes INT32_MAX, so the uint64_t cannot overflow:
    // "2147483648" is refused. A text with no digit at the read point, such as "v12", is refused
    // too.
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    if (at < text.size() && text[at] == '+')
        ++at;
    uint64_t value = 0;
    const size_t first = at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && value <= INT32_MAX)
        value = value * 10 + static_cast<uint64_t>(text[at++] - '0');
    if (at == first || value > INT32_MAX)
        return false;
    build = static_cast<uint32_t>(value);
    return true;
}
} // namespace

bool downloadToFile(const std::string& address, const std::wstring& path, const CancelCheck& cancelled,
                    std::string& why)
{
    startCurlOnce();
    std::unique_ptr<CURL, CurlCleanup> curl(curl_easy_init());
    if (!curl)
    {
        why = "the download library cannot start";
        return false;
    }
    std::unique_ptr<FILE, FileCloser> file(std::fopen(toSystemPath(path).c_str(), "wb"));
    if (!file)
    {
        why = "cannot write " + toSystemPath(path);
        return false;
    }
    Transfer transfer{file.get()};
    char error[CURL_ERROR_SIZE] = {};
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
    // No "file": opening a named pipe, or reading from a share that stopped answering, blocks where neither
    // the stop request nor the time limit reaches, and the closing window would wait for it for good.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, kDownloadTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxArchiveBytes));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, writeChunk);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &cancelled);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
    const CURLcode result = curl_easy_perform(handle);
    // Closed here rather than by the deleter, so a failed flush of the last buffered bytes is
    // seen; it is closed before either check, so no path leaves it open.
    const bool closed = std::fclose(file.release()) == 0;
    // A transfer error is reported before a close error. tooLarge tells the size cap apart from
    // libcurl's own message, and when libcurl left the error buffer empty, the code's generic text
    // is used.
    if (result != CURLE_OK)
    {
        why = transfer.tooLarge ? "the archive is larger than " + std::to_string(kMaxArchiveBytes) + " bytes"
                                : std::string(error[0] != '\0' ? error : curl_easy_strerror(result));
        return false;
    }
    if (!closed)
    {
        why = "cannot write " + toSystemPath(path);
        return false;
    }
    return true;
}

uint32_t readLatestBuild(const std::wstring& archivePath, const std::string& entryName,
                         const CancelCheck& cancelled, std::string& why)
{
    const wxLogNull quiet;
    if (!pathExists(archivePath))
    {
        why = "no archive was downloaded";
        return 0;
    }
    wxFFileInputStream file{wxString(archivePath)};
    if (!file.IsOk())
    {
        why = "the archive cannot be opened";
        return 0;
    }
    wxZipInputStream zip(file);
    if (!zip.IsOk())
    {
        why = "the archive is not a zip archive";
        return 0;
    }
    while (!cancelled())
    {
        std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry());
        if (!entry)
        {
            // GetNextEntry gives null both at the archive's end and on damage; the stream's last
            // error tells the two apart.
            why = zip.GetLastError() == wxSTREAM_EOF ? "the archive has no entry " + entryName
                                                     : "the archive is damaged";
            return 0;
        }
        // Names are compared in native path form, so an entry inside a folder must be named with
        // the platform's separator.
        if (entry->IsDir() || entry->GetName(wxPATH_NATIVE).utf8_string() != entryName)
            continue;
        std::string text;
        char buffer[512];
        // Reads in 512-byte chunks until the entry ends or the text passes kMaxVersionEntryBytes.
        // A large entry therefore costs at most 4608 bytes: after eight chunks the text is 4096
        // bytes, still within the cap, and the ninth chunk ends the loop.
        while (text.size() <= kMaxVersionEntryBytes)
        {
            zip.Read(buffer, sizeof buffer);
            text.append(buffer, zip.LastRead());
            if (zip.LastRead() == 0)
                break;
        }
        if (zip.GetLastError() != wxSTREAM_NO_ERROR && zip.GetLastError() != wxSTREAM_EOF)
        {
            why = "the entry " + entryName + " cannot be read";
            return 0;
        }
        uint32_t build = 0;
        if (!parseBuildNumber(text, build))
        {
            why = "the entry " + entryName + " holds no build number";
            return 0;
        }
        return build;
    }
    why = "cancelled";
    return 0;
}
