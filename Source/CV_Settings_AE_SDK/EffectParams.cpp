/*
 * Describes the effect's parameters 1 to 57 as a list of specs and registers them with the host in
 * ParamsSetup, one PF_ParamDef per spec in list order. Popup entry texts come from entriesText,
 * which gathers generated lists or blank placeholders and joins them through makePopupNames.
 * registeredPopupNamesLength and registeredSliderRange rebuild the same texts and ranges from the
 * same specs, so later writes can be checked against what the host was given. The exported index
 * lists and the two maps name the A and B parameters of each Custom setting, and position i of
 * both maps is the same setting.
 */
#include "EffectParams.h"

#include "EffectManager.h"
#include "StringUtils.h"
#include "WhiteBalanceControls.h"
#include "cvUtils.h"

#include <cstring>
#include <list>
#include <string_view>

namespace
{
// One row of the text table; getParamString reads a row by its position, and that position equals
// index for every row.
struct ParamString
{
    uint32_t index;
    char text[256];
};

// Entry 3 is the settings button's label; its text is ours.
constexpr std::array<ParamString, 38> paramStringTable = {{
    {0, ""},
    {1, "Corvanta Source Settings"},
    {2, "Blackmagic Design RAW (.BRAW) Importer by Dorunel"},
    {3, "Settings"},
    {4, "Decode Using"},
    {5, "Color Science"},
    {6, "Color Space"},
    {7, "Color Space Compression Enabled"},
    {8, "ISO"},
    {9, "Exposure"},
    {10, "Highlight Recovery"},
    {11, "Apply LUT"},
    {12, "LUT Source"},
    {13, "White Balance"},
    {14, "White balance Controls"},
    {15, "Color Temp"},
    {16, "Tint"},
    {17, "Gamma"},
    {18, "Gamma Controls"},
    {19, "Saturation"},
    {20, "Contrast"},
    {21, "Midpoint"},
    {22, "Highlight Rolloff"},
    {23, "Shadow Rolloff"},
    {24, "White Level"},
    {25, "Black Level"},
    {26, "Use Video Black Level"},
    {27, "Load Sidecar"},
    {28, "Update Sidecar"},
    {29, "Reset to BRAW Default"},
    {30, "Reset to Camera Metadata"},
    {31, "Presets"},
    {32, "Choose Preset to Load/Save"},
    {33, "Load Preset"},
    {34, "Save Preset"},
    {35, "Manage Preset"},
    {36, ""},
    {37, "Switch A/B"},
}};

// ParamsSetup picks the PF_Param type, and the part of the definition union it fills, from the
// kind.
enum class Kind
{
    Button,
    GroupStart,
    GroupEnd,
    Popup,
    Checkbox,
    Slider
};

// Popup entries: generated lists, or placeholders of `count` entries made of `width` blanks.
enum class Entries
{
    None,
    Presets,
    DecodeUsing,
    WhiteBalance,
    Placeholder
};

// One parameter as ParamsSetup registers it; only the fields of its kind's block are read, and the
// builders below set the rest to zero.
struct ParamSpec
{
    // Host parameter index; specs are appended in this order, so the list order is what makes the
    // index true.
    int32_t index;
    // Given to the host as uu_id.
    uint32_t id;
    Kind kind;
    uint32_t nameString; // entry of the text table; the version button builds its own
    // PF_PUI flags, for example PF_PUI_DISABLED or PF_PUI_INVISIBLE.
    uint32_t uiFlags;
    // Copied into PF_ParamDef::flags.
    uint32_t flags;
    uint32_t labelString; // buttons
    // popups
    int16_t value;
    // Number of choices given to the host; the entries text may hold a different number of
    // entries.
    int16_t choices;
    // Default entry, counted from 1 as popup values are.
    int16_t dephault;
    Entries entries;
    // Read only for Entries::Placeholder.
    int count;
    int width;
    // sliders
    float min;
    float max;
    float sliderDefault;
    // Decimal places the slider shows.
    int16_t precision;
};

// Raw values for ParamSpec::flags; the slider builder always uses F266.
constexpr uint32_t F46 = 0x46;
constexpr uint32_t F246 = 0x246;
constexpr uint32_t F266 = 0x266;
constexpr uint32_t F2C6 = 0x2C6;

// Name 0 is the empty table entry, so a button shows only its label unless ParamsSetup names it,
// as it does for the version button.
ParamSpec button(int32_t index, uint32_t id, uint32_t name, uint32_t ui, uint32_t flags, uint32_t label)
{
    return {index, id, Kind::Button, name, ui, flags, label, 0, 0, 0, Entries::None, 0, 0, 0, 0, 0, 0};
}
// A group end passes name 0, the empty entry.
ParamSpec group(int32_t index, uint32_t id, Kind kind, uint32_t name)
{
    return {index, id, kind, name, 0, 0, 0, 0, 0, 0, Entries::None, 0, 0, 0, 0, 0, 0};
}
// count and width default to 0 because only placeholder popups read them.
ParamSpec popup(int32_t index, uint32_t id, uint32_t name, uint32_t ui, uint32_t flags, int16_t value,
                int16_t choices, int16_t dephault, Entries entries, int count = 0, int width = 0)
{
    return {index,    id,      Kind::Popup, name,  ui, flags, 0, value, choices,
            dephault, entries, count,       width, 0,  0,     0, 0};
}
ParamSpec checkbox(int32_t index, uint32_t id, uint32_t name, uint32_t ui, uint32_t flags)
{
    return {index, id, Kind::Checkbox, name, ui, flags, 0, 0, 0, 0, Entries::None, 0, 0, 0, 0, 0, 0};
}
// Every slider gets flags F266; each spec below passes a default inside [min, max], for example
// exposure 0 in -5 to 5.
ParamSpec slider(int32_t index, uint32_t id, uint32_t name, uint32_t ui, float min, float max, float dephault,
                 int16_t precision)
{
    return {index, id, Kind::Slider, name, ui,       F266,     0, 0, 0, 0, Entries::None,
            0,     0,  min,          max,  dephault, precision};
}

// The A parameter and its B twin: the same definition, hidden (0x200) and one index further.
void twins(std::vector<ParamSpec>& list, ParamSpec a, uint32_t idB, bool lut = false)
{
    // With lut set, the A twin is registered invisible as well, so both LUT twins start hidden
    // until updateParamsVisibility shows one.
    if (lut)
        a.uiFlags |= PF_PUI_INVISIBLE;
    list.push_back(a);
    ParamSpec b = a;
    // B always sits right after A, which is why every entry of customBParamMap is the matching
    // customAParamMap entry plus one.
    b.index = a.index + 1;
    b.id = idB;
    b.uiFlags |= PF_PUI_INVISIBLE;
    list.push_back(b);
}

// Every Custom control starts disabled (off); updateParamsEnabling later enables the shown set's
// controls.
std::vector<ParamSpec> buildParamList()
{
    constexpr uint32_t off = PF_PUI_DISABLED;
    std::vector<ParamSpec> list;
    // Index 1 is named by versionButtonName in ParamsSetup and labelled with entry 3.
    list.push_back(button(1, 26, 0, PF_PUI_STD_CONTROL_ONLY, F46, 3));
    list.push_back(group(2, 30, Kind::GroupStart, 31));
    // 20 choices, one for each of the 20 preset entries that entriesText builds.
    list.push_back(popup(3, 58, 32, 0, F46, 1, 20, 1, Entries::Presets));
    list.push_back(button(4, 32, 0, 0, F46, 33));
    list.push_back(button(5, 33, 0, 0, F46, 34));
    list.push_back(button(6, 57, 0, 0, F46, 35));
    list.push_back(group(7, 34, Kind::GroupEnd, 0));
    list.push_back(popup(8, 55, 4, 0, F246, 2, 10, 2, Entries::DecodeUsing));
    // Switch A/B takes entry 36, which is empty, as its name and entry 37 as its label.
    list.push_back(button(9, 54, 36, PF_PUI_STD_CONTROL_ONLY, F46, 37));
    // Placeholder entries are blanks that updateDropdownChoices later replaces with the clip's own
    // list, which must fit the length registered here.
    twins(list, popup(10, 59, 5, off, F2C6, 1, 10, 2, Entries::Placeholder, 2, 10), 60);
    // 13 entries of 64 blanks, joined with 12 separators, register a text of 13 * 64 + 12 = 844
    // characters.
    twins(list, popup(12, 25, 6, off, F246, 1, 30, 1, Entries::Placeholder, 13, 64), 36);
    twins(list, checkbox(14, 61, 7, off, F246), 62);
    // ISO: 30 entries of 6 blanks give 30 * 6 + 29 = 209 characters.
    twins(list, popup(16, 4, 8, off, F246, 1, 50, 1, Entries::Placeholder, 30, 6), 37);
    twins(list, slider(18, 5, 9, off, -5.0f, 5.0f, 0.0f, 2), 38);
    twins(list, checkbox(20, 22, 10, off, F246), 39);
    // The LUT checkbox and LUT source twins are both hidden at setup.
    twins(list, checkbox(22, 27, 11, off, F246), 40, true);
    twins(list, popup(24, 28, 12, off, F246, 1, 5, 1, Entries::Placeholder, 2, 12), 41, true);
    twins(list, popup(26, 6, 13, off, F246, 1, 15, 1, Entries::WhiteBalance), 42);
    list.push_back(group(28, 7, Kind::GroupStart, 14));
    // Color temperature runs from 2000 to 50000 in whole numbers (precision 0), with a default of
    // 5500.
    twins(list, slider(29, 8, 15, off, 2000.0f, 50000.0f, 5500.0f, 0), 43);
    twins(list, slider(31, 9, 16, off, -150.0f, 150.0f, 10.0f, 0), 44);
    list.push_back(group(33, 10, Kind::GroupEnd, 0));
    twins(list, popup(34, 11, 17, off, F246, 1, 30, 1, Entries::Placeholder, 14, 64), 45);
    list.push_back(group(36, 12, Kind::GroupStart, 18));
    twins(list, slider(37, 13, 19, off, 0.0f, 4.0f, 1.0f, 2), 46);
    twins(list, slider(39, 14, 20, off, 0.002f, 1.998f, 0.5f, 2), 47);
    twins(list, slider(41, 15, 21, off, 0.0f, 1.0f, 0.41f, 2), 48);
    twins(list, slider(43, 16, 22, off, 0.0f, 1.998f, 1.0f, 2), 49);
    twins(list, slider(45, 17, 23, off, 0.002f, 2.0f, 1.0f, 2), 50);
    twins(list, slider(47, 23, 24, off, 0.0f, 2.0f, 1.0f, 2), 51);
    twins(list, slider(49, 24, 25, off, -1.0f, 1.0f, 0.0f, 2), 52);
    // Unlike the other checkboxes (F246), Use Video Black Level takes F266.
    ParamSpec videoBlack = checkbox(51, 18, 26, off, F266);
    twins(list, videoBlack, 53);
    list.push_back(group(53, 19, Kind::GroupEnd, 0));
    // The sidecar and reset buttons have the empty name and take their labels from entries 27 to
    // 30.
    list.push_back(button(54, 20, 0, off, F246, 27));
    list.push_back(button(55, 21, 0, off | PF_PUI_STD_CONTROL_ONLY, F246, 28));
    list.push_back(button(56, 29, 0, off, F246, 29));
    list.push_back(button(57, 56, 0, off, F246, 30));
    return list;
}

// Built on the first call, because the local is static, and shared by ParamsSetup and the two
// registered lookups.
const std::vector<ParamSpec>& paramList()
{
    static const std::vector<ParamSpec> list = buildParamList();
    return list;
}

// For example, "#20 - No Preset" (15 characters) gets 49 blanks and ends at exactly 64 characters.
std::string presetEntry(int n)
{
    std::string entry = "#" + std::to_string(n) + " - No Preset";
    entry.resize(64, ' ');
    return entry;
}

// Returns the joined text a popup is registered with; Entries::None joins nothing and gives an
// empty string.
std::string entriesText(const ParamSpec& param)
{
    std::list<std::wstring> entries;
    switch (param.entries)
    {
    case Entries::Presets:
        for (int n = 1; n <= 20; ++n)
        {
            const std::string entry = presetEntry(n);
            // Each char becomes one wchar_t; the preset text is ASCII, so nothing changes.
            entries.push_back(std::wstring(entry.begin(), entry.end()));
        }
        break;
    case Entries::DecodeUsing:
        for (const std::wstring& name : getDecodeUsingNames())
            entries.push_back(name);
        break;
    case Entries::WhiteBalance:
        for (const std::wstring& name : getWBPresetNames())
            entries.push_back(name);
        break;
    case Entries::Placeholder:
        // Blank entries are not empty, so makePopupNames keeps them; only a width of 0 would turn
        // each into "-".
        for (int i = 0; i < param.count; ++i)
            entries.push_back(std::wstring(size_t(param.width), L' '));
        break;
    case Entries::None:
        break;
    }
    return makePopupNames(entries);
}
} // namespace

// The preset popup, Load, Save and Manage Preset, and Switch A/B.
const std::vector<int32_t> alwaysEnabledParamIndices = {3, 4, 5, 6, 9};
const std::vector<int32_t> resetButtonParamIndices = {56, 57};
const std::vector<int32_t> sidecarButtonParamIndices = {54, 55};
// The A twins other than the LUT pair (22, 24) and the gamma controls (37 to 51), which have lists
// of their own.
const std::vector<int32_t> customAParamIndices = {10, 12, 14, 16, 18, 20, 26, 29, 31, 34};
const std::vector<int32_t> customAGammaControlParamIndices = {37, 39, 41, 43, 45, 47, 49, 51};
const std::vector<int32_t> customALutParamIndices = {22, 24};
const std::vector<int32_t> customBParamIndices = {11, 13, 15, 17, 19, 21, 27, 30, 32, 35};
const std::vector<int32_t> customBGammaControlParamIndices = {38, 40, 42, 44, 46, 48, 50, 52};
const std::vector<int32_t> customBLutParamIndices = {23, 25};
const std::vector<int32_t> groupStartParamIndices = {2, 28, 36};

// Positions: 0 color science, 1 gamut, 2 compression, 3 ISO, 4 exposure, 5 highlight recovery, 6
// and 7 LUT checkbox and source, 8 WB preset, 9 and 10 temp and tint, 11 gamma, 12 to 18 tone
// sliders, 19 video black.
const std::array<int32_t, kParamMapSize> customAParamMap = {10, 12, 14, 16, 18, 20, 22, 24, 26, 29,
                                                            31, 34, 37, 39, 41, 43, 45, 47, 49, 51};
const std::array<int32_t, kParamMapSize> customBParamMap = {11, 13, 15, 17, 19, 21, 23, 25, 27, 30,
                                                            32, 35, 38, 40, 42, 44, 46, 48, 50, 52};

// std::array indexing does not check bounds, so the caller keeps index within 0 to 37.
const char* getParamString(uint32_t index)
{
    return paramStringTable[index].text;
}

std::string versionButtonName()
{
    const VersionInfo version = productVersionInfo();
    return "v" + std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
           std::to_string(version.patch) + "  ";
}

// There is no leading or trailing separator: {L"A", L"", L"B"} gives "A|-|B", and an empty list
// gives an empty string.
std::string makePopupNames(const std::list<std::wstring>& entries)
{
    std::string names;
    bool first = true;
    for (const std::wstring& entry : entries)
    {
        std::string narrow = wstringToString(entry);
        if (narrow.empty())
            narrow = "-";
        names += (first ? "" : "|") + narrow;
        first = false;
    }
    return names;
}

// Any byte with its high bit set is dropped before widening, so only ASCII is kept; an entry made
// only of such bytes becomes "-".
std::string makePopupNames(const std::list<std::string>& entries)
{
    std::list<std::wstring> wide;
    for (const std::string& entry : entries)
    {
        std::wstring text;
        for (const char c : entry)
            if (static_cast<signed char>(c) >= 0)
                text.push_back(wchar_t(c));
        wide.push_back(text);
    }
    return makePopupNames(wide);
}

// Linear search over the specs that rebuilds the text each time rather than storing it.
size_t registeredPopupNamesLength(int32_t index)
{
    for (const ParamSpec& param : paramList())
        if (param.index == index && param.kind == Kind::Popup)
            return entriesText(param).size();
    return 0;
}

// The name points into the static text table, so it stays valid after the call.
std::optional<SliderRange> registeredSliderRange(int32_t index)
{
    for (const ParamSpec& param : paramList())
        if (param.index == index && param.kind == Kind::Slider)
            return SliderRange{getParamString(param.nameString), param.min, param.max};
    return std::nullopt;
}

// Adds the specs in list order and returns the first add_param error, so parameters after a
// failure are not added.
PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data)
{
    const std::string buttonName = versionButtonName();
    std::vector<std::string> texts; // kept alive until every add_param has returned
    texts.reserve(paramList().size());
    for (const ParamSpec& param : paramList())
    {
        // Value-initialised, so union fields that a kind does not set stay zero.
        PF_ParamDef def{};
        def.ui_flags = param.uiFlags;
        def.flags = param.flags;
        switch (param.kind)
        {
        case Kind::Button:
            def.param_type = PF_Param_BUTTON;
            def.u.button_d.u_label = getParamString(param.labelString);
            break;
        case Kind::GroupStart:
            def.param_type = PF_Param_GROUP_START;
            break;
        case Kind::GroupEnd:
            def.param_type = PF_Param_GROUP_END;
            break;
        case Kind::Popup:
            def.param_type = PF_Param_POPUP;
            def.u.pd.value = param.value;
            def.u.pd.num_choices = param.choices;
            def.u.pd.dephault = param.dephault;
            texts.push_back(entriesText(param));
            // The pointer stays valid because the reserve above keeps push_back from moving the
            // strings that earlier definitions point into.
            def.u.pd.u_names = texts.back().c_str();
            break;
        case Kind::Checkbox:
            def.param_type = PF_Param_CHECKBOX;
            // Checkboxes show no label text beside the box.
            def.u.bd.u_label = "";
            break;
        case Kind::Slider:
            def.param_type = PF_Param_FLOAT_SLIDER;
            def.u.fs_d.value = double(param.sliderDefault);
            def.u.fs_d.valid_min = param.min;
            def.u.fs_d.valid_max = param.max;
            def.u.fs_d.slider_min = param.min;
            def.u.fs_d.slider_max = param.max;
            def.u.fs_d.dephault = param.sliderDefault;
            def.u.fs_d.precision = param.precision;
            def.u.fs_d.curve_tolerance = 0.05f;
            break;
        }
        // Only index 1 takes its name from the version; every other parameter takes the table
        // entry.
        const std::string name =
            param.index == kParamVersionButton ? buttonName : std::string(getParamString(param.nameString));
        in_data->utils->string_copy(def.name, name.c_str());
        def.uu_id = param.id;
        // -1 appends, so each spec lands at its own index only because the list is in index order.
        const PF_Err err = in_data->inter.add_param(in_data->effect_ref, -1, &def);
        if (err != PF_Err_NONE)
            return err;
        // num_params is set to kParamCount right after index 9 and again after index 55, with the
        // same value both times.
        if (param.index == kParamSwitchAB || param.index == kParamUpdateSidecar)
            out_data->num_params = kParamCount;
    }
    return PF_Err_NONE;
}
