#pragma once
// The key under which the importer stores and finds frames in the host's frame cache: the clip's prefs bytes
// (followed by the count of the clip's sidecar reloads once there was one), the frame number and the format
// of the frame.
#include "PrivateData.h"

#include <cstdint>
#include <memory>

struct dnCachePrefsWrapper
{
    uint32_t tag = 0x63617077;
    const void* settings = nullptr;
    int32_t length = 0;
    int32_t firstFrame = -1;
    int32_t lastFrame = -1;
    imFrameFormat format{}; // width, height and pixel format, passed to the host as a list of one
    uint8_t ownsSettings = 0;
    // The clip's sidecar reloads when the key was made: a frame decoded under an older count may show an
    // older sidecar's look.
    uint32_t sidecarGeneration = 0;

    dnCachePrefsWrapper() = default;
    ~dnCachePrefsWrapper();
    dnCachePrefsWrapper(const dnCachePrefsWrapper&) = delete;
    dnCachePrefsWrapper& operator=(const dnCachePrefsWrapper&) = delete;

    // The frame number could be computed: the key names one frame.
    bool known() const { return lastFrame >= 0; }
};

// Without `copy` the key borrows the host's prefs bytes, valid only during the host call that gave them,
// unless the clip's sidecar was reloaded: its settings bytes are then always a copy.
std::shared_ptr<dnCachePrefsWrapper> makeCacheKey(const BRAWI_PrivateData* data, const void* prefs,
                                                  int32_t prefsLength, int64_t frameTime,
                                                  const imFrameFormat& firstFormat, bool copy);
// The frame number of a host time at the frame rate the host was given: -1 without private data, ticks per
// second or that rate.
int32_t frameNumberOf(const BRAWI_PrivateData* data, int64_t frameTime);
bool GetFromCache(BRAWI_PrivateData* data, const dnCachePrefsWrapper& key, PPixHand* found);
int32_t AddToCache(BRAWI_PrivateData* data, std::shared_ptr<dnCachePrefsWrapper> key, PPixHand ppix);
