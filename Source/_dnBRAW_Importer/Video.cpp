// Formats, pixel formats, frame sizes, time information and sub-types; the companion file list and the
// clip analysis text.
#include "Entry.h"
#include "IniOptions.h"
#include "Manager.h"
#include "ProductInfo.h"
#include "Request.h"
#include "Utils.h"
#include "os/Text.h"

#include <cstring>
#include <cwctype>
#include <unistd.h>

using corvanta::com::ComPtr;

namespace
{
// UTF-16 capacity, terminator included, of the buffer each companion path is copied into before it
// goes to the host.
constexpr size_t kCompanionPathCapacity = 260;

// strncpy leaves no terminator when the text fills the field, so the last element is forced to
// zero; a 10-byte field keeps at most 9 characters.
template <size_t N> void copyBounded(char (&field)[N], const char* text)
{
    std::strncpy(field, text, N);
    field[N - 1] = 0;
}

// Drops the last four characters and appends the extension, so "clip.braw" gives "clip.braw2" or
// "clip.sidecar". A path shorter than four characters gives an empty path, which fileExists
// reports as missing.
std::wstring companionPath(const std::wstring& clip, const wchar_t* extension)
{
    return clip.size() < 4 ? std::wstring() : clip.substr(0, clip.size() - 4) + extension;
}

bool fileExists(const std::wstring& path)
{
    return !path.empty() && access(corvanta::text::wideToUtf8(path).c_str(), F_OK) == 0;
}

int32_t hostString(const BRAWI_PrivateData* data, const std::wstring& path, PrSDKString* out)
{
    char16_t buffer[kCompanionPathCapacity] = {};
    corvanta::text::copyToUtf16Field(path, buffer, kCompanionPathCapacity);
    return data->stringSuite->AllocateFromUTF16(buffer, out);
}

// Answers in two passes. With numOutFilePaths at 0 it only reports how many paths there are: the
// clip plus each companion found on disk. A later call with a count fills the host's array.
int32_t listCompanionFiles(imQueryInputFileListRec* record, BRAWI_PrivateData* data)
{
    const std::wstring clip = data->filePath ? *data->filePath : std::wstring();
    const std::wstring dualCard = companionPath(clip, L"braw2");
    const std::wstring sidecar = companionPath(clip, L"sidecar");
    const int32_t count = record->numOutFilePaths;
    if (count == 0)
    {
        // For example, both companions present gives 3; neither present gives 1.
        record->numOutFilePaths = 1 + (fileExists(dualCard) ? 1 : 0) + (fileExists(sidecar) ? 1 : 0);
        return imNoErr;
    }
    if (!data->stringSuite || !record->outContentStateFilePaths || count < 0)
        return imOtherErr;
    PrSDKString string{};
    hostString(data, clip, &string);
    record->outContentStateFilePaths[0] = string;
    // The dual-card file goes to slot 1 and the sidecar to the last slot; with a count of 3, that
    // is slots 1 and 2.
    if (fileExists(dualCard) && count > 1)
    {
        hostString(data, dualCard, &string);
        record->outContentStateFilePaths[1] = string;
    }
    if (fileExists(sidecar) && count > 1)
    {
        hostString(data, sidecar, &string);
        record->outContentStateFilePaths[count - 1] = string;
    }
    return imNoErr;
}

std::wstring capitalizeWord(std::wstring word, bool all)
{
    // With all, every character is upper-cased; otherwise only the first one is.
    for (size_t i = 0; i < word.size() && (all || i == 0); ++i)
        word[i] = wchar_t(std::towupper(wint_t(word[i])));
    return word;
}

// Turns a snake_case key into a title, so "iso_value" becomes "ISO Value". Listed acronyms are
// fully upper-cased; other words are capitalised.
std::wstring metadataKeyToTitle(const std::wstring& key)
{
    static const wchar_t* const kAcronyms[] = {L"braw", L"iso", L"nd", L"id", L"3dlut"};
    // The added trailing underscore makes the loop also flush the last word.
    const std::wstring walked = key + L"_";
    std::wstring title;
    size_t start = 0;
    for (size_t i = 0; i < walked.size(); ++i)
    {
        if (walked[i] != L'_')
            continue;
        const std::wstring word = walked.substr(start, i - start);
        // A space goes before every word except the first.
        if (start != 0)
            title += L' ';
        bool acronym = false;
        for (const wchar_t* a : kAcronyms)
            acronym = acronym || word == a;
        title += capitalizeWord(word, acronym);
        start = i + 1;
    }
    return title;
}

void appendMetadataText(std::wstring& text, const ClipMetadata& items)
{
    for (const auto& [key, value] : items)
        text += metadataKeyToTitle(key) + L":\n      " + value + L"\n";
}

// The text goes to the host as UTF-8, cut at a character boundary to fit the buffer and always terminated.
void copyToHostBuffer(const std::wstring& text, char* buffer, int32_t size)
{
    // A null buffer or a size of zero or less writes nothing at all.
    if (!buffer || size <= 0)
        return;
    const std::string narrow = corvanta::text::wideToUtf8(text);
    // One byte is kept for the terminator.
    size_t length = std::min(narrow.size(), size_t(size) - 1);
    // Steps back over UTF-8 continuation bytes so no character is split. For example, "abcé" is
    // five bytes; with a buffer size of 5, the length starts at 4, lands on é's second byte, steps
    // back to 3 and copies "abc".
    while (length > 0 && length < narrow.size() && (uint8_t(narrow[length]) & 0xC0) == 0x80)
        --length;
    std::memcpy(buffer, narrow.data(), length);
    buffer[length] = 0;
}

int32_t buildAnalysisText(BRAWI_PrivateData* data, imAnalysisRec* record)
{
    std::wstring text = L"\n\n";
    dnBRAW_Manager* manager = theManager();
    // With no manager or no clip for the ID, the function returns imExceptionCaught before
    // anything is written to the host buffer.
    dnBRAW_Clip* clip = manager ? manager->GetClip(data->clipID) : nullptr;
    if (!clip)
        return imExceptionCaught;
    ClipMetadata clipItems;
    // The clip section is filled only when the read returns 0; on failure its heading-less list
    // stays empty.
    if (dnBRAW_Clip::getClipMetadata(manager->sdkClip(data->clipID).get(), clipItems) == 0)
        appendMetadataText(text, clipItems);
    ClipMetadata frameItems;
    {
        // A temporary request decodes frame 0 synchronously just for its metadata. Its request ID
        // reuses the clip ID, and it has no queue (-1).
        dnBRAW_Request request(!manager->m_errorInfo.failed);
        request.m_clipID = data->clipID;
        request.m_requestID = int64_t(data->clipID);
        request.m_frameIndex = 0;
        request.m_queueID = -1;
        if (manager->ProcessFrameSync(&request, true, true) == 0 && !request.failed() &&
            request.m_metadataRead)
            frameItems = request.m_metadata;
        // Released before the block ends, whatever the decode returned.
        request.Release();
    }
    text += L"\n\n            Metadata extracted from the first frame :\n\n";
    appendMetadataText(text, frameItems);
    text += L"\nTimecode :\n      ";
    // The timecode's bytes are widened one by one, stopping at the first zero or the end of the
    // field.
    for (size_t i = 0; i < sizeof data->timecode && data->timecode[i]; ++i)
        text += wchar_t(uint8_t(data->timecode[i]));
    text += L"\n\nCorvanta Version " + versionToWString(productVersionInfo());
    copyToHostBuffer(text, record->buffer, record->bufferSize);
    return imNoErr;
}
} // namespace

int32_t SDKGetIndFormat(intptr_t index, imIndFormatRec* format)
{
    // Only one format exists; any other index, or a null record, gets imBadFormatIndex.
    if (index != 0 || !format)
        return imBadFormatIndex;
    format->filetype = host::kBrawFileType;
    format->flags = 0xC008;
    format->value8 = 1;
    format->value760 = 1;
    // copyBounded cuts a name that is too long for its host field.
    copyBounded(format->formatName, "Blackmagic RAW with Corvanta");
    copyBounded(format->formatShortName, "Blackmagic RAW");
    copyBounded(format->platformExtension, "braw");
    return imNoErr;
}

int32_t SDKGetIndPixelFormat(intptr_t index, imIndPixelFormatRec* pixelFormat)
{
    static const uint32_t kOffered[] = {host::kPixelFormat_BGRA_8u, host::kPixelFormat_ARGB_8u,
                                        host::kPixelFormat_BGRA_32f, host::kPixelFormat_ARGB_16u,
                                        host::kPixelFormat_BGRA_16u};
    // With GPU decoding, only the first three formats are offered, which leaves out both 16-bit
    // ones.
    const intptr_t count = getOptions().gpuDecoding ? 3 : 5;
    if (index < 0 || index >= count || !pixelFormat)
        return imBadFormatIndex;
    pixelFormat->outPixelFormat = kOffered[index];
    return imNoErr;
}

int32_t SDKGetTimeInfo8(stdParms* stdParms, imTimeInfoRec8* timeInfo)
{
    if (!timeInfo)
        return imOtherErr;
    return withPrivateData(stdParms, timeInfo->privateData,
                           [&](BRAWI_PrivateData* data)
                           {
                               // When no clip was found, the record is left untouched and imNoErr
                               // is still returned.
                               if (data->clipFound)
                               {
                                   std::memcpy(timeInfo->orgtime, data->timecode, sizeof timeInfo->orgtime);
                                   // A terminator is forced in case the timecode fills the whole
                                   // field.
                                   timeInfo->orgtime[sizeof timeInfo->orgtime - 1] = 0;
                                   timeInfo->value404 = 0;
                               }
                               return imNoErr;
                           });
}

int32_t GetSubTypeNames(stdParms* stdParms, intptr_t fourCC)
{
    const auto code = uint32_t(fourCC);
    std::wstring letters;
    // Takes the high byte first, so the four letters come out in reading order for the log.
    for (int shift = 24; shift >= 0; shift -= 8)
        letters += wchar_t((code >> shift) & 0xFF);
    DN_LOG(LogLevel::Info, "GetSubTypeNames", L"id : " + std::to_wstring(int32_t(code)) + L" -> " + letters);
    // The sub-type record goes to no one, so it is disposed of at once instead of being left to the host.
    PrMemoryFuncs* memory = stdParms && stdParms->piSuites ? stdParms->piSuites->memFuncs : nullptr;
    if (!memory)
        return imNoErr;
    char** handle = memory->newHandle(516);
    if (handle && *handle)
    {
        const uint32_t braw = host::kBrawFileType;
        std::memcpy(*handle, &braw, sizeof braw);
        std::memset(*handle + 4, 0, 256);
    }
    if (handle)
        memory->disposeHandle(handle);
    return imNoErr;
}

int32_t SDKQueryInputFileList(stdParms* stdParms, imQueryInputFileListRec* record)
{
    HostApp app = HostApps::Unknown;
    VersionInfo version;
    (void)getAppAndVersion(stdParms, app, version);
    // Only one host application gets the companion list; every other host gets imUnsupported, even
    // before the record is checked.
    if (app != HostApps::AfterEffects)
        return imUnsupported;
    if (!record)
        return imOtherErr;
    return withPrivateData(stdParms, record->privateData,
                           [&](BRAWI_PrivateData* data) { return listCompanionFiles(record, data); });
}

int32_t SDKAnalysis(stdParms* stdParms, imAnalysisRec* record)
{
    if (!record)
        return imOtherErr;
    return withPrivateData(stdParms, record->privateData,
                           [&](BRAWI_PrivateData* data) { return buildAnalysisText(data, record); });
}

int32_t SDKGetPreferredFrameSize(stdParms* stdParms, imPreferredFrameSizeRec* record)
{
    if (!record)
        return imOtherErr;
    return withPrivateData(
        stdParms, record->privateData,
        [&](BRAWI_PrivateData* data) -> int32_t
        {
            // The pixel format is set before the clip lookup, so the record has it even when the
            // call fails.
            record->inPixelFormat = host::kPixelFormat_BGRA_8u;
            dnBRAW_Manager* manager = theManager();
            const ComPtr<IBlackmagicRawClip> clip =
                manager && data->clipFound ? manager->sdkClip(data->clipID) : nullptr;
            if (!clip)
            {
                DN_LOG(LogLevel::Info, "SDKGetPreferredFrameSize", L"Clip is nullptr");
                return imOtherErr;
            }
            ComPtr<IBlackmagicRawClipResolutions> resolutions;
            uint32_t count = 0;
            // Resolutions come from a separate interface of the clip; a failed query, a null
            // interface or a failed count all give imOtherErr.
            if (FAILED(clip->QueryInterface(IID_IBlackmagicRawClipResolutions, resolutions.putVoid())) ||
                !resolutions || FAILED(resolutions->GetResolutionCount(&count)))
                return imOtherErr;
            const int32_t index = record->inIndex;
            // An index out of range fails rather than being clamped.
            if (index < 0 || uint32_t(index) >= count)
                return imOtherErr;
            uint32_t width = 0;
            uint32_t height = 0;
            if (FAILED(resolutions->GetResolution(uint32_t(index), &width, &height)))
                return imOtherErr;
            record->outWidth = int32_t(width);
            record->outHeight = int32_t(height);
            DN_LOG(LogLevel::Info, "SDKGetPreferredFrameSize",
                   L"Available Resolution for this Clip : " + std::to_wstring(width) + L"x" +
                       std::to_wstring(height));
            // imIterateFrameSizes asks the host for the next index, and the last resolution
            // returns imNoErr. With three resolutions, indices 0 and 1 iterate and 2 ends.
            return uint32_t(index) + 1 < count ? imIterateFrameSizes : imNoErr;
        });
}
