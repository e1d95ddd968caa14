/*
 * Burns a three-line caption, white text on black boxes, into a host image with four bytes a
 * pixel. frameInfoLines builds the lines, and frameInfoFontPointSize picks a point size from the
 * image height. drawFrameInfoOverlay measures the font once, then draws each line into one
 * offscreen 24-bit bitmap. It copies that bitmap's red channel into the buffer, one line under the
 * other.
 */
#include "FrameInfoOverlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/image.h>

namespace
{
constexpr int kLineCount = 3;
constexpr int kBitmapColumns = 60;
constexpr int kHeavyFontWeight = 1000;

bool isTopFirstLayout(uint8_t targetPixelFormat)
{
    // Formats 6 through 10 are written from the first buffer row onward; every other value from
    // the last row backward.
    return targetPixelFormat >= 6 && targetPixelFormat <= 10;
}

// One line on a black box at the origin, as the product's text boxes are drawn everywhere else.
wxRect drawLineBox(wxDC& dc, const std::string& text)
{
    // One character cell per byte of text, which fits the fixed-width font used here: 3 characters
    // at 9 pixels give a box 27 wide.
    const wxRect box(0, 0, dc.GetCharWidth() * static_cast<wxCoord>(text.size()), dc.GetCharHeight());
    dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_SOLID));
    dc.SetBrush(wxBrush(*wxBLACK, wxBRUSHSTYLE_SOLID));
    dc.SetTextForeground(*wxWHITE);
    dc.SetTextBackground(*wxBLACK);
    dc.DrawRectangle(box);
    wxFont font = dc.GetFont();
    font.SetNumericWeight(kHeavyFontWeight);
    dc.SetFont(font);
    dc.DrawText(wxString::FromUTF8(text), 0, 0);
    return box;
}
} // namespace

std::array<std::string, 3> frameInfoLines(const FrameInfoOverlay& overlay, uint32_t width, uint32_t height,
                                          uint8_t targetPixelFormat)
{
    char frame[32];
    // Six zero-padded digits and a space: index 42 gives "#000042 ", then the timecode follows.
    std::snprintf(frame, sizeof frame, "#%06llu ", static_cast<unsigned long long>(overlay.frameIndex));
    char size[32];
    // A 1920 by 1080 image gives "1920x1080 ".
    std::snprintf(size, sizeof size, "%04ux%04u ", width, height);
    return {frame + overlay.timecode,
            size + targetPixelFormatName(targetPixelFormat) + (overlay.isPProRequest ? " PPro" : " AEfx"),
            overlay.name};
}

int frameInfoFontPointSize(uint32_t height)
{
    // A third of the height, halved, at least 8, then a fifth of that: height 1080 gives 180 and
    // point size 36; height 48 or less gives point size 1.
    const double lineHeight = static_cast<double>(height) / kLineCount * 0.5;
    return static_cast<int>(std::floor(std::max(8.0, lineHeight) * 0.2));
}

void drawFrameInfoOverlay(const HostBuffer& host, uint8_t targetPixelFormat, const FrameInfoOverlay& overlay)
{
    // Rows shorter than four bytes a pixel would let the last row's text run past the buffer.
    if (host.buffer == nullptr || host.rowBytes <= 0 || !overlay.drawFrameInfo ||
        static_cast<uint64_t>(host.rowBytes) < uint64_t{host.width} * 4)
        return;
    const wxFont font(frameInfoFontPointSize(host.height), wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL,
                      wxFONTWEIGHT_NORMAL);
    int charWidth = 0;
    int charHeight = 0;
    {
        // The 1-pixel bitmap only measures a cell, so the real bitmap can be sized to 60 cells
        // before any line is drawn.
        wxBitmap probe(1, 1, 24);
        wxMemoryDC dc(probe);
        dc.SetFont(font);
        charWidth = dc.GetCharWidth();
        charHeight = dc.GetCharHeight();
    }
    // A font with no measurable cell would give an empty bitmap, so nothing is drawn.
    if (charWidth <= 0 || charHeight <= 0)
        return;
    wxBitmap bitmap(kBitmapColumns * charWidth, charHeight, 24);
    auto* buffer = static_cast<uint8_t*>(host.buffer);
    const bool topFirst = isTopFirstLayout(targetPixelFormat);
    uint32_t rowOffset = 0;
    for (const std::string& line : frameInfoLines(overlay, host.width, host.height, targetPixelFormat))
    {
        wxRect box;
        {
            // The DC closes before ConvertToImage, so the drawn line is in the bitmap when it is
            // read.
            wxMemoryDC dc(bitmap);
            dc.SetFont(font);
            box = drawLineBox(dc, line);
        }
        // A line longer than 60 characters is cut at the bitmap's width.
        const int rows = std::min(box.GetHeight(), bitmap.GetHeight());
        const int columns = std::min(box.GetWidth(), bitmap.GetWidth());
        const wxImage image = bitmap.ConvertToImage();
        // Lines stop at the image's last row, so a short image shows only the first lines or part
        // of one.
        for (int i = 0; i < rows && rowOffset + i < host.height; ++i)
        {
            // For height 1080 outside the top-first formats, caption row 0 lands in buffer row
            // 1079.
            const uint32_t hostRow = topFirst ? rowOffset + i : host.height - 1 - (rowOffset + i);
            uint8_t* out = buffer + static_cast<size_t>(hostRow) * static_cast<size_t>(host.rowBytes);
            // Text is white on black, so red alone carries it; writing it to all four bytes gives
            // a grey caption whatever the channel order.
            for (int c = 0; c < columns && static_cast<uint32_t>(c) < host.width; ++c)
                std::fill_n(out + 4 * static_cast<size_t>(c), 4, image.GetRed(c, i));
        }
        // The next line starts right below this one.
        rowOffset += static_cast<uint32_t>(std::max(rows, 0));
    }
}
