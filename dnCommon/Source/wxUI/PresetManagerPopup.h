#pragma once
// The preset manager window: renames one saved preset and chooses which of its 19 parameters it applies. A
// modal dialog built and destroyed inside openPopup, which starts the window toolkit around it when needed.
#include "PresetSlot.h"

#include <array>
#include <string>
#include <wx/dialog.h>

class wxCheckBox;
class wxScrolledWindow;
class wxTextCtrl;

constexpr int kPresetNameFieldId = 3000;
constexpr int kPresetFirstCheckBoxId = 3001;
constexpr int kPresetEnableAllId = 3020;
constexpr int kPresetDisableAllId = 3021;
constexpr int kPresetOpenFolderId = 3022;
constexpr size_t kPresetParamCount = 19;

class PresetManagerPopup : public wxDialog
{
public:
    PresetManagerPopup(wxWindow* parent, const PresetSlot& slot);

    // The value each row shows for `param` of the slot.
    static std::wstring valueText(const PresetSlot& slot, RawParam param);

    // Limits the name field to 64 characters and admits only a non-empty ASCII name without "|".
    void limitNameField();

    std::wstring name() const { return m_name.ToStdWstring(); }
    // Whether the name differs from the one the window showed: only an edited name is checked and stored.
    bool nameEdited() const { return m_name != m_shownName; }
    wxCheckBox* checkBox(RawParam param) const { return m_checkBoxes.at(static_cast<size_t>(param)); }
    wxTextCtrl* nameField() const { return m_nameField; }
    // The parameter rows, with their header: they scroll when the screen is too small for them.
    wxScrolledWindow* rows() const { return m_rows; }

private:
    // Sizes the window to the display's free area at most, the buttons below the rows included.
    void fitToDisplay();
    void applyGroupRules();
    void onCheckBoxClicked(wxCommandEvent& event);
    void onEnableAll(wxCommandEvent& event);
    void onDisableAll(wxCommandEvent& event);
    void onOpenPresetsFolder(wxCommandEvent& event);
    void onOK(wxCommandEvent& event);
    void enableGroup(size_t group, bool enable);

    wxTextCtrl* m_nameField = nullptr;
    wxScrolledWindow* m_rows = nullptr;
    // What the field shows and, after OK, what the user typed (moved by the field's validator).
    wxString m_name;
    wxString m_shownName;
    std::array<wxCheckBox*, kPresetParamCount> m_checkBoxes{};
    bool m_wbIsCustom = false;
    bool m_gammaIsCustom = false;
};

namespace CV_Presets_Manager
{
// Shows the window for slot `index` (0 to 19) and saves the preset when OK changed its name or mask.
// `changed` is set false when the window opens and true on such a change; a refused call leaves it as it was.
void openPopup(int index, bool& changed);
} // namespace CV_Presets_Manager
