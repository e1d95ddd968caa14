#pragma once
// Buffers that end at a page boundary, so that a kernel reading or writing one byte too far faults at once,
// and the processed images the conversion tests feed in.
#include "PixelConversion.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvanta::test
{
class PageEndBuffer
{
public:
    explicit PageEndBuffer(size_t size);
    ~PageEndBuffer();
    PageEndBuffer(const PageEndBuffer&) = delete;
    PageEndBuffer& operator=(const PageEndBuffer&) = delete;

    uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }

private:
    uint8_t* m_mapping = nullptr;
    size_t m_mappingSize = 0;
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
};

// A processed image of `format` filled with a fixed pseudo-random pattern; 16-bit formats include 0, 1,
// 65534 and 65535, float formats include negative values, and alpha is rarely opaque so that a shifted alpha
// shows.
struct TestImage
{
    TestImage(uint32_t format, uint32_t width, uint32_t height, uint32_t seed);

    ProcessedImage view() const;

    uint32_t format;
    uint32_t width;
    uint32_t height;
    PageEndBuffer pixels;
};
} // namespace corvanta::test
