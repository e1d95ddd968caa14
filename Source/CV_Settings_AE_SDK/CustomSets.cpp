/*
 * Answers questions about the settings model's two Custom sets by setting-map position: whether a
 * Decode Using entry names a source or a Custom set, whether a popup entry lies inside the clip's
 * list, which change flag rewrites that popup, and which map and parameter record the shown set
 * uses. The helpers keep no state of their own and only read or hand out parts of the model or the
 * host's parameter array they are given. Positions 0, 1, 3, 8 and 11 are the clip-list popups, and
 * listSize and listChangeFlag have to be kept in step on them.
 */
#include "CustomSets.h"

#include "ParamValues.h"

#include <algorithm>

namespace
{
// How many entries of a clip-dependent popup (by map position) name one of the clip's values; -1 for a
// position that is no such popup.
int32_t listSize(const EffectManager_AE& model, size_t position)
{
    // Each count is capped at its popup's capacity, so a clip reporting more values than the popup
    // holds yields the capacity. Position 8 is the one list not read from the model: its size is
    // the fixed white balance preset table.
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
} // namespace

bool isCustom(uint16_t decodeUsing)
{
    return decodeUsing == uint16_t(DecodeUsing::CustomA) || decodeUsing == uint16_t(DecodeUsing::CustomB);
}

bool isDecodeSource(uint16_t entry)
{
    return entry < decodeSourceNames.size();
}

// Position 11 and every position not named here return the gamma preset flag. Returning a
// reference lets the caller set the model's flag directly.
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
        return model.gammaControls.gammaPresetChanged;
    }
}

// A position that is no clip-list popup accepts every entry. Otherwise the entry must be below the
// capped count: with 3 ISOs, entry 2 passes and entry 3 fails.
bool inList(const EffectManager_AE& model, size_t position, uint16_t entry)
{
    const int32_t size = listSize(model, position);
    return size < 0 || int32_t(entry) < size;
}

const std::array<int32_t, kParamMapSize>& currentMap(const EffectManager_AE& model)
{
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

WBValues shownWBValues(PF_ParamDef* params[], const std::array<int32_t, kParamMapSize>& map)
{
    // map[9] and map[10] give the host parameter indices of Color Temp and Tint, and their values
    // are converted to the unsigned and 16-bit signed fields of WBValues.
    return WBValues{uint32_t(params[map[9]]->u.fs_d.value), int16_t(params[map[10]]->u.fs_d.value)};
}

ToneCurveValues shownToneCurve(PF_ParamDef* params[], const std::array<int32_t, kParamMapSize>& map)
{
    // toneCurveFrom asks for each slot and kind. The lambda turns the slot into a host parameter
    // through map and reads it with valueOfKind.
    return toneCurveFrom([&](int32_t slot, int kind) { return valueOfKind(*params[map[slot]], kind); });
}
