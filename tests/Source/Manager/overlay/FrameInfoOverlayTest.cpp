/*
 * Checks the frame-info overlay in two ways: the text lines and font size it derives from an
 * overlay's fields and the frame size, and how drawFrameInfoOverlay writes that text into a host
 * pixel buffer. The drawing tests fill a frame with one byte value, draw over it, and treat any
 * changed byte as text. Drawing needs the GUI toolkit, so those tests share a fixture that starts
 * the toolkit once for the suite and shuts it down afterwards.
 */
#include "FrameInfoOverlay.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>
#include <wx/app.h>
#include <wx/init.h>

namespace
{
constexpr uint8_t kFill = 0x40;

class FrameInfoOverlayDrawing : public ::testing::Test
{
protected:
    // The toolkit needs a GUI application object to connect to the display, as a host-side window would have.
    static void SetUpTestSuite()
    {
        // The instance is set before wxEntryStart so that startup uses it, and a failed start
        // fails the suite's setup.
        wxApp::SetInstance(new wxApp());
        int argc = 0;
        ASSERT_TRUE(wxEntryStart(argc, static_cast<wxChar**>(nullptr)));
    }
    static void TearDownTestSuite() { wxEntryCleanup(); }
};

// Builds an overlay with the switch on and a fixed index, timecode and name, which the line test
// expects back verbatim.
FrameInfoOverlay overlayText()
{
    FrameInfoOverlay overlay;
    overlay.drawFrameInfo = true;
    overlay.frameIndex = 42;
    overlay.timecode = "01:00:00:12";
    overlay.name = "A001_C002.braw";
    return overlay;
}

// Rows that hold any text pixel, as a mask over the frame's rows.
std::vector<bool> touchedRows(const std::vector<uint8_t>& frame, size_t rowBytes, size_t rows)
{
    std::vector<bool> touched(rows, false);
    for (size_t r = 0; r < rows; ++r)
        for (size_t i = 0; i < rowBytes; ++i)
            touched[r] = touched[r] || frame[r * rowBytes + i] != kFill;
    return touched;
}
} // namespace

TEST(FrameInfoOverlayText, LinesAndFontSize)
{
    FrameInfoOverlay overlay = overlayText();
    overlay.isPProRequest = true;
    // The last three arguments are the width, the height and a format number: 3 gives BGRA_8_LOW
    // here and 7 gives ARGB_16_UP below, and isPProRequest picks the PPro or AEfx suffix.
    const auto lines = frameInfoLines(overlay, 1920, 1080, 3);
    // The index 42 is zero-padded to six digits, and each side of the size is padded to four, so
    // 64x30 reads 0064x0030.
    EXPECT_EQ(lines[0], "#000042 01:00:00:12");
    EXPECT_EQ(lines[1], "1920x1080 BGRA_8_LOW PPro");
    EXPECT_EQ(lines[2], "A001_C002.braw");
    overlay.isPProRequest = false;
    EXPECT_EQ(frameInfoLines(overlay, 64, 30, 7)[1], "0064x0030 ARGB_16_UP AEfx");
    EXPECT_EQ(frameInfoFontPointSize(1080), 36);
    EXPECT_EQ(frameInfoFontPointSize(30), 1);
}

TEST_F(FrameInfoOverlayDrawing, TextGoesToTheTopOfTheImageInEveryRowOrder)
{
    constexpr uint32_t kWidth = 400;
    constexpr uint32_t kHeight = 240;
    for (uint8_t layout : {6, 3})
    {
        SCOPED_TRACE(int(layout));
        // Each row carries 16 bytes past its 400 pixels (1616 bytes in all), so any write beyond
        // the image width lands in bytes the loop below checks.
        const size_t rowBytes = kWidth * 4 + 16;
        std::vector<uint8_t> frame(rowBytes * kHeight, kFill);
        HostBuffer host;
        host.buffer = frame.data();
        host.rowBytes = static_cast<int32_t>(rowBytes);
        host.rect = {0, 0, int32_t(kWidth), int32_t(kHeight)};
        host.width = kWidth;
        host.height = kHeight;
        drawFrameInfoOverlay(host, layout, overlayText());

        const std::vector<bool> touched = touchedRows(frame, rowBytes, kHeight);
        const bool topFirst = layout == 6;
        // Top-first layouts get the text in their first rows in memory, bottom-first ones in their last.
        EXPECT_TRUE(topFirst ? touched.front() : touched.back());
        EXPECT_FALSE(topFirst ? touched.back() : touched.front());
        bool sawWhite = false;
        for (size_t r = 0; r < kHeight; ++r)
        {
            for (size_t c = 0; c < kWidth; ++c)
            {
                const uint8_t* p = &frame[r * rowBytes + 4 * c];
                // A pixel counts as text when its first byte differs from the fill; every such
                // pixel must be grey, with all four bytes equal, and at least one must be fully
                // white.
                if (p[0] == kFill)
                    continue;
                EXPECT_TRUE(p[0] == p[1] && p[1] == p[2] && p[2] == p[3]) << r << "," << c;
                sawWhite = sawWhite || p[0] == 255;
            }
            // The row padding is never written.
            EXPECT_TRUE(std::all_of(frame.begin() + r * rowBytes + kWidth * 4,
                                    frame.begin() + (r + 1) * rowBytes,
                                    [](uint8_t b) { return b == kFill; }));
        }
        EXPECT_TRUE(sawWhite);
    }
}

TEST_F(FrameInfoOverlayDrawing, NothingIsDrawnWithoutBufferPositiveRowsOrTheSwitch)
{
    std::vector<uint8_t> frame(64 * 4 * 30, kFill);
    HostBuffer host;
    host.buffer = frame.data();
    host.rect = {0, 0, 64, 30};
    host.width = 64;
    host.height = 30;
    FrameInfoOverlay overlay = overlayText();
    // Negative, zero and 255-byte strides are each rejected; 255 is one byte short of the 256 that
    // 64 four-byte pixels need.
    for (int32_t rowBytes : {-256, 0, 255})
    {
        host.rowBytes = rowBytes;
        drawFrameInfoOverlay(host, 6, overlay);
    }
    host.rowBytes = 256;
    overlay.drawFrameInfo = false;
    drawFrameInfoOverlay(host, 6, overlay);
    // Once the stride is valid, the switch alone decides: off leaves every byte at the fill, on
    // writes text.
    EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](uint8_t b) { return b == kFill; }));
    overlay.drawFrameInfo = true;
    drawFrameInfoOverlay(host, 6, overlay);
    EXPECT_FALSE(std::all_of(frame.begin(), frame.end(), [](uint8_t b) { return b == kFill; }));
}
