#pragma once
// The product's settings window: five options of the options file, the log folder and archive, the
// installation diagnostic, the cache, the user guide and the About page. The entries below open it modally on
// the calling thread, starting the window toolkit around it when the caller has not.
#include "dnPopup.h"
#include "edsHost.h"

#include <array>

class wxBoxSizer;
class wxCheckBox;
class wxFlexGridSizer;

inline const std::array<PopupItem, kPopupPageCount> popupItems = {{
    {false, "   "},
    {true, "Settings"},
    {true, "User Guide"},
    {true, "About Corvanta"},
}};

enum SettingsControlId : int
{
    kDebugLabelId = 10000,
    kWriteDebugLogsId = 10001,
    kOpenLogsFolderId = 10002,
    kInstallationDiagnosticId = 10004,
    kClearCacheId = 10008,
    kOptimizationsLabelId = 10012,
    kPproGpuDecodingId = 10014,
    kAeLayerSettingsGpuId = 10015,
    kTimecodeLabelId = 10016,
    kDisableTimecodeWarningId = 10017,
    kUpdateLabelId = 10018,
    kDisableAutoUpdateId = 10019
};

class cvHostPopup : public dnPopup
{
public:
    cvHostPopup(wxWindow* parent, const wxString& title, const wxPoint& position, const wxSize& size,
                edsHost* host, long style, int page);

    void onPopupClosing(bool byButton, bool accepted) override;
    void onLatestBuildReceived(uint32_t build) override;
    void onPagesNarrowed(int width) override;

    bool changed() const { return m_changed; }
    void updateClearCacheLabel();

private:
    void buildSettingsGrid();
    wxCheckBox* addCheckboxRow(wxSizer* box, int id, const wxString& text, bool value, int proportion);
    wxButton* addButtonRow(wxSizer* box, int id, const wxString& text);
    void addSectionLabel(int id, const wxString& text);
    void onGpuOptionClicked(wxCommandEvent& event);
    void onOpenLogsFolder(wxCommandEvent& event);
    void onInstallationDiagnostic(wxCommandEvent& event);
    void onClearCache(wxCommandEvent& event);

    bool m_changed = false;
    wxFlexGridSizer* m_grid = nullptr;
    // The debug row: the log check box on its first line, with the buttons beside it while they fit there.
    wxBoxSizer* m_debugRow = nullptr;
    wxBoxSizer* m_debugLine = nullptr;
    wxBoxSizer* m_debugButtons = nullptr;
    wxCheckBox* m_writeDebugLogs = nullptr;
    wxCheckBox* m_pproGpuDecoding = nullptr;
    wxCheckBox* m_aeLayerSettingsGpu = nullptr;
    wxCheckBox* m_disableTimecodeWarning = nullptr;
    wxCheckBox* m_disableAutoUpdate = nullptr;
    wxButton* m_clearCache = nullptr;
};

// "Corvanta 2.5.3 for Adobe CC", with " - Currently on " and the host's name for host kinds 1 to 4.
std::wstring settingsWindowTitle(HostKind kind);

// Shows the settings window for a host the caller prepared (constructed, initProductInfos, initHostInfos,
// applyThemeColours) on `page` (1 settings, 3 About), above `parent` when given. `changed` tells whether OK
// saved a changed option; the caller then reloads the options. Returns wxID_OK or wxID_CANCEL.
int showSettingsPopup(edsHost* host, wxWindow* parent, int page, bool& changed);
// The same around a product host made for `kind`; the importer's form always opens the settings page.
void openSettingsPopup(HostKind kind, int page, bool& changed);
void openSettingsPopup(HostKind kind, bool& changed);
