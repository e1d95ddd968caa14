#pragma once
// Reading one parameter's value: from the host's parameter array when a command gives one, else checked out
// from the host (After Effects' project streams, or Premiere Pro's checkout at in_data's time).
#include "EffectFramework.h"
#include "SharedPrefs.h"

#include <cstdint>

// What a parameter's value means: a slider's value, a popup's 0-based entry, a checkbox's state.
constexpr int kSlider = 1;
constexpr int kPopup = 2;
constexpr int kCheckbox = 3;

[[noreturn]] void failCheckout(int32_t index);
double valueOfKind(const PF_ParamDef& def, int kind);
// From the array; throws when `err` already holds a failure.
double valueFromArray(PF_Err& err, PF_ParamDef* params[], int32_t index, int kind);
// The parameter's value at in_data's time, checked out and checked in again within the call; throws when
// either fails.
double valueCheckedOut(PF_Err& err, PF_InData* in_data, int32_t index, int kind);
// From the array when there is one, else from the host. Throws when the read failed.
double checkoutParamValue(PF_Err& err, PF_InData* in_data, PF_ParamDef* params[], int32_t index, int kind,
                          uint32_t aegpPluginId);

// The parameter's value at time 0 through the AEGP stream suites (After Effects); throws when it failed.
double AE_getParamValueWithSuites(PF_Err& err, const PF_InData* in_data, uint32_t aegpPluginId,
                                  int32_t index);
// A popup's 0-based entry from the host; 65535 when a Premiere check-out failed (err holds its code).
uint16_t getPopupValue(PF_Err& err, const PF_InData* in_data, uint32_t aegpPluginId, int32_t index);

// The custom tone curve's controls hold slots 12 to 19 of every decode set, in this order; `read(slot, kind)`
// gives a slot's value from wherever the caller reads it.
template <typename Read> ToneCurveValues toneCurveFrom(const Read& read)
{
    ToneCurveValues curve;
    curve.saturation = float(read(12, kSlider));
    curve.contrast = float(read(13, kSlider));
    curve.midpoint = float(read(14, kSlider));
    curve.highlights = float(read(15, kSlider));
    curve.shadows = float(read(16, kSlider));
    curve.whiteLevel = float(read(17, kSlider));
    curve.blackLevel = float(read(18, kSlider));
    curve.useVideoBlackLevel = uint8_t(read(19, kCheckbox) == 1.0);
    return curve;
}
