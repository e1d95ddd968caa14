/*
 * Keeps an instance's EffectManager_AE model and its host parameters in step in both directions.
 * Parameter values reach the model through updateEffectManagerFromParams, updateFromGUIValues and
 * modelUserChangedParam; model changes go back through change flags, which
 * updateGUI_AfterParamChanged turns into writes of the flagged sections before clearing them all.
 * The A and B parameters of a setting are reached through the same position in the two maps, and
 * only the set chosen in Decode Using is shown, enabled and written. UpdateParameterUI and
 * UserChangedParam are the host entries; both take the model from sequence data, and neither
 * changes a model when that data is missing or flat.
 */
#include "EffectSync.h"

#include "CV_Presets_Manager.h"
#include "CheckedAccess.h"
#include "DataHandles.h"
#include "EffectParams.h"
#include "HostApplication.h"
#include "LayerSource.h"
#include "Manager.h"
#include "ParamUI.h"
#include "ParamValues.h"
#include "PluginWindows.h"
#include "PopupNames.h"
#include "RecordText.h"
#include "SequenceData.h"
#include "StringUtils.h"
#include "SuiteHandler.h"
#include "UserMessages.h"
#include "dnLogging.h"
#include "host/effect/aegp_suites.h"
#include "host/effect/pf_suites.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <span>
#include <stdexcept>
#include <string>

namespace
{
constexpr const char* kSourceFile = "CV_Settings_AE_SDK";

bool isCustom(uint16_t decodeUsing)
{
    return decodeUsing == uint16_t(DecodeUsing::CustomA) || decodeUsing == uint16_t(DecodeUsing::CustomB);
}

// Decode Using offers more choices than there are sources; an entry past the sources names none.
bool isDecodeSource(uint16_t entry)
{
    return entry < decodeSourceNames.size();
}

// How many entries of a clip-dependent popup (by map position) name one of the clip's values; -1 for a
// position that is no such popup.
int32_t listSize(const EffectManager_AE& model, size_t position)
{
    // Counts are capped by each popup's capacity, so no entry index reaches past the arrays the
    // names come from; every position without a clip list returns -1, which makes inList accept
    // any entry there.
    switch (position)
    {
    case 0:
        return std::min<int32_t>(model.colorScienceVersionCount, int32_t(kColorScienceCapacity));
    case 1:
        return std::min<int32_t>(model.gamutCount, int32_t(kGamutCapacity));
    case 3:
        return std::min<int32_t>(model.isoCount, int32_t(kIsoCapacity));
    case 8:
        return int32_t(whiteBalancePresets.size());
    case 11:
        return std::min<int32_t>(model.gammaControls.gammaCount, int32_t(kGammaCount));
    default:
        return -1;
    }
}

// The change flag that has the popup of a clip list (by map position) rewritten from the model.
uint8_t& listChangeFlag(EffectManager_AE& model, size_t position)
{
    switch (position)
    {
    case 0:
        return model.colorScienceChanged;
    case 1:
        return model.gamutChanged;
    case 3:
        return model.isoChanged;
    case 8:
        return model.whiteBalanceControls.customValuesChanged;
    default:
        // Only positions 0, 1, 3, 8 and 11 reach this function, because setValueFromParam calls it
        // only when inList fails, so the default serves the gamma popup.
        return model.gammaControls.gammaPresetChanged;
    }
}

// Whether a popup entry (counted from 0) names one of the clip's values at a map position.
bool inList(const EffectManager_AE& model, size_t position, uint16_t entry)
{
    const int32_t size = listSize(model, position);
    // For example, with 12 ISO values, entries 0 to 11 are listed and entry 12 is not.
    return size < 0 || int32_t(entry) < size;
}

const std::array<int32_t, kParamMapSize>& currentMap(const EffectManager_AE& model)
{
    // Any set other than Custom B, including the non-Custom sources, maps to the A parameters.
    return model.decodeUsing == uint16_t(DecodeUsing::CustomB) ? customBParamMap : customAParamMap;
}

DecodeParams& slotParams(EffectManager_AE& model, DecodeUsing set)
{
    return set == DecodeUsing::CustomB ? model.customB : model.customA;
}

uint32_t pluginIdOf(const EffectManager_AE& model)
{
    return uint32_t(model.aegpPluginId);
}

// The parameters of one Custom set read straight into the model, without change flags.
void readSlot(EffectManager_AE& model, PF_Err& err, PF_InData* in_data, PF_ParamDef* params[],
              DecodeUsing set)
{
    // Reads the given set whether or not it is the one shown, so the hidden set's values are taken
    // as well.
    const auto& map = set == DecodeUsing::CustomB ? customBParamMap : customAParamMap;
    const uint32_t id = pluginIdOf(model);
    auto value = [&](size_t position, int kind)
    { return checkoutParamValue(err, in_data, params, map[position], kind, id); };
    DecodeParams& slot = slotParams(model, set);
    // An entry outside the clip's list (padding, or a list left over from another clip) is not stored.
    if (const auto entry = uint16_t(value(0, kPopup)); inList(model, 0, entry))
        slot.colorScienceIndex = entry;
    if (const auto entry = uint16_t(value(1, kPopup)); inList(model, 1, entry))
        slot.gamutIndex = entry;
    // Checkbox values are compared with 1.0, so any other value reads as off.
    slot.gamutCompressionEnabled = uint8_t(value(2, kCheckbox) == 1.0);
    const auto iso = uint32_t(value(3, kPopup));
    // ISO is clamped rather than skipped: with isoCount 8 a value of 10 stores 7, and with no ISO
    // list it stores 0.
    slot.isoIndex = model.isoCount == 0 ? 0 : std::min<uint32_t>(iso, model.isoCount - 1u);
    slot.exposure = float(value(4, kSlider));
    slot.highlightRecovery = uint8_t(value(5, kCheckbox) == 1.0);
    LutMode mode = slot.lutMode;
    // The checkbox and the source entry are turned into a mode together; on failure the slot keeps
    // its previous mode.
    const ResultStatus status =
        model.getLutModeFromGUI(mode, uint8_t(value(6, kCheckbox) == 1.0), uint16_t(value(7, kPopup)));
    if (status.failed)
        DN_LOG_FROM(LogLevel::Err, kSourceFile, "operator ()", status.message);
    else
        slot.lutMode = mode;
    const auto wbIndex = uint16_t(value(8, kPopup));
    WhiteBalanceControls& wb = model.whiteBalanceControls;
    if (inList(model, 8, wbIndex))
        (set == DecodeUsing::CustomB ? wb.customBPresetIndex : wb.customAPresetIndex) = wbIndex;
    // The temp and tint pair is read only while the popup shows the Custom preset, whether or not
    // that entry was stored above.
    if (wbIndex == uint16_t(WBPresetId::Custom))
        (set == DecodeUsing::CustomB ? wb.customBValues : wb.customAValues) =
            WBValues{uint32_t(value(9, kSlider)), int16_t(value(10, kSlider))};
    GammaControls& gamma = model.gammaControls;
    const auto gammaIndex = uint16_t(value(11, kPopup));
    if (inList(model, 11, gammaIndex))
        (set == DecodeUsing::CustomB ? gamma.customBGammaIndex : gamma.customAGammaIndex) = gammaIndex;
    // The bounds check comes first, so defaultGammaNames is never indexed past kGammaCount; the
    // tone curve is read only for the custom gamma entry.
    if (gammaIndex < kGammaCount && defaultGammaNames[gammaIndex] == kCustomGammaName)
    {
        ToneCurveValues curve;
        curve.saturation = float(value(12, kSlider));
        curve.contrast = float(value(13, kSlider));
        curve.midpoint = float(value(14, kSlider));
        curve.highlights = float(value(15, kSlider));
        curve.shadows = float(value(16, kSlider));
        curve.whiteLevel = float(value(17, kSlider));
        curve.blackLevel = float(value(18, kSlider));
        curve.useVideoBlackLevel = uint8_t(value(19, kCheckbox) == 1.0);
        (set == DecodeUsing::CustomB ? gamma.customBToneCurve : gamma.customAToneCurve) = curve;
    }
}

// Only the first parameter's state is checked: when it already matches, the whole list is taken to
// match and no call is made, so each list is switched as a unit.
void setListEnabled(PF_Err& err, PF_InData* in_data, PF_ParamDef* params[], const std::vector<int32_t>& list,
                    bool enable)
{
    if (list.empty())
        return;
    const bool enabled = (params[list.front()]->ui_flags & PF_PUI_DISABLED) == 0;
    if (enabled == enable)
        return;
    for (const int32_t index : list)
        enableOrDisableParam(err, in_data, params, index, enable);
}

// Sets every index without checking its current state.
void setListVisible(PF_Err& err, PF_InData* in_data, uint32_t id, PF_ParamDef* params[],
                    const std::vector<int32_t>& list, bool visible)
{
    for (const int32_t index : list)
        setVisibleOrInvisibleParam(err, in_data, id, params, index, visible);
}

// Probes two parameters to avoid rewriting: index 12, the second A parameter, shows which set is
// on screen, and the shown set's LUT checkbox (22 or 23) shows whether LUT controls are visible.
// When the shown set already matches Decode Using, only the LUT pair is touched, and only when its
// visibility differs from LUT availability.
void updateParamsVisibility(EffectManager_AE& model, PF_Err& err, PF_InData* in_data, PF_ParamDef* params[])
{
    const uint32_t id = pluginIdOf(model);
    const bool showB = model.decodeUsing == uint16_t(DecodeUsing::CustomB);
    // LUT controls show only when the clip has an embedded or a sidecar LUT.
    const bool lut = model.embeddedLutAvailable != 0 || model.sidecarLutAvailable != 0;
    const bool aShown = isParamVisible(err, in_data, id, params, customAParamIndices[1]);
    const bool lutShown = isParamVisible(err, in_data, id, params, showB ? 23 : 22);
    if (aShown == !showB)
    {
        if (lutShown != lut)
            setListVisible(err, in_data, id, params, showB ? customBLutParamIndices : customALutParamIndices,
                           lut);
        return;
    }
    // The shown set differs, so one set's lists are hidden and the other's shown, its LUT pair
    // only when a LUT exists; every source other than Custom B shows A.
    setListVisible(err, in_data, id, params, customAParamIndices, !showB);
    setListVisible(err, in_data, id, params, customAGammaControlParamIndices, !showB);
    setListVisible(err, in_data, id, params, customALutParamIndices, !showB && lut);
    setListVisible(err, in_data, id, params, customBParamIndices, showB);
    setListVisible(err, in_data, id, params, customBGammaControlParamIndices, showB);
    setListVisible(err, in_data, id, params, customBLutParamIndices, showB && lut);
}

// The always-enabled parameters and Decode Using are enabled one by one when disabled; the Custom
// lists then go through setListEnabled, and read-only pairs are disabled last.
void updateParamsEnabling(EffectManager_AE& model, PF_Err& err, PF_InData* in_data, PF_ParamDef* params[])
{
    for (const int32_t index : alwaysEnabledParamIndices)
        if ((params[index]->ui_flags & PF_PUI_DISABLED) != 0)
            enableOrDisableParam(err, in_data, params, index, true);
    if ((params[kParamDecodeUsing]->ui_flags & PF_PUI_DISABLED) != 0)
        enableOrDisableParam(err, in_data, params, kParamDecodeUsing, true);
    const bool editable = isCustom(model.decodeUsing);
    const bool showB = model.decodeUsing == uint16_t(DecodeUsing::CustomB);
    const DecodeUsing set = showB ? DecodeUsing::CustomB : DecodeUsing::CustomA;
    // The tone-curve controls are enabled only for a Custom set whose gamma, for its color science
    // version, offers them.
    const bool toneCurve =
        editable && model.gammaControls.isGammaAvailable(set, model.getColorScienceVersionIndex(set));
    setListEnabled(err, in_data, params, resetButtonParamIndices, editable);
    // The sidecar buttons need a model built from the clip's own record.
    setListEnabled(err, in_data, params, sidecarButtonParamIndices, model.initDataFromClip != 0);
    setListEnabled(err, in_data, params, showB ? customBParamIndices : customAParamIndices, editable);
    setListEnabled(err, in_data, params, showB ? customBLutParamIndices : customALutParamIndices, editable);
    setListEnabled(err, in_data, params,
                   showB ? customBGammaControlParamIndices : customAGammaControlParamIndices, toneCurve);
    // Runs after the list enabling so it overrides it, and disables both twins, the hidden one
    // included: 16/17 ISO, 29/30 temp, 31/32 tint.
    const auto disableIf = [&](bool readOnly, int32_t a, int32_t b)
    {
        if (!readOnly)
            return;
        for (const int32_t index : {a, b})
            if ((params[index]->ui_flags & PF_PUI_DISABLED) == 0)
                enableOrDisableParam(err, in_data, params, index, false);
    };
    disableIf(model.isoIsReadOnly != 0, 16, 17);
    disableIf(model.whiteBalanceControls.colorTempIsReadOnly != 0, 29, 30);
    disableIf(model.whiteBalanceControls.tintIsReadOnly != 0, 31, 32);
}

// One section per setting: the current Custom set's value written into its parameter.
enum class Section
{
    ColorScience,
    Gamut,
    GamutCompression,
    Iso,
    Exposure,
    HighlightRecovery,
    Lut,
    GammaPreset,
    GammaControls,
    WBPreset,
    WBControls
};

// Writes only while a Custom set is shown. Most sections stop when err already holds an error, but
// WBControls, Lut and GammaControls always go on to their change calls.
void writeSection(EffectManager_AE& model, PF_Err& err, PF_InData* in_data, PF_ParamDef* params[],
                  Section section)
{
    if (!isCustom(model.decodeUsing))
        return;
    const bool errorFirst =
        section != Section::WBControls && section != Section::Lut && section != Section::GammaControls;
    if (errorFirst && err != PF_Err_NONE)
        return;
    const auto du = DecodeUsing(model.decodeUsing);
    const auto& map = currentMap(model);
    const DecodeParams& p = slotParams(model, du);
    const uint32_t id = pluginIdOf(model);
    switch (section)
    {
    case Section::ColorScience:
        changeDropdownChoice(err, in_data, params, id, map[0], p.colorScienceIndex, false);
        break;
    case Section::Gamut:
        changeDropdownChoice(err, in_data, params, id, map[1], p.gamutIndex, false);
        break;
    case Section::GamutCompression:
        changeCheckboxValue(err, in_data, params, map[2], p.gamutCompressionEnabled != 0);
        break;
    case Section::Iso:
        changeDropdownChoice(err, in_data, params, id, map[3], uint16_t(p.isoIndex), false);
        break;
    case Section::Exposure:
        changeSliderValue(err, in_data, params, map[4], p.exposure);
        break;
    case Section::HighlightRecovery:
        changeCheckboxValue(err, in_data, params, map[5], p.highlightRecovery != 0);
        break;
    case Section::Lut:
        changeCheckboxValue(err, in_data, params, map[6], p.lutMode != LutMode::Disabled);
        changeDropdownChoice(err, in_data, params, id, map[7],
                             p.lutMode == LutMode::Sidecar && model.embeddedLutAvailable != 0 ? 1 : 0, false);
        break;
    case Section::GammaPreset:
        changeDropdownChoice(err, in_data, params, id, map[11], model.gammaControls.getGammaIndex(du), false);
        break;
    case Section::GammaControls:
    {
        const ToneCurveValues curve =
            model.gammaControls.getGammaValues(du, model.getColorScienceVersionIndex(du));
        const float values[] = {curve.saturation, curve.contrast,   curve.midpoint,  curve.highlights,
                                curve.shadows,    curve.whiteLevel, curve.blackLevel};
        // Positions 12 to 18 take the seven sliders in the order of values, and 19 is the
        // checkbox.
        for (size_t i = 0; i < 7; ++i)
            changeSliderValue(err, in_data, params, map[12 + i], values[i]);
        changeCheckboxValue(err, in_data, params, map[19], curve.useVideoBlackLevel != 0);
        break;
    }
    case Section::WBPreset:
        changeDropdownChoice(err, in_data, params, id, map[8], model.whiteBalanceControls.getPresetIndex(du),
                             false);
        break;
    case Section::WBControls:
    {
        const WBValues values = model.whiteBalanceControls.getWBValues(du, WBPresetId::Current);
        changeSliderValue(err, in_data, params, map[9], float(values.colorTemp));
        changeSliderValue(err, in_data, params, map[10], float(values.tint));
        break;
    }
    }
}

// Runs in the order of the enum; after an error, only the three sections that ignore err still
// write.
void writeAllSections(EffectManager_AE& model, PF_Err& err, PF_InData* in_data, PF_ParamDef* params[])
{
    for (const Section section :
         {Section::ColorScience, Section::Gamut, Section::GamutCompression, Section::Iso, Section::Exposure,
          Section::HighlightRecovery, Section::Lut, Section::GammaPreset, Section::GammaControls,
          Section::WBPreset, Section::WBControls})
        writeSection(model, err, in_data, params, section);
}

// The defaults of one Custom set become the clip's Camera Metadata values, so that resetting a control
// returns it to what the camera recorded.
void updateParamDefaults(EffectManager_AE& model, PF_Err& err, PF_InData* in_data, PF_ParamDef* params[],
                         const std::array<int32_t, kParamMapSize>& map)
{
    // Color science (position 0) and the WB preset (position 8) get no new default here.
    const DecodeParams& camera = model.cameraMetadata;
    changePopupDefault(err, in_data, params, map[1], camera.gamutIndex);
    changeCheckboxDefault(err, in_data, params, map[2], camera.gamutCompressionEnabled != 0);
    changePopupDefault(err, in_data, params, map[3], uint16_t(camera.isoIndex));
    changeSliderDefault(err, in_data, params, map[4], camera.exposure);
    changeCheckboxDefault(err, in_data, params, map[5], camera.highlightRecovery != 0);
    changeCheckboxDefault(err, in_data, params, map[6], camera.lutMode != LutMode::Disabled);
    // The LUT source default follows the same layout as the popup: with an embedded LUT, Embedded
    // is 0 and Sidecar 1, and without one Sidecar is 0. In any other case the default is left as
    // it is.
    if (model.embeddedLutAvailable != 0)
    {
        if (camera.lutMode == LutMode::Embedded)
            changePopupDefault(err, in_data, params, map[7], 0);
        else if (camera.lutMode == LutMode::Sidecar && model.sidecarLutAvailable != 0)
            changePopupDefault(err, in_data, params, map[7], 1);
    }
    else if (camera.lutMode == LutMode::Sidecar && model.sidecarLutAvailable != 0)
        changePopupDefault(err, in_data, params, map[7], 0);
    const WBValues& wb = model.whiteBalanceControls.cameraValues;
    changeSliderDefault(err, in_data, params, map[9], float(wb.colorTemp));
    changeSliderDefault(err, in_data, params, map[10], float(wb.tint));
    const GammaControls& gamma = model.gammaControls;
    changePopupDefault(err, in_data, params, map[11], gamma.cameraMetadataGammaIndex);
    const ToneCurveValues& curve = gamma.cameraMetadataToneCurve;
    const float values[] = {curve.saturation, curve.contrast,   curve.midpoint,  curve.highlights,
                            curve.shadows,    curve.whiteLevel, curve.blackLevel};
    for (size_t i = 0; i < 7; ++i)
        changeSliderDefault(err, in_data, params, map[12 + i], values[i]);
    changeCheckboxDefault(err, in_data, params, map[19], curve.useVideoBlackLevel != 0);
}

// Applies one user-changed parameter of the shown set to the model through the matching setter.
// For positions without a list, inList always passes, so the popup value read there does not
// matter.
void setValueFromParam(EffectManager_AE& model, PF_ParamDef* params[], size_t position, int32_t index)
{
    const auto du = DecodeUsing(model.decodeUsing);
    const PF_ParamDef& def = *params[index];
    const auto& map = currentMap(model);
    // Host popup values start at 1, so subtracting 1 gives an entry counted from 0.
    const auto popup = uint16_t(def.u.pd.value - 1);
    if (!inList(model, position, popup))
    {
        // An entry past the clip's list (the padding of a longer list) names no value: the model keeps its
        // own, and the popup is put back on it.
        DN_LOG_FROM(LogLevel::Warn, kSourceFile, "UserChangedParam",
                    L"Entry " + std::to_wstring(popup) + L" of param " + std::to_wstring(index) +
                        L" is not in the clip's list : the value is kept");
        // Raising the list's change flag makes updateGUI_AfterParamChanged write the model's value
        // back into the popup.
        listChangeFlag(model, position) = 1;
        return;
    }
    switch (position)
    {
    case 0:
        model.setColorScienceVersionIndex(popup, du);
        break;
    case 1:
        model.setGamutIndex(popup, du);
        break;
    case 2:
        model.setGamutCompressionEnabled(uint8_t(def.u.bd.value == 1), du);
        break;
    case 3:
        model.setISOIndex(popup, du);
        break;
    case 4:
        model.setExposure(float(def.u.fs_d.value), du);
        break;
    case 5:
        model.setHighlightRecovery(uint8_t(def.u.bd.value == 1), du);
        break;
    case 6:
    // The LUT checkbox and source are applied together from both parameters, whichever of the two
    // changed; the same holds for temp and tint, and for the tone curve below.
    case 7:
        model.setLutMode(uint8_t(params[map[6]]->u.bd.value == 1), uint16_t(params[map[7]]->u.pd.value - 1),
                         du);
        break;
    case 8:
        model.whiteBalanceControls.setPreset(du, popup, true);
        break;
    case 9:
    case 10:
        model.whiteBalanceControls.setCustomWhiteBalanceValues(du, uint32_t(params[map[9]]->u.fs_d.value),
                                                               int16_t(params[map[10]]->u.fs_d.value), true);
        break;
    case 11:
        model.gammaControls.setGammaIndex(popup, du, true);
        break;
    // Positions 12 to 19, the tone-curve controls.
    default:
    {
        ToneCurveValues curve;
        curve.saturation = float(params[map[12]]->u.fs_d.value);
        curve.contrast = float(params[map[13]]->u.fs_d.value);
        curve.midpoint = float(params[map[14]]->u.fs_d.value);
        curve.highlights = float(params[map[15]]->u.fs_d.value);
        curve.shadows = float(params[map[16]]->u.fs_d.value);
        curve.whiteLevel = float(params[map[17]]->u.fs_d.value);
        curve.blackLevel = float(params[map[18]]->u.fs_d.value);
        curve.useVideoBlackLevel = uint8_t(params[map[19]]->u.bd.value == 1);
        model.gammaControls.setGammaCustomValues(du, curve, true);
        break;
    }
    }
}

// Searches only the given map, so with currentMap a twin of the hidden set is not found and -1 is
// returned.
int32_t positionIn(const std::array<int32_t, kParamMapSize>& map, int32_t index)
{
    for (size_t i = 0; i < map.size(); ++i)
        if (map[i] == index)
            return int32_t(i);
    return -1;
}

// The exception is caught in UserChangedParam and shown through showException.
void checkPresetSlot(int32_t slot)
{
    if (slot < 0 || slot >= int32_t(CV_Presets_Manager::kPresetCount))
        throw std::runtime_error("Preset bad Index");
}

// Rewrites the preset popup's names; in After Effects it also asks the host to redraw the popup,
// but only when the rename left err clear.
void refreshPresetPopup(EffectManager_AE& model, PF_Err& err, PF_InData* in_data, PF_ParamDef* params[])
{
    std::list<std::wstring> names;
    for (const std::string& name : CV_Presets_Manager::getPresetNames())
        names.push_back(stringToWString(name));
    changePopupNames(err, in_data, params, pluginIdOf(model), kParamPresetPopup, names);
    if (err == PF_Err_NONE && hostAppOf(in_data) == HostApps::AfterEffects)
    {
        SuiteHandler suites(in_data->pica_basicP);
        err = suites.get<PF_ParamUtilsSuite3>(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3)
                  .PF_UpdateParamUI(in_data->effect_ref, kParamPresetPopup, params[kParamPresetPopup]);
    }
}

// Handles one change on parameter index: Decode Using is brought into the model first, then the
// parameter is acted on, and updateGUI_AfterParamChanged writes back whatever the model flagged.
// Buttons and preset actions work for any set, while Custom settings are applied only under a
// Custom set and only when the index belongs to the current map.
PF_Err modelUserChangedParam(EffectManager_AE& model, PF_Err& err, PF_InData* in_data, PF_OutData* out_data,
                             PF_ParamDef* params[], int32_t index)
{
    constexpr const char* function = "UserChangedParam";
    DN_LOG_FROM(LogLevel::Info, kSourceFile, function,
                L"[C" + std::to_wstring(model.clipID) + L"]PF_Cmd_USER_CHANGED_PARAM");
    auto chosen = uint16_t(params[kParamDecodeUsing]->u.pd.value - 1);
    if (!isDecodeSource(chosen))
    {
        // The popup's spare choices name no source: the model keeps its own, and the popup goes back to it.
        DN_LOG_FROM(LogLevel::Warn, kSourceFile, function,
                    L"Decode Using entry " + std::to_wstring(chosen) + L" is not a source : kept " +
                        std::to_wstring(model.decodeUsing));
        // Falling back to the model's value and raising its flag makes the GUI update put the
        // popup back on that value.
        chosen = model.decodeUsing;
        model.decodeUsingChanged = 1;
    }
    // Switch A/B sets its own target below, so only the other parameters store the chosen source
    // here.
    if (index != kParamSwitchAB)
        model.setDecodeUsingIndex(chosen, false);
    const uint32_t id = pluginIdOf(model);
    // A slot counted from 0; only the preset branches use it, and each checks it first.
    const int32_t presetSlot = params[kParamPresetPopup]->u.pd.value - 1;
    if (index == kParamVersionButton)
    {
        DN_LOG_FROM(LogLevel::Info, kSourceFile, function, L"Button and Settings button clicked");
        LaunchSettingsPopup(err, in_data, out_data, model.initDataFromClip != 0, false);
    }
    else if (index == kParamSwitchAB)
    {
        // From Custom A it goes to B; from any other source, B included, it goes to A.
        const uint16_t next = chosen == uint16_t(DecodeUsing::CustomA) ? uint16_t(DecodeUsing::CustomB)
                                                                       : uint16_t(DecodeUsing::CustomA);
        model.setDecodeUsingIndex(next, true);
    }
    else if (index == kParamDecodeUsing)
    {
    }
    else if (index == kParamPresetPopup)
        CV_Presets_Manager::reloadPresets();
    else if (index == kParamLoadPreset)
    {
        checkPresetSlot(presetSlot);
        const ResultStatus status = model.loadPresetFileValues(presetSlot);
        // A message shows on failure, and also when a successful load returns text.
        if (status.failed || status.message[0] != L'\0')
            displayMessageToTheUser(err, in_data, out_data, id, std::wstring(status.message),
                                    status.failed != 0);
    }
    else if (index == kParamSavePreset)
    {
        checkPresetSlot(presetSlot);
        // The display names before and after the save are compared, so the popup is rewritten only
        // when saving renamed the slot.
        const std::string before = CV_Presets_Manager::getPresetDisplayName(presetList[size_t(presetSlot)]);
        const ResultStatus status = model.savePresetFileValues(presetSlot);
        if (status.failed)
        {
            displayMessageToTheUser(err, in_data, out_data, id, std::wstring(status.message), true);
            // A failed save returns before the GUI update.
            return err;
        }
        const std::string after = CV_Presets_Manager::getPresetDisplayName(presetList[size_t(presetSlot)]);
        if (after != before && hostAppOf(in_data) == HostApps::AfterEffects)
            refreshPresetPopup(model, err, in_data, params);
        displayMessageToTheUser(err, in_data, out_data, id, "Preset " + after + " Saved", false);
    }
    else if (index == kParamManagePreset)
    {
        // Presets are reloaded before the window opens, and the popup is rewritten only if the
        // window reports a change.
        CV_Presets_Manager::reloadPresets();
        checkPresetSlot(presetSlot);
        bool changed = false;
        openPresetWindow(hostKindOf(hostAppOf(in_data)), presetSlot, changed);
        if (changed && hostAppOf(in_data) == HostApps::AfterEffects)
            refreshPresetPopup(model, err, in_data, params);
    }
    else if (index == kParamLoadSidecar)
    {
        const ResultStatus status = model.loadSidecarFile();
        // Without a status message, the fixed "Sidecar Loaded" text is shown.
        displayMessageToTheUser(err, in_data, out_data, id,
                                status.message[0] == L'\0' ? std::wstring(L"Sidecar Loaded")
                                                           : std::wstring(status.message),
                                status.failed != 0);
    }
    else if (index == kParamUpdateSidecar)
    {
        const ResultStatus status = model.writeSidecarFile();
        if (status.failed)
            displayMessageToTheUser(err, in_data, out_data, id, std::wstring(status.message), true);
        else
            displayMessageToTheUser(err, in_data, out_data, id,
                                    L"Sidecar Udpated : Params saved in : " +
                                        corvanta::records::fieldToWide(model.sidecarPath),
                                    false);
    }
    else if (!isCustom(chosen))
        DN_LOG_FROM(
            LogLevel::Warn, kSourceFile, function,
            L"This scenario should not happen unless specific actions with SS Panel. User changed a custom "
            L"param "
            L"without decodeUsing Custom active.");
    else if (index == kParamResetBRAWDefault)
        model.setBRAWDefaultValues();
    else if (index == kParamResetCameraMetadata)
        model.setCameraMetadataValues(DecodeUsing(chosen));
    else if (const int32_t position = positionIn(currentMap(model), index); position >= 0)
        setValueFromParam(model, params, size_t(position), index);
    else
        DN_LOG_FROM(
            LogLevel::Warn, kSourceFile, function,
            L"This scenario should not happen unless specific actions with SS Panel. CustomB param have been "
            L"changed "
            L"and we are currently in CustomA (or reversely). UserChangeParam on paramID " +
                std::to_wstring(index) + L" And decodeUsing " + std::to_wstring(chosen));
    // Runs for every branch except a failed preset save and a thrown exception.
    return updateGUI_AfterParamChanged(model, err, in_data, params, index);
}

// In After Effects the list is padded to kIsoCapacity with "(-" entries; inList keeps such padding
// entries out of the model.
std::list<std::wstring> paddedIsoEntries(const EffectManager_AE& model, bool afterEffects)
{
    std::list<std::wstring> entries;
    for (uint16_t i = 0; i < model.isoCount && i < kIsoCapacity; ++i)
        entries.push_back(std::to_wstring(model.isoValues[i]));
    if (afterEffects)
        while (entries.size() < kIsoCapacity)
            entries.push_back(L"(-");
    return entries;
}
} // namespace

// Reads Decode Using and both Custom sets into the model without change flags; a Decode Using
// value that names no source is ignored.
void updateEffectManagerFromParams(EffectManager_AE& model, PF_Err& err, PF_InData* in_data,
                                   PF_ParamDef* params[])
{
    const auto du =
        uint16_t(checkoutParamValue(err, in_data, params, kParamDecodeUsing, kPopup, pluginIdOf(model)));
    if (du != model.decodeUsing && isDecodeSource(du))
        model.setDecodeUsingIndex(du, false);
    readSlot(model, err, in_data, params, DecodeUsing::CustomA);
    readSlot(model, err, in_data, params, DecodeUsing::CustomB);
}

// Applies at most one difference between the parameters and the model per call. A changed Decode
// Using is applied and returns at once; otherwise the shown set's settings are compared in order,
// and only the first that differs is stored. LUT is compared last, and only when some LUT exists.
PF_Err updateFromGUIValues(EffectManager_AE& model, PF_Err& err, PF_ParamDef* params[])
{
    constexpr const char* function = "updateFromGUIValues";
    const auto du = uint16_t(params[kParamDecodeUsing]->u.pd.value - 1);
    if (du != model.decodeUsing && isDecodeSource(du))
    {
        DN_LOG_FROM(LogLevel::Info, kSourceFile, function,
                    L"UpdateFromGUIValues - DecodeUsingIndex : (GUI) " + std::to_wstring(du) + L" -> (EM) " +
                        std::to_wstring(model.decodeUsing));
        model.setDecodeUsingIndex(du, false);
        return err;
    }
    if (!isCustom(model.decodeUsing))
        return err;
    const auto set = DecodeUsing(model.decodeUsing);
    const auto& map = currentMap(model);
    DecodeParams& p = slotParams(model, set);
    const auto popup = [&](size_t position) { return uint16_t(params[map[position]]->u.pd.value - 1); };
    // A popup entry outside the clip's list is never stored: it counts as showing the model's value.
    const auto listed = [&](size_t position, uint16_t kept) -> uint16_t
    { return inList(model, position, popup(position)) ? popup(position) : kept; };
    const auto checkbox = [&](size_t position) { return uint8_t(params[map[position]]->u.bd.value == 1); };
    const auto slider = [&](size_t position) { return float(params[map[position]]->u.fs_d.value); };
    // Logs and applies only when the shown and stored values differ; its result stops the || chain
    // at the first change.
    const auto store = [&](const wchar_t* what, auto gui, auto em, auto apply)
    {
        if (gui == em)
            return false;
        DN_LOG_FROM(LogLevel::Info, kSourceFile, function, std::wstring(L"UpdateFromGUIValues - ") + what);
        apply();
        return true;
    };
    const uint16_t wbPreset = model.whiteBalanceControls.getPresetIndex(set);
    if (store(L"Color Science (GUI) : ", listed(0, p.colorScienceIndex), p.colorScienceIndex,
              [&] { model.setColorScienceVersionIndex(popup(0), set); }) ||
        store(L"Gamut : (GUI) ", listed(1, p.gamutIndex), p.gamutIndex,
              [&] { model.setGamutIndex(popup(1), set); }) ||
        store(L"Gamut Compression Enabled : (GUI) ", checkbox(2), p.gamutCompressionEnabled,
              [&] { model.setGamutCompressionEnabled(checkbox(2), set); }) ||
        store(L"ISO : (GUI) ", uint32_t(listed(3, uint16_t(p.isoIndex))), p.isoIndex,
              [&] { model.setISOIndex(popup(3), set); }) ||
        store(L"Exposure : (GUI) ", slider(4), p.exposure, [&] { model.setExposure(slider(4), set); }) ||
        store(L"Highlight Recovery : (GUI) ", checkbox(5), p.highlightRecovery,
              [&] { model.setHighlightRecovery(checkbox(5), set); }) ||
        store(L"WB Preset : (GUI) ", listed(8, wbPreset), wbPreset,
              [&] { model.whiteBalanceControls.setPreset(set, popup(8), false); }) ||
        store(L"ColorTemp and Tint : (GUI) ",
              WBValues{uint32_t(params[map[9]]->u.fs_d.value), int16_t(params[map[10]]->u.fs_d.value)},
              model.whiteBalanceControls.getWBValues(set, WBPresetId::Current),
              [&]
              {
                  // The custom pair is stored first, and then the preset the popup shows is set
                  // again if it is listed.
                  model.whiteBalanceControls.setCustomWhiteBalanceValues(
                      set, uint32_t(params[map[9]]->u.fs_d.value), int16_t(params[map[10]]->u.fs_d.value),
                      false);
                  if (inList(model, 8, popup(8)))
                      model.whiteBalanceControls.setPreset(set, popup(8), false);
              }) ||
        store(L"Gamma Preset : (GUI) ", listed(11, model.gammaControls.getGammaIndex(set)),
              model.gammaControls.getGammaIndex(set),
              [&] { model.gammaControls.setGammaIndex(popup(11), set, false); }))
        return err;
    // The eight tone-curve controls are compared as one value against the gamma values for the
    // set's color science version.
    ToneCurveValues shown;
    shown.saturation = slider(12);
    shown.contrast = slider(13);
    shown.midpoint = slider(14);
    shown.highlights = slider(15);
    shown.shadows = slider(16);
    shown.whiteLevel = slider(17);
    shown.blackLevel = slider(18);
    shown.useVideoBlackLevel = checkbox(19);
    if (store(L"Gamma Controls : (GUI) ", shown,
              model.gammaControls.getGammaValues(set, model.getColorScienceVersionIndex(set)),
              [&]
              {
                  model.gammaControls.setGammaCustomValues(set, shown, false);
                  if (inList(model, 11, popup(11)))
                      model.gammaControls.setGammaIndex(popup(11), set, false);
              }))
        return err;
    if (model.embeddedLutAvailable == 0 && model.sidecarLutAvailable == 0)
        return err;
    LutMode shownMode = LutMode::Disabled;
    // On failure the mode is only logged and nothing is stored.
    const ResultStatus status = model.getLutModeFromGUI(shownMode, checkbox(6), popup(7));
    if (status.failed)
        DN_LOG_FROM(LogLevel::Err, kSourceFile, function, status.message);
    else
        store(L"LUT : (GUI) ", shownMode, p.lutMode, [&] { model.setLutMode(checkbox(6), popup(7), set); });
    return err;
}

// Writes the model's flagged changes into the parameters and then clears every change flag, so
// each flag is acted on once. updateWholeGUI first resets both sets' defaults to camera metadata,
// and allValuesChanged writes Decode Using and every section instead of only the flagged ones.
PF_Err updateGUI_AfterParamChanged(EffectManager_AE& model, PF_Err& err, PF_InData* in_data,
                                   PF_ParamDef* params[], int32_t changedIndex)
{
    constexpr const char* function = "updateGUI_AfterParamChanged";
    if (model.updateWholeGUI != 0)
    {
        DN_LOG_FROM(LogLevel::Info, kSourceFile, function, L"UpdateGUI - Update the whole GUI");
        updateParamDefaults(model, err, in_data, params, customAParamMap);
        updateParamDefaults(model, err, in_data, params, customBParamMap);
        model.updateWholeGUI = 0;
    }
    const auto du = DecodeUsing(model.decodeUsing);
    if (isCustom(model.decodeUsing))
    {
        const auto& map = currentMap(model);
        // Gamma entry 0 with contrast at its registered default of 0.5 is taken as a set never
        // filled in, unless the gamma popup itself is what changed.
        const uint16_t gammaEntry = getPopupValue(err, in_data, pluginIdOf(model), map[11]);
        // A failed read gives no entry: the rule is then not applied on a made-up value.
        if (err == PF_Err_NONE && gammaEntry == 0 && params[map[13]]->u.fs_d.value == 0.5 &&
            changedIndex != map[11])
        {
            DN_LOG_FROM(LogLevel::Info, kSourceFile, function,
                        std::wstring(L"HACK - Initializing Custom ") +
                            (du == DecodeUsing::CustomB ? L"B" : L"A") + L" from Camera Metadata Values");
            // Runs before the write-back below, within the same call.
            model.setCameraMetadataValues(du);
        }
    }
    if (model.allValuesChanged != 0)
    {
        changeDropdownChoice(err, in_data, params, pluginIdOf(model), kParamDecodeUsing, model.decodeUsing,
                             false);
        writeAllSections(model, err, in_data, params);
        model.allValuesChanged = 0;
    }
    else
    {
        // Pairs each model flag with its log text and the section written when it is set.
        struct Flagged
        {
            uint8_t* flag;
            const wchar_t* text;
            Section section;
        };
        const Flagged flagged[] = {
            {&model.colorScienceChanged, L"UpdateGUI - Update ColorScience", Section::ColorScience},
            {&model.gamutChanged, L"UpdateGUI - Update Gamut", Section::Gamut},
            {&model.gamutCompressionChanged, L"UpdateGUI - Update Gamut", Section::GamutCompression},
            {&model.isoChanged, L"UpdateGUI - Update ISO", Section::Iso},
            {&model.exposureChanged, L"UpdateGUI - Update Exposure", Section::Exposure},
            {&model.highlightRecoveryChanged, L"UpdateGUI - Update Highlight Recovery",
             Section::HighlightRecovery},
            {&model.lutChanged, L"UpdateGUI - Update LUT", Section::Lut},
            {&model.gammaControls.gammaPresetChanged, L"UpdateGUI - Update Gamma Preset",
             Section::GammaPreset},
            {&model.gammaControls.gammaControlsChanged, L"UpdateGUI - Update Gamma Controls",
             Section::GammaControls},
            {&model.whiteBalanceControls.customValuesChanged, L"UpdateGUI - Update WB Preset",
             Section::WBPreset},
            {&model.whiteBalanceControls.presetChanged, L"UpdateGUI - Update WB Controls",
             Section::WBControls},
        };
        // Decode Using is written before the sections.
        if (model.decodeUsingChanged != 0)
        {
            DN_LOG_FROM(LogLevel::Info, kSourceFile, function, L"UpdateGUI - Update DecodeUsing");
            changeDropdownChoice(err, in_data, params, pluginIdOf(model), kParamDecodeUsing,
                                 model.decodeUsing, false);
        }
        for (const Flagged& f : flagged)
            if (*f.flag != 0)
            {
                DN_LOG_FROM(LogLevel::Info, kSourceFile, function, f.text);
                writeSection(model, err, in_data, params, f.section);
            }
    }
    // All flags are cleared, including those whose section wrote nothing (for example when no
    // Custom set is shown), so none carries over to the next call.
    model.decodeUsingChanged = model.colorScienceChanged = model.gamutChanged =
        model.gamutCompressionChanged = 0;
    model.isoChanged = model.exposureChanged = model.highlightRecoveryChanged = model.lutChanged = 0;
    model.gammaControls.gammaPresetChanged = model.gammaControls.gammaControlsChanged = 0;
    model.whiteBalanceControls.customValuesChanged = model.whiteBalanceControls.presetChanged = 0;
    return err;
}

// Visibility first, then the version button's title, then enabling, all sharing one err.
PF_Err refreshParamsUI(EffectManager_AE& model, PF_Err& err, PF_InData* in_data, PF_ParamDef* params[])
{
    updateParamsVisibility(model, err, in_data, params);
    changeButtonTitle(err, in_data, params, versionButtonName());
    updateParamsEnabling(model, err, in_data, params);
    return err;
}

// Rewrites the clip-dependent popups of both sets from the model, skipping each write once err
// holds an error; the LUT source popup keeps its names when the clip has no LUT.
void updateDropdownChoices(EffectManager_AE& model, PF_Err& err, PF_InData* in_data, PF_ParamDef* params[])
{
    const uint32_t id = pluginIdOf(model);
    if (err == PF_Err_NONE)
        refreshPresetPopup(model, err, in_data, params);
    std::list<std::wstring> colorSciences;
    // Capped at the same capacity that listSize uses, so the popup and inList agree on which
    // entries are listed.
    for (uint16_t i = 0; i < model.colorScienceVersionCount && i < kColorScienceCapacity; ++i)
        colorSciences.push_back(L"Version " + std::to_wstring(model.colorScienceVersions[i]));
    std::list<std::wstring> gamuts;
    for (uint16_t i = 0; i < model.gamutCount && i < kGamutCapacity; ++i)
        gamuts.push_back(corvanta::records::fieldToWide(model.gamutNames[i]));
    const std::list<std::wstring> isos =
        paddedIsoEntries(model, hostAppOf(in_data) == HostApps::AfterEffects);
    std::list<std::wstring> gammas;
    for (uint16_t i = 0; i < model.gammaControls.gammaCount && i < kGammaCount; ++i)
        gammas.push_back(corvanta::records::fieldToWide(model.gammaControls.gammaNames[i]));
    std::list<std::wstring> luts;
    if (model.embeddedLutAvailable != 0)
        luts.push_back(L"Embedded");
    if (model.sidecarLutAvailable != 0)
        luts.push_back(L"Sidecar");
    for (const auto* map : {&customAParamMap, &customBParamMap})
    {
        const std::pair<size_t, const std::list<std::wstring>*> popups[] = {
            {0, &colorSciences}, {1, &gamuts}, {3, &isos}, {11, &gammas}};
        for (const auto& [position, entries] : popups)
            if (err == PF_Err_NONE)
                changePopupNames(err, in_data, params, id, (*map)[position], *entries);
        if (err == PF_Err_NONE && !luts.empty())
            changePopupNames(err, in_data, params, id, (*map)[7], luts);
    }
}

// Used when no model can be shown; setListEnabled checks only the first parameter of each list.
void disableAllParams(PF_Err& err, PF_InData* in_data, PF_ParamDef* params[])
{
    if ((params[kParamDecodeUsing]->ui_flags & PF_PUI_DISABLED) == 0)
        enableOrDisableParam(err, in_data, params, kParamDecodeUsing, false);
    for (const auto* list : {&alwaysEnabledParamIndices, &resetButtonParamIndices, &sidecarButtonParamIndices,
                             &customAParamIndices, &customAGammaControlParamIndices, &customALutParamIndices,
                             &customBParamIndices, &customBGammaControlParamIndices, &customBLutParamIndices})
        setListEnabled(err, in_data, params, *list, false);
}

// Missing and Unreadable make the caller disable every parameter. Unchanged keeps the model as it
// is. Reloaded means the model was rebuilt from the new clip's record and then read again from the
// parameters.
SourceCheck recheckSource(PF_Err& err, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                          EffectManager_AE& model)
{
    constexpr const char* function = "recheckSource";
    if (AE_isSourceMissing(err, in_data))
    {
        DN_LOG_FROM(LogLevel::Warn, kSourceFile, function, L"Source Is Missing !");
        return SourceCheck::Missing;
    }
    std::wstring path;
    const ResultStatus status = AE_getSourceFilePath(err, path, in_data);
    if (status.failed)
    {
        DN_LOG_FROM(LogLevel::Err, kSourceFile, function,
                    L"Impossible to get Source Filepath but Source is not missing ! " +
                        std::wstring(status.message));
        return SourceCheck::Unreadable;
    }
    const std::wstring modelPath = corvanta::records::fieldToWide(model.clipPath);
    // Nothing is reloaded when no reload is pending and the path is the same.
    if (model.sourcePathChanged == 0 && modelPath == path)
        return SourceCheck::Unchanged;
    if (model.sourcePathChanged != 0)
        DN_LOG_FROM(
            LogLevel::Warn, kSourceFile, function,
            L"SequenceData SourceIsMissing but not missing after Check : we need to update SequenceData !");
    else
        DN_LOG_FROM(LogLevel::Warn, kSourceFile, function,
                    L"BRAW Filepath changed - we update SequenceData ! Old : " + modelPath + L" - New : " +
                        path);
    // The model is reloaded only from this clip's own record; any failure leaves it as it was.
    uint64_t clipID = 0;
    dnBRAW_Manager* manager = theManager();
    if (manager == nullptr || dnBRAW_Manager::AddClipIfNew(path, clipID) != 0)
    {
        DN_LOG_FROM(LogLevel::Err, kSourceFile, function, L"Impossible to add New Clip - Error happened");
        return SourceCheck::Unreadable;
    }
    SourceSettingsInitData* record = nullptr;
    ResultStatus initStatus;
    bool generated = false;
    dnBRAW_Manager::getSourceSettingsInitDataFromFile(initStatus, &record, generated, clipID);
    if (initStatus.failed || record == nullptr || manager->GetClip(clipID) == nullptr)
    {
        DN_LOG_FROM(LogLevel::Err, kSourceFile, function, L"Getting SourceSettingsInitData Error !");
        return SourceCheck::Unreadable;
    }
    SS_GlobalData* global = nullptr;
    if (getDataFromHandler(err, &global, out_data, in_data, &out_data->global_data,
                           L"InitSequence - global_data - SS_GlobalData"))
        return SourceCheck::Unreadable;
    // The model is rebuilt with the plugin id from global data, then read from the parameters so
    // it takes the values the project kept.
    model.initFromImporter(int32_t(global->aegpPluginId), *record);
    updateEffectManagerFromParams(model, err, in_data, params);
    // Cleared only after a complete reload, so a failed attempt is retried on the next call.
    model.sourcePathChanged = 0;
    return SourceCheck::Reloaded;
}

// Hosts other than Premiere Pro and After Effects are ignored. Any exception, including a bad
// preset slot, is shown through showException, and err is returned.
PF_Err UserChangedParam(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                        const PF_UserChangedParamExtra* extra)
{
    constexpr const char* function = "UserChangedParam";
    PF_Err err = PF_Err_NONE;
    const HostApp host = hostAppOf(in_data);
    if (host != HostApps::PremierePro && host != HostApps::AfterEffects)
        return PF_Err_NONE;
    // Without extra, index -1 matches no branch and reaches only the logging branches.
    const int32_t index = extra != nullptr ? extra->param_index : -1;
    try
    {
        // A stored record the instance could not take (a newer release's) stays flat: there is no model to
        // change, as without sequence data, and no size error to show at every click.
        FlatEffectDataHeader* header = nullptr;
        // The header is read only when sequence data exists; a failed header read counts as not
        // flat, and getDataFromHandler then reports the failure.
        const bool flat = in_data->sequence_data != nullptr &&
                          getHandler(&header, in_data, &in_data->sequence_data,
                                     L"UserChangedParam - sequenceData - FlatEffectDataHeader")
                                  .failed == 0 &&
                          header->isFlat == 1;
        if (in_data->sequence_data != nullptr && !flat)
        {
            EffectManager_AE* model = nullptr;
            if (getDataFromHandler(err, &model, out_data, in_data, &in_data->sequence_data,
                                   L"UserChangedParam - sequenceData - EffectManager_AE"))
                return err;
            modelUserChangedParam(*model, err, in_data, out_data, params, index);
            return err;
        }
        DN_LOG_FROM(LogLevel::Err, kSourceFile, function,
                    flat ? L"PF_Cmd_USER_CHANGED_PARAM - in_data->sequence_data is flat"
                         : L"PF_Cmd_USER_CHANGED_PARAM - in_data->sequence_data is nullptr");
        // Without a model, only the version button does anything.
        if (index == kParamVersionButton)
        {
            DN_LOG_FROM(LogLevel::Info, kSourceFile, function, L"Button and Settings button clicked");
            LaunchSettingsPopup(err, in_data, out_data, false, false);
        }
    }
    catch (...)
    {
        showException(err, in_data, out_data, "UserChangedParam");
    }
    return err;
}

namespace
{
// Whether the model shows a Custom set, the only ones the repairs below apply to; a call for any other set
// is a misuse, logged under the caller's name.
bool showsCustomSet(const EffectManager_AE& model, const char* function)
{
    if (isCustom(model.decodeUsing))
        return true;
    DN_LOG_FROM(LogLevel::Err, kSourceFile, function,
                std::wstring(function, function + std::strlen(function)) +
                    L" function should be called only when decodeUsing is Custom !");
    return false;
}

// A popup showing an entry that names none of the model's values (Decode Using past its sources, a clip
// list's padding, a list left over from a clip replaced since) goes back to the model's value, which never
// left the lists.
void putPopupsBackInLists(EffectManager_AE& model, PF_Err& err, PF_InData* in_data, PF_ParamDef* params[])
{
    // Decode Using is put back first, then each listed popup of the shown Custom set.
    if (!isDecodeSource(uint16_t(params[kParamDecodeUsing]->u.pd.value - 1)))
        changeDropdownChoice(err, in_data, params, pluginIdOf(model), kParamDecodeUsing, model.decodeUsing,
                             false);
    if (!isCustom(model.decodeUsing))
        return;
    const auto& map = currentMap(model);
    const std::pair<size_t, Section> popups[] = {{0, Section::ColorScience},
                                                 {1, Section::Gamut},
                                                 {3, Section::Iso},
                                                 {8, Section::WBPreset},
                                                 {11, Section::GammaPreset}};
    for (const auto& [position, section] : popups)
        if (!inList(model, position, uint16_t(params[map[position]]->u.pd.value - 1)))
            writeSection(model, err, in_data, params, section);
}

// After the model came back from a stored record, the ISO popup of the current set shows the model's ISO:
// After Effects when the popup differs, Premiere Pro whenever the stored ISO had to be replaced.
void UpdateParamUI_setISOIfNotOk(EffectManager_AE& model, PF_Err& err, PF_InData* in_data,
                                 PF_ParamDef* params[])
{
    constexpr const char* function = "UpdateParamUI_setISOIfNotOk";
    if (!showsCustomSet(model, function))
        return;
    const int32_t index = currentMap(model)[3];
    const uint16_t entry = getPopupValue(err, in_data, pluginIdOf(model), index);
    const auto isoIndex = uint16_t(slotParams(model, DecodeUsing(model.decodeUsing)).isoIndex);
    const HostApp host = hostAppOf(in_data);
    // After Effects compares the popup with the model; Premiere Pro relies on the model's
    // isoChanged flag instead.
    if ((host == HostApps::AfterEffects && entry != isoIndex) ||
        (host == HostApps::PremierePro && model.isoChanged != 0))
        changeDropdownChoice(err, in_data, params, pluginIdOf(model), index, isoIndex, true);
}

// After the model came back from a stored record, the Color Temp and Tint sliders of the current set show the
// pair of the preset its popup shows; the model takes that preset when they did not.
void UpdateParamUI_setWBIfNotOk(EffectManager_AE& model, PF_Err& err, PF_InData* in_data,
                                PF_ParamDef* params[])
{
    constexpr const char* function = "UpdateParamUI_setWBIfNotOk";
    if (!showsCustomSet(model, function))
        return;
    const auto set = DecodeUsing(model.decodeUsing);
    const auto& map = currentMap(model);
    const uint16_t entry = getPopupValue(err, in_data, pluginIdOf(model), map[8]);
    // The popup entry is turned into a preset id.
    const WBPresetId preset = getWBPresetAt(entry).id;
    WhiteBalanceControls& wb = model.whiteBalanceControls;
    if (preset == WBPresetId::AsShot && model.initDataFromClip == 0)
    {
        // A model rebuilt without the clip's own record (the importer could not be reached) knows no as-shot
        // pair, and the stored record never held one: the sliders the project kept still show it.
        wb.cameraValues = {uint32_t(params[map[9]]->u.fs_d.value), int16_t(params[map[10]]->u.fs_d.value)};
        DN_LOG_FROM(LogLevel::Info, kSourceFile, function,
                    L"As Shot White Balance taken from the controls : " +
                        std::to_wstring(wb.cameraValues.colorTemp) + L", " +
                        std::to_wstring(wb.cameraValues.tint));
    }
    const WBValues values = wb.getWBValues(set, preset);
    // Exact equality: sliders that already show the preset's pair leave everything as it is.
    if (params[map[9]]->u.fs_d.value == double(values.colorTemp) &&
        params[map[10]]->u.fs_d.value == double(values.tint))
        return;
    // Otherwise the model takes the preset the popup shows, and the sliders are given its pair.
    wb.setPreset(set, entry, false);
    writeSection(model, err, in_data, params, Section::WBControls);
}
} // namespace

// Refreshes the parameter UI. In After Effects it first checks that the layer's source is footage
// and rechecks the source path. It then puts popups back into their lists, applies Decode Using
// and rewrites the clip lists. Next it either repairs ISO and white balance after a re-setup or
// pulls one GUI difference into the model, and it ends by refreshing visibility and enabling.
PF_Err UpdateParameterUI(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[])
{
    constexpr const char* function = "UpdateParameterUI";
    PF_Err err = PF_Err_NONE;
    const HostApp host = hostAppOf(in_data);
    if (host != HostApps::PremierePro && host != HostApps::AfterEffects)
        return PF_Err_NONE;
    if (host == HostApps::AfterEffects)
    {
        SuiteHandler suites(in_data->pica_basicP);
        AEGP_LayerH layer = nullptr;
        AEGP_ItemH item = nullptr;
        int32_t type = 0;
        err = suites.get<AEGP_PFInterfaceSuite1>(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1)
                  .AEGP_GetEffectLayer(in_data->effect_ref, &layer);
        if (err == PF_Err_NONE && layer != nullptr)
            err = suites.get<AEGP_LayerSuite5>(kAEGPLayerSuite, kAEGPLayerSuiteVersion5)
                      .AEGP_GetLayerSourceItem(layer, &item);
        if (err == PF_Err_NONE && item != nullptr)
            err = suites.get<AEGP_ItemSuite3>(kAEGPItemSuite, kAEGPItemSuiteVersion3)
                      .AEGP_GetItemType(item, &type);
        // type stays 0 when a lookup fails or returns null, and 0 is not footage, so the
        // parameters are disabled then too.
        if (type != AEGP_ItemType_FOOTAGE)
        {
            DN_LOG_FROM(LogLevel::Err, kSourceFile, function,
                        L"SourceType is not Footage ! Could be Precompose Scenario");
            disableAllParams(err, in_data, params);
            return err;
        }
    }
    try
    {
        if (out_data->sequence_data == nullptr)
        {
            DN_LOG_FROM(LogLevel::Err, kSourceFile, function,
                        L"PF_Cmd_UPDATE_PARAMS_UI - out_data->sequence_data is nullptr");
            disableAllParams(err, in_data, params);
            return err;
        }
        FlatEffectDataHeader* header = nullptr;
        if (getDataFromHandler(err, &header, out_data, in_data, &out_data->sequence_data,
                               L"UpdateParameterUI - sequenceDataOut - FlatEffectDataHeader"))
            return err;
        if (header->isFlat == 1)
        {
            DN_LOG_FROM(LogLevel::Err, kSourceFile, function,
                        L"PF_Cmd_UPDATE_PARAMS_UI - out_data->sequence_data is flat");
            disableAllParams(err, in_data, params);
            return err;
        }
        EffectManager_AE* model = nullptr;
        if (getDataFromHandler(err, &model, out_data, in_data, &out_data->sequence_data,
                               L"UpdateParameterUI - sequenceDataOut - EffectManager_AE"))
            return err;
        DN_LOG_FROM(LogLevel::Info, kSourceFile, function,
                    L"[C" + std::to_wstring(model->clipID) + L"]PF_Cmd_UPDATE_PARAMS_UI");
        SS_GlobalData* global = nullptr;
        if (getDataFromHandler(err, &global, out_data, in_data, &out_data->global_data,
                               L"InitSequence - global_data - SS_GlobalData"))
            return err;
        if (host == HostApps::AfterEffects)
        {
            const SourceCheck check = recheckSource(err, in_data, out_data, params, *model);
            if (check == SourceCheck::Missing || check == SourceCheck::Unreadable)
            {
                disableAllParams(err, in_data, params);
                return err;
            }
            if (check == SourceCheck::Reloaded)
            {
                // A reload skips the post-setup repair; the ISO popups of both sets (16 and 17)
                // are clamped to the new clip's last ISO, so with 6 ISOs an entry of 9 becomes 5.
                model->checkParamsAfterSetup = 0;
                for (const int32_t index : {16, 17})
                {
                    const uint16_t entry = getPopupValue(err, in_data, pluginIdOf(*model), index);
                    if (model->isoCount > 0 && entry >= model->isoCount)
                        changeDropdownChoice(err, in_data, params, pluginIdOf(*model), index,
                                             uint16_t(model->isoCount - 1), true);
                }
            }
        }
        // Popups are put back before Decode Using is applied and before the lists are rewritten.
        putPopupsBackInLists(*model, err, in_data, params);
        // Only an entry that names a source is applied.
        if (const auto du = uint16_t(params[kParamDecodeUsing]->u.pd.value - 1); isDecodeSource(du))
            model->setDecodeUsingIndex(du, false);
        updateDropdownChoices(*model, err, in_data, params);
        // After a re-setup, the ISO and white-balance repairs run instead of reading GUI values,
        // and the flag is cleared afterwards.
        if (model->checkParamsAfterSetup != 0)
        {
            DN_LOG_FROM(LogLevel::Info, kSourceFile, function,
                        L"[C" + std::to_wstring(model->clipID) +
                            L"]UpdateParamUI after Resetup => We need to check some GUI values");
            if (isCustom(model->decodeUsing))
            {
                UpdateParamUI_setISOIfNotOk(*model, err, in_data, params);
                UpdateParamUI_setWBIfNotOk(*model, err, in_data, params);
            }
            model->checkParamsAfterSetup = 0;
        }
        else
            updateFromGUIValues(*model, err, params);
        // Runs on every path that reaches here, with the err gathered so far.
        err = refreshParamsUI(*model, err, in_data, params);
    }
    catch (...)
    {
        showException(err, in_data, out_data, "UpdateParameterUI");
    }
    return err;
}
