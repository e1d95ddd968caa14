/*
 * Writes the settings model back into the effect's parameters and reports sliders pushed into
 * range. writeSection writes one section of the current Custom set, and only when Decode Using is
 * a Custom set. updateGUI_AfterParamChanged runs after a parameter change. It may reset both sets'
 * defaults from the camera metadata and may load the current set from it. It then writes either
 * every section or only the flagged ones, and finally clears every change flag, so each flag is
 * acted on once. fitSlidersToTheirRanges clamps exposure and custom tone-curve values to their
 * registered slider ranges and records each clamp, which fitText turns into warning text.
 */
#include "ModelToParams.h"

#include "CustomSets.h"
#include "EffectParams.h"
#include "ParamUI.h"
#include "ParamValues.h"
#include "StringUtils.h"
#include "WarningText.h"
#include "dnLogging.h"

#include <iterator>
#include <string>
#include <vector>

namespace
{
constexpr const char* kSourceFile = "CV_Settings_AE_SDK";

// Each section goes through writeSection, so nothing is written unless the source is Custom. After
// an error, later sections other than LUT, gamma controls and WB controls are skipped.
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
    // Every default comes from the single cameraMetadata, whichever map is passed; the colour
    // science default at position 0 is left as it is.
    const DecodeParams& camera = model.cameraMetadata;
    changePopupDefault(err, in_data, params, map[1], camera.gamutIndex);
    changeCheckboxDefault(err, in_data, params, map[2], camera.gamutCompressionEnabled != 0);
    changePopupDefault(err, in_data, params, map[3], uint16_t(camera.isoIndex));
    changeSliderDefault(err, in_data, params, map[4], camera.exposure);
    changeCheckboxDefault(err, in_data, params, map[5], camera.highlightRecovery != 0);
    changeCheckboxDefault(err, in_data, params, map[6], camera.lutMode != LutMode::Disabled);
    // The LUT popup lists the embedded LUT first when there is one: with both LUTs, sidecar is
    // entry 1; with only a sidecar, it is entry 0. In other cases the popup's default is not
    // changed.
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
    // Positions 12–18 are the seven sliders in this fixed order, from saturation to black level;
    // position 19 is the video black level checkbox.
    for (size_t i = 0; i < 7; ++i)
        changeSliderDefault(err, in_data, params, map[12 + i], values[i]);
    changeCheckboxDefault(err, in_data, params, map[19], curve.useVideoBlackLevel != 0);
}
} // namespace

void writeSection(EffectManager_AE& model, PF_Err& err, PF_InData* in_data, PF_ParamDef* params[],
                  Section section)
{
    if (!isCustom(model.decodeUsing))
        return;
    // Sections other than WB controls, LUT and gamma controls are skipped once err holds an error;
    // those three still write after an earlier failure.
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
        // Uses the same entry layout as updateParamDefaults: sidecar is entry 1 only when an
        // embedded LUT exists, and every other case is entry 0.
        changeDropdownChoice(err, in_data, params, id, map[7],
                             p.lutMode == LutMode::Sidecar && model.embeddedLutAvailable != 0 ? 1 : 0, false);
        break;
    case Section::GammaPreset:
        changeDropdownChoice(err, in_data, params, id, map[11], model.gammaControls.getGammaIndex(du), false);
        break;
    case Section::GammaControls:
    {
        // The shown curve depends on the set's colour science version as well as its gamma.
        const ToneCurveValues curve =
            model.gammaControls.getGammaValues(du, model.getColorScienceVersionIndex(du));
        const float values[] = {curve.saturation, curve.contrast,   curve.midpoint,  curve.highlights,
                                curve.shadows,    curve.whiteLevel, curve.blackLevel};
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
        // The temperature and tint that the set's current preset gives, not only its custom
        // values.
        const WBValues values = model.whiteBalanceControls.getWBValues(du, WBPresetId::Current);
        changeSliderValue(err, in_data, params, map[9], float(values.colorTemp));
        changeSliderValue(err, in_data, params, map[10], float(values.tint));
        break;
    }
    }
}

// Only sliders with a registered range are checked, and in-range values are left alone. For
// example, a value of 7 against a maximum of 5 is recorded as held 7, kept 5, upper end, and
// becomes 5.
std::vector<SliderFit> fitSlidersToTheirRanges(EffectManager_AE& model, DecodeUsing set)
{
    const auto& map = set == DecodeUsing::CustomB ? customBParamMap : customAParamMap;
    std::vector<SliderFit> fits;
    const auto fit = [&](size_t position, float& value)
    {
        const auto range = registeredSliderRange(map[position]);
        if (!range || range->holds(value))
            return false;
        const bool upper = value > range->max;
        const float kept = upper ? range->max : range->min;
        fits.push_back({range->name, value, kept, upper});
        value = kept;
        return true;
    };
    float exposure = slotParams(model, set).exposure;
    if (fit(4, exposure))
        model.setExposure(exposure, set);
    // The tone curve is clamped only when the set's gamma is the custom one.
    if (model.gammaControls.getGammaIndex(set) == model.gammaControls.getGammaIndexFromName(kCustomGammaName))
    {
        ToneCurveValues curve =
            model.gammaControls.getGammaValues(set, model.getColorScienceVersionIndex(set));
        bool changed = false;
        float* values[] = {&curve.saturation, &curve.contrast,   &curve.midpoint,  &curve.highlights,
                           &curve.shadows,    &curve.whiteLevel, &curve.blackLevel};
        for (size_t i = 0; i < std::size(values); ++i)
            changed = fit(12 + i, *values[i]) || changed;
        if (changed)
            model.gammaControls.setGammaCustomValues(set, curve, true);
    }
    return fits;
}

// Each fit becomes "name (held) set to kept, the upper/lower end of its slider", with the held
// part only when nameHeldValues is set. Entries are joined by " - ", and an empty list gives an
// empty string.
std::wstring fitText(const std::vector<SliderFit>& fits, bool nameHeldValues)
{
    std::wstring told;
    for (const SliderFit& fit : fits)
        told += (told.empty() ? L"" : L" - ") + stringToWString(fit.name) +
                (nameHeldValues ? L" (" + warningValueText(fit.held) + L")" : L"") + L" set to " +
                warningValueText(fit.kept) + (fit.atUpperEnd ? L", the upper" : L", the lower") +
                L" end of its slider";
    return told;
}

PF_Err updateGUI_AfterParamChanged(EffectManager_AE& model, PF_Err& err, PF_InData* in_data,
                                   PF_ParamDef* params[], int32_t changedIndex)
{
    constexpr const char* function = "updateGUI_AfterParamChanged";
    // Resets the defaults of both Custom sets, and then clears the request so this happens once.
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
        // The current set's gamma popup entry, read back from the host.
        const uint16_t gammaEntry = getPopupValue(err, in_data, pluginIdOf(model), map[11]);
        // A failed read gives no entry: the rule is then not applied on a made-up value.
        if (err == PF_Err_NONE && gammaEntry == 0 && params[map[13]]->u.fs_d.value == 0.5 &&
            changedIndex != map[11])
        {
            DN_LOG_FROM(LogLevel::Info, kSourceFile, function,
                        std::wstring(L"HACK - Initializing Custom ") +
                            (du == DecodeUsing::CustomB ? L"B" : L"A") + L" from Camera Metadata Values");
            model.setCameraMetadataValues(du);
        }
    }
    // Writes Decode Using and every section, without regard to the individual flags.
    if (model.allValuesChanged != 0)
    {
        changeDropdownChoice(err, in_data, params, pluginIdOf(model), kParamDecodeUsing, model.decodeUsing,
                             false);
        writeAllSections(model, err, in_data, params);
        model.allValuesChanged = 0;
    }
    else
    {
        struct Flagged
        {
            uint8_t* flag;
            const wchar_t* text;
            Section section;
        };
        // Pairs each change flag with its section; the array order is the order in which the
        // sections are written.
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
    // Flags are cleared on both paths, including those whose section was not written, for example
    // when the source is not a Custom set.
    model.decodeUsingChanged = model.colorScienceChanged = model.gamutChanged =
        model.gamutCompressionChanged = 0;
    model.isoChanged = model.exposureChanged = model.highlightRecoveryChanged = model.lutChanged = 0;
    model.gammaControls.gammaPresetChanged = model.gammaControls.gammaControlsChanged = 0;
    model.whiteBalanceControls.customValuesChanged = model.whiteBalanceControls.presetChanged = 0;
    return err;
}
