/*
 * Fills a SharedPrefs record with the decode settings taken straight from the effect's parameters.
 * ParamReader reads each value from the parameter array when there is one, else by checking it
 * out. SetReader adds the chosen custom set's index map and clamps sliders to their registered
 * range. fillPrefsWithDirectValues reads the DecodeUsing popup first. Camera metadata only clears
 * useClipAndFrameAttributes, the BRAW default writes fixed values, and CustomA or CustomB run the
 * fill helpers in turn, each touching only its own fields of the record.
 */
#include "LayerPrefs.h"

#include "CheckedAccess.h"
#include "EffectParams.h"
#include "ParamValues.h"
#include "RecordText.h"
#include "StringUtils.h"
#include "dnLogging.h"

#include <algorithm>
#include <array>
#include <span>
#include <stdexcept>
#include <string>

namespace
{
// Log tags shared by every helper, so all their messages appear under the public entry function's
// name.
constexpr const char* kSourceFile = "CV_Settings_AE_SDK";
constexpr const char* kFunction = "fillPrefsWithDirectValues";

// Render threads may not use the project's streams: without an array every value is checked out at the
// render time, in every host.
struct ParamReader
{
    PF_Err& err;
    PF_InData* in_data;
    PF_ParamDef** params;

    // A null params pointer means no array was handed over, so each value is checked out on its
    // own.
    double operator()(int32_t index, int kind) const
    {
        return params != nullptr ? valueFromArray(err, params, index, kind)
                                 : valueCheckedOut(err, in_data, index, kind);
    }
};

// A custom set's parameters, by their position in the set. A slider holding a value past its ends (a project
// an earlier release saved) renders as the nearest end, which is what the slider shows, rather than as a
// value the decoder refuses and replaces with its own.
struct SetReader
{
    const ParamReader& value;
    const std::array<int32_t, kParamMapSize>& map;

    double operator()(size_t position, int kind) const
    {
        // The position is a slot in the set, and the map turns it into the real parameter index
        // for CustomA or CustomB.
        const double read = value(map[position], kind);
        if (kind != kSlider)
            return read;
        // A slider with no registered range passes its value through unchanged.
        const auto range = registeredSliderRange(map[position]);
        return range ? range->nearest(read) : read;
    }
};

void fillBRAWDefaults(const EffectManager_AE& model, std::span<const uint32_t> isos, SharedPrefs& prefs)
{
    ClipAttributes& clip = prefs.clipAttributes;
    FrameAttributes& frame = prefs.frameAttributes;
    prefs.useClipAndFrameAttributes = 1;
    clip.colorScienceVersion = kBRAWDefaultColorScience;
    corvanta::records::setFieldText(clip.gamut, kBRAWDefaultGamut);
    clip.gamutCompressionEnabled = 0;
    frame.exposure = 0.0f;
    clip.highlightRecovery = 0;
    corvanta::records::setFieldText(clip.lutMode, getLutModeStrFromEnum(LutMode::Disabled));
    // Takes the entry at model.isoCount − 1 through listAt; a model isoCount of 5 picks list entry
    // 4.
    frame.iso = listAt(isos, size_t(model.isoCount) - 1);
}

void fillColorScienceAndGamut(const SetReader& at, const EffectManager_AE& model, ClipAttributes& clip)
{
    // An index at or past the capacity leaves the caller's colour science in place and only logs
    // the error.
    const auto colorScience = uint32_t(at(0, kPopup));
    if (colorScience < kColorScienceCapacity)
        clip.colorScienceVersion = model.colorScienceVersions[colorScience];
    else
        DN_LOG_FROM(LogLevel::Err, kSourceFile, kFunction,
                    L"Impossible to set ColorScience Index !! Index is : " + std::to_wstring(colorScience));
    const auto gamut = uint32_t(at(1, kPopup));
    if (gamut < kGamutCapacity)
        corvanta::records::setFieldText(clip.gamut, corvanta::records::fieldText(model.gamutNames[gamut]));
    else
        DN_LOG_FROM(LogLevel::Err, kSourceFile, kFunction,
                    L"Impossible to set Gamut Index !! Index is : " + std::to_wstring(gamut));
    // Checkboxes read as 1.0 when on, so any other value stores 0.
    clip.gamutCompressionEnabled = uint8_t(at(2, kCheckbox) == 1.0);
}

void fillIso(const SetReader& at, std::span<const uint32_t> isos, FrameAttributes& frame)
{
    const auto iso = uint32_t(at(3, kPopup));
    if (iso < isos.size())
        frame.iso = isos[iso];
    else
    {
        // A stale index, for example 5 against a 3-entry list, falls back to the list's last entry
        // through listAt and only warns.
        frame.iso = listAt(isos, isos.size() - 1);
        DN_LOG_FROM(LogLevel::Warn, kSourceFile, kFunction,
                    L"Impossible to set ISO Index !! Could be because of Replace Scenario - Index is : " +
                        std::to_wstring(iso));
    }
}

void fillLutMode(const SetReader& at, const EffectManager_AE& model, ClipAttributes& clip)
{
    LutMode mode = LutMode::Disabled;
    // Position 6 is the LUT checkbox and position 7 the LUT popup; on failure the error is logged
    // and mode keeps whatever the call left in it.
    const ResultStatus lutStatus =
        model.getLutModeFromGUI(mode, uint8_t(at(6, kCheckbox) == 1.0), uint16_t(at(7, kPopup)));
    if (lutStatus.failed)
        DN_LOG_FROM(LogLevel::Err, kSourceFile, kFunction, lutStatus.message);
    // Only these three modes are accepted; any other throws, and PreRender's catch turns that into
    // an error render.
    switch (mode)
    {
    case LutMode::Disabled:
    case LutMode::Embedded:
    case LutMode::Sidecar:
        corvanta::records::setFieldText(clip.lutMode, getLutModeStrFromEnum(mode));
        break;
    default:
        throw std::runtime_error("GUI Lut Mode unknown");
    }
}

void fillWhiteBalance(const SetReader& at, const EffectManager_AE& model, DecodeUsing set,
                      FrameAttributes& frame)
{
    const auto wbEntry = uint16_t(at(8, kPopup));
    // The Custom preset takes temperature and tint from sliders 9 and 10, already clamped by
    // SetReader; every other preset looks up values for this set and preset id.
    if (wbEntry == getWBPresetIndexFromId(WBPresetId::Custom))
    {
        frame.colorTemp = uint32_t(at(9, kSlider));
        frame.tint = int16_t(at(10, kSlider));
    }
    else
    {
        const WBValues wb = model.whiteBalanceControls.getWBValues(set, getWBPresetAt(wbEntry).id);
        frame.colorTemp = wb.colorTemp;
        frame.tint = wb.tint;
    }
}

void fillGammaAndToneCurve(const SetReader& at, const EffectManager_AE& model, ClipAttributes& clip)
{
    const auto gamma = uint32_t(at(11, kPopup));
    if (gamma < kGammaCount)
        corvanta::records::setFieldText(clip.gamma,
                                        corvanta::records::fieldText(model.gammaControls.gammaNames[gamma]));
    else
        DN_LOG_FROM(LogLevel::Err, kSourceFile, kFunction,
                    L"Impossible to set Gamma Index !! Index is : " + std::to_wstring(gamma));
    // The tone curve is copied only when the popup index is the custom gamma's index; otherwise
    // clip.gammaControls keeps the caller's value.
    if (gamma == model.gammaControls.getGammaIndexFromName(kCustomGammaName))
        clip.gammaControls = toneCurveFrom(at);
}
} // namespace

void fillPrefsWithDirectValues(const EffectManager_AE& model, PF_Err& err, PF_InData* in_data,
                               PF_ParamDef* params[], SharedPrefs& prefs, uint32_t isoCount,
                               const uint32_t* isoValues)
{
    const ParamReader value{err, in_data, params};
    // The span is empty when there is no list, and a count above kIsoCapacity is cut to it, so
    // indexing never passes the stored entries.
    const std::span<const uint32_t> isos(isoValues,
                                         isoValues != nullptr ? std::min<size_t>(isoCount, kIsoCapacity) : 0);
    // The source popup is read through ParamReader directly, not through a set map.
    const auto source = int32_t(value(kParamDecodeUsing, kPopup));
    switch (source)
    {
    case int32_t(DecodeUsing::CameraMetadata):
        prefs.useClipAndFrameAttributes = 0;
        return;
    case int32_t(DecodeUsing::BRAWDefault):
        fillBRAWDefaults(model, isos, prefs);
        return;
    case int32_t(DecodeUsing::CustomA):
    case int32_t(DecodeUsing::CustomB):
        break;
    default:
        throw std::runtime_error("DecodeUsing Value impossible" + std::to_string(source));
    }
    // Only the two custom sets reach this point.
    prefs.useClipAndFrameAttributes = 1;
    const auto set = DecodeUsing(source);
    // CustomB uses its own map and CustomA uses customAParamMap.
    const SetReader at{value, set == DecodeUsing::CustomB ? customBParamMap : customAParamMap};
    ClipAttributes& clip = prefs.clipAttributes;
    FrameAttributes& frame = prefs.frameAttributes;
    fillColorScienceAndGamut(at, model, clip);
    fillIso(at, isos, frame);
    // Exposure and highlight recovery sit at set positions 4 and 5; the slider is clamped like the
    // others.
    frame.exposure = float(at(4, kSlider));
    clip.highlightRecovery = uint8_t(at(5, kCheckbox) == 1.0);
    fillLutMode(at, model, clip);
    fillWhiteBalance(at, model, set, frame);
    fillGammaAndToneCurve(at, model, clip);
}
