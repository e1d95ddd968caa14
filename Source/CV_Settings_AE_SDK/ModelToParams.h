#pragma once
// The settings model written into the parameters: the values the model changed, section by section, and the
// defaults a reset returns to.
#include "EffectFramework.h"

#include <cstdint>
#include <string>
#include <vector>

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
// A value of a Custom set that its slider cannot hold (a sidecar's or a preset's, which the model takes
// within its own wider bounds, or a stored record's) is brought to the nearest end of the slider's range, in
// the model, so that what is shown, rendered and saved is one value. One entry per value brought in; none
// when every value fits.
struct SliderFit
{
    const char* name;
    float held;
    float kept;
    bool atUpperEnd;
};
std::vector<SliderFit> fitSlidersToTheirRanges(EffectManager_AE& model, DecodeUsing set);
// The fits in the user's words, each value said once: after a load, whose own warnings already named the
// values read, without the values the model held.
std::wstring fitText(const std::vector<SliderFit>& fits, bool nameHeldValues);
