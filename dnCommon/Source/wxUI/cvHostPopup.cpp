/*
 * Builds and runs the product's settings window on top of dnPopup's shared frame. The constructor
 * lets dnPopup build the frame, tabs and button bar. It then stacks the four pages in the pages
 * sizer, fills the settings grid from the current options, and lets dnPopup measure the pages and
 * size the window. The debug row's buttons act at once and do not wait for OK. On closing by OK,
 * the check boxes are copied into a copy of the options, and only a changed set is stored and
 * saved. m_changed carries that result to showSettingsPopup, which starts the toolkit when needed,
 * runs the window modally and deletes it before returning.
 */
#include "cvHostPopup.h"

#include "DIALOG_WRAPTEXT.h"
#include "HostFolders.h"
#include "IniOptions.h"
#include "InstallationDiagnostic.h"
#include "LogArchive.h"
#include "ProductInfo.h"
#include "SystemHelpers.h"
#include "VersionInfo.h"
#include "cvHost.h"
#include "cvUtils.h"
#include "dnFileSystem.h"
#include "dnLogging.h"
#include "edsHostDialog.h"
#include "wxHelpers.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace
{
// Where showSettingsPopup puts the window before fitOnDisplay pulls it back onto a screen too
// small for it.
constexpr int kPositionX = 32;
constexpr int kPositionY = 32;
// Gaps between the three debug buttons. The wide one applies while they sit beside the log check
// box. The narrow one applies once onPagesNarrowed gives them a line of their own.
constexpr int kDebugButtonGap = 64;
constexpr int kNarrowDebugButtonGap = 16;

void showMessage(const wxString& text)
{
    wxMessageBox(text, "Message", wxOK | wxCENTRE, nullptr);
}

void showFailure(const ResultStatus& status)
{
    showMessage(wxString(status.message) + " - Contact Us !");
}

// None counts as a Premiere Pro host, and Desktop counts as both kinds, so a desktop window gets
// both GPU check boxes.
bool isPproHost(HostKind kind)
{
    return kind == HostKind::None || kind == HostKind::PremierePro || kind == HostKind::MediaEncoder ||
           kind == HostKind::Desktop;
}

bool isAeHost(HostKind kind)
{
    return kind == HostKind::AfterEffects || kind == HostKind::Desktop;
}

// Looks up one cache folder and cleans it; says what failed. Both folders are always tried.
bool cleanCacheFolder(ResultStatus (*getFolder)(std::wstring&))
{
    std::wstring folder;
    ResultStatus status = getFolder(folder);
    // A folder whose lookup failed is not cleaned, and the lookup's failure is the message shown.
    if (!status.failed)
        status = cleanFolder(folder);
    if (status.failed)
        showFailure(status);
    return !status.failed;
}
} // namespace

std::wstring settingsWindowTitle(HostKind kind)
{
    std::wstring title = L"Corvanta " + versionToWString(productVersionInfo()) + L" for Adobe CC";
    // The bounds check keeps hostKindName from being asked for a kind past the names table. None
    // never gets the suffix.
    if (kind != HostKind::None && static_cast<size_t>(kind) < hostKindNames.size())
        title += L" - Currently on " + hostKindName(kind);
    return title;
}

cvHostPopup::cvHostPopup(wxWindow* parent, const wxString& title, const wxPoint& position, const wxSize& size,
                         edsHost* host, long style, int page)
    : dnPopup(parent, title, position, size, host, style)
{
    // m_initialPage and m_items must be set before layoutPopupFrame, because the tabs it builds
    // read both.
    m_initialPage = page;
    m_items = popupItems;
    layoutPopupFrame();
    // The pages are added in pageWindow's order 0 to 3. They share one place in the sizer, and
    // selectPage shows only one of them at a time.
    m_pagesSizer->Add(m_emptyPage, 1, wxEXPAND | wxLEFT | wxTOP | wxBOTTOM, 0);
    m_pagesSizer->Add(m_settingsPage, 1, wxEXPAND | wxLEFT | wxTOP | wxBOTTOM, 0);
    m_pagesSizer->Add(m_webView, 1, wxEXPAND | wxTOP | wxBOTTOM, -15);
    m_pagesSizer->Add(m_aboutPage, 1, wxEXPAND | wxLEFT, 8);
    // The grid must exist before layoutPopupPages, which takes each page's best size to set the
    // height of the page area.
    buildSettingsGrid();
    layoutPopupPages();
}

void cvHostPopup::addSectionLabel(int id, const wxString& text)
{
    auto* label =
        new wxStaticText(m_settingsPage, id, text, wxDefaultPosition, wxDefaultSize, 0, "staticText");
    if (m_host->m_themeEnabled)
        label->SetBackgroundColour(m_host->colour(kThemeBackground));
    label->SetForegroundColour(m_host->colour(kThemeText));
    bindMouseOver(label);
    m_grid->Add(label, 1, wxLEFT, 4);
}

// Controls are children of the settings page so they scroll with it. A proportion of 0 keeps the
// log check box at its own width beside the buttons.
wxCheckBox* cvHostPopup::addCheckboxRow(wxSizer* box, int id, const wxString& text, bool value,
                                        int proportion)
{
    auto* check = new wxCheckBox(m_settingsPage, id, text, wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, "check");
    check->SetValue(value);
    if (m_host->m_themeEnabled)
        check->SetBackgroundColour(m_host->colour(kThemeBackground));
    check->SetForegroundColour(m_host->colour(kThemeText));
    bindMouseOver(check);
    box->Add(check, proportion, wxEXPAND, 0);
    return check;
}

wxButton* cvHostPopup::addButtonRow(wxSizer* box, int id, const wxString& text)
{
    auto* button = new wxButton(m_settingsPage, id, text, wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "button");
    bindMouseOver(button);
    themeButton(button);
    box->Add(button, 1, 0, 0);
    return button;
}

void cvHostPopup::buildSettingsGrid()
{
    const IniOptions options = getOptions();
    // Two columns: each Add fills one cell, so every section label must be followed by exactly one
    // row sizer or the labels drift into the second column. The second column takes all extra
    // width.
    m_grid = new wxFlexGridSizer(2, 16, 16);
    m_grid->AddGrowableCol(1, 1);
    // Two zero spacers fill one whole grid row, which gives a margin without breaking the label
    // and row pairing.
    const auto emptyRow = [this]
    {
        m_grid->AddSpacer(0);
        m_grid->AddSpacer(0);
    };
    emptyRow();

    addSectionLabel(kDebugLabelId, "Debug");
    m_debugRow = new wxBoxSizer(wxVERTICAL);
    m_debugLine = new wxBoxSizer(wxHORIZONTAL);
    // Checked for any stored logging level below Desactivated.
    m_writeDebugLogs = addCheckboxRow(m_debugLine, kWriteDebugLogsId, "Write debug logs",
                                      options.loggingLevel < static_cast<int32_t>(LogLevel::Desactivated), 0);
    m_debugLine->AddSpacer(16);
    m_debugButtons = new wxBoxSizer(wxHORIZONTAL);
    addButtonRow(m_debugButtons, kOpenLogsFolderId, "Open Logs folder");
    m_debugButtons->AddSpacer(kDebugButtonGap);
    addButtonRow(m_debugButtons, kInstallationDiagnosticId, "Installation Diagnostic");
    m_debugButtons->AddSpacer(kDebugButtonGap);
    m_clearCache = addButtonRow(m_debugButtons, kClearCacheId, "Clear Cache");
    // Needs m_clearCache, which is set on the line before.
    updateClearCacheLabel();
    // The buttons sit in a sizer of their own so onPagesNarrowed can move them as one block.
    m_debugLine->Add(m_debugButtons, 1, wxEXPAND, 0);
    m_debugRow->Add(m_debugLine, 0, wxEXPAND, 0);
    m_grid->Add(m_debugRow, 1, wxEXPAND, 0);
    Bind(wxEVT_BUTTON, &cvHostPopup::onOpenLogsFolder, this, kOpenLogsFolderId);
    Bind(wxEVT_BUTTON, &cvHostPopup::onInstallationDiagnostic, this, kInstallationDiagnosticId);
    Bind(wxEVT_BUTTON, &cvHostPopup::onClearCache, this, kClearCacheId);

    addSectionLabel(kOptimizationsLabelId, "Optimizations");
    auto* optimizations = new wxBoxSizer(wxVERTICAL);
    // A row is built only for the hosts it concerns. For other hosts its pointer stays null, and
    // onPopupClosing then leaves that option as stored.
    if (isPproHost(m_host->m_hostKind))
    {
        m_pproGpuDecoding =
            addCheckboxRow(optimizations, kPproGpuDecodingId,
                           "Premiere Pro / Media Encoder : Enable hybrid CPU-CUDA (nVidia) decoding",
                           options.gpuDecoding, 1);
        m_pproGpuDecoding->Bind(wxEVT_CHECKBOX, &cvHostPopup::onGpuOptionClicked, this);
    }
    if (isAeHost(m_host->m_hostKind))
    {
        m_aeLayerSettingsGpu = addCheckboxRow(
            optimizations, kAeLayerSettingsGpuId,
            "After Effects : Enable Layer Settings GPU when Project Settings are in GPU acceleration mode",
            options.aeLayerSettingsGPUEnabled, 1);
        m_aeLayerSettingsGpu->Bind(wxEVT_CHECKBOX, &cvHostPopup::onGpuOptionClicked, this);
    }
    // The optimizations sizer is added even when empty, so the grid keeps its label and row
    // pairing.
    m_grid->Add(optimizations, 1, wxEXPAND, 0);

    addSectionLabel(kTimecodeLabelId, "Timecode");
    auto* timecode = new wxBoxSizer(wxVERTICAL);
    m_disableTimecodeWarning =
        addCheckboxRow(timecode, kDisableTimecodeWarningId,
                       "Premiere Pro : Disable warning for wrong timecodes (yellow popup)",
                       options.pproDisableTimecodeWarning, 1);
    m_grid->Add(timecode, 1, wxEXPAND, 0);

    addSectionLabel(kUpdateLabelId, "Update");
    auto* update = new wxBoxSizer(wxVERTICAL);
    m_disableAutoUpdate = addCheckboxRow(update, kDisableAutoUpdateId,
                                         "Premiere Pro : Disable Auto-Update when opening Corvanta Panel",
                                         options.disableAutoUpdate, 1);
    m_grid->Add(update, 1, wxEXPAND, 0);
    emptyRow();

    m_settingsPage->SetSizer(m_grid);
}

void cvHostPopup::onPopupClosing(bool byButton, bool accepted)
{
    // Cleared first, so a window closed from the title bar, by Cancel or by Escape reports no
    // change.
    m_changed = false;
    if (!byButton || !accepted)
        return;
    const IniOptions before = getOptions();
    IniOptions options = before;
    const auto level = static_cast<int32_t>(options.loggingLevel);
    // Checking only lowers a level above Info down to Info, and a level already at Info or below
    // is kept. Unchecking only switches logging off when it is on. Either way an unchanged box
    // changes nothing.
    if (m_writeDebugLogs->GetValue() && level > static_cast<int32_t>(LogLevel::Info))
        options.loggingLevel = static_cast<int32_t>(LogLevel::Info);
    else if (!m_writeDebugLogs->GetValue() && level < static_cast<int32_t>(LogLevel::Desactivated))
        options.loggingLevel = static_cast<int32_t>(LogLevel::Desactivated);
    m_changed = options.loggingLevel != level;
    // Copies a box into its option only when they differ. A null box, meaning a row not built for
    // this host, leaves the option alone.
    const auto take = [this](wxCheckBox* box, bool& option)
    {
        if (box == nullptr || box->GetValue() == option)
            return;
        option = box->GetValue();
        m_changed = true;
    };
    take(m_pproGpuDecoding, options.gpuDecoding);
    take(m_aeLayerSettingsGpu, options.aeLayerSettingsGPUEnabled);
    take(m_disableTimecodeWarning, options.pproDisableTimecodeWarning);
    take(m_disableAutoUpdate, options.disableAutoUpdate);
    if (!m_changed)
        return;
    setOptions(options);
    // An option that could not be written is not in effect either: the caller reloads nothing, and the user
    // is told rather than finding the option back as it was.
    if (const ResultStatus saved = saveOptions(); saved.failed)
    {
        setOptions(before);
        m_changed = false;
        showMessage(wxString("The options could not be saved : ") + saved.message);
    }
}

void cvHostPopup::onLatestBuildReceived(uint32_t build)
{
    // An installed build equal to or newer than the one received gets no message.
    if (m_host->m_installedBuild >= build)
        return;
    // The change log opens in the default browser only when the box answers wxOK.
    if (wxMessageBox(wxString("A new version of Corvanta is available ! Download now on ") +
                         kMakerSiteAddress,
                     "Message", wxOK | wxCENTRE, nullptr) == wxOK)
        openInDefaultBrowser(kChangelogPageAddress);
}

void cvHostPopup::onPagesNarrowed(int width)
{
    // On a narrow screen (800 px) the debug row's buttons would run past the window's right edge, Clear Cache
    // first: they take a line of their own below the check box, closer together.
    if (m_grid->GetMinSize().GetWidth() <= width)
        return;
    // Detach keeps the sizer and its buttons alive, so it can be added again below the check box
    // line in the vertical row.
    m_debugLine->Detach(m_debugButtons);
    m_debugRow->Add(m_debugButtons, 0, wxEXPAND | wxTOP, kNarrowDebugButtonGap);
    // Every spacer in the buttons sizer is one of the gaps, so each shrinks from 64 to 16 pixels.
    for (wxSizerItem* item : m_debugButtons->GetChildren())
    {
        if (item->IsSpacer())
            item->AssignSpacer(kNarrowDebugButtonGap, 0);
    }
    m_settingsPage->Layout();
}

void cvHostPopup::onGpuOptionClicked(wxCommandEvent& event)
{
    // Only checking a GPU option warns; unchecking says nothing.
    if (event.IsChecked())
        wxMessageBox(
            "Don't forget to update your GPU drivers to latest version and disable this checkbox if decoding "
            "is buggy !",
            "Advanced User feature confirmation", wxOK | wxICON_WARNING, nullptr);
}

void cvHostPopup::onOpenLogsFolder(wxCommandEvent&)
{
    // Reads the stored options, not the check box, so a log setting changed in this window counts
    // only after OK.
    if (getOptions().loggingLevel == static_cast<int32_t>(LogLevel::Desactivated))
    {
        showMessage(
            "WARNING - Logs are not activated and you hit this button. The normal behavior should be to "
            "activate logs, reproduce your issue, and then click on this button !");
        // With logging off there is no archive to make, so the log folder itself opens after the
        // warning.
        std::wstring folder;
        if (!getFinalLogFolder(folder).failed && !folder.empty())
            openInExplorer(folder, false, false);
    }
    else
    {
        const std::wstring archive = exportZipLogs();
        // An empty path means no archive was made, and nothing opens.
        if (!archive.empty())
            openInExplorer(archive, false, true);
    }
    // Opening the folder or archive can put another window in front, so this brings the settings
    // window back.
    SetFocus();
    Raise();
    Show();
}

void cvHostPopup::onInstallationDiagnostic(wxCommandEvent&)
{
    // The verdict starts as correct; a failed status turns it into an error below.
    int32_t verdict = kInstallCorrect;
    std::wstring report;
    std::wstring trace;
    const ResultStatus status = diagnoseInstallation(verdict, report, trace);
    // A check that could look at nothing has not found the installation correct.
    if (status.failed)
    {
        verdict = kInstallError;
        report += status.message;
    }
    wxString title = "Result : ";
    // A verdict other than the three leaves the title as "Result : " alone.
    if (verdict == kInstallCorrect)
        title += "No problem detected with installation";
    else if (verdict == kInstallWarning)
        title += "Some warning have been detected in the installation";
    else if (verdict == kInstallError)
        title += "Installation Error";
    DIALOG_WRAPTEXT dialog(this, title);
    dialog.showWrappedText(wxString(report));
}

void cvHostPopup::onClearCache(wxCommandEvent&)
{
    // Both folders are cleaned before the result is checked, so the manual cache is cleaned even
    // when the first failed, and each failure shows its own message.
    const bool cacheCleaned = cleanCacheFolder(getCacheFolder);
    const bool manualCacheCleaned = cleanCacheFolder(getManualCacheFolder);
    if (cacheCleaned && manualCacheCleaned)
        showMessage("Cache cleaned !");
    // Refreshed in every case, to show what is left.
    updateClearCacheLabel();
}

void cvHostPopup::updateClearCacheLabel()
{
    // Shown in whole units of 1024 bytes, rounded down: 1,572,864 bytes gives "Clear Cache (1536
    // Ko)".
    const auto bytes = static_cast<uint64_t>(getCacheSpaceTaken());
    m_clearCache->SetLabel(
        wxString::Format("Clear Cache (%llu Ko)", static_cast<unsigned long long>(bytes / 1024)));
}

int showSettingsPopup(edsHost* host, wxWindow* parent, int page, bool& changed)
{
    // `started` tells whether this call started the toolkit, and so whether it must shut it down.
    const bool started = initWxApp();
    // With no application object even after initWxApp nothing can be shown, so the call reports
    // Cancel and no change.
    if (wxTheApp == nullptr)
    {
        changed = false;
        return wxID_CANCEL;
    }
    // Added only when missing, so repeated calls never register a second handler.
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler);
    // Keeps the application object alive after this top-level window is deleted.
    if (auto* app = dynamic_cast<wxApp*>(wxTheApp))
        app->SetExitOnFrameDelete(false);

    host->m_windowTitle = settingsWindowTitle(host->m_hostKind);
    long style = wxCAPTION | wxCLOSE_BOX | wxRESIZE_BORDER | wxSYSTEM_MENU;
    // Only a Desktop window may fall behind other windows.
    if (host->m_hostKind != HostKind::Desktop)
        style |= wxSTAY_ON_TOP;
    auto* popup =
        new cvHostPopup(parent, host->m_windowTitle, wxDefaultPosition, wxDefaultSize, host, style, page);
    popup->Move(kPositionX, kPositionY);
    // Near the corner, but whole on a screen that has no room for the margin.
    fitOnDisplay(*popup);
    const int result = popup->ShowModal();
    // Read before the window is deleted.
    changed = popup->changed();
    // Deleted at once, not at the next idle time: the host it draws with goes when the caller returns.
    delete popup;
    if (started)
        cleanupWxApp();
    return result;
}

void openSettingsPopup(HostKind kind, int page, bool& changed)
{
    // The host lives in this stack frame, which is why showSettingsPopup deletes the window before
    // returning.
    cvHost host(kind);
    host.initProductInfos();
    host.initHostInfos();
    host.applyThemeColours();
    changed = false;
    showSettingsPopup(&host, nullptr, page, changed);
}

void openSettingsPopup(HostKind kind, bool& changed)
{
    // Page 1 is the Settings page.
    openSettingsPopup(kind, 1, changed);
}
