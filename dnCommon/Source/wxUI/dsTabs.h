#pragma once
// The owner-drawn row of tabs on top of the popup window: one rectangle per visible item, coloured by the
// host's theme. A click on another tab selects it and posts a radio-button command event (id 0, integer = the
// tab) to the popup; tab i stands for page i.
#include <string>
#include <wx/dc.h>
#include <wx/panel.h>

class edsHost;

struct PopupItem
{
    bool visible = true;
    std::string text;
};

class dsTabs : public wxPanel
{
public:
    dsTabs(wxWindow* parent, int margin, float paddingFactor, wxEvtHandler* target, edsHost* host,
           const PopupItem* items, int count, int selected);

    // Measures (draw false: hit-tests and writes the needed size into `size`) or paints at `size`.
    void drawTabs(bool draw, wxDC& dc, wxSize& size);
    void layoutTabs(wxDC& dc, bool setMinimum);
    void refreshTabs(bool setMinimum);

    int selectedTab() const { return m_selected; }
    int hoveredTab() const { return m_hovered; }
    int pressedTab() const { return m_pressed; }

private:
    void onTabsPaint(wxPaintEvent& event);
    void onTabsMotion(wxMouseEvent& event);
    void onTabsLeftDown(wxMouseEvent& event);
    void onTabsLeftUp(wxMouseEvent& event);
    void onTabsLeave(wxMouseEvent& event);

    edsHost* m_host;
    wxEvtHandler* m_target;
    const PopupItem* m_items;
    int m_count;
    int m_margin;
    float m_padding = 0.0f;
    float m_paddingFactor;
    int m_selected;
    int m_hovered = -1;
    int m_pressed = -1;
    wxPoint m_mouse{0, 0};
    bool m_mouseInside = false;
    bool m_mouseDown = false;

    wxDECLARE_EVENT_TABLE();
};
