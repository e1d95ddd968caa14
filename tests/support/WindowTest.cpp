/*
 * Drives wxWidgets windows from tests. DialogScript, hooked into modal dialogs for its lifetime,
 * records message boxes and plays queued actions on other dialogs. The free functions pump the
 * event loop, capture and inspect window pixels, and simulate clicks and typing. Each pumping
 * round processes pending events, yields and sleeps 5 ms, for either a fixed 20 rounds or until a
 * condition holds, up to 2000 rounds. The pixel checks count colours in a captured RGB image.
 */
#include "WindowTest.h"

#include "wxHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <thread>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

namespace corvanta::test
{
namespace
{
constexpr int kPumpRounds = 2000;
constexpr auto kPumpPause = std::chrono::milliseconds(5);
constexpr int kSettleRounds = 20;
constexpr size_t kFewPixels = 4;
} // namespace

DialogScript::DialogScript()
{
    // Registration with the modal dialog hook lasts as long as the script, so every ShowModal in
    // between passes through Enter.
    Register();
}

DialogScript::~DialogScript()
{
    Unregister();
}

int DialogScript::Enter(wxDialog* dialog)
{
    // Message boxes are never shown: their title and text are recorded, and returning OK ends
    // ShowModal at once.
    if (auto* message = dynamic_cast<wxMessageDialogBase*>(dialog))
    {
        m_messages.push_back({message->GetTitle().ToStdWstring(), message->GetMessage().ToStdWstring()});
        return wxID_OK;
    }
    // Actions are used in order, one per dialog. A dialog with none queued is recorded as
    // unexpected and then cancelled.
    Action action;
    if (!m_actions.empty())
    {
        action = std::move(m_actions.front());
        m_actions.pop_front();
    }
    else
    {
        m_unexpected.push_back(dialog->GetTitle().ToStdWstring());
        action = [](wxDialog& shown) { shown.EndModal(wxID_CANCEL); };
    }
    // Returning wxID_NONE lets the dialog run modally, and the action then runs from inside that
    // modal loop once the dialog is drawn.
    dialog->CallAfter(
        [dialog, action]
        {
            waitUntilDrawn(*dialog);
            action(*dialog);
        });
    return wxID_NONE;
}

void DialogScript::Exit(wxDialog*) {}

void WindowTest::SetUp()
{
    TempProfileTest::SetUp();
    // Each toolkit check that fails is reported as a test failure at the toolkit's own file and
    // line.
    failOnToolkitChecks();
    // Started once and left running: every window test of the process shares one toolkit.
    initWxApp();
    ASSERT_NE(wxTheApp, nullptr) << "the window toolkit cannot start; is a display set?";
    // The PNG handler is added once per process, since saveScreenshot writes PNG files.
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler);
}

void failOnToolkitChecks()
{
    wxSetAssertHandler(
        [](const wxString& file, int line, const wxString& function, const wxString& condition,
           const wxString& message)
        {
            ADD_FAILURE_AT(file.utf8_str(), line)
                << "toolkit check failed in " << function << ": " << condition << " " << message;
        });
}

// Runs a fixed 20 rounds, about 100 ms of sleeping, for work that has no condition to wait on.
void pump()
{
    for (int i = 0; i < kSettleRounds; ++i)
    {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(kPumpPause);
    }
}

// The condition is checked before each round, so one already true costs nothing. After 2000 rounds
// the function returns silently, and the caller must check the condition itself.
void pumpUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < kPumpRounds && !done(); ++i)
    {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(kPumpPause);
    }
}

// Refresh and Update force a paint once the window is on screen, and pump then lets that paint
// finish.
void waitUntilDrawn(wxWindow& window)
{
    window.Raise();
    pumpUntil([&window] { return window.IsShownOnScreen(); });
    window.Refresh();
    window.Update();
    pump();
}

wxImage captureWindow(wxWindow& window)
{
    // Read back from the window itself: the toolkit's screen device context keeps an old copy of the screen.
    const wxSize size = window.GetClientSize();
    // The bitmap is 24-bit, matching the alpha-less RGB data that the colour counts read three
    // bytes at a time.
    wxBitmap bitmap(size.GetWidth(), size.GetHeight(), 24);
    {
        wxClientDC client(&window);
        wxMemoryDC memory(bitmap);
        memory.Blit(0, 0, size.GetWidth(), size.GetHeight(), &client, 0, 0);
    }
    return bitmap.ConvertToImage();
}

wxImage captureDrawn(wxWindow& topLevel, const std::vector<wxWindow*>& inked, size_t minColours)
{
    waitUntilDrawn(topLevel);
    wxImage shot;
    // Captures again each round until the picture has more than minColours colours and every
    // listed child's area shows ink. After the round limit the last capture is returned anyway.
    pumpUntil(
        [&]
        {
            shot = captureWindow(topLevel);
            return countDistinctColours(shot) > minColours &&
                   std::all_of(inked.begin(), inked.end(),
                               [&](wxWindow* window) { return hasInk(shot, rectIn(topLevel, *window)); });
        });
    return shot;
}

std::filesystem::path saveScreenshot(const wxImage& image, const std::string& name)
{
    // A nonempty CORVANTA_SCREENSHOT_DIR takes precedence over the folder fixed at build time.
    const char* chosen = std::getenv("CORVANTA_SCREENSHOT_DIR");
    const std::filesystem::path folder(chosen != nullptr && *chosen != '\0' ? chosen
                                                                            : CORVANTA_SCREENSHOT_DIR);
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / (name + ".png");
    image.SaveFile(wxString(path.string()), wxBITMAP_TYPE_PNG);
    return path;
}

size_t countDistinctColours(const wxImage& image)
{
    std::map<uint32_t, size_t> colours;
    const unsigned char* data = image.GetData();
    const size_t pixels = static_cast<size_t>(image.GetWidth()) * static_cast<size_t>(image.GetHeight());
    for (size_t i = 0; i < pixels; ++i)
        ++colours[uint32_t{data[3 * i]} << 16 | uint32_t{data[3 * i + 1]} << 8 | data[3 * i + 2]];
    return colours.size();
}

bool hasInk(const wxImage& image, const wxRect& rect)
{
    // The area is clipped to the image, so a child partly outside the client area is measured only
    // where it is visible.
    const wxRect inside = rect.Intersect(wxRect(0, 0, image.GetWidth(), image.GetHeight()));
    if (inside.IsEmpty())
        return false;
    std::map<uint32_t, size_t> colours;
    for (int y = inside.GetTop(); y <= inside.GetBottom(); ++y)
    {
        for (int x = inside.GetLeft(); x <= inside.GetRight(); ++x)
            ++colours[uint32_t{image.GetRed(x, y)} << 16 | uint32_t{image.GetGreen(x, y)} << 8 |
                      image.GetBlue(x, y)];
    }
    size_t mostCommon = 0;
    for (const auto& [colour, count] : colours)
        mostCommon = std::max(mostCommon, count);
    // Ink means more than 4 pixels differ from the area's most common colour. A 10×10 area with 95
    // background pixels has 5 others, so it counts as inked.
    return static_cast<size_t>(inside.GetWidth()) * static_cast<size_t>(inside.GetHeight()) - mostCommon >
           kFewPixels;
}

wxColour mostCommonColour(const wxImage& image, const wxRect& rect)
{
    const wxRect inside = rect.Intersect(wxRect(0, 0, image.GetWidth(), image.GetHeight()));
    std::map<uint32_t, size_t> colours;
    for (int y = inside.GetTop(); y <= inside.GetBottom(); ++y)
    {
        for (int x = inside.GetLeft(); x <= inside.GetRight(); ++x)
            ++colours[uint32_t{image.GetRed(x, y)} << 16 | uint32_t{image.GetGreen(x, y)} << 8 |
                      image.GetBlue(x, y)];
    }
    // On a tie the lowest packed colour wins, because max_element keeps the first maximum and the
    // map is ordered by key.
    const auto most = std::max_element(colours.begin(), colours.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    // This happens only when the rect lies wholly outside the image.
    if (most == colours.end())
        return wxNullColour;
    return wxColour(static_cast<unsigned char>(most->first >> 16),
                    static_cast<unsigned char>(most->first >> 8), static_cast<unsigned char>(most->first));
}

// Each channel is linearised and weighted into a luminance, and the ratio (lighter + 0.05) /
// (darker + 0.05) runs from 1 to 21. Black on white gives 1.05 / 0.05 = 21.
double contrastRatio(const wxColour& a, const wxColour& b)
{
    const auto luminance = [](const wxColour& c)
    {
        const auto linear = [](unsigned char channel)
        {
            const double v = channel / 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.Red()) + 0.7152 * linear(c.Green()) + 0.0722 * linear(c.Blue());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

wxRect rectIn(wxWindow& topLevel, wxWindow& child)
{
    // Gives the child's position relative to the top level's client origin, the same coordinates
    // that captureWindow produces.
    return wxRect(child.GetScreenPosition() - topLevel.ClientToScreen(wxPoint(0, 0)), child.GetSize());
}

void clickButton(wxWindow& button)
{
    // Only the event is sent, so the button's enabled state is not consulted.
    wxCommandEvent event(wxEVT_BUTTON, button.GetId());
    event.SetEventObject(&button);
    button.ProcessWindowEvent(event);
}

void clickCheckBox(wxWindow& checkBox)
{
    auto& box = dynamic_cast<wxCheckBox&>(checkBox);
    // The box is toggled before the event, so handlers that read the box or the event's int both
    // see the new value.
    box.SetValue(!box.GetValue());
    wxCommandEvent event(wxEVT_CHECKBOX, box.GetId());
    event.SetEventObject(&box);
    event.SetInt(box.GetValue() ? 1 : 0);
    box.ProcessWindowEvent(event);
}

void pressKey(wxWindow& target, int keyCode, bool shift)
{
    // Only a key-down event is sent, with no char or key-up event after it.
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = keyCode;
    event.m_shiftDown = shift;
    event.SetEventObject(&target);
    event.SetId(target.GetId());
    target.ProcessWindowEvent(event);
}

void typeText(wxWindow& textControl, const wxString& text)
{
    auto& control = dynamic_cast<wxTextCtrl&>(textControl);
    for (const wxUniChar c : text)
    {
        wxKeyEvent event(wxEVT_CHAR);
        // A character beyond ASCII carries WXK_NONE as its key code, and the character itself goes
        // in m_uniChar.
        event.m_keyCode = c.GetValue() < 128 ? static_cast<int>(c.GetValue()) : WXK_NONE;
        event.m_uniChar = static_cast<wxChar>(c.GetValue());
        event.SetEventObject(&control);
        event.SetId(control.GetId());
        // A character that a filter of the control refuses stops here; the others reach the text.
        if (!control.ProcessWindowEvent(event))
            control.WriteText(wxString(c));
    }
}
} // namespace corvanta::test
