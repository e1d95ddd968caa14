#pragma once
// The settings model written into the parameters: the values the model changed, section by section, and the
// defaults a reset returns to.
#include "EffectFramework.h"

#include <cstdint>
#include <string>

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

void writeSection(EffectManager_AE& model, PF_Err& err, PF_InData* in_data, PF_ParamDef* params[],
                  Section section);
// Every section the model flagged as changed (all of them when it changed all values), then the flags
// cleared; first the defaults of both sets when the model asks for the whole GUI.
PF_Err updateGUI_AfterParamChanged(EffectManager_AE& model, PF_Err& err, PF_InData* in_data,
                                   PF_ParamDef* params[], int32_t changedIndex);
// A value of the current Custom set that its slider cannot hold (a sidecar's or a preset's, which the model
// takes within its own wider bounds) is brought to the nearest end of the slider's range, in the model too,
// so that what is shown, rendered and saved is one value. Returns what was brought in, in the user's words;
// empty when every value fits.
std::wstring fitSlidersToTheirRanges(EffectManager_AE& model);
