/*
 * Copies effect parameter values into the EffectManager_AE settings model. Each Custom set has a
 * parameter map whose positions index its controls: 0 colour science, 1 gamut, 2 gamut
 * compression, 3 ISO, 4 exposure, 5 highlight recovery, 6–7 LUT, 8–10 white balance preset,
 * temperature and tint, 11 gamma preset, 12–19 tone curve. updateEffectManagerFromParams is a bulk
 * load: it reads Decode Using, then both sets through readSlot, which writes model fields
 * directly. updateFromGUIValues handles one user edit. It compares the current set's shown values
 * with the model in a fixed order and applies only the first difference through the model's
 * setters.
 */
#include "ModelFromParams.h"

#include "CustomSets.h"
#include "ParamValues.h"
#include "dnLogging.h"

#include <algorithm>
#include <string>

namespace
{
constexpr const char* kSourceFile = "CV_Settings_AE_SDK";

// The parameters of one Custom set read straight into the model, without change flags.
void readSlot(EffectManager_AE& model, PF_Err& err, PF_InData* in_data, PF_ParamDef* params[],
              DecodeUsing set)
{
    // Any set other than CustomB reads through Custom A's map.
    const auto& map = set == DecodeUsing::CustomB ? customBParamMap : customAParamMap;
    const uint32_t id = pluginIdOf(model);
    // Reads the parameter at a map position as the given kind; the result is a double, which each
    // caller casts to its field's type.
    auto value = [&](size_t position, int kind)
    { return checkoutParamValue(err, in_data, params, map[position], kind, id); };
    DecodeParams& slot = slotParams(model, set);
    // An entry outside the clip's list (padding, or a list left over from another clip) is not stored.
    if (const auto entry = uint16_t(value(0, kPopup)); inList(model, 0, entry))
        slot.colorScienceIndex = entry;
    if (const auto entry = uint16_t(value(1, kPopup)); inList(model, 1, entry))
        slot.gamutIndex = entry;
    // A checkbox counts as on only when its value is exactly 1.0.
    slot.gamutCompressionEnabled = uint8_t(value(2, kCheckbox) == 1.0);
    const auto iso = uint32_t(value(3, kPopup));
    // ISO is clamped rather than skipped: with isoCount 5, entry 7 becomes 4. With no ISO list it
    // is stored as 0, which also keeps isoCount - 1 from wrapping.
    slot.isoIndex = model.isoCount == 0 ? 0 : std::min<uint32_t>(iso, model.isoCount - 1u);
    slot.exposure = float(value(4, kSlider));
    slot.highlightRecovery = uint8_t(value(5, kCheckbox) == 1.0);
    // Starts from the stored mode, and only a successful conversion of the LUT checkbox and popup
    // replaces it.
    LutMode mode = slot.lutMode;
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
    // Temperature and tint are read only when the raw popup entry is the Custom preset. This tests
    // the entry itself, not inList, so they can be stored even when the preset index is not.
    if (wbIndex == uint16_t(WBPresetId::Custom))
        (set == DecodeUsing::CustomB ? wb.customBValues : wb.customAValues) =
            WBValues{uint32_t(value(9, kSlider)), int16_t(value(10, kSlider))};
    GammaControls& gamma = model.gammaControls;
    const auto gammaIndex = uint16_t(value(11, kPopup));
    if (inList(model, 11, gammaIndex))
        (set == DecodeUsing::CustomB ? gamma.customBGammaIndex : gamma.customAGammaIndex) = gammaIndex;
    // The kGammaCount bound is checked before defaultGammaNames is indexed; the tone curve is read
    // only when the entry names the custom gamma.
    if (gammaIndex < kGammaCount && defaultGammaNames[gammaIndex] == kCustomGammaName)
        (set == DecodeUsing::CustomB ? gamma.customBToneCurve : gamma.customAToneCurve) =
            toneCurveFrom(value);
}
} // namespace

void updateEffectManagerFromParams(EffectManager_AE& model, PF_Err& err, PF_InData* in_data,
                                   PF_ParamDef* params[])
{
    const auto du =
        uint16_t(checkoutParamValue(err, in_data, params, kParamDecodeUsing, kPopup, pluginIdOf(model)));
    // The model's source changes only when the read value differs and isDecodeSource accepts it.
    // Both Custom sets are then read whichever one is current.
    if (du != model.decodeUsing && isDecodeSource(du))
        model.setDecodeUsingIndex(du, false);
    readSlot(model, err, in_data, params, DecodeUsing::CustomA);
    readSlot(model, err, in_data, params, DecodeUsing::CustomB);
}

PF_Err updateFromGUIValues(EffectManager_AE& model, PF_Err& err, PF_ParamDef* params[])
{
    constexpr const char* function = "updateFromGUIValues";
    // Popup values are 1-based, so 1 is subtracted; for example, a popup value of 3 is index 2.
    const auto du = uint16_t(params[kParamDecodeUsing]->u.pd.value - 1);
    // A Decode Using change is handled alone: the call returns before any set value is compared.
    if (du != model.decodeUsing && isDecodeSource(du))
    {
        DN_LOG_FROM(LogLevel::Info, kSourceFile, function,
                    L"UpdateFromGUIValues - DecodeUsingIndex : (GUI) " + std::to_wstring(du) + L" -> (EM) " +
                        std::to_wstring(model.decodeUsing));
        model.setDecodeUsingIndex(du, false);
        return err;
    }
    // Only a Custom source has editable values to compare.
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
    // Returns true only when the GUI value differs from the model, after logging and applying it.
    // Chained with ||, the first difference stops the rest, so each call stores at most one
    // change, in this order.
    const auto store = [&](const wchar_t* what, auto gui, auto em, auto apply)
    {
        if (gui == em)
            return false;
        DN_LOG_FROM(LogLevel::Info, kSourceFile, function, std::wstring(L"UpdateFromGUIValues - ") + what);
        apply();
        return true;
    };
    const uint16_t wbPreset = model.whiteBalanceControls.getPresetIndex(set);
    const WBValues shownWB = shownWBValues(params, map);
    // Order of comparison: colour science, gamut, compression, ISO, exposure, highlight recovery,
    // WB preset, temperature and tint, gamma preset.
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
        store(L"ColorTemp and Tint : (GUI) ", shownWB,
              model.whiteBalanceControls.getWBValues(set, WBPresetId::Current),
              [&]
              {
                  // After the custom temperature and tint are stored, the popup's preset is set
                  // again when it is listed.
                  model.whiteBalanceControls.setCustomWhiteBalanceValues(set, shownWB.colorTemp, shownWB.tint,
                                                                         false);
                  if (inList(model, 8, popup(8)))
                      model.whiteBalanceControls.setPreset(set, popup(8), false);
              }) ||
        store(L"Gamma Preset : (GUI) ", listed(11, model.gammaControls.getGammaIndex(set)),
              model.gammaControls.getGammaIndex(set),
              [&] { model.gammaControls.setGammaIndex(popup(11), set, false); }))
        return err;
    // The tone curve is compared only when nothing earlier differed; after storing it, the gamma
    // popup's entry is set again when it is listed.
    const ToneCurveValues shown = shownToneCurve(params, map);
    if (store(L"Gamma Controls : (GUI) ", shown,
              model.gammaControls.getGammaValues(set, model.getColorScienceVersionIndex(set)),
              [&]
              {
                  model.gammaControls.setGammaCustomValues(set, shown, false);
                  if (inList(model, 11, popup(11)))
                      model.gammaControls.setGammaIndex(popup(11), set, false);
              }))
        return err;
    // The LUT is compared only when the clip has an embedded or a sidecar LUT.
    if (model.embeddedLutAvailable == 0 && model.sidecarLutAvailable == 0)
        return err;
    LutMode shownMode = LutMode::Disabled;
    // A failed conversion of the LUT checkbox and popup is logged and changes nothing. As the last
    // comparison, store's result is not needed.
    const ResultStatus status = model.getLutModeFromGUI(shownMode, checkbox(6), popup(7));
    if (status.failed)
        DN_LOG_FROM(LogLevel::Err, kSourceFile, function, status.message);
    else
        store(L"LUT : (GUI) ", shownMode, p.lutMode, [&] { model.setLutMode(checkbox(6), popup(7), set); });
    return err;
}
