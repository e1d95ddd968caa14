/*
 * Keeps the white-balance choice of the two Custom sources. For each of CustomA and CustomB it
 * holds a preset index and a custom temperature/tint pair, beside the camera's own pair.
 * getWBValues resolves the pair a source shows for a preset id, using cameraValues for AsShot and
 * the source's own pair for Custom. The setters accept only a Custom source and throw for the
 * others; they raise customValuesChanged and presetChanged as they change state.
 */
#include "WhiteBalanceControls.h"

#include "CheckedAccess.h"
#include "dnLogging.h"

#include <stdexcept>

namespace
{
bool isCustom(DecodeUsing decodeUsing)
{
    return decodeUsing == DecodeUsing::CustomA || decodeUsing == DecodeUsing::CustomB;
}
} // namespace

// Names follow table order, so position i in the list is preset index i.
std::vector<std::wstring> getWBPresetNames()
{
    std::vector<std::wstring> names;
    for (const WBPresetEntry& entry : whiteBalancePresets)
        names.emplace_back(entry.name);
    return names;
}

// None and Current have no table row, so they reach the throw.
uint16_t getWBPresetIndexFromId(WBPresetId id)
{
    for (size_t i = 0; i < whiteBalancePresets.size(); ++i)
    {
        if (whiteBalancePresets[i].id == id)
            return static_cast<uint16_t>(i);
    }
    throw std::runtime_error("No preset found, strange ..");
}

const WBPresetEntry& getWBPresetAt(size_t index)
{
    return listAt(std::span<const WBPresetEntry>(whiteBalancePresets), index);
}

// Both Custom sources start on AsShot, index 0.
WhiteBalanceControls::WhiteBalanceControls()
    : customAPresetIndex(getWBPresetIndexFromId(WBPresetId::AsShot)),
      customBPresetIndex(getWBPresetIndexFromId(WBPresetId::AsShot))
{
}

// The two fixed sources always report AsShot.
uint16_t WhiteBalanceControls::getPresetIndex(DecodeUsing decodeUsing) const
{
    switch (decodeUsing)
    {
    case DecodeUsing::BRAWDefault:
    case DecodeUsing::CameraMetadata:
        return getWBPresetIndexFromId(WBPresetId::AsShot);
    case DecodeUsing::CustomA:
        return customAPresetIndex;
    case DecodeUsing::CustomB:
        return customBPresetIndex;
    }
    throw std::runtime_error("decodeUsing unknown");
}

WBValues WhiteBalanceControls::getWBValues(DecodeUsing decodeUsing, WBPresetId id) const
{
    // BRAWDefault gives 5500 K and tint 10, the Daylight pair, whatever the id.
    if (decodeUsing == DecodeUsing::BRAWDefault)
        return {5500, 10};
    if (id == WBPresetId::AsShot || decodeUsing == DecodeUsing::CameraMetadata)
        return cameraValues;
    const bool custom = isCustom(decodeUsing);
    const WBValues& customValues = decodeUsing == DecodeUsing::CustomA ? customAValues : customBValues;
    if (id == WBPresetId::Custom && custom)
        return customValues;
    // Current follows the source's stored preset: CustomB on Tungsten gives {2850, 0}. On AsShot
    // or Custom, the pair comes from cameraValues or the source's pair instead of the table's
    // unused zeros.
    if (id == WBPresetId::Current && custom)
    {
        const WBPresetEntry& entry = getWBPresetAt(getPresetIndex(decodeUsing));
        if (entry.id == WBPresetId::AsShot)
            return cameraValues;
        if (entry.id == WBPresetId::Custom)
            return customValues;
        return entry.values;
    }
    // For id None, getWBPresetIndexFromId throws on the next line.
    if (id != WBPresetId::Custom && id != WBPresetId::Current)
        return whiteBalancePresets[getWBPresetIndexFromId(id)].values;
    DN_LOG(LogLevel::Err, "getWBValues", L"getWBValues - This code should not be accessible");
    throw std::runtime_error("Error getWBValues - Weird scenario here");
}

void WhiteBalanceControls::setCustomWhiteBalanceValues(DecodeUsing decodeUsing, uint32_t colorTemp,
                                                       int16_t tint, bool notify)
{
    DN_LOG(LogLevel::Info, "setCustomWhiteBalanceValues",
           L"Settint WB Values : " + std::to_wstring(colorTemp) + L", " + std::to_wstring(tint));
    if (!isCustom(decodeUsing))
        throw std::runtime_error("Impossible to set WB Values from decodeUsing other than Custom");
    // Setting the values also switches the source's preset to Custom, while notify raises only
    // customValuesChanged.
    const uint16_t customIndex = getWBPresetIndexFromId(WBPresetId::Custom);
    WBValues& values = decodeUsing == DecodeUsing::CustomA ? customAValues : customBValues;
    values = {colorTemp, tint};
    if (notify)
        customValuesChanged = 1;
    (decodeUsing == DecodeUsing::CustomA ? customAPresetIndex : customBPresetIndex) = customIndex;
}

void WhiteBalanceControls::setPreset(DecodeUsing decodeUsing, uint16_t presetIndex, bool notify)
{
    DN_LOG(LogLevel::Info, "setPreset", L"Setting Preset : " + std::to_wstring(presetIndex));
    if (!isCustom(decodeUsing))
        throw std::runtime_error("Impossible to set WB Values from decodeUsing other than Custom");
    (decodeUsing == DecodeUsing::CustomA ? customAPresetIndex : customBPresetIndex) = presetIndex;
    // The index is stored as given.
    if (notify)
        presetChanged = 1;
}

void WhiteBalanceControls::setValues(DecodeUsing decodeUsing, const SharedPrefs& prefs, WBPresetId id,
                                     std::wstring& problems)
{
    if (!isCustom(decodeUsing))
        throw std::runtime_error("WB - setValues - Impossible to set values other than Customs");
    const WBValues requested{prefs.frameAttributes.colorTemp, prefs.frameAttributes.tint};
    // Out-of-range values are reported in problems but still stored below; each report ends with "
    // -".
    if (requested.colorTemp < colorTempMin || requested.colorTemp > colorTempMax)
        problems += L"ColorTemp (" + std::to_wstring(requested.colorTemp) + L") out of range -";
    if (requested.tint < tintMin || requested.tint > tintMax)
        problems += L"Tint (" + std::to_wstring(requested.tint) + L") out of range -";

    const uint16_t customIndex = getWBPresetIndexFromId(WBPresetId::Custom);
    uint16_t& presetIndex = decodeUsing == DecodeUsing::CustomA ? customAPresetIndex : customBPresetIndex;
    WBValues& customValues = decodeUsing == DecodeUsing::CustomA ? customAValues : customBValues;
    // None and Current both keep the requested pair as the source's Custom values and select
    // Custom.
    if (id == WBPresetId::None || id == WBPresetId::Current)
    {
        presetIndex = customIndex;
        customValues = requested;
    }
    else
    {
        presetIndex = getWBPresetIndexFromId(id);
        // An explicit preset other than Custom keeps the source's stored pair.
        if (presetIndex == customIndex)
            customValues = requested;
    }
    // Both flags are raised on every call, with no notify parameter to hold them back.
    customValuesChanged = 1;
    presetChanged = 1;
}
