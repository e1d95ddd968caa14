/*
 * Writes an RGBA PNG one row at a time, asking the callback for each channel of each pixel and
 * scaling it to 8 or 16 bits. libpng reports errors by jumping back to the setjmp point, which
 * frees its structures and returns false with a message. The file is closed by its holder on every
 * path.
 */
#include "Png.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <png.h>
#include <vector>

namespace hostsim
{
bool writePng(const std::filesystem::path& path, int32_t width, int32_t height, int bitDepth,
              const std::function<float(int32_t, int32_t, int)>& pixel, std::string& error)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file)
    {
        error = "cannot write " + path.string();
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info)
    {
        png_destroy_write_struct(&png, nullptr);
        error = "libpng cannot start";
        return false;
    }
    // Any depth other than 16 is written with one byte per channel.
    const size_t bytes = bitDepth == 16 ? 2 : 1;
    std::vector<uint8_t> row(size_t(width) * 4 * bytes);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        error = "libpng failed writing " + path.string();
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, uint32_t(width), uint32_t(height), bitDepth, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < height; ++y)
    {
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
            {
                // Values are clamped, then rounded to nearest: 0.5 becomes 128 at 8 bits and 32768
                // at 16 bits.
                const float v = std::clamp(pixel(x, y, c), 0.0f, 1.0f);
                uint8_t* p = row.data() + (size_t(x) * 4 + size_t(c)) * bytes;
                if (bytes == 2)
                {
                    const auto w = uint16_t(v * 65535.0f + 0.5f);
                    p[0] = uint8_t(w >> 8); // PNG is big-endian
                    p[1] = uint8_t(w);
                }
                else
                    p[0] = uint8_t(v * 255.0f + 0.5f);
            }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
} // namespace hostsim
