#pragma once
// The settings model's two Custom sets as the parameters show them: which Decode Using entries name a source
// or a Custom set, which popup entries name one of the clip's values, and the parameters of the set shown.
// Positions are those of the setting maps (`customAParamMap`, `customBParamMap`).
#include "EffectFramework.h"
#include "EffectParams.h"

#include <array>
#include <cstddef>
#include <cstdint>

bool isCustom(uint16_t decodeUsing);
// Decode Using offers more choices than there are sources; an entry past the sources names none.
bool isDecodeSource(uint16_t entry);
// The change flag that has the popup of a clip list (by map position) rewritten from the model.
uint8_t& listChangeFlag(EffectManager_AE& model, size_t position);
// Whether a popup entry (counted from 0) names one of the clip's values at a map position.
bool inList(const EffectManager_AE& model, size_t position, uint16_t entry);
// The setting map of the Custom set Decode Using shows (Custom A unless it shows Custom B).
const std::array<int32_t, kParamMapSize>& currentMap(const EffectManager_AE& model);
DecodeParams& slotParams(EffectManager_AE& model, DecodeUsing set);
uint32_t pluginIdOf(const EffectManager_AE& model);

// The Color Temp and Tint sliders of the set of `map`, as the host's parameter array holds them.
WBValues shownWBValues(PF_ParamDef* params[], const std::array<int32_t, kParamMapSize>& map);
// The tone curve the gamma controls of the set of `map` show in the host's parameter array.
ToneCurveValues shownToneCurve(PF_ParamDef* params[], const std::array<int32_t, kParamMapSize>& map);
