/*
 * Keeps, for each decode source that carries a gamma (camera metadata, Custom A and Custom B), an
 * index into the 14 gamma names and a tone curve, and answers which name and curve a source uses
 * in a given colour-science table; BRAW default is always index 0 with an empty curve.
 * initFromImporter must run first: it reorders the clip's per-gamma default curves into the fixed
 * name order and points every source at the clip's gamma. Later edits reach only the two Custom
 * sources, through an index, a name, a curve or a whole preset, and raise gammaControlsChanged or
 * gammaPresetChanged so the display is refreshed.
 */
#include "GammaControls.h"

#include "CheckedAccess.h"
#include "RecordText.h"
#include "WarningText.h"
#include "dnLogging.h"

#include <locale>
#include <sstream>
#include <stdexcept>

using corvanta::records::fieldText;
using corvanta::records::fieldToWide;

namespace
{
// Thrown when a DecodeUsing value matches none of the four cases, such as a value cast from an
// out-of-range number.
const char* const kUnknownSource = "getGammaValues - decodeUsing unknown";

bool isCustom(DecodeUsing decodeUsing)
{
    return decodeUsing == DecodeUsing::CustomA || decodeUsing == DecodeUsing::CustomB;
}

// A value equal to min or max counts as in range and adds nothing.
void appendIfOutOfRange(std::wstring& problems, const wchar_t* label, float value, float min, float max)
{
    if (value < min || value > max)
        problems += label + warningValueText(value) + L") out of range -";
}
} // namespace

GammaControls::GammaControls()
{
    // The names come from the fixed list, so an index is meaningful before any clip is imported;
    // initFromImporter never reorders them.
    for (size_t i = 0; i < kGammaCount; ++i)
        corvanta::records::setFieldText(gammaNames[i], defaultGammaNames[i]);
    for (GammaToneCurveTable& table : defaultToneCurves)
        resetGammaToneCurves(table);
}

uint16_t GammaControls::getGammaIndex(DecodeUsing decodeUsing) const
{
    switch (decodeUsing)
    {
    // Default decoding has no index of its own and always reports gamma 0.
    case DecodeUsing::BRAWDefault:
        return 0;
    case DecodeUsing::CameraMetadata:
        return cameraMetadataGammaIndex;
    case DecodeUsing::CustomA:
        return customAGammaIndex;
    case DecodeUsing::CustomB:
        return customBGammaIndex;
    }
    throw std::runtime_error(kUnknownSource);
}

std::u16string GammaControls::getGammaName(DecodeUsing decodeUsing) const
{
    return std::u16string(fieldText(arrayAt(gammaNames, getGammaIndex(decodeUsing))));
}

// Camera metadata gives its stored curve whatever colorScienceIndex says; a Custom source gives
// its own curve only while its gamma is the custom one, and otherwise the clip's default curve for
// that gamma in the chosen colour-science table.
ToneCurveValues GammaControls::getGammaValues(DecodeUsing decodeUsing, uint16_t colorScienceIndex) const
{
    switch (decodeUsing)
    {
    case DecodeUsing::BRAWDefault:
        return ToneCurveValues{};
    case DecodeUsing::CameraMetadata:
        return cameraMetadataToneCurve;
    case DecodeUsing::CustomA:
    case DecodeUsing::CustomB:
    {
        const uint16_t index = getGammaIndex(decodeUsing);
        if (fieldText(arrayAt(gammaNames, index)) == kCustomGammaName)
            return decodeUsing == DecodeUsing::CustomA ? customAToneCurve : customBToneCurve;
        return arrayAt(arrayAt(defaultToneCurves, colorScienceIndex), index).values;
    }
    }
    throw std::runtime_error(kUnknownSource);
}

// For default decoding this checks gamma index 0.
bool GammaControls::isGammaAvailable(DecodeUsing decodeUsing, uint16_t colorScienceIndex) const
{
    return arrayAt(arrayAt(defaultToneCurves, colorScienceIndex), getGammaIndex(decodeUsing)).available != 0;
}

uint16_t GammaControls::getGammaIndexFromName(std::u16string_view name) const
{
    // Only the first gammaCount names take part, capped at the array's 14; the first match wins.
    for (uint16_t i = 0; i < gammaCount && i < kGammaCount; ++i)
    {
        if (fieldText(gammaNames[i]) == name)
            return i;
    }
    throw std::runtime_error("No preset found..");
}

void GammaControls::setGammaIndex(uint16_t index, DecodeUsing decodeUsing, bool notify)
{
    DN_LOG(LogLevel::Info, "setGammaIndex", L"Setting Gamma Index : " + std::to_wstring(index));
    if (!isCustom(decodeUsing))
        throw std::runtime_error("Impossible to set Gamma from decodeUsing other than Custom");
    (decodeUsing == DecodeUsing::CustomA ? customAGammaIndex : customBGammaIndex) = index;
    if (notify)
        gammaControlsChanged = 1;
}

bool GammaControls::setGammaFromName(std::u16string_view name, DecodeUsing decodeUsing, bool notify)
{
    // Same search as getGammaIndexFromName, but a miss returns true instead of throwing, and a hit
    // returns false.
    for (uint16_t i = 0; i < gammaCount && i < kGammaCount; ++i)
    {
        if (fieldText(gammaNames[i]) == name)
        {
            setGammaIndex(i, decodeUsing, notify);
            return false;
        }
    }
    return true;
}

void GammaControls::setGammaCustomValues(DecodeUsing decodeUsing, const ToneCurveValues& values, bool notify)
{
    DN_LOG(LogLevel::Info, "setGammaCustomValues",
           [&]
           {
               std::wostringstream text;
               // The classic locale keeps the decimal point a dot whatever the user's locale; the
               // + 0 below promotes the flag to int so it prints as a number.
               text.imbue(std::locale::classic());
               text << L"Setting Gamma Custom : " << values.saturation << L", " << values.contrast << L", "
                    << values.midpoint << L", " << values.highlights << L", " << values.shadows << L", "
                    << values.whiteLevel << L", " << values.blackLevel << L", "
                    << values.useVideoBlackLevel + 0;
               return text.str();
           }());
    if (!isCustom(decodeUsing))
        throw std::runtime_error("Impossible to set Gamma Custom Values from decodeUsing other than Custom");
    // Checked in colour-science table 0 and for the gamma the source has before this call, not for
    // the custom gamma.
    if (!isGammaAvailable(decodeUsing, 0))
    {
        DN_LOG(LogLevel::Warn, "setGammaCustomValues",
               L"Impossible to change Gamma value if not available !");
        return;
    }
    // Looked up before anything changes, so a missing custom name throws with the curve and index
    // untouched.
    const uint16_t customIndex = getGammaIndexFromName(kCustomGammaName);
    ToneCurveValues& curve = decodeUsing == DecodeUsing::CustomA ? customAToneCurve : customBToneCurve;
    curve = values;
    if (notify)
        gammaPresetChanged = 1;
    (decodeUsing == DecodeUsing::CustomA ? customAGammaIndex : customBGammaIndex) = customIndex;
}

void GammaControls::initFromImporter(const SourceSettingsInitData& record)
{
    // The ranges are copied before the count check, so they stay set even when the check throws.
    toneCurveMax = record.toneCurveMax;
    toneCurveMin = record.toneCurveMin;
    if (record.gammaCount != gammaCount)
        throw std::runtime_error("Gamma list length error value !");
    const std::u16string_view currentGamma = fieldText(record.clipPrefs.clipAttributes.gamma);
    // Each record name is placed at its position j in the fixed list, and its curves move from
    // column i to column j in every colour-science table: a record listing Linear first (i = 0)
    // fills defaultToneCurves[k][4].
    for (size_t i = 0; i < kGammaCount; ++i)
    {
        const std::u16string_view name = fieldText(record.gammaNames[i]);
        size_t j = 0;
        while (j < kGammaCount && fieldText(gammaNames[j]) != name)
            ++j;
        if (j == kGammaCount)
        {
            DN_LOG(LogLevel::Err, "initFromImporter",
                   L"Gamma Preset not found in ordered List : " + fieldToWide(record.gammaNames[i]));
            throw std::runtime_error("Gamma Preset was not found");
        }
        // The record's count is not trusted: an entry past the record's two tables is an error, not a read.
        for (size_t k = 0; k < record.colorScienceCount; ++k)
            arrayAt(defaultToneCurves, k)[j] = arrayAt(record.gammaControlsPerPreset, k)[i];
        // Compares the fixed list's name at i, not the record's, with the clip's gamma; every
        // source starts on that gamma.
        if (fieldText(gammaNames[i]) == currentGamma)
        {
            cameraMetadataGammaIndex = static_cast<uint16_t>(i);
            customAGammaIndex = static_cast<uint16_t>(i);
            customBGammaIndex = static_cast<uint16_t>(i);
        }
    }
    // All three sources start with the clip's own tone curve.
    cameraMetadataToneCurve = record.clipPrefs.clipAttributes.gammaControls;
    customAToneCurve = cameraMetadataToneCurve;
    customBToneCurve = cameraMetadataToneCurve;
}

void GammaControls::setValues(DecodeUsing decodeUsing, const SharedPrefs& prefs, std::wstring& problems)
{
    if (!isCustom(decodeUsing))
        throw std::runtime_error("GammaControls - setValues - Impossible to set values other than Customs");
    const ClipAttributes& clip = prefs.clipAttributes;
    uint16_t& gammaIndex = decodeUsing == DecodeUsing::CustomA ? customAGammaIndex : customBGammaIndex;
    const std::u16string_view requested = fieldText(clip.gamma);
    size_t found = 0;
    // All 14 names are searched here, not only the first gammaCount; a miss leaves the index as it
    // was.
    while (found < kGammaCount && fieldText(gammaNames[found]) != requested)
        ++found;
    if (found < kGammaCount)
        gammaIndex = static_cast<uint16_t>(found);
    else
        problems += L"Gamma (" + fieldToWide(clip.gamma) + L") not available - ";

    const ToneCurveValues& curve = clip.gammaControls;
    appendIfOutOfRange(problems, L"Contrast (", curve.contrast, toneCurveMin.contrast, toneCurveMax.contrast);
    appendIfOutOfRange(problems, L"Saturation (", curve.saturation, toneCurveMin.saturation,
                       toneCurveMax.saturation);
    appendIfOutOfRange(problems, L"Midpoint (", curve.midpoint, toneCurveMin.midpoint, toneCurveMax.midpoint);
    appendIfOutOfRange(problems, L"Highlights (", curve.highlights, toneCurveMin.highlights,
                       toneCurveMax.highlights);
    appendIfOutOfRange(problems, L"Shadows (", curve.shadows, toneCurveMin.shadows, toneCurveMax.shadows);
    appendIfOutOfRange(problems, L"White Lvl (", curve.whiteLevel, toneCurveMin.whiteLevel,
                       toneCurveMax.whiteLevel);
    appendIfOutOfRange(problems, L"Black Lvl (", curve.blackLevel, toneCurveMin.blackLevel,
                       toneCurveMax.blackLevel);

    // The curve is stored only when the resulting index, new or unchanged, is the custom gamma;
    // both flags are raised with no notify choice.
    if (gammaIndex == getGammaIndexFromName(kCustomGammaName))
        (decodeUsing == DecodeUsing::CustomA ? customAToneCurve : customBToneCurve) = curve;
    gammaPresetChanged = 1;
    gammaControlsChanged = 1;
}
