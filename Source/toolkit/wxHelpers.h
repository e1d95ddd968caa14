#pragma once
// The window toolkit inside a host that has none of its own: started just before a window of the product is
// built and stopped after it is destroyed, so nothing of it stays running in the host between windows.
#include <string>
#include <wx/colour.h>
#include <wx/dc.h>
#include <wx/gdicmn.h>

class wxWindow;

// Both run on the host's user-interface thread, paired around one modal window. initWxApp returns true only
// when it started the toolkit, so that a caller whose own program already runs it leaves it running; a
// toolkit that cannot start is not reported, the window that follows then cannot be shown.
bool initWxApp();
void cleanupWxApp();

// One line of text on a box filled with the background colour, at the origin of the device context; returns
// the box. The pen, brush, colours and a heavy copy of the font stay set on the device context.
wxRect drawTextBox(wxDC& dc, const std::wstring& text, const wxColour& background,
                   const wxColour& textColour);

// The free area (without panels and docks) of the display that shows most of `window`, or of the first
// display when it lies on none.
wxRect displayClientArea(const wxWindow& window);
// Keeps a top-level window whole on its display: made no larger than the display's free area and moved inside
// it. A window larger than a small screen (1366x768) would put its bottom, and its buttons, out of reach.
void fitOnDisplay(wxWindow& window);
