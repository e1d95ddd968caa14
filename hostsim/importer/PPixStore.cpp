/*
 * Keeps the host's frames as heap records and a cache of frames filed under importer, stream,
 * frame number and settings; the address of each record is the handle given to the importer.
 * create registers a frame with one reference, and each cache entry and each cache hit add one
 * more. dispose and finish drop references, and release frees or recycles the buffer when the
 * count reaches 0. Every lookup goes through find under m_mutex. finish compares the checksums
 * taken in addToCache and takeDelivered again, and journals each frame still registered.
 */
#include "PPixStore.h"

#include <cmath>
#include <cstring>

namespace hostsim
{
namespace
{
constexpr uint64_t kFrameMagic = 0x5050495846524D45; // "PPIXFRME"
constexpr uint8_t kPoison = 0xCD;
constexpr int32_t kUnknownFormat = -1;
// The spare frame memory kept when frames are recycled: a few frames of each size a measurement uses.
constexpr size_t kMaxSpareBytes = size_t(1) << 30;
} // namespace

// Each record starts with a magic word that find checks after the map lookup. topRow points at the
// first row shown, whichever way the rows lie in memory.
struct PPixStore::Frame
{
    uint64_t magic = kFrameMagic;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t pixelFormat = 0;
    int32_t rowBytes = 0; // negative when the rows lie bottom-up
    std::unique_ptr<uint8_t[]> buffer;
    size_t size = 0;
    uint8_t* topRow = nullptr;
    // The creator's reference; each cache entry and each cache hit add one, and the record is
    // released when the count reaches 0.
    int32_t references = 1;
    std::optional<uint64_t> handedOver; // checksum at delivery
};

// Bytes per pixel for the formats the host allocates; for example, 16-bit BGRA is four 2-byte
// channels, so 8. Any other format gives 0, which create refuses.
uint32_t bytesPerPixel(uint32_t pixelFormat)
{
    switch (pixelFormat)
    {
    case host::kPixelFormat_BGRA_8u:
    case host::kPixelFormat_ARGB_8u:
    case host::kPixelFormat_BGRX_8u:
    case host::kPixelFormat_XRGB_8u:
        return 4;
    case host::kPixelFormat_BGRA_16u:
    case host::kPixelFormat_ARGB_16u:
    case host::kPixelFormat_BGRX_16u:
    case host::kPixelFormat_XRGB_16u:
        return 8;
    case host::kPixelFormat_BGRA_32f:
    case host::kPixelFormat_BGRX_32f:
    case host::kPixelFormat_XRGB_32f:
        return 16;
    default:
        return 0;
    }
}

// Deletes any frames left without journaling them; finish is where leaks are reported.
PPixStore::~PPixStore()
{
    for (auto& [key, frame] : m_frames)
        delete frame;
}

// Callers hold m_mutex. The handle is looked up as a map key before anything is read through it,
// so a handle never created here is journaled rather than dereferenced; `what` names the call in
// the message.
PPixStore::Frame* PPixStore::find(PPixHand ppix, const char* what) const
{
    const auto found = m_frames.find(ppix);
    if (found == m_frames.end() || found->second->magic != kFrameMagic)
    {
        m_journal.violation("ppix.unknown", std::string(what) + " on a frame the host does not know");
        return nullptr;
    }
    return found->second;
}

// Hashes only width × bytes-per-pixel bytes of each row, stepping from topRow by rowBytes, so
// padding is left out and bottom-up frames hash their rows top row first. Example: 1920 pixels of
// 8-bit BGRA make 7680 bytes, which is 240 blocks of 32 with one word per lane; a 3-pixel row of
// 12 bytes goes wholly through the byte tail on lane 0.
uint64_t PPixStore::checksum(const Frame& frame)
{
    // Four independent lanes of 8-byte words keep the multiplier busy, so checking a 4K frame at hand-over
    // costs a small part of its decode and the simulator does not weigh on the importer's measured speed.
    constexpr uint64_t kPrime = 1099511628211ull;
    uint64_t lanes[4] = {1469598103934665603ull, 0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full,
                         0x165667B19E3779F9ull};
    const size_t row = size_t(frame.width) * bytesPerPixel(frame.pixelFormat);
    for (int32_t y = 0; y < frame.height; ++y)
    {
        const uint8_t* p = frame.topRow + ptrdiff_t(y) * frame.rowBytes;
        size_t i = 0;
        for (; i + 32 <= row; i += 32)
            for (size_t lane = 0; lane < 4; ++lane)
            {
                uint64_t word = 0;
                std::memcpy(&word, p + i + 8 * lane, sizeof(word));
                lanes[lane] = (lanes[lane] ^ word) * kPrime;
            }
        for (; i < row; ++i)
            lanes[0] = (lanes[0] ^ p[i]) * kPrime;
    }
    // Folds the lanes in a fixed order, so the same words landing in different lanes give a
    // different sum.
    return ((lanes[0] * kPrime ^ lanes[1]) * kPrime ^ lanes[2]) * kPrime ^ lanes[3];
}

// Width and height come from the rectangle, so {0, 0, 1920, 1080} gives 1920 × 1080; the frame
// keeps no origin.
int32_t PPixStore::create(PPixHand* out, int32_t access, uint32_t pixelFormat, const prRect* bounds)
{
    if (!out || !bounds)
        return kUnknownFormat;
    *out = nullptr;
    const uint32_t bpp = bytesPerPixel(pixelFormat);
    const int32_t width = bounds->right - bounds->left;
    const int32_t height = bounds->bottom - bounds->top;
    // Refuses formats bytesPerPixel does not know, empty rectangles and sides over 32768, leaving
    // *out null.
    if (bpp == 0 || width <= 0 || height <= 0 || width > 32768 || height > 32768)
    {
        m_journal.note("ppix.create_refused", "format " + std::to_string(pixelFormat) + " " +
                                                  std::to_string(width) + "x" + std::to_string(height));
        return kUnknownFormat;
    }
    // An out-of-range access mode is journaled, but the frame is still made.
    if (access < 0 || access > 2)
        m_journal.violation("ppix.bad_access", "CreatePPix access " + std::to_string(access));
    auto* frame = new Frame;
    frame->width = width;
    frame->height = height;
    frame->pixelFormat = pixelFormat;
    // Padding follows each row's pixels: 1920 pixels of 8-bit BGRA with 64 bytes of padding give a
    // stride of 7744 and a buffer of 7744 × 1080 bytes.
    const int32_t stride = int32_t(uint32_t(width) * bpp) + m_options.rowPadding;
    frame->size = size_t(stride) * size_t(height);
    {
        std::lock_guard lock(m_mutex);
        // Only a spare of exactly this size is reused, and it keeps whatever the previous frame
        // left in it.
        frame->buffer = spareBuffer(frame->size);
    }
    if (!frame->buffer)
    {
        frame->buffer.reset(new uint8_t[frame->size]);
        // Only the 32-bit float formats have 16 bytes per pixel; they are filled with NaN floats,
        // and the others get the poison byte that takeDelivered looks for.
        if (bpp == 16)
        {
            const float nan = std::nanf("");
            for (size_t i = 0; i + 4 <= frame->size; i += 4)
                std::memcpy(frame->buffer.get() + i, &nan, 4);
        }
        else
            std::memset(frame->buffer.get(), kPoison, frame->size);
    }
    // For bottom-up rows, topRow points at the last row in memory and rowBytes is negative, so row
    // y lies at topRow + y × rowBytes. With height 1080, topRow is buffer + 1079 × stride.
    if (m_options.negativeRowBytes)
    {
        frame->rowBytes = -stride;
        frame->topRow = frame->buffer.get() + size_t(stride) * size_t(height - 1);
    }
    else
    {
        frame->rowBytes = stride;
        frame->topRow = frame->buffer.get();
    }
    // The frame is registered only once it is fully set up, so find on another thread never sees a
    // half-made record.
    std::lock_guard lock(m_mutex);
    m_frames[frame] = frame;
    *out = reinterpret_cast<PPixHand>(frame);
    return 0;
}

// Caller holds m_mutex. Spares are keyed by exact byte size; a match is taken out of the pool and
// its bytes are subtracted from m_spareBytes.
std::unique_ptr<uint8_t[]> PPixStore::spareBuffer(size_t size)
{
    const auto spare = m_spareBuffers.find(size);
    if (spare == m_spareBuffers.end())
        return nullptr;
    std::unique_ptr<uint8_t[]> buffer = std::move(spare->second);
    m_spareBuffers.erase(spare);
    m_spareBytes -= size;
    return buffer;
}

// Caller holds m_mutex. The buffer goes to the pool only when recycling is on and the pool stays
// within kMaxSpareBytes; otherwise it is freed with the record.
void PPixStore::release(Frame* frame)
{
    m_frames.erase(frame);
    if (m_options.recycleBuffers && m_spareBytes + frame->size <= kMaxSpareBytes)
    {
        m_spareBytes += frame->size;
        m_spareBuffers.emplace(frame->size, std::move(frame->buffer));
    }
    delete frame;
}

int32_t PPixStore::dispose(PPixHand ppix)
{
    std::lock_guard lock(m_mutex);
    Frame* frame = find(ppix, "Dispose");
    if (!frame)
        return -1;
    // A cached frame still holds the cache's reference, so disposing the importer's own reference
    // does not free it.
    if (--frame->references == 0)
        release(frame);
    return 0;
}

int32_t PPixStore::pixels(PPixHand ppix, int32_t access, char** out)
{
    if (!out)
        return -1;
    *out = nullptr;
    std::lock_guard lock(m_mutex);
    Frame* frame = find(ppix, "GetPixels");
    if (!frame)
        return -1;
    // access is only journaled, never checked.
    m_journal.call("ppix.pixels", "access " + std::to_string(access));
    *out = reinterpret_cast<char*>(frame->topRow);
    return 0;
}

int32_t PPixStore::bounds(PPixHand ppix, prRect* out)
{
    std::lock_guard lock(m_mutex);
    Frame* frame = find(ppix, "GetBounds");
    if (!frame || !out)
        return -1;
    *out = {0, 0, frame->width, frame->height};
    return 0;
}

int32_t PPixStore::rowBytes(PPixHand ppix, int32_t* out)
{
    std::lock_guard lock(m_mutex);
    Frame* frame = find(ppix, "GetRowBytes");
    if (!frame || !out)
        return -1;
    *out = frame->rowBytes;
    return 0;
}

int32_t PPixStore::pixelFormat(PPixHand ppix, uint32_t* out)
{
    std::lock_guard lock(m_mutex);
    Frame* frame = find(ppix, "GetPixelFormat");
    if (!frame || !out)
        return -1;
    *out = frame->pixelFormat;
    return 0;
}

int32_t PPixStore::addToCache(int32_t importerID, int32_t stream, PPixHand ppix, int32_t frameNumber,
                              const void* settings, int32_t length)
{
    std::lock_guard lock(m_mutex);
    Frame* frame = find(ppix, "AddFrameToCache");
    if (!frame || length < 0 || (length > 0 && !settings))
        return -1;
    // Frame numbers start at 0: an importer that files a frame under a negative number could not tell it
    // from any other, and every later lookup of that number would return it.
    if (frameNumber < 0)
        m_journal.violation("cache.negative_frame",
                            "AddFrameToCache under frame " + std::to_string(frameNumber));
    // With the cache off, the call reports success but keeps nothing, so getFromCache always
    // misses.
    if (m_options.cacheOff)
        return 0;
    // The entry records the frame's format and its checksum as of now, so finish can tell whether
    // the frame was written after caching.
    CacheEntry entry{importerID, stream, frameNumber,     {frame->width, frame->height, frame->pixelFormat},
                     {},         frame,  checksum(*frame)};
    if (length > 0)
        entry.settings.assign(static_cast<const uint8_t*>(settings),
                              static_cast<const uint8_t*>(settings) + length);
    // The cache's own reference, dropped only in finish.
    ++frame->references;
    m_cache.push_back(std::move(entry));
    m_journal.call("cache.add", "frame " + std::to_string(frameNumber));
    return 0;
}

int32_t PPixStore::getFromCache(int32_t importerID, int32_t stream, int32_t frameNumber, int32_t numFormats,
                                const imFrameFormat* formats, PPixHand* out, const void* settings,
                                int32_t length)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (numFormats <= 0 || !formats || length < 0 || (length > 0 && !settings))
        return -1;
    const auto* bytes = static_cast<const uint8_t*>(settings);
    std::lock_guard lock(m_mutex);
    // Entries are searched in the order they were added. The first one whose key and settings
    // bytes match exactly, and whose format is among those asked, wins; the asked formats are
    // tried in the caller's order.
    for (auto& entry : m_cache)
    {
        if (entry.importerID != importerID || entry.stream != stream || entry.frame != frameNumber ||
            entry.settings.size() != size_t(length) ||
            (length > 0 && std::memcmp(entry.settings.data(), bytes, size_t(length)) != 0))
            continue;
        for (int32_t i = 0; i < numFormats; ++i)
        {
            const imFrameFormat asked = formats[i];
            if (asked.inFrameWidth == entry.format.inFrameWidth &&
                asked.inFrameHeight == entry.format.inFrameHeight &&
                asked.inPixelFormat == entry.format.inPixelFormat)
            {
                // The hit is handed out with a reference of its own, which the caller must
                // dispose.
                ++entry.ppix->references;
                *out = reinterpret_cast<PPixHand>(entry.ppix);
                return 0;
            }
        }
    }
    return -1;
}

bool PPixStore::takeDelivered(PPixHand ppix, const imFrameFormat* formats, int32_t numFormats)
{
    Frame* frame = nullptr;
    {
        std::lock_guard lock(m_mutex);
        frame = find(ppix, "delivery");
    }
    if (!frame)
        return false;
    // The host holds the delivered frame's reference, so no other thread lets it go while its pixels are
    // read here, outside the store's lock that every host thread's frame calls take.
    bool asked = formats == nullptr || numFormats <= 0;
    for (int32_t i = 0; formats && i < numFormats; ++i)
        asked =
            asked || (formats[i].inFrameWidth == frame->width && formats[i].inFrameHeight == frame->height &&
                      formats[i].inPixelFormat == frame->pixelFormat);
    if (!asked)
        m_journal.violation("ppix.wrong_format",
                            "a delivered frame has a size or format the host did not ask for");
    const uint64_t handedOver = checksum(*frame);
    {
        std::lock_guard lock(m_mutex);
        frame->handedOver = handedOver;
    }
    const size_t row = size_t(frame->width) * bytesPerPixel(frame->pixelFormat);
    // Only the first four bytes of the top row are tested, and only against the byte fill, so a
    // float frame still holding its NaN fill does not show here.
    if (row >= 4 && frame->topRow[0] == kPoison && frame->topRow[1] == kPoison &&
        frame->topRow[2] == kPoison && frame->topRow[3] == kPoison)
        m_journal.warning("ppix.poison", "a delivered frame still holds the poison pattern");
    return true;
}

// Copies row by row from topRow, so the result has no padding and is top-down even for bottom-up
// frames; an unknown handle gives an empty vector.
std::vector<uint8_t> PPixStore::packedPixels(PPixHand ppix) const
{
    const Frame* frame = nullptr;
    {
        std::lock_guard lock(m_mutex);
        frame = find(ppix, "read-back");
    }
    if (!frame)
        return {};
    const size_t row = size_t(frame->width) * bytesPerPixel(frame->pixelFormat);
    std::vector<uint8_t> out(row * size_t(frame->height));
    for (int32_t y = 0; y < frame->height; ++y)
        std::memcpy(out.data() + row * size_t(y), frame->topRow + ptrdiff_t(y) * frame->rowBytes, row);
    return out;
}

std::optional<imFrameFormat> PPixStore::formatOf(PPixHand ppix) const
{
    std::lock_guard lock(m_mutex);
    const Frame* frame = find(ppix, "format");
    if (!frame)
        return std::nullopt;
    return imFrameFormat{frame->width, frame->height, frame->pixelFormat};
}

size_t PPixStore::cachedFrames() const
{
    std::lock_guard lock(m_mutex);
    return m_cache.size();
}

void PPixStore::finish()
{
    std::lock_guard lock(m_mutex);
    // A cache entry is compared only while its frame is still registered; dropping the cache's
    // reference may then release the frame.
    for (const auto& entry : m_cache)
    {
        if (m_frames.contains(entry.ppix) && checksum(*entry.ppix) != entry.checksum)
            m_journal.violation("ppix.written_after_handover", "a cached frame changed after it was added");
        if (--entry.ppix->references == 0)
            release(entry.ppix);
    }
    m_cache.clear();
    // Each frame still registered after the cache's references are gone is journaled as a leak
    // with its count. Delivered frames are also compared against their hand-over checksum.
    for (auto& [key, frame] : m_frames)
    {
        if (frame->handedOver && checksum(*frame) != *frame->handedOver)
            m_journal.violation("ppix.written_after_handover",
                                "a delivered frame changed after its delivery");
        m_journal.violation("ppix.leak", "a frame is still referenced " + std::to_string(frame->references) +
                                             " times at the end");
    }
}
} // namespace hostsim
