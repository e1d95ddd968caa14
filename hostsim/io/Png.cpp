#include "Png.h"

#include "host/importer/importer_suites.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <png.h>

namespace hostsim
{
namespace
{
// The channel order of each layout: the index of red, green, blue and alpha in a pixel.
struct Layout
{
    int red, green, blue, alpha;
};

bool layoutOf(uint32_t pixelFormat, Layout& layout, int& bytes)
{
    switch (pixelFormat)
    {
    case host::kPixelFormat_BGRA_8u:
    case host::kPixelFormat_BGRX_8u:
        layout = {2, 1, 0, 3}, bytes = 1;
        return true;
    case host::kPixelFormat_ARGB_8u:
    case host::kPixelFormat_XRGB_8u:
        layout = {1, 2, 3, 0}, bytes = 1;
        return true;
    case host::kPixelFormat_BGRA_16u:
    case host::kPixelFormat_BGRX_16u:
        layout = {2, 1, 0, 3}, bytes = 2;
        return true;
    case host::kPixelFormat_ARGB_16u:
    case host::kPixelFormat_XRGB_16u:
        layout = {1, 2, 3, 0}, bytes = 2;
        return true;
    case host::kPixelFormat_BGRA_32f:
    case host::kPixelFormat_BGRX_32f:
        layout = {2, 1, 0, 3}, bytes = 4;
        return true;
    default:
        return false;
    }
}
} // namespace

Picture pictureFromFrame(const std::vector<uint8_t>& pixels, int32_t width, int32_t height,
                         uint32_t pixelFormat)
{
    Layout layout{};
    int bytes = 0;
    Picture picture;
    if (width <= 0 || height <= 0 || !layoutOf(pixelFormat, layout, bytes) ||
        pixels.size() != size_t(width) * size_t(height) * 4u * size_t(bytes))
        return picture;
    picture.width = width;
    picture.height = height;
    picture.bitDepth = bytes == 2 ? 16 : 8;
    picture.rgba.resize(size_t(width) * size_t(height) * 4);
    for (size_t p = 0; p < size_t(width) * size_t(height); ++p)
    {
        const uint8_t* pixel = pixels.data() + p * 4 * size_t(bytes);
        const int order[4] = {layout.red, layout.green, layout.blue, layout.alpha};
        for (int c = 0; c < 4; ++c)
        {
            const uint8_t* v = pixel + order[c] * bytes;
            uint16_t out = 0;
            if (bytes == 1)
                out = v[0];
            else if (bytes == 2)
            {
                uint16_t raw;
                std::memcpy(&raw, v, 2);
                out = uint16_t(std::min<uint32_t>(65535u, uint32_t(raw) * 65535u / 32768u));
            }
            else
            {
                float f;
                std::memcpy(&f, v, 4);
                out = uint16_t(std::lround(std::clamp(std::isnan(f) ? 0.0f : f, 0.0f, 1.0f) * 255.0f));
            }
            picture.rgba[p * 4 + size_t(c)] = out;
        }
    }
    return picture;
}

Picture contactSheet(const std::vector<Picture>& frames, int32_t columns, int32_t cellWidth)
{
    Picture sheet;
    if (frames.empty() || columns <= 0 || cellWidth <= 0 || frames[0].width <= 0)
        return sheet;
    const int32_t cellHeight = std::max(1, frames[0].height * cellWidth / frames[0].width);
    const int32_t rows = int32_t((frames.size() + size_t(columns) - 1) / size_t(columns));
    sheet.width = columns * cellWidth;
    sheet.height = rows * cellHeight;
    sheet.rgba.assign(size_t(sheet.width) * size_t(sheet.height) * 4, 0);
    for (size_t i = 0; i < frames.size(); ++i)
    {
        const Picture& f = frames[i];
        const int shift = f.bitDepth == 16 ? 8 : 0;
        const int32_t x0 = int32_t(i % size_t(columns)) * cellWidth;
        const int32_t y0 = int32_t(i / size_t(columns)) * cellHeight;
        for (int32_t y = 0; y < cellHeight; ++y)
            for (int32_t x = 0; x < cellWidth; ++x)
            {
                const int32_t sx = std::min(f.width - 1, x * f.width / cellWidth);
                const int32_t sy = std::min(f.height - 1, y * f.height / cellHeight);
                for (int c = 0; c < 4; ++c)
                    sheet.rgba[(size_t(y0 + y) * size_t(sheet.width) + size_t(x0 + x)) * 4 + size_t(c)] =
                        uint16_t(f.rgba[(size_t(sy) * size_t(f.width) + size_t(sx)) * 4 + size_t(c)] >>
                                 shift);
            }
    }
    return sheet;
}

bool writePng(const std::filesystem::path& path, const Picture& picture, std::string& error)
{
    if (picture.width <= 0 || picture.height <= 0)
    {
        error = "empty picture";
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
    {
        error = "cannot write " + path.string();
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const int bytes = picture.bitDepth == 16 ? 2 : 1;
    std::vector<uint8_t> row(size_t(picture.width) * 4 * size_t(bytes));
    bool ok = png && info;
    if (ok && setjmp(png_jmpbuf(png)) == 0)
    {
        png_init_io(png, file);
        png_set_IHDR(png, info, uint32_t(picture.width), uint32_t(picture.height), picture.bitDepth,
                     PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int32_t y = 0; y < picture.height; ++y)
        {
            for (size_t i = 0; i < size_t(picture.width) * 4; ++i)
            {
                const uint16_t v = picture.rgba[size_t(y) * size_t(picture.width) * 4 + i];
                if (bytes == 2)
                {
                    row[i * 2] = uint8_t(v >> 8); // PNG stores 16-bit samples big-endian
                    row[i * 2 + 1] = uint8_t(v);
                }
                else
                    row[i] = uint8_t(v);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    }
    else
        ok = false;
    png_destroy_write_struct(&png, &info);
    const bool closed = std::fclose(file) == 0;
    if (!ok || !closed)
    {
        error = "cannot write " + path.string();
        std::filesystem::remove(path);
        return false;
    }
    return true;
}

bool writePng(const std::filesystem::path& path, int32_t width, int32_t height, int bitDepth,
              const std::function<float(int32_t, int32_t, int)>& pixel, std::string& error)
{
    Picture picture{width, height, bitDepth == 16 ? 16 : 8, {}};
    picture.rgba.resize(size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * 4);
    const float top = picture.bitDepth == 16 ? 65535.0f : 255.0f;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                picture.rgba[(size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(c)] =
                    uint16_t(std::clamp(pixel(x, y, c), 0.0f, 1.0f) * top + 0.5f);
    return writePng(path, picture, error);
}
} // namespace hostsim
