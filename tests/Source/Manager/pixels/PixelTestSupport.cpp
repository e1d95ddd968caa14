/*
 * Allocates test buffers that sit flush against an inaccessible page, and fills them with seeded
 * pseudo-random pixel data. PageEndBuffer maps its data pages plus one guard page and right-aligns
 * the requested bytes against the guard. TestImage owns one such buffer, sized from format, width
 * and height, and exposes it as a ProcessedImage through view().
 */
#include "PixelTestSupport.h"

#include <cstring>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

namespace corvanta::test
{
PageEndBuffer::PageEndBuffer(size_t size) : m_size(size)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages: with a 4096-byte page, size 5000 needs 2 data pages and a
    // 12288-byte mapping once the guard page is added.
    const size_t dataPages = (size + page - 1) / page;
    m_mappingSize = (dataPages + 1) * page;
    void* mapping = mmap(nullptr, m_mappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        throw std::runtime_error("mmap failed");
    m_mapping = static_cast<uint8_t*>(mapping);
    // The page after the data allows no access, so touching the byte just past the end faults.
    mprotect(m_mapping + dataPages * page, page, PROT_NONE);
    // The data ends exactly at the guard: for size 5000 it starts 8192 - 5000 = 3192 bytes into
    // the mapping. Size 0 puts it at the mapping start, with the whole mapping guarded.
    m_data = m_mapping + dataPages * page - size;
}

PageEndBuffer::~PageEndBuffer()
{
    munmap(m_mapping, m_mappingSize);
}

namespace
{
size_t imageBytes(uint32_t format, uint32_t width, uint32_t height)
{
    // Widened to size_t before multiplying, so width times height does not wrap in 32 bits.
    return size_t{width} * height * resourceFormatBytesPerPixel(format);
}

bool isSixteenBit(uint32_t format)
{
    return format == kResourceFormatBGRAU16 || format == kResourceFormatRGBAU16 ||
           format == kResourceFormatRGBU16Planar || format == kResourceFormatRGBU16;
}

bool isFloat(uint32_t format)
{
    return format == kResourceFormatRGBF32 || format == kResourceFormatBGRAF32 ||
           format == kResourceFormatRGBF32Planar;
}
} // namespace

TestImage::TestImage(uint32_t format, uint32_t width, uint32_t height, uint32_t seed)
    : format(format), width(width), height(height), pixels(imageBytes(format, width, height))
{
    uint32_t state = seed * 2654435761u + 12345u;
    auto next = [&state]
    {
        state = state * 1664525u + 1013904223u;
        // Drops the low 8 bits, which repeat with short periods in a power-of-two linear
        // congruential generator.
        return state >> 8;
    };
    uint8_t* p = pixels.data();
    const size_t size = pixels.size();
    if (isSixteenBit(format))
    {
        static constexpr uint16_t kEdges[] = {0, 1, 65534, 65535};
        for (size_t i = 0; i + 2 <= size; i += 2)
        {
            const uint32_t r = next();
            // About one draw in five (r % 5 == 0) picks one of the four edge values using bits 4
            // and up; the rest keep the low 16 bits.
            const uint16_t v = (r % 5 == 0) ? kEdges[(r >> 4) % 4] : static_cast<uint16_t>(r);
            std::memcpy(p + i, &v, 2);
        }
    }
    else if (isFloat(format))
    {
        for (size_t i = 0; i + 4 <= size; i += 4)
        {
            // next() % 20001 - 10000 spans -10000..10000, and dividing by 4096 gives about
            // -2.44..2.44; for example, a draw of 14096 maps to exactly 1.0.
            const float v = static_cast<float>(static_cast<int32_t>(next() % 20001) - 10000) / 4096.0f;
            std::memcpy(p + i, &v, 4);
        }
    }
    else
    {
        for (size_t i = 0; i < size; ++i)
            p[i] = static_cast<uint8_t>(next());
    }
}

ProcessedImage TestImage::view() const
{
    ProcessedImage image;
    // The view points into pixels without owning it, so it must not outlive this TestImage.
    image.resource = pixels.data();
    image.resourceSizeBytes = static_cast<uint32_t>(pixels.size());
    image.width = width;
    image.height = height;
    image.bytesPerPixel = resourceFormatBytesPerPixel(format);
    image.resourceFormat = format;
    return image;
}
} // namespace corvanta::test
