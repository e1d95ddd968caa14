// Frame size selection, the synchronous frame selector, and the synchronous decode a reader falls back to.
#include "FrameSync.h"

#include "Manager.h"
#include "Request_PPro.h"
#include "SharedPrefs.h"
#include "Utils.h"
#include "os/Text.h"

#include <chrono>
#include <cstring>
#include <cwchar>

namespace
{
// The descriptor slots read by name; slots 3, 4 and 6 pass through from the asked descriptor, slot
// 5 is zeroed, and otherwise they only appear in the log.
constexpr int32_t kDescriptorPixelFormat = 0;
constexpr int32_t kDescriptorWidth = 1;
constexpr int32_t kDescriptorHeight = 2;

// How many times smaller part is than full: 4096 against 2048 gives 2. A zero part gives 0 instead
// of a division by zero.
float ratio(uint32_t full, uint32_t part)
{
    return part == 0 ? 0.0f : float(full) / float(part);
}

// The ratio as the outcome line shows it: "2" for a half size, "1.5" where a resolution is no power of two.
std::wstring ratioText(float value)
{
    wchar_t text[32];
    std::swprintf(text, std::size(text), L"%g", double(value));
    return text;
}
} // namespace

// Picks the frame size to answer for an asked descriptor from the resolutions listed in the shared
// prefs, writes the out descriptor on every path and logs the outcome. Returns imBadPrefs for null
// or older prefs and imNoErr otherwise, also when the asked size is unusable and 0x0 is answered.
int32_t SelectClipFrameDescriptor(imClipFrameDescriptorRec* record)
{
    const char* function = "SelectClipFrameDescriptor";
    if (!record)
        return imBadPrefs;
    int32_t asked[7];
    int32_t chosen[7];
    std::memcpy(asked, record->inDescriptor, sizeof asked);
    std::memcpy(chosen, record->outDescriptor, sizeof chosen);
    // Width and height are the chosen ones, or keep the out record's own values when no resolution
    // qualifies.
    for (const int i : {0, 3, 4, 6})
        chosen[i] = asked[i];
    chosen[5] = 0;
    int32_t result = imNoErr;
    // Stays true on every path that answers 0x0, and picks the error level for the log line.
    bool failed = true;
    SharedPrefs prefs;
    bool havePrefs = false;
    float chosenRatio = 1.0f;
    if (!record->inPrefs)
    {
        DN_LOG(LogLevel::Err, function, L"Prefs are nullptr");
        chosen[kDescriptorWidth] = chosen[kDescriptorHeight] = 0;
        result = imBadPrefs;
    }
    else
    {
        // Copies a whole SharedPrefs, so inPrefs must point to at least that many bytes.
        std::memcpy(&prefs, record->inPrefs, sizeof prefs);
        havePrefs = true;
        if (prefs.version < kSharedPrefsVersion)
        {
            DN_LOG(LogLevel::Err, function,
                   L"Prefs version seems not good : " + std::to_wstring(prefs.version));
            chosen[kDescriptorWidth] = chosen[kDescriptorHeight] = 0;
            result = imBadPrefs;
        }
        else if (asked[kDescriptorWidth] < 1 || asked[kDescriptorHeight] < 1)
        {
            DN_LOG(LogLevel::Warn, function,
                   L"Input dimensions asked are negatives or null : " +
                       std::to_wstring(asked[kDescriptorWidth]) + L"x" +
                       std::to_wstring(asked[kDescriptorHeight]));
            chosen[kDescriptorWidth] = chosen[kDescriptorHeight] = 0;
        }
        else
        {
            failed = false;
            // The asked reduction per axis: full 4096x2160 asked as 1024x540 gives 4 and 4.
            const float askedX = float(prefs.fullRes.width) / float(asked[kDescriptorWidth]);
            const float askedY = float(prefs.fullRes.height) / float(asked[kDescriptorHeight]);
            // Clamped so that a stored count above the capacity cannot index past the array.
            const size_t count = std::min<size_t>(prefs.resolutionCount, kSharedPrefsResolutionCapacity);
            // The first resolution, counting back from the last, whose reduction on both axes is
            // no more than the asked one wins. With 4096x2160, 2048x1080 and 1024x540 and an ask
            // of 1500x800 (2.73 and 2.7), entry 2 fails with 4 and entry 1 passes with 2, giving
            // 2048x1080 and 1/2. If none passes, the ratio stays 1.
            for (size_t i = count; i-- > 0;)
            {
                const Resolution r = prefs.resolutions[i];
                const float rx = ratio(prefs.fullRes.width, r.width);
                const float ry = ratio(prefs.fullRes.height, r.height);
                if (rx <= askedX && ry <= askedY)
                {
                    chosen[kDescriptorWidth] = int32_t(r.width);
                    chosen[kDescriptorHeight] = int32_t(r.height);
                    chosenRatio = rx;
                    break;
                }
            }
        }
    }
    // Written on failures too, so the host always reads a complete descriptor.
    std::memcpy(record->outDescriptor, chosen, sizeof chosen);
    const std::wstring text =
        L"imSelectClipFrameDescriptor :\n    * In: " + std::to_wstring(asked[kDescriptorWidth]) + L"x" +
        std::to_wstring(asked[kDescriptorHeight]) + L" - " + std::to_wstring(asked[3]) + L" / " +
        std::to_wstring(asked[4]) + L"\n    * PxFmt: " +
        getPixelFormatName(uint32_t(asked[kDescriptorPixelFormat])) + L" - " + std::to_wstring(asked[5]) +
        L" - " + std::to_wstring(asked[6]) + L"\n    * Dims from prefs: " +
        std::to_wstring(havePrefs ? prefs.fullRes.width : 0) + L"x" +
        std::to_wstring(havePrefs ? prefs.fullRes.height : 0) + L"\n    * OutChoice: " +
        std::to_wstring(chosen[kDescriptorWidth]) + L"x" + std::to_wstring(chosen[kDescriptorHeight]) +
        L" - 1/" + ratioText(chosenRatio);
    if (failed)
        DN_LOG(LogLevel::Err, function, text);
    else
        DN_LOG(LogLevel::Info, function, text);
    return result;
}

int32_t SDKGetSourceVideo()
{
    DN_LOG(LogLevel::Info, "SDKGetSourceVideo", L"Called GetSourceVideo Sync ! Didn't do anything...");
    return imNoErr;
}

// When creation fails, the host's code is returned and out keeps the null the caller already put
// there.
int32_t deliverErrorFrame(BRAWI_PrivateData* data, const imFrameFormat& format, PPixHand* out, uint8_t red,
                          uint8_t green, uint8_t blue)
{
    PPixHand frame = nullptr;
    const int32_t created = BRAWI_New_PPix(data, format, &frame, nullptr, nullptr);
    if (created != 0)
    {
        DN_LOG(LogLevel::Err, "deliverErrorFrame", L"Error during BRAWI_New_PPix - Can not continue");
        return created;
    }
    BRAWI_FillPPix(data, frame, red, green, blue);
    *out = frame;
    return imNoErr;
}

// Checks the prefs, takes the first frame format, builds the cache key and sets up a request that
// creates its own frame, then answers from the host's cache or decodes into that frame. Errors
// come from bad prefs (imFileOpenFailed), a missing format or out pointer (imOtherErr), or the
// host refusing a frame.
int32_t BRAWI_Import_Frame_Sync(const imSourceVideoRec& record, BRAWI_PrivateData* data)
{
    const char* function = "BRAWI_Import_Frame_Sync";
    dnBRAW_Manager* manager = data->manager;
    auto request = newRequestPPro(manager && !manager->m_errorInfo.failed, manager);
    if (record.inPrefs)
    {
        const ResultStatus prefs = checkPrefs(record.inPrefs, record.inPrefsSize);
        if (prefs.failed)
        {
            DN_LOG(LogLevel::Err, function, prefs.message);
            return imFileOpenFailed;
        }
    }
    request->m_clipID = data->clipID;
    request->m_requestID = int64_t(data->clipID);
    imFrameFormat format{};
    // Clearing the out pointer first means every later exit without a frame leaves null.
    if (!firstFormatOf(record, format) || !record.outFrame)
        return imOtherErr;
    *record.outFrame = nullptr;
    auto key = makeCacheKey(data, record.inPrefs, record.inPrefsSize, record.inFrameTime, format, false);
    // A frame whose number is unknown has no cache entry of its own: the host gets an orange frame.
    if (!key->known())
        return deliverErrorFrame(data, format, record.outFrame, 255, 192, 0);
    // kSetupNoFrame means there is no usable format or no clip; any other non-zero value is the
    // host's frame-creation code.
    const int32_t setup = SetupFromSourceVideoRec(*request, L"GetFrame ", data, record, data->queueID, key,
                                                  static_cast<const SharedPrefs*>(record.inPrefs), true);
    if (setup == kSetupNoFrame)
        return deliverErrorFrame(data, format, record.outFrame, 255, 192, 0);
    if (setup != 0)
        return setup;
    PPixHand found = nullptr;
    // On a hit the request still owns the frame made in setup, and its Release disposes of that
    // frame when request goes at return.
    if (GetFromCache(data, *key, &found))
    {
        DN_LOG(LogLevel::Info, function, request->jobPrefix() + L"Retrieved frame from cache");
        *record.outFrame = found;
        return imNoErr;
    }
    bool decoded = false;
    // Setup turns this off; while it stays off nothing is decoded and the frame ends orange and
    // uncached.
    if (request->m_enableImageImport)
    {
        const auto start = std::chrono::steady_clock::now();
        try
        {
            // manager is non-null here, since setup answers kSetupNoFrame without it; both a zero
            // result and the request's decoded flag are needed.
            decoded = manager->ProcessFrameSync(request.get(), false, false) == 0 && request->decoded();
        }
        catch (const std::exception& error)
        {
            // A clip left without its SDK clip (a reopen that failed) decodes nothing: an orange frame.
            DN_LOG(LogLevel::Err, function, request->jobPrefix() + corvanta::text::utf8ToWide(error.what()));
        }
        DN_LOG(LogLevel::Info, function,
               request->jobPrefix() + L"ProcessFrameSync dt " +
                   std::to_wstring(std::chrono::duration_cast<std::chrono::microseconds>(
                                       std::chrono::steady_clock::now() - start)
                                       .count()) +
                   L" us");
    }
    // Only a decoded frame, or the red frame of a failed read, goes into the host's cache.
    if (!decoded && request->m_readFailed)
        BRAWI_FillPPix(data, request->m_ppix, 255, 0, 0);
    else if (!decoded)
        BRAWI_FillPPix(data, request->m_ppix, 255, 192, 0);
    // Orange frames stay out of the cache, so the next call for this time misses the cache and
    // decodes again.
    if (decoded || request->m_readFailed)
        AddToCache(data, key, request->m_ppix);
    // Hands ownership to the host: with the flag cleared, the Release that runs as request goes
    // does not dispose of the frame just delivered.
    request->m_ownsPPix = 0;
    *record.outFrame = request->m_ppix;
    BRAWI_PPix_Test_Access(data, *record.outFrame);
    return imNoErr;
}
