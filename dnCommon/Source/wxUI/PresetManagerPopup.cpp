/*
 * Shows one preset slot in a modal dialog: a name field and a scrollable grid of every raw
 * parameter with its stored value and a checkbox telling whether the preset applies it. The
 * constructor builds the grid from the slot, and fitToDisplay shrinks the rows to fit the screen.
 * limitNameField must then run before the dialog is shown. Two boxes gate groups: white balance is
 * enabled only while its preset box is ticked and the preset is Custom, and the tone curve only
 * while Gamma is ticked and the gamma is the custom one. openPopup drives all of it and writes the
 * name and mask back.
 */
#include "PresetManagerPopup.h"

#include "CV_Presets_Manager.h"
#include "SettingsTables.h"
#include "StringUtils.h"
#include "SystemHelpers.h"
#include "cvUtils.h"
#include "dnFileSystem.h"
#include "dnLogging.h"
#include "os/Text.h"
#include "wxHelpers.h"

#include <algorithm>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/valtext.h>

namespace
{
constexpr const char* kLogSource = "Source/CV_Settings_Utils/CV_Presets_Manager";
constexpr int kNameFieldWidth = 300;
constexpr int kHeaderPointSize = 10;
constexpr int kGroupSpacing = 20;
constexpr int kRowScrollStep = 8;
constexpr size_t kWhiteBalanceGroup = 0;
constexpr size_t kToneCurveGroup = 1;
constexpr const wchar_t* kUntitledPreset = L"Untitled Preset";
constexpr const wchar_t* kCustomGamma = L"Blackmagic Design Custom";

// Non-null while a popup is open; openPopup refuses to open a second one then.
PresetManagerPopup* g_openPopup = nullptr;

std::wstring field(const char16_t* text, size_t capacity)
{
    return corvanta::text::utf16FieldToWide(text, capacity);
}

std::wstring boolText(bool value)
{
    return value ? L"true" : L"false";
}

std::wstring floatText(float value)
{
    return wxString::Format("%f", static_cast<double>(value)).ToStdWstring();
}

const WBPresetEntry* findWhiteBalancePreset(WBPresetId id)
{
    for (const WBPresetEntry& entry : whiteBalancePresets)
    {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

// Only these three gammas use the tone curve values; for any other gamma, valueText shows " - " in
// their place.
bool showsToneCurve(const std::wstring& gamma)
{
    return gamma == L"Blackmagic Design Film" || gamma == L"Blackmagic Design Extended Video" ||
           gamma == kCustomGamma;
}

// Checkbox ids run on from kPresetFirstCheckBoxId in RawParam order, so the param with index 3
// gets kPresetFirstCheckBoxId + 3; onCheckBoxClicked tells the boxes apart by this id.
int checkBoxId(RawParam param)
{
    return kPresetFirstCheckBoxId + static_cast<int>(param);
}
} // namespace

// The text of one grid cell. Color temperature and tint show " - " for an As Shot white balance.
// An unknown white balance id gives an empty text, and so does a value outside the switch.
std::wstring PresetManagerPopup::valueText(const PresetSlot& slot, RawParam param)
{
    const ClipAttributes& clip = slot.clipAttributes;
    const FrameAttributes& frame = slot.frameAttributes;
    const ToneCurveValues& tone = clip.gammaControls;
    const std::wstring gamma = field(clip.gamma, std::size(clip.gamma));
    const WBPresetEntry* wb = findWhiteBalancePreset(slot.whiteBalancePresetId);
    const bool asShot = slot.whiteBalancePresetId == WBPresetId::AsShot;
    const bool tone_shown = showsToneCurve(gamma);
    const auto toneValue = [tone_shown](std::wstring text)
    { return tone_shown ? text : std::wstring(L" - "); };
    switch (param)
    {
    case RawParam::ColorScience:
        return std::to_wstring(clip.colorScienceVersion);
    case RawParam::Gamut:
        return field(clip.gamut, std::size(clip.gamut));
    case RawParam::GamutCompression:
        return boolText(clip.gamutCompressionEnabled != 0);
    case RawParam::ISO:
        return std::to_wstring(frame.iso);
    case RawParam::Exposure:
        return floatText(frame.exposure);
    case RawParam::HighlightRecovery:
        return boolText(clip.highlightRecovery != 0);
    case RawParam::LUT:
        return field(clip.lutMode, std::size(clip.lutMode));
    case RawParam::WhiteBalancePreset:
        return wb != nullptr ? std::wstring(wb->name) : std::wstring();
    case RawParam::ColorTemp:
        return asShot ? L" - " : std::to_wstring(frame.colorTemp);
    case RawParam::Tint:
        return asShot ? L" - " : std::to_wstring(frame.tint);
    case RawParam::Gamma:
        return gamma;
    case RawParam::Saturation:
        return toneValue(floatText(tone.saturation));
    case RawParam::Contrast:
        return toneValue(floatText(tone.contrast));
    case RawParam::Midpoint:
        return toneValue(floatText(tone.midpoint));
    case RawParam::Highlights:
        return toneValue(floatText(tone.highlights));
    case RawParam::Shadows:
        return toneValue(floatText(tone.shadows));
    case RawParam::WhiteLevel:
        return toneValue(floatText(tone.whiteLevel));
    case RawParam::BlackLevel:
        return toneValue(floatText(tone.blackLevel));
    case RawParam::UseVideoBlackLevel:
        return toneValue(boolText(tone.useVideoBlackLevel != 0));
    }
    return {};
}

// Builds all controls under a busy cursor. m_shownName keeps the name as first shown, so onOK can
// tell whether the user edited it.
PresetManagerPopup::PresetManagerPopup(wxWindow* parent, const PresetSlot& slot)
{
    const wxBusyCursor busy;
    Create(parent, wxID_ANY, "Preset Manager", wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "dialog");
    m_name = slot.name.empty() ? wxString(kUntitledPreset) : wxString(stringToWString(slot.name));
    m_shownName = m_name;
    const int border = 2 * wxSizerFlags::GetDefaultBorder();

    auto* main = new wxBoxSizer(wxVERTICAL);
    main->Add(new wxStaticText(this, wxID_ANY, wxString::Format("Manage Preset #%d", slot.index + 1)), 0,
              wxALIGN_CENTER | wxALL, border);

    auto* nameRow = new wxBoxSizer(wxHORIZONTAL);
    nameRow->Add(new wxStaticText(this, wxID_ANY, "Name : "), 0, wxALIGN_CENTER_VERTICAL);
    m_nameField = new wxTextCtrl(this, kPresetNameFieldId, wxEmptyString, wxDefaultPosition,
                                 wxSize(kNameFieldWidth, -1));
    nameRow->Add(m_nameField, 0, wxALIGN_CENTER_VERTICAL);
    main->Add(nameRow, 0, wxALL, border);

    // Computed once from the slot; the group rules read them on every click.
    m_wbIsCustom = slot.whiteBalancePresetId == WBPresetId::Custom;
    m_gammaIsCustom = field(slot.clipAttributes.gamma, std::size(slot.clipAttributes.gamma)) == kCustomGamma;

    // The rows scroll where the screen is too low for all of them (1024x600): the buttons below stay on it.
    m_rows = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                  wxTAB_TRAVERSAL | wxBORDER_NONE | wxVSCROLL | wxHSCROLL, "panel");
    // Three columns (name, value, checkbox), with 2 px between rows and 20 px between columns;
    // cells are added row by row, headers first.
    auto* grid = new wxFlexGridSizer(3, 2, 20);
    wxFont headerFont = GetFont();
    headerFont.SetPointSize(kHeaderPointSize);
    headerFont.MakeBold();
    for (const char* header : {"Param", "Value", "Apply"})
    {
        auto* text = new wxStaticText(m_rows, wxID_ANY, header);
        text->SetFont(headerFont);
        // GTK measures a label in a font set after its creation only once it is shown: the column would then
        // grow past the width the window was given, under the rows' scroll bar.
        text->SetMinSize(text->GetTextExtent(header));
        grid->Add(text);
    }
    for (size_t i = 0; i < kPresetParamCount; ++i)
    {
        const auto param = static_cast<RawParam>(i);
        grid->Add(new wxStaticText(m_rows, wxID_ANY, wxString::FromUTF8(paramNames.at(param))));
        grid->Add(new wxStaticText(m_rows, wxID_ANY, valueText(slot, param)));
        // m_checkBoxes is indexed by RawParam value, the same order as the ids, and each box
        // starts from the param's bit in the slot mask.
        m_checkBoxes[i] = new wxCheckBox(m_rows, checkBoxId(param), wxEmptyString);
        m_checkBoxes[i]->SetValue((slot.mask & rawParamBit(param)) != 0);
        m_checkBoxes[i]->Bind(wxEVT_CHECKBOX, &PresetManagerPopup::onCheckBoxClicked, this);
        grid->Add(m_checkBoxes[i]);
    }
    m_rows->SetSizer(grid);
    main->Add(m_rows, 1, wxEXPAND | wxLEFT | wxRIGHT, border);
    // Runs after every checkbox exists, since the rules read the white balance and Gamma boxes, to
    // grey out the groups the slot's state does not allow.
    applyGroupRules();

    main->AddSpacer(kGroupSpacing);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, kPresetEnableAllId, "Enable All"));
    buttons->AddSpacer(kGroupSpacing);
    buttons->Add(new wxButton(this, kPresetDisableAllId, "Disable All"));
    buttons->AddSpacer(kGroupSpacing);
    buttons->Add(new wxButton(this, kPresetOpenFolderId, "Open Presets Folder"));
    main->Add(buttons, 0, wxALIGN_CENTER);
    main->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, border);
    Bind(wxEVT_BUTTON, &PresetManagerPopup::onEnableAll, this, kPresetEnableAllId);
    Bind(wxEVT_BUTTON, &PresetManagerPopup::onDisableAll, this, kPresetDisableAllId);
    Bind(wxEVT_BUTTON, &PresetManagerPopup::onOpenPresetsFolder, this, kPresetOpenFolderId);
    Bind(wxEVT_BUTTON, &PresetManagerPopup::onOK, this, wxID_OK);

    SetSizerAndFit(main);
    fitToDisplay();
}

void PresetManagerPopup::fitToDisplay()
{
    // Fitted to its rows the window is some 650 px high, and on a lower screen the toolkit cuts it to the
    // screen by squeezing OK and Cancel to nothing. The window takes the display's free area at most, and the
    // rows give up what its natural size misses there.
    const wxRect area = displayClientArea(*this);
    // Example: a natural height of 650 on a 600 px free area misses 50, so rows whose best height
    // is 500 get a minimum of 450 and scroll vertically at 8 px a step. The width is checked with
    // the scroll bar's width added, and the rows scroll sideways only if that overflows.
    const wxSize natural = ClientToWindowSize(GetSizer()->GetMinSize());
    const wxSize rows = m_rows->GetBestSize();
    const int missingHeight = std::max(0, natural.GetHeight() - area.GetHeight());
    // The scroll bar takes its width beside the rows, not from them.
    const int scrollBar = missingHeight > 0 ? wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this) : 0;
    const int missingWidth = std::max(0, natural.GetWidth() + scrollBar - area.GetWidth());
    if (missingHeight > 0 || missingWidth > 0)
    {
        m_rows->SetScrollRate(missingWidth > 0 ? kRowScrollStep : 0, missingHeight > 0 ? kRowScrollStep : 0);
        m_rows->SetMinSize(wxSize(std::max(0, rows.GetWidth() + scrollBar - missingWidth),
                                  std::max(0, rows.GetHeight() - missingHeight)));
        // SetSizerAndFit fixed a minimum size at the natural size; it is cleared so that Fit can
        // shrink the window to the rows' new minimum.
        SetMinSize(wxDefaultSize);
        Fit();
    }
    SetMinSize(GetSize());
    Centre(wxBOTH);
    fitOnDisplay(*this);
}

// Called once after construction and before the dialog is shown. The field takes at most
// kMaxPresetNameBytes characters, and the validator, bound to m_name, refuses an empty name,
// non-ASCII characters and '|'.
void PresetManagerPopup::limitNameField()
{
    m_nameField->SetMaxLength(CV_Presets_Manager::kMaxPresetNameBytes);
    wxTextValidator validator(wxFILTER_EMPTY | wxFILTER_ASCII | wxFILTER_EXCLUDE_CHAR_LIST, &m_name);
    validator.SetCharExcludes("|");
    m_nameField->SetValidator(validator);
}

void PresetManagerPopup::enableGroup(size_t group, bool enable)
{
    for (RawParam param : presetParamGroups.at(group))
        checkBox(param)->Enable(enable);
}

// Each group is enabled only when its leading box is ticked and the slot's value is Custom; a
// ticked Gamma box with a non-custom gamma still greys the tone curve boxes.
void PresetManagerPopup::applyGroupRules()
{
    enableGroup(kWhiteBalanceGroup, checkBox(RawParam::WhiteBalancePreset)->GetValue() && m_wbIsCustom);
    enableGroup(kToneCurveGroup, checkBox(RawParam::Gamma)->GetValue() && m_gammaIsCustom);
}

void PresetManagerPopup::onCheckBoxClicked(wxCommandEvent& event)
{
    if (event.GetId() == checkBoxId(RawParam::WhiteBalancePreset))
        enableGroup(kWhiteBalanceGroup, event.IsChecked() && m_wbIsCustom);
    else if (event.GetId() == checkBoxId(RawParam::Gamma))
        enableGroup(kToneCurveGroup, event.IsChecked() && m_gammaIsCustom);
}

// SetValue sends no checkbox event, so the groups are set here directly: with the leading boxes
// ticked, each group follows only its Custom flag.
void PresetManagerPopup::onEnableAll(wxCommandEvent&)
{
    for (wxCheckBox* box : m_checkBoxes)
        box->SetValue(true);
    enableGroup(kWhiteBalanceGroup, m_wbIsCustom);
    enableGroup(kToneCurveGroup, m_gammaIsCustom);
}

void PresetManagerPopup::onDisableAll(wxCommandEvent&)
{
    for (wxCheckBox* box : m_checkBoxes)
        box->SetValue(false);
    enableGroup(kWhiteBalanceGroup, false);
    enableGroup(kToneCurveGroup, false);
}

// Does nothing when the folder cannot be found; after the folder opens, focus and the front
// position return to the popup.
void PresetManagerPopup::onOpenPresetsFolder(wxCommandEvent&)
{
    std::wstring folder;
    if (getPresetFolder(folder).failed)
        return;
    openInExplorer(folder + getPathSeparator(), true, false);
    SetFocus();
    Raise();
    Show();
}

void PresetManagerPopup::onOK(wxCommandEvent&)
{
    // Only a name the user typed is checked: one that another tool wrote, in characters the field would
    // refuse, is kept as it is and must not hold the window open.
    const bool edited = m_nameField->GetValue() != m_shownName;
    // Validate runs only for an edited name. TransferDataFromWindow copies the field into m_name,
    // and if either fails the dialog stays open. This handler replaces the default OK handling, so
    // it ends the modal loop itself.
    if ((edited && !Validate()) || !TransferDataFromWindow())
        return;
    EndModal(wxID_OK);
}

namespace CV_Presets_Manager
{
// Returns with changed untouched when a popup is already open, the index is outside presetList or
// no wxWidgets app exists. It cleans up the app only when initWxApp started it here.
void openPopup(int index, bool& changed)
{
    if (g_openPopup != nullptr || index < 0 || static_cast<size_t>(index) >= presetList.size())
        return;
    PresetSlot& slot = presetList[static_cast<size_t>(index)];
    const bool started = initWxApp();
    if (wxTheApp == nullptr)
        return;
    // A slot without a file is refused with a message, and an app started here is cleaned up
    // before returning.
    if (!slot.fileExists)
    {
        DN_LOG_FROM(LogLevel::Warn, kLogSource, "openPopup",
                    L"Preset index " + std::to_wstring(index) +
                        L" does not exist - Impossible to open Manage Popup");
        wxMessageBox("Sorry, you can only manage existing Preset. Please save it first !", "Corvanta",
                     wxOK | wxICON_INFORMATION | wxSTAY_ON_TOP, nullptr);
        if (started)
            cleanupWxApp();
        return;
    }
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler);
    // Keeps the app from exiting when the popup, a top-level window, is deleted.
    if (auto* app = dynamic_cast<wxApp*>(wxTheApp))
        app->SetExitOnFrameDelete(false);

    // Created with no parent. Ending the modal loop does not destroy it, so it is deleted below.
    auto* popup = new PresetManagerPopup(nullptr, slot);
    g_openPopup = popup;
    popup->limitNameField();
    popup->nameField()->SetFocus();

    changed = false;
    if (popup->ShowModal() == wxID_OK)
    {
        // "Untitled Preset" shown for an unnamed slot, or a name cut to the characters the slot holds, is
        // not a rename: only what the user typed changes the name.
        const std::string typed =
            popup->nameEdited() ? cleanPresetName(wstringToString(popup->name())) : std::string();
        if (!typed.empty() && typed != slot.name)
        {
            static_cast<void>(loadPresetFile(slot));
            // Typing "Untitled Preset" keeps the old name but still counts as a change, so the
            // slot is saved.
            if (typed != "Untitled Preset")
            {
                slot.hasName = true;
                slot.name = typed;
            }
            changed = true;
        }
        // Each bit whose box differs from the mask is flipped: a set bit with an unticked box is
        // cleared, and the reverse.
        for (size_t i = 0; i < kPresetParamCount; ++i)
        {
            const uint32_t bit = rawParamBit(static_cast<RawParam>(i));
            const bool ticked = popup->checkBox(static_cast<RawParam>(i))->GetValue();
            if (ticked != ((slot.mask & bit) != 0))
            {
                slot.mask ^= bit;
                changed = true;
            }
        }
    }
    // Saved only when the name or a bit changed; the popup is deleted and the app cleaned up
    // either way, on Cancel too.
    if (changed)
        static_cast<void>(savePresetFile(slot));
    delete popup;
    g_openPopup = nullptr;
    if (started)
        cleanupWxApp();
}
} // namespace CV_Presets_Manager
