#include "wxHelpers.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <iterator>
#include <thread>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/stdpaths.h>

namespace
{
struct Box
{
    wxRect rect;
    wxImage image;
    int charWidth = 0;
    int charHeight = 0;
    int fontWeight = 0;
};

Box drawOnBitmap(const std::wstring& text)
{
    wxBitmap bitmap(200, 40, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxBLUE_BRUSH);
    dc.Clear();
    Box box;
    box.charWidth = dc.GetCharWidth();
    box.charHeight = dc.GetCharHeight();
    box.rect = drawTextBox(dc, text, *wxRED, *wxWHITE);
    box.fontWeight = dc.GetFont().GetNumericWeight();
    dc.SelectObject(wxNullBitmap);
    box.image = bitmap.ConvertToImage();
    return box;
}

size_t threadCount()
{
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                             std::filesystem::directory_iterator()));
}

bool isColour(const wxImage& image, int x, int y, const wxColour& colour)
{
    return image.GetRed(x, y) == colour.Red() && image.GetGreen(x, y) == colour.Green() &&
           image.GetBlue(x, y) == colour.Blue();
}
} // namespace

// Measuring text starts the toolkit's font loading on threads of its own that nothing waits for. A process
// that ended while they ran (the empty-text case ends a moment after its first measurement) would end one way
// on an idle machine and another on a busy one, so each case gives them time to finish first. A thread the
// toolkit keeps for good only costs the wait.
class WxHelpers : public ::testing::Test
{
protected:
    void SetUp() override { m_threadsAtStart = threadCount(); }
    void TearDown() override
    {
        for (int wait = 0; wait < 500 && threadCount() > m_threadsAtStart; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

private:
    size_t m_threadsAtStart = 0;
};

TEST_F(WxHelpers, ToolkitStartsAndStopsTwiceInOneProcess)
{
    for (int round = 0; round < 2; ++round)
    {
        initWxApp();
        ASSERT_NE(wxApp::GetInstance(), nullptr) << "round " << round;
        EXPECT_EQ(wxApp::GetInstance()->GetAppName(), "Corvanta");
        EXPECT_EQ(wxApp::GetInstance()->GetVendorName(), "Dorunel");
        initWxApp();
        EXPECT_EQ(drawOnBitmap(L"ok").rect.GetWidth() > 0, true);
        cleanupWxApp();
        EXPECT_EQ(wxApp::GetInstance(), nullptr);
        cleanupWxApp();
    }
}

TEST_F(WxHelpers, DrawsTheTextOnABoxAtTheOrigin)
{
    initWxApp();
    ASSERT_NE(wxApp::GetInstance(), nullptr);
    const Box box = drawOnBitmap(L"PPro 01:00:00:00");
    EXPECT_EQ(box.rect, wxRect(0, 0, box.charWidth * 16, box.charHeight));
    EXPECT_EQ(box.fontWeight, 1000);
    int red = 0;
    int white = 0;
    for (int y = 0; y < box.rect.GetHeight(); ++y)
    {
        for (int x = 0; x < box.rect.GetWidth(); ++x)
        {
            red += isColour(box.image, x, y, *wxRED) ? 1 : 0;
            white += isColour(box.image, x, y, *wxWHITE) ? 1 : 0;
        }
    }
    EXPECT_GT(red, 0);
    EXPECT_GT(white, 0);
    EXPECT_TRUE(isColour(box.image, box.rect.GetWidth() + 1, 0, *wxBLUE));
    EXPECT_TRUE(isColour(box.image, 0, box.rect.GetHeight() + 1, *wxBLUE));
    cleanupWxApp();
}

TEST_F(WxHelpers, EmptyTextDrawsABoxOfWidthZero)
{
    initWxApp();
    ASSERT_NE(wxApp::GetInstance(), nullptr);
    const Box box = drawOnBitmap(L"");
    EXPECT_EQ(box.rect, wxRect(0, 0, 0, box.charHeight));
    for (int y = 0; y < box.image.GetHeight(); ++y)
    {
        for (int x = 1; x < box.image.GetWidth(); ++x)
            ASSERT_TRUE(isColour(box.image, x, y, *wxBLUE)) << x << "," << y;
    }
    cleanupWxApp();
}
