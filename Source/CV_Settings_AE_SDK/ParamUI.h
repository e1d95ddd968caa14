/*
 * Declares the parameter UI helpers. All of them share one err: a failure left in it makes later
 * calls skip their host updates, and isParamVisible then answers "visible".
 */
#pragma once
// Parameter UI updates through the host: values, defaults, the version button's title, enabling, visibility
// and a popup's chosen entry.
#include "host/effect/effect_params.h"

#include <cstdint>
#include <string>

// Each writes a definition and hands it to PF_UpdateParamUI while err is 0.
void enableOrDisableParam(PF_Err& err, const PF_InData* in_data, PF_ParamDef* params[], int32_t index,
                          bool enable);
// The value is brought within the slider's registered range before it is sent.
void changeSliderValue(PF_Err& err, const PF_InData* in_data, PF_ParamDef* params[], int32_t index,
                       float value);
void changeSliderDefault(PF_Err& err, const PF_InData* in_data, PF_ParamDef* params[], int32_t index,
                         float value);
// Always renames parameter 1. The title is cut to PF_MAX_EFFECT_PARAM_NAME_LEN, and nothing is
// sent when the name is unchanged.
void changeButtonTitle(PF_Err& err, const PF_InData* in_data, PF_ParamDef* params[],
                       const std::string& title);
void changeCheckboxValue(PF_Err& err, const PF_InData* in_data, PF_ParamDef* params[], int32_t index,
                         bool value);
void changeCheckboxDefault(PF_Err& err, const PF_InData* in_data, PF_ParamDef* params[], int32_t index,
                           bool value);
// entry is 0-based and is stored 1-based.
void changePopupDefault(PF_Err& err, const PF_InData* in_data, PF_ParamDef* params[], int32_t index,
                        uint16_t entry);

// True also when err already failed or the host lookup failed.
bool isParamVisible(PF_Err& err, const PF_InData* in_data, uint32_t aegpPluginId, PF_ParamDef* params[],
                    int32_t index);
void setVisibleOrInvisibleParam(PF_Err& err, const PF_InData* in_data, uint32_t aegpPluginId,
                                PF_ParamDef* params[], int32_t index, bool visible);
// useStreams matters only under After Effects.
void changeDropdownChoice(PF_Err& err, const PF_InData* in_data, PF_ParamDef* params[], uint32_t aegpPluginId,
                          int32_t index, uint16_t entry, bool useStreams);
