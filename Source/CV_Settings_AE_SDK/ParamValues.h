#pragma once
// Reading one parameter's value: from the host's parameter array when a command gives one, else checked out
// from the host (After Effects' project streams, or Premiere Pro's checkout at in_data's time).
#include "EffectFramework.h"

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
