/*
 * Draws the popup's tab strip and turns mouse input into tab selection. drawTabs runs two passes
 * over the same geometry. The measuring pass also hit-tests the pointer into m_hovered and
 * m_pressed, and the painting pass colours the tabs from that state. The mouse handlers update the
 * pointer state and measure again through refreshTabs; the paint event measures, sets the minimum
 * size and paints. A press on an unselected tab selects it at once and posts the choice to the
 * target.
 */
#include "dsTabs.h"

#include "edsHost.h"

#include <cmath>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>

namespace
{
// Pixel gap between neighbouring tabs; it also follows the last visible tab, so it widens the
// measured strip.
constexpr int kTabGap = 8;

// std::lround rounds halves away from zero, so a padding of 10.5 becomes 11.
int roundToInt(float value)
{
    return static_cast<int>(std::lround(value));
}
} // namespace

wxBEGIN_EVENT_TABLE(dsTabs, wxPanel) EVT_PAINT(dsTabs::onTabsPaint) EVT_MOTION(dsTabs::onTabsMotion)
    EVT_LEFT_DOWN(dsTabs::onTabsLeftDown) EVT_LEFT_UP(dsTabs::onTabsLeftUp)
        EVT_LEAVE_WINDOW(dsTabs::onTabsLeave) wxEND_EVENT_TABLE()

            dsTabs::dsTabs(wxWindow* parent, int margin, float paddingFactor, wxEvtHandler* target,
                           edsHost* host, const PopupItem* items, int count, int selected)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      m_host(host), m_target(target), m_items(items), m_count(count), m_margin(margin),
      m_paddingFactor(paddingFactor), m_selected(selected)
{
    // wxAutoBufferedPaintDC needs this style; drawTabs clears the whole background itself when
    // painting.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetDoubleBuffered(true);
}

void dsTabs::drawTabs(bool draw, wxDC& dc, wxSize& size)
{
    const wxColour& back = m_host->colour(kThemeBackground);
    if (draw)
    {
        dc.SetBackground(wxBrush(back));
        dc.Clear();
    }
    wxRect tab(m_margin, m_margin, 0, 0);
    wxPoint text(m_margin, m_margin);
    int selectedLeft = 0;
    int selectedRight = 0;
    for (int i = 0; i < m_count; ++i)
    {
        const wxSize extent = dc.GetTextExtent(wxString::FromUTF8(m_items[i].text));
        if (i == 0)
        {
            // The padding comes from the first item's text height even when that item is hidden,
            // and it fixes one height for all tabs. Example: text 16 px high with factor 0.75
            // gives padding 12 and tab height 24 + 16 = 40.
            m_padding = static_cast<float>(extent.GetHeight()) * m_paddingFactor;
            text.x += roundToInt(m_padding);
            text.y += roundToInt(m_padding);
            tab.height = roundToInt(2 * m_padding + static_cast<float>(extent.GetHeight()));
        }
        // Hidden items take no space, because x is not advanced for them.
        if (!m_items[i].visible)
            continue;
        tab.width = roundToInt(2 * m_padding + static_cast<float>(extent.GetWidth()));
        const bool selected = i == m_selected;
        const bool pressed = m_mouseDown && i == m_pressed;
        if (selected)
        {
            selectedLeft = tab.x;
            selectedRight = tab.x + tab.width;
        }
        if (draw)
        {
            size_t fill = kThemeSecondaryBackground;
            size_t textColour = kThemeText;
            if (selected)
            {
                // m_pressed stays on the clicked tab after it becomes selected, until the button
                // is released; while it is held down it shows accent fill with the pressed text
                // colour.
                fill = pressed ? kThemeAccent : kThemeBackground;
                textColour = pressed ? kThemePressedText : kThemeAccent;
            }
            else if (i == m_hovered)
            {
                fill = m_mouseDown ? kThemeAccent : kThemeDark;
                textColour = m_mouseDown ? kThemeSecondaryBackground : kThemeText;
            }
            dc.SetBrush(wxBrush(m_host->colour(fill), wxBRUSHSTYLE_SOLID));
            dc.SetPen(wxPen(m_host->colour(selected ? kThemeAccent : kThemeDark), 1, wxPENSTYLE_SOLID));
            dc.DrawRectangle(tab);
            dc.SetTextForeground(m_host->colour(textColour));
            dc.DrawText(wxString::FromUTF8(m_items[i].text), text);
        }
        else if (m_mouseInside && tab.Contains(m_mouse))
        {
            // During a press the hovered tab stays fixed, and m_pressed takes only the first
            // unselected tab under the pointer.
            if (!(m_hovered >= 0 && m_mouseDown))
                m_hovered = i;
            if (m_mouseDown && i != m_selected && m_pressed < 0)
                m_pressed = i;
        }
        tab.x += tab.width + kTabGap;
        text.x += tab.width + kTabGap;
    }
    const int bottom = m_margin + tab.height;
    if (!draw)
    {
        // Width is the margin plus each visible tab's width and gap. Example: margin 4, padding 12
        // and two tabs 74 wide end with text.x = 16 + 2 × 82 = 180, and 180 − 12 gives 168.
        size = wxSize(static_cast<int>(static_cast<float>(text.x) - m_padding), bottom);
        return;
    }
    dc.SetPen(wxPen(m_host->colour(kThemeAccent), 1, wxPENSTYLE_SOLID));
    // An accent line runs along the strip's bottom. The shorter line drawn over it under the
    // selected tab opens that tab into the page below, and it is drawn in accent while that tab is
    // pressed.
    dc.DrawLine(0, bottom - 1, size.GetWidth(), bottom - 1);
    const bool selectedPressed = m_mouseDown && m_selected == m_pressed;
    dc.SetPen(wxPen(m_host->colour(selectedPressed ? kThemeAccent : kThemeBackground), 1, wxPENSTYLE_SOLID));
    dc.DrawLine(selectedLeft + 1, bottom - 1, selectedRight - 1, bottom - 1);
}

void dsTabs::layoutTabs(wxDC& dc, bool setMinimum)
{
    wxSize needed;
    // Measuring first brings the hover and pressed state up to date before painting.
    drawTabs(false, dc, needed);
    if (setMinimum)
        SetMinSize(needed);
    wxSize actual = GetClientSize();
    drawTabs(true, dc, actual);
}

void dsTabs::refreshTabs(bool setMinimum)
{
    // Outside a paint event the strip is only measured and hit-tested here; the paint that follows draws it,
    // as GTK 3 draws windows only from their paint events.
    wxClientDC dc(this);
    wxSize needed;
    drawTabs(false, dc, needed);
    if (setMinimum)
        SetMinSize(needed);
    Refresh(false);
}

void dsTabs::onTabsPaint(wxPaintEvent&)
{
    // The paint handler measures on every paint, so the minimum size follows the current text
    // extents.
    wxAutoBufferedPaintDC dc(this);
    wxSize needed;
    drawTabs(false, dc, needed);
    SetMinSize(needed);
    wxSize actual = GetClientSize();
    drawTabs(true, dc, actual);
}

void dsTabs::onTabsMotion(wxMouseEvent& event)
{
    m_mouse = event.GetPosition();
    m_mouseInside = true;
    refreshTabs(false);
}

void dsTabs::onTabsLeftDown(wxMouseEvent& event)
{
    m_mouse = event.GetPosition();
    m_mouseInside = true;
    // Order matters: m_mouseDown must be set before the measuring pass, because only a pass with
    // the button down fills m_pressed.
    m_mouseDown = true;
    refreshTabs(false);
    // If no unselected visible tab is under the pointer, the selection stays as it is.
    if (m_pressed < 0)
        return;
    m_selected = m_pressed;
    refreshTabs(false);
    wxCommandEvent selectedEvent(wxEVT_RADIOBUTTON, 0);
    selectedEvent.SetInt(m_selected);
    // The event is posted, not processed, so the popup reacts after this handler returns; the
    // integer carries the tab index.
    wxPostEvent(m_target, selectedEvent);
}

void dsTabs::onTabsLeftUp(wxMouseEvent&)
{
    m_mouseDown = false;
    // Clearing both lets the next motion pass pick the hovered tab afresh.
    m_pressed = -1;
    m_hovered = -1;
    refreshTabs(false);
}

void dsTabs::onTabsLeave(wxMouseEvent&)
{
    m_mouseDown = false;
    m_mouseInside = false;
    m_pressed = -1;
    m_hovered = -1;
    refreshTabs(false);
}
