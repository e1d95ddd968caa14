/*
 * Builds the keys under which decoded frames are stored in and found from the host's frame cache,
 * and wraps the two cache calls with timing log lines. makeCacheKey turns a host time into a frame
 * number through frameNumberOf and joins the host's prefs bytes with the clip's sidecar reload
 * count. GetFromCache and AddToCache pass a key's frame, format and settings bytes to the host's
 * cache suite. A key either borrows the prefs bytes or owns a copy, which its destructor frees.
 */
#include "CachePrefs.h"

#include "Manager.h"
#include "Utils.h"

#include <chrono>
#include <cmath>
#include <cstring>

namespace
{
// A monotonic clock, read only to time the cache calls; its epoch carries no meaning.
int64_t nowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

dnCachePrefsWrapper::~dnCachePrefsWrapper()
{
    // Only a copy made by makeCacheKey is freed; borrowed host bytes are left alone.
    if (ownsSettings)
        delete[] static_cast<const uint8_t*>(settings);
}

// For example, 1000 ticks per second, a rate of 24/1 and a frameTime of 2500 give 2.5 s × 24 =
// frame 60; rounding absorbs a tick error smaller than half a frame.
int32_t frameNumberOf(const BRAWI_PrivateData* data, int64_t frameTime)
{
    if (!data || data->ticksPerSecond == 0 || data->frameRateNumerator <= 0 ||
        data->frameRateDenominator <= 0)
        return -1;
    // The host lays its frames out at the rate the clip information gave it, a whole number or an NTSC rate;
    // the clip's own rate may differ slightly (24.009 is announced as 24) and would drift a frame away
    // within a minute.
    return int32_t(std::round(double(frameTime) * data->frameRateNumerator /
                              (double(data->ticksPerSecond) * data->frameRateDenominator)));
}

std::shared_ptr<dnCachePrefsWrapper> makeCacheKey(const BRAWI_PrivateData* data, const void* prefs,
                                                  int32_t prefsLength, int64_t frameTime,
                                                  const imFrameFormat& firstFormat, bool copy)
{
    auto key = std::make_shared<dnCachePrefsWrapper>();
    // firstFrame and lastFrame name the same single frame, or hold -1 when frameNumberOf could not
    // compute one.
    key->firstFrame = key->lastFrame = frameNumberOf(data, frameTime);
    key->format = firstFormat;
    // Null prefs or a negative length give no prefs bytes.
    key->length = prefs ? std::max(prefsLength, 0) : 0;
    // The prefs block does not change when the clip's sidecar is reloaded: the reload count follows it in the
    // settings bytes, so the frames cached before a reload are never found after it.
    const dnBRAW_Clip* clip = data && data->manager ? data->manager->GetClip(data->clipID) : nullptr;
    const uint32_t sidecarGeneration = clip ? clip->m_sidecarGeneration.load() : 0;
    key->sidecarGeneration = sidecarGeneration;
    // A generation of 0 adds no bytes, so a key made before any reload carries exactly the host's
    // prefs bytes.
    const size_t extra = sidecarGeneration != 0 ? sizeof sidecarGeneration : 0;
    const size_t length = size_t(key->length) + extra;
    // For example, 540 prefs bytes under generation 3 become one owned 544-byte block: the prefs
    // first, then the 4 bytes of the count.
    if ((copy || extra != 0) && length > 0)
    {
        // When allocation fails, the key keeps no settings bytes and a length of 0.
        auto* bytes = new (std::nothrow) uint8_t[length];
        if (bytes)
        {
            if (key->length > 0)
                std::memcpy(bytes, prefs, size_t(key->length));
            std::memcpy(bytes + key->length, &sidecarGeneration, extra);
            key->settings = bytes;
            key->length = int32_t(length);
            key->ownsSettings = 1;
        }
        else
            key->length = 0;
    }
    else if (key->length > 0)
        key->settings = prefs;
    return key;
}

bool GetFromCache(BRAWI_PrivateData* data, const dnCachePrefsWrapper& key, PPixHand* found)
{
    *found = nullptr;
    // Without the cache suite every lookup is a miss.
    if (!data->ppixCacheSuite)
        return false;
    const int64_t start = nowMicros();
    const int32_t result = data->ppixCacheSuite->GetFrameFromCache(
        data->importerID, 0, key.lastFrame, 1, &key.format, found, key.settings, key.length);
    const int64_t elapsed = nowMicros() - start;
    // A nonzero result or a null handle is a miss, and *found is reset so that a caller never gets
    // a handle from a failed lookup.
    const bool hit = result == 0 && *found;
    if (!hit)
        *found = nullptr;
    else
        BRAWI_PPix_Test_Access(data, *found);
    DN_LOG(LogLevel::Info, "GetFromCache",
           L" GetFrameFromCache F" + std::to_wstring(key.firstFrame) + L" S" + std::to_wstring(key.length) +
               L" FR" + std::to_wstring(reinterpret_cast<uintptr_t>(*found)) + L" Found: " +
               (hit ? L"1" : L"0") + L" dt " + std::to_wstring(elapsed) + L" us");
    return hit;
}

int32_t AddToCache(BRAWI_PrivateData* data, std::shared_ptr<dnCachePrefsWrapper> key, PPixHand ppix)
{
    BRAWI_PPix_Test_Access(data, ppix);
    // Returns 0 without a frame or a cache suite; otherwise it returns the host's result.
    if (!ppix || !data->ppixCacheSuite)
        return 0;
    const int64_t start = nowMicros();
    const int32_t result = data->ppixCacheSuite->AddFrameToCache(data->importerID, 0, ppix, key->lastFrame,
                                                                 key->settings, key->length);
    DN_LOG(LogLevel::Info, "AddToCache",
           L" AddFrameToCache F" + std::to_wstring(key->firstFrame) + L" S" + std::to_wstring(key->length) +
               L" FR" + std::to_wstring(reinterpret_cast<uintptr_t>(ppix)) + L" dt " +
               std::to_wstring(nowMicros() - start) + L" us");
    BRAWI_PPix_Test_Access(data, ppix);
    return result;
}
