#pragma once
// Helpers for window tests under a virtual display: a fixture that starts the window toolkit once per
// process, a script that answers modal dialogs from inside their modal loops, screenshots and checks on them.
#include "TempProfile.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/modalhook.h>

namespace corvanta::test
{
struct ShownMessage
{
    std::wstring caption;
    std::wstring text;
};

// Registered while alive. Message boxes are recorded and answered OK without showing; every other modal
// dialog runs the next queued action from inside its modal loop once it is on screen (an unexpected dialog
// is recorded and cancelled, so a test never hangs on it).
class DialogScript : public wxModalDialogHook
{
public:
    using Action = std::function<void(wxDialog&)>;

    DialogScript();
    ~DialogScript() override;
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    void then(Action action) { m_actions.push_back(std::move(action)); }

    const std::vector<ShownMessage>& messages() const { return m_messages; }
    const std::vector<std::wstring>& unexpectedDialogs() const { return m_unexpected; }
    bool allActionsRan() const { return m_actions.empty(); }

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    std::deque<Action> m_actions;
    std::vector<ShownMessage> m_messages;
    std::vector<std::wstring> m_unexpected;
};

// Window tests run in a profile of their own with the toolkit started.
class WindowTest : public TempProfileTest
{
protected:
    void SetUp() override;
};

// A failed toolkit check becomes a failure of the running test, never a dialog that waits for a click nobody
// makes. The handler stays set across toolkit starts and stops.
void failOnToolkitChecks();
// Lets the toolkit handle what is pending until `done` holds (or a generous number of rounds passed).
void pumpUntil(const std::function<bool()>& done);
// Lets pending paints, layouts and posted events run.
void pump();
// Waits until the window is on screen and painted.
void waitUntilDrawn(wxWindow& window);

// What the window shows on the display, as the screen has it.
wxImage captureWindow(wxWindow& window);
// Captures the top-level window once it shows more than `minColours` colours and ink inside every window of
// `inked` (or after a generous wait): the toolkit paints when it gets to it, which a busy machine delays.
wxImage captureDrawn(wxWindow& topLevel, const std::vector<wxWindow*>& inked, size_t minColours);
// Saves into the build folder's screenshot folder, or the folder that the environment variable
// CORVANTA_SCREENSHOT_DIR names (the window demo's), and returns the file's path.
std::filesystem::path saveScreenshot(const wxImage& image, const std::string& name);
size_t countDistinctColours(const wxImage& image);
// True when the rectangle of the image holds more than a few pixels off its most common colour.
bool hasInk(const wxImage& image, const wxRect& rect);
// The colour most pixels of the rectangle have (its background, for a control or page).
wxColour mostCommonColour(const wxImage& image, const wxRect& rect);
// The WCAG contrast ratio of two colours: 1 for the same luminance, 21 for black on white.
double contrastRatio(const wxColour& a, const wxColour& b);
// The rectangle of `child` inside the top-level window's screenshot.
wxRect rectIn(wxWindow& topLevel, wxWindow& child);

// Sends a button click as the button itself would.
void clickButton(wxWindow& button);
// Changes a check box as a click on it would, and sends its event.
void clickCheckBox(wxWindow& checkBox);
void pressKey(wxWindow& target, int keyCode, bool shift = false);
// Types one character after another as the keyboard would: the control's filters see each one first.
void typeText(wxWindow& textControl, const wxString& text);
} // namespace corvanta::test
