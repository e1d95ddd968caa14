#pragma once
// The host's frames (PPix) and its frame cache: real buffers filled with a poison pattern, reference counts,
// and checksums taken when a frame is cached or delivered, so a later write shows.
#include "core/Journal.h"
#include "host/importer/importer_records.h"
#include "host/importer/importer_suites.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace hostsim
{
struct PPixOptions
{
    int32_t rowPadding = 0;
    bool negativeRowBytes = false;
    bool cacheOff = false;
    // The memory of a frame let go is kept for the next frame of its size, as a host's frame pool does, so
    // a measurement does not count fresh pages or fills: a recycled frame is handed out as it was left, not
    // poisoned. Off for tests: a write through a stale pixel address would land in another frame instead of
    // being caught as a use after free, and an unwritten frame would not show.
    bool recycleBuffers = false;
};

class PPixStore
{
public:
    PPixStore(Journal& journal, PPixOptions options) : m_journal(journal), m_options(options) {}
    ~PPixStore();
    PPixStore(const PPixStore&) = delete;
    PPixStore& operator=(const PPixStore&) = delete;

    void configure(PPixOptions options) { m_options = options; }

    // The suite operations; each validates the handle and journals misuse.
    int32_t create(PPixHand* out, int32_t access, uint32_t pixelFormat, const prRect* bounds);
    int32_t dispose(PPixHand ppix);
    int32_t pixels(PPixHand ppix, int32_t access, char** out);
    int32_t bounds(PPixHand ppix, prRect* out);
    int32_t rowBytes(PPixHand ppix, int32_t* out);
    int32_t pixelFormat(PPixHand ppix, uint32_t* out);
    int32_t addToCache(int32_t importerID, int32_t stream, PPixHand ppix, int32_t frame, const void* settings,
                       int32_t length);
    int32_t getFromCache(int32_t importerID, int32_t stream, int32_t frame, int32_t numFormats,
                         const imFrameFormat* formats, PPixHand* out, const void* settings, int32_t length);

    // A frame the importer delivered: checksummed now, and its reference now the host's. The pixels are read
    // outside the store's lock, so only the thread holding that reference may call it (as for packedPixels).
    bool takeDelivered(PPixHand ppix, const imFrameFormat* formats, int32_t numFormats);
    // The top row first, `width` pixels of `bytesPerPixel` each per row.
    std::vector<uint8_t> packedPixels(PPixHand ppix) const;
    std::optional<imFrameFormat> formatOf(PPixHand ppix) const;
    size_t cachedFrames() const;
    // Checks every cached and delivered checksum, drops the cache's references, then reports frames left.
    void finish();

private:
    struct Frame;
    Frame* find(PPixHand ppix, const char* what) const;
    // A spare buffer of `size` bytes when frames are recycled and one is left, else none.
    std::unique_ptr<uint8_t[]> spareBuffer(size_t size);
    // Deletes a frame nothing refers to any more, keeping its buffer when frames are recycled.
    void release(Frame* frame);
    static uint64_t checksum(const Frame& frame);

    Journal& m_journal;
    PPixOptions m_options;
    mutable std::mutex m_mutex;
    std::map<const void*, Frame*> m_frames;
    struct CacheEntry
    {
        int32_t importerID;
        int32_t stream;
        int32_t frame;
        imFrameFormat format;
        std::vector<uint8_t> settings;
        Frame* ppix;
        uint64_t checksum;
    };
    std::vector<CacheEntry> m_cache;
    std::multimap<size_t, std::unique_ptr<uint8_t[]>> m_spareBuffers;
    size_t m_spareBytes = 0;
};

uint32_t bytesPerPixel(uint32_t pixelFormat);
} // namespace hostsim
