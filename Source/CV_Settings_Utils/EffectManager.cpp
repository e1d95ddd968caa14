/*
 * Implements the settings model's lookups and setters. Getters read one of the three DecodeParams
 * blocks chosen by DecodeUsing, and BRAW Default is answered with index 0. Setters check an index
 * against the clip's list count, log, and write only into Custom A or Custom B, throwing for any
 * other source. The name- and value-based setters search the clip's lists and reuse the index
 * setters. The free helpers map LUT modes and decode-source names to text.
 */
#include "EffectManager.h"

#include "CheckedAccess.h"
#include "RecordText.h"
#include "StringUtils.h"
#include "dnLogging.h"

#include <cstdlib>
#include <locale>
#include <sstream>
#include <stdexcept>

using corvanta::records::fieldText;

namespace
{
// Builds thrown texts such as "Function setISOIndex : index 35 input is not in bounds".
std::string indexBoundsError(const char* prefix, uint16_t index, const char* suffix)
{
    return std::string(prefix) + std::to_string(index) + suffix;
}

std::wstring floatText(float value)
{
    std::wostringstream text;
    // The classic locale keeps a dot as the decimal point whatever the user's locale, so 1.5 logs
    // as "1.5" and not "1,5".
    text.imbue(std::locale::classic());
    text << value;
    return text.str();
}
} // namespace

std::vector<std::wstring> getDecodeUsingNames()
{
    std::vector<std::wstring> names;
    for (const DecodeSourceEntry& entry : decodeSourceNames)
        names.emplace_back(entry.name);
    return names;
}

std::wstring getLutModeStrFromEnum(LutMode mode)
{
    switch (mode)
    {
    case LutMode::Disabled:
        return L"Disabled";
    case LutMode::Embedded:
        return L"Embedded";
    case LutMode::Sidecar:
        return L"Sidecar";
    }
    // Reached only for a value outside the three enumerators, such as a record holding 0 or 4.
    throw std::runtime_error("GUI Lut Mode unknown");
}

LutMode getLutModeEnumFromStr(std::wstring_view text)
{
    // Maps back through getLutModeStrFromEnum, so both directions share one spelling.
    for (const LutMode mode : {LutMode::Disabled, LutMode::Embedded, LutMode::Sidecar})
    {
        if (text == getLutModeStrFromEnum(mode))
            return mode;
    }
    DN_LOG(LogLevel::Err, "getLutModeEnumFromStr", L"getLutModeEnumFromStr - in_lutWstr unknown !");
    return LutMode::Disabled;
}

EffectManager::EffectManager()
{
    // Fills all 13 gamut slots with the fixed default names, matching gamutCount's initial 13.
    for (size_t i = 0; i < kGamutCapacity; ++i)
        corvanta::records::setFieldText(gamutNames[i], defaultGamutNames[i]);
}

const DecodeParams& EffectManager::paramsOf(DecodeUsing decodeUsing) const
{
    // BRAW Default has no DecodeParams block, so it reaches the same throw as an unknown value.
    switch (decodeUsing)
    {
    case DecodeUsing::CameraMetadata:
        return cameraMetadata;
    case DecodeUsing::CustomA:
        return customA;
    case DecodeUsing::CustomB:
        return customB;
    case DecodeUsing::BRAWDefault:
        break;
    }
    throw std::runtime_error("decodeUsing unknown");
}

// Only the two Custom blocks are writable. setterName and the numeric source value go into the
// error, so the log shows which setter was called with which source.
DecodeParams& EffectManager::customParams(DecodeUsing decodeUsing, const char* setterName)
{
    if (decodeUsing == DecodeUsing::CustomA)
        return customA;
    if (decodeUsing == DecodeUsing::CustomB)
        return customB;
    throw std::runtime_error(std::string(setterName) + " - Impossible to use if decodeUsing (" +
                             std::to_string(static_cast<uint32_t>(decodeUsing)) + ") not Custom.");
}

uint16_t EffectManager::getColorScienceVersionIndex(DecodeUsing decodeUsing) const
{
    // BRAW Default gives 0 without reading any block; other sources read their own block, and
    // unknown ones throw from paramsOf.
    return decodeUsing == DecodeUsing::BRAWDefault ? 0 : paramsOf(decodeUsing).colorScienceIndex;
}

uint16_t EffectManager::getISOIndex(DecodeUsing decodeUsing) const
{
    // isoIndex is 32-bit in DecodeParams; the cast keeps its low 16 bits.
    return decodeUsing == DecodeUsing::BRAWDefault ? 0
                                                   : static_cast<uint16_t>(paramsOf(decodeUsing).isoIndex);
}

std::wstring EffectManager::getClipFileName() const
{
    // Splits on both backslash and slash, so "C:\clips\a.braw" gives "a.braw"; a path with fewer
    // than two components, such as a bare name, yields an empty string.
    const std::vector<std::wstring> components =
        splitString(corvanta::records::fieldToWide(clipPath), std::wstring_view(L"\\/"));
    return components.size() >= 2 ? components.back() : std::wstring();
}

ResultStatus EffectManager::getLutModeFromGUI(LutMode& mode, uint8_t applyLut, uint16_t lutSourceIndex) const
{
    ResultStatus status;
    const bool embedded = embeddedLutAvailable != 0;
    const bool sidecar = sidecarLutAvailable != 0;
    // With applying off, or no LUT offered by the clip, Disabled comes back as success whatever
    // the index.
    if (applyLut == 0 || (!embedded && !sidecar))
    {
        mode = LutMode::Disabled;
        return status;
    }
    const wchar_t* availability = L"(Embedded and Sidecar available) : ";
    // With both LUTs, index 0 means embedded and 1 sidecar; with only one, index 0 picks whichever
    // exists. Any other index reaches the error below with mode untouched.
    if (embedded && sidecar)
    {
        if (lutSourceIndex <= 1)
        {
            mode = lutSourceIndex == 0 ? LutMode::Embedded : LutMode::Sidecar;
            return status;
        }
    }
    else if (lutSourceIndex == 0)
    {
        mode = embedded ? LutMode::Embedded : LutMode::Sidecar;
        return status;
    }
    else
    {
        availability = embedded ? L"(Embedded available only) : " : L"(Sidecar available only) : ";
    }
    setResult(status,
              std::wstring(L"Lut Origin Index has a strange value ") + availability +
                  std::to_wstring(lutSourceIndex),
              false);
    return status;
}

void EffectManager::setColorScienceVersionIndex(uint16_t index, DecodeUsing decodeUsing)
{
    if (index >= colorScienceVersionCount)
        throw std::runtime_error(indexBoundsError("Function setColorScienceVersionIndex : ", index,
                                                  " index input is not in bounds"));
    DN_LOG(LogLevel::Info, "setColorScienceVersionIndex",
           L"Setting ColorVersion index : " + std::to_wstring(index));
    // The bounds check runs before customParams checks the source, so an out-of-range index throws
    // the bounds error even for a non-Custom source.
    customParams(decodeUsing, "setColorScienceVersionIndex").colorScienceIndex = index;
    // The clip's default tone curves differ per colour-science version, so the tone-curve sliders follow.
    gammaControls.gammaControlsChanged = 1;
}

void EffectManager::setGamutIndex(uint16_t index, DecodeUsing decodeUsing)
{
    if (index >= gamutCount)
        throw std::runtime_error(
            indexBoundsError("Function setGamutIndex : index ", index, " input is not in bounds"));
    DN_LOG(LogLevel::Info, "setGamutIndex", L"Setting Gamut index : " + std::to_wstring(index));
    customParams(decodeUsing, "setGamutIndex").gamutIndex = index;
}

void EffectManager::setGamutCompressionEnabled(uint8_t enabled, DecodeUsing decodeUsing)
{
    DN_LOG(LogLevel::Info, "setGamutCompressionEnabled",
           L"Setting Gamut Compression Enabled : " + std::to_wstring(enabled));
    customParams(decodeUsing, "setGamutCompressionEnabled").gamutCompressionEnabled = enabled;
}

void EffectManager::setISOIndex(uint16_t index, DecodeUsing decodeUsing)
{
    if (index >= isoCount)
        throw std::runtime_error(
            indexBoundsError("Function setISOIndex : index ", index, " input is not in bounds"));
    DN_LOG(LogLevel::Info, "setISOIndex", L"Setting ISO index : " + std::to_wstring(index));
    customParams(decodeUsing, "setISOIndex").isoIndex = index;
}

void EffectManager::setExposure(float exposure, DecodeUsing decodeUsing)
{
    DN_LOG(LogLevel::Info, "setExposure", L"Setting Exposure : " + floatText(exposure));
    customParams(decodeUsing, "setExposure").exposure = exposure;
}

void EffectManager::setHighlightRecovery(uint8_t enabled, DecodeUsing decodeUsing)
{
    DN_LOG(LogLevel::Info, "setHighlightRecovery", L"Setting Hilight Recovery : " + std::to_wstring(enabled));
    customParams(decodeUsing, "setHighlightRecovery").highlightRecovery = enabled;
}

void EffectManager::setLutModeValue(LutMode mode, DecodeUsing decodeUsing)
{
    if (decodeUsing != DecodeUsing::CustomA && decodeUsing != DecodeUsing::CustomB)
        throw std::runtime_error("setLutMode - Impossible to use setter if decodeUsing (" +
                                 std::to_string(static_cast<uint32_t>(decodeUsing)) + ") not Custom.");
    (decodeUsing == DecodeUsing::CustomA ? customA : customB).lutMode = mode;
}

void EffectManager::setDecodeUsingIndex(uint16_t value, bool notify)
{
    DN_LOG(LogLevel::Info, "setDecodeUsingIndex", L"Setting DecodeUsing index : " + std::to_wstring(value));
    // Raised only when notification is asked for and the value really changes; this never clears
    // it.
    if (notify && value != decodeUsing)
        decodeUsingChanged = 1;
    decodeUsing = value;
}

void EffectManager::setLutMode(uint8_t applyLut, uint16_t lutSourceIndex, DecodeUsing decodeUsing)
{
    DN_LOG(LogLevel::Info, "setLutMode",
           L"Setting LUT Mode : " + std::to_wstring(applyLut) + L", " + std::to_wstring(lutSourceIndex));
    // getLutModeFromGUI leaves mode at this initial value on a bad index, so the error is only
    // logged and Disabled is stored.
    LutMode mode = LutMode::Disabled;
    const ResultStatus status = getLutModeFromGUI(mode, applyLut, lutSourceIndex);
    if (status.failed != 0)
        DN_LOG(LogLevel::Err, "setLutMode", status.message);
    setLutModeValue(mode, decodeUsing);
}

bool EffectManager::setColorScienceVersion(uint16_t version, DecodeUsing decodeUsing)
{
    // Bounded by both the clip's count and the array capacity, so a count larger than the array
    // does not read past it.
    for (uint16_t i = 0; i < colorScienceVersionCount && i < kColorScienceCapacity; ++i)
    {
        if (colorScienceVersions[i] == version)
        {
            setColorScienceVersionIndex(i, decodeUsing);
            // False means found and set; true means the version is not in the clip's list.
            return false;
        }
    }
    return true;
}

bool EffectManager::setGamut(std::u16string_view name, DecodeUsing decodeUsing)
{
    for (uint16_t i = 0; i < gamutCount && i < kGamutCapacity; ++i)
    {
        if (fieldText(gamutNames[i]) == name)
        {
            setGamutIndex(i, decodeUsing);
            return false;
        }
    }
    return true;
}

void EffectManager::setISOClosest(uint32_t iso, DecodeUsing decodeUsing)
{
    // The distance is the product's signed 32-bit difference, widened so that its magnitude cannot overflow.
    const auto distance = [iso](uint32_t value)
    { return std::llabs(static_cast<long long>(static_cast<int32_t>(iso - value))); };
    uint16_t best = 0;
    // The first entry starts as the best even when it is above iso, which gives the fallback for
    // requests below every ISO.
    long long bestDistance = distance(isoValues[0]);
    for (uint16_t i = 1; i < isoCount && i < kIsoCapacity; ++i)
    {
        // Stops at the first value above the request, which takes the list as ascending. With
        // values 100, 200, 400 and a request of 300, 100 is 200 away and 200 is 100 away; 400
        // stops the loop, so index 1 is chosen.
        if (isoValues[i] > iso)
            break;
        const long long d = distance(isoValues[i]);
        if (d < bestDistance)
        {
            best = i;
            bestDistance = d;
        }
    }
    // An empty list still arrives here with index 0, and setISOIndex then throws its bounds error
    // because 0 >= isoCount.
    setISOIndex(best, decodeUsing);
}
