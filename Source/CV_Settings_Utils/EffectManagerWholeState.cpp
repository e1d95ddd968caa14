/*
 * Builds and rewrites the effect model as a whole: it fills the model from the importer's clip
 * record, refreshes only the camera-derived values, reads a decode set back as values or as
 * SharedPrefs, and takes a SharedPrefs into a Custom set. The model holds three decode sets,
 * camera metadata, CustomA and CustomB, whose indices point into the clip's own lists of
 * color-science versions, gamuts and ISOs, so those indices only mean something once
 * fillFromImporter has filled the lists. Each public entry point copies the model into a draft,
 * runs the matching worker on it and assigns it back. The resets restore a Custom set to the
 * camera's values or to the BRAW defaults through the model's setters.
 */
#include "CheckedAccess.h"
#include "EffectManager.h"
#include "RecordText.h"
#include "WarningText.h"
#include "dnLogging.h"

#include <algorithm>
#include <stdexcept>

using corvanta::records::fieldText;
using corvanta::records::fieldToWide;
using corvanta::records::setFieldText;

namespace
{
// Typed twin of the presets' helper: true only for CustomA and CustomB.
bool isCustom(DecodeUsing decodeUsing)
{
    return decodeUsing == DecodeUsing::CustomA || decodeUsing == DecodeUsing::CustomB;
}

// Gamma and white balance used by resetToBRAWDefault; the gamma name is looked up through
// gammaControls.setGammaFromName.
constexpr std::u16string_view kBRAWDefaultGamma = u"Blackmagic Design Film";
constexpr WBValues kBRAWDefaultWhiteBalance{5500, 10};
} // namespace

// Each whole-state operation works on a draft and commits it only when every step succeeded, so an error
// never leaves the host's model half rewritten.
void EffectManager::initFromImporter(int32_t pluginId, const SourceSettingsInitData& record)
{
    EffectManager draft = *this;
    draft.fillFromImporter(pluginId, record);
    *this = draft;
}

// Returns whether any camera-derived value differed; the Custom sets' user-chosen values are left
// alone.
bool EffectManager::refreshCameraValues(const SourceSettingsInitData& record)
{
    // Only this build can throw, before anything of the model changes.
    EffectManager fresh;
    fresh.fillFromImporter(aegpPluginId, record);
    bool changed = false;
    // Compares, then copies; once changed is true the comparison is skipped by short-circuit, but
    // every field is still copied.
    const auto take = [&changed](auto& mine, const auto& theirs)
    {
        changed = changed || !(mine == theirs);
        mine = theirs;
    };
    // Only these six camera-derived values are taken from the fresh build; lists, paths and the
    // Custom sets keep their current contents.
    take(cameraMetadata, fresh.cameraMetadata);
    take(whiteBalanceControls.cameraValues, fresh.whiteBalanceControls.cameraValues);
    take(gammaControls.cameraMetadataGammaIndex, fresh.gammaControls.cameraMetadataGammaIndex);
    take(gammaControls.cameraMetadataToneCurve, fresh.gammaControls.cameraMetadataToneCurve);
    take(embeddedLutAvailable, fresh.embeddedLutAvailable);
    take(sidecarLutAvailable, fresh.sidecarLutAvailable);
    // The Custom sets' defaults show the camera values: they are written again at the next user change.
    if (changed)
        updateWholeGUI = 1;
    return changed;
}

// Rewrites every field the importer describes; the three decode sets get the same starting indices
// and values, taken from the clip's current attributes.
void EffectManager::fillFromImporter(int32_t pluginId, const SourceSettingsInitData& record)
{
    DN_LOG(LogLevel::Info, "initFromImporter",
           L"Initializing EffectManager (Non Flat SequenceData) with SourceSettingsInitData");
    const ClipAttributes& current = record.clipPrefs.clipAttributes;
    const FrameAttributes& currentFrame = record.clipPrefs.frameAttributes;

    aegpPluginId = pluginId;
    isoIsReadOnly = record.isoIsReadOnly;
    // Asks for a full GUI refresh, since any control may have changed.
    updateWholeGUI = 1;
    sourcePathChanged = record.rebuiltByEffect;

    const std::wstring path = fieldToWide(record.filepath);
    setFieldText(clipPath, path);
    // Drops the last four characters, so "x.abcd" gives the base "x." and the sidecar "x.sidecar";
    // a path shorter than four characters is kept whole.
    const std::wstring sidecarBase = path.size() < 4 ? path : path.substr(0, path.size() - 4);
    const std::wstring sidecar = sidecarBase + L"sidecar";
    // A path cut to fit names another file, which "Update Sidecar" would merge into: such a clip has none.
    setFieldText(sidecarPath, corvanta::records::fitsField(sidecarPath, sidecar) ? sidecar : std::wstring());

    setFieldText(clipTimecode, fieldText(currentFrame.timecode));
    clipID = record.clipID;
    setFieldText(cameraName, fieldText(record.cameraType));
    analogGain = record.analogGain;
    analogGainIsConstant = record.analogGainIsConstant != 0 ? 1.0f : 0.0f;
    // A freshly filled model starts on the camera metadata set.
    decodeUsing = static_cast<uint16_t>(DecodeUsing::CameraMetadata);

    // A count beyond the fixed capacity throws before anything is written to the list.
    if (record.colorScienceCount > kColorScienceCapacity)
        throw std::runtime_error("Color Science list length is superior to the max size allowed.");
    colorScienceVersionCount = static_cast<uint16_t>(record.colorScienceCount);
    // Walks the whole capacity so entries past the count are zeroed; the index of a version equal
    // to the clip's current one goes to all three sets, the last match wins, and with no match the
    // indices keep their previous values.
    for (uint16_t i = 0; i < kColorScienceCapacity; ++i)
    {
        colorScienceVersions[i] = i < colorScienceVersionCount ? record.colorScienceVersions[i] : 0;
        if (i < colorScienceVersionCount && colorScienceVersions[i] == current.colorScienceVersion)
            cameraMetadata.colorScienceIndex = customA.colorScienceIndex = customB.colorScienceIndex = i;
    }

    // Unlike the other lists, the gamut list must have exactly the model's own length.
    if (record.gamutCount != gamutCount)
        throw std::runtime_error("Gamut list length error value !");
    // Every name the record lists must appear somewhere in the model's ordered gamut list, or the
    // fill throws; the chosen index is a position in the model's list, not the record's.
    for (uint16_t i = 0; i < kGamutCapacity; ++i)
    {
        const std::u16string_view name = fieldText(record.gamutNames[i]);
        bool known = false;
        for (const auto& modelName : gamutNames)
            known = known || fieldText(modelName) == name;
        if (!known)
        {
            DN_LOG(LogLevel::Err, "initFromImporter",
                   L"Gamut not found in ordered List : " + fieldToWide(record.gamutNames[i]));
            throw std::runtime_error("Gamut was not found");
        }
        if (fieldText(gamutNames[i]) == fieldText(current.gamut))
            cameraMetadata.gamutIndex = customA.gamutIndex = customB.gamutIndex = i;
    }

    if (record.isoCount > kIsoCapacity)
        throw std::runtime_error("ISO length is superior to the max size allowed.");
    isoCount = static_cast<uint16_t>(record.isoCount);
    // Same scheme as color science: entries past isoCount are zeroed and a matching ISO sets all
    // three sets' isoIndex.
    for (uint32_t i = 0; i < kIsoCapacity; ++i)
    {
        isoValues[i] = i < isoCount ? record.isoList[i] : 0;
        if (i < isoCount && isoValues[i] == currentFrame.iso)
            cameraMetadata.isoIndex = customA.isoIndex = customB.isoIndex = i;
    }

    embeddedLutAvailable = record.embeddedLutAvailable;
    sidecarLutAvailable = record.sidecarLutAvailable;
    exposureMin = record.exposureMin;
    exposureMax = record.exposureMax;
    const LutMode lutMode = getLutModeEnumFromStr(fieldToWide(current.lutMode));
    // All three sets start with the same exposure, highlight recovery, gamut compression and LUT
    // mode.
    for (DecodeParams* params : {&cameraMetadata, &customA, &customB})
    {
        params->gamutCompressionEnabled = current.gamutCompressionEnabled;
        params->exposure = currentFrame.exposure;
        params->highlightRecovery = current.highlightRecovery;
        params->lutMode = lutMode;
    }

    WhiteBalanceControls& wb = whiteBalanceControls;
    // Both Custom sets start on the AsShot preset, with the camera's own pair as their custom
    // values.
    wb.customAPresetIndex = wb.customBPresetIndex = getWBPresetIndexFromId(WBPresetId::AsShot);
    wb.cameraValues = {currentFrame.colorTemp, currentFrame.tint};
    wb.colorTempMax = record.colorTempMax;
    wb.colorTempMin = record.colorTempMin;
    wb.colorTempIsReadOnly = record.colorTempIsReadOnly;
    wb.tintMax = record.tintMax;
    wb.tintMin = record.tintMin;
    wb.tintIsReadOnly = record.tintIsReadOnly;
    wb.customAValues = wb.customBValues = wb.cameraValues;

    // The gamma state is filled from the same record by its own controls.
    gammaControls.initFromImporter(record);
}

// BRAWDefault has no stored set: its color science and gamut are the fixed defaults, and its ISO
// is the last entry of the clip's list, so {100, 400, 3200} with isoCount 3 gives 3200. Every
// other source is read from its stored set.
DecodeSourceValues EffectManager::getSourceValues(DecodeUsing decodeUsing) const
{
    if (decodeUsing != DecodeUsing::BRAWDefault)
        return getSourceValues(paramsOf(decodeUsing), decodeUsing);
    DecodeSourceValues values;
    values.colorScienceVersion = kBRAWDefaultColorScience;
    values.gamut = kBRAWDefaultGamut;
    values.iso = arrayAt(isoValues, static_cast<size_t>(isoCount) - 1);
    values.gamma = gammaControls.getGammaName(decodeUsing);
    values.toneCurve = gammaControls.getGammaValues(decodeUsing, getColorScienceVersionIndex(decodeUsing));
    return values;
}

// List-backed values are left unset when their index falls outside the list; callers decide what
// unset means: fillPrefs keeps the previous field, while flattening throws.
DecodeSourceValues EffectManager::getSourceValues(const DecodeParams& params, DecodeUsing decodeUsing) const
{
    // Values above CustomB throw; the test is on the enum's numeric value.
    if (static_cast<uint32_t>(decodeUsing) > static_cast<uint32_t>(DecodeUsing::CustomB))
        throw std::runtime_error("decodeUsing unknown");
    DecodeSourceValues values;
    if (params.colorScienceIndex < kColorScienceCapacity)
        values.colorScienceVersion = colorScienceVersions[params.colorScienceIndex];
    if (params.gamutIndex < kGamutCapacity)
        values.gamut = fieldText(gamutNames[params.gamutIndex]);
    // An index past the clip's own list names no ISO of the clip (the entries past it are zeros).
    if (params.isoIndex < isoCount && params.isoIndex < kIsoCapacity)
        values.iso = isoValues[params.isoIndex];
    values.gamutCompressionEnabled = params.gamutCompressionEnabled;
    values.exposure = params.exposure;
    values.highlightRecovery = params.highlightRecovery;
    values.lutMode = params.lutMode;
    values.gamma = gammaControls.getGammaName(decodeUsing);
    // The tone curve is chosen by the set's color-science index, not by its version number.
    values.toneCurve = gammaControls.getGammaValues(decodeUsing, params.colorScienceIndex);
    return values;
}

// Writes the chosen source's values over prefs; fields whose list index is out of range keep
// whatever prefs already held.
void fillPrefsWithValuesFromDecodeUsing(const EffectManager& model, SharedPrefs& prefs,
                                        DecodeUsing decodeUsing)
{
    if (static_cast<uint32_t>(decodeUsing) > static_cast<uint32_t>(DecodeUsing::CustomB))
        throw std::runtime_error("fillPrefsWithValuesFromDecodeUsing - DecodeUsing Unknown");
    const DecodeSourceValues values = model.getSourceValues(decodeUsing);
    // Works on a copy and assigns it at the end, so an exception midway leaves the caller's prefs
    // untouched.
    SharedPrefs out = prefs;
    ClipAttributes& clip = out.clipAttributes;
    FrameAttributes& frame = out.frameAttributes;
    setFieldText(frame.timecode, fieldText(model.clipTimecode));
    // 0 for camera metadata, 1 for any other source.
    out.useClipAndFrameAttributes = decodeUsing == DecodeUsing::CameraMetadata ? 0 : 1;
    if (values.colorScienceVersion)
        clip.colorScienceVersion = *values.colorScienceVersion;
    if (values.gamut)
        setFieldText(clip.gamut, *values.gamut);
    if (values.iso)
        frame.iso = *values.iso;
    clip.gamutCompressionEnabled = values.gamutCompressionEnabled;
    frame.exposure = values.exposure;
    clip.highlightRecovery = values.highlightRecovery;
    setFieldText(clip.lutMode, getLutModeStrFromEnum(values.lutMode));
    setFieldText(clip.gamma, values.gamma);
    clip.gammaControls = values.toneCurve;
    // White balance is read through the Current preset, the pair the source shows now.
    const WBValues wb = model.whiteBalanceControls.getWBValues(decodeUsing, WBPresetId::Current);
    frame.colorTemp = wb.colorTemp;
    frame.tint = wb.tint;
    prefs = out;
}

// Only Custom sets can be written. The values go through takeValues on a draft, and whatever it
// could not take comes back as one warning string rather than a failure.
ResultStatus EffectManager::setValues(DecodeUsing decodeUsing, const SharedPrefs& prefs,
                                      WBPresetId wbPresetId)
{
    if (!isCustom(decodeUsing))
        return makeFailure(L"EM - setValues - Impossible to set values other than CustomA or CustomB");
    // A throw from takeValues leaves this model untouched; a partial take is still committed, with
    // its problems reported.
    EffectManager draft = *this;
    const std::wstring problems = draft.takeValues(decodeUsing, prefs, wbPresetId);
    *this = draft;
    ResultStatus status;
    if (!problems.empty())
        setResult(status, L"Some Values are impossible to set : " + problems, true);
    return status;
}

std::wstring EffectManager::takeValues(DecodeUsing decodeUsing, const SharedPrefs& prefs,
                                       WBPresetId wbPresetId)
{
    const ClipAttributes& clip = prefs.clipAttributes;
    const FrameAttributes& frame = prefs.frameAttributes;
    // Only CustomA or CustomB reach here, since setValues rejects the rest.
    DecodeParams& params = decodeUsing == DecodeUsing::CustomA ? customA : customB;
    std::wstring problems;

    // Each list lookup stops at the first match; with no match the set keeps its previous index
    // and a problem is appended.
    bool found = false;
    for (uint16_t i = 0; !found && i < colorScienceVersionCount && i < kColorScienceCapacity; ++i)
    {
        found = colorScienceVersions[i] == clip.colorScienceVersion;
        if (found)
            params.colorScienceIndex = i;
    }
    if (!found)
        problems += L"ColorScience (" + std::to_wstring(clip.colorScienceVersion) + L") not available - ";

    found = false;
    for (uint16_t i = 0; !found && i < gamutCount && i < kGamutCapacity; ++i)
    {
        found = fieldText(gamutNames[i]) == fieldText(clip.gamut);
        if (found)
            params.gamutIndex = i;
    }
    if (!found)
        problems += L"Gamut (" + fieldToWide(clip.gamut) + L") not available - ";

    found = false;
    for (uint32_t i = 0; !found && i < isoCount && i < kIsoCapacity; ++i)
    {
        found = isoValues[i] == frame.iso;
        if (found)
            params.isoIndex = i;
    }
    // An ISO missing from the clip's list is replaced by setISOClosest's pick, whose value the
    // message quotes.
    if (!found)
    {
        setISOClosest(frame.iso, decodeUsing);
        problems += L"ISO (" + std::to_wstring(frame.iso) + L") not available, closest value set (" +
                    std::to_wstring(arrayAt(isoValues, params.isoIndex)) + L") - ";
    }

    // The clip's exposure range only warns; the value is still stored, limited only by the fixed
    // stop clamp below.
    if (frame.exposure < exposureMin || frame.exposure > exposureMax)
        problems += L"Exposure (" + warningValueText(frame.exposure) + L") out of range -";

    // The LUT mode text must be one of three exact names, and an unavailable LUT leaves the set's
    // mode as it was.
    const std::u16string_view lutText = fieldText(clip.lutMode);
    if (lutText == u"Disabled")
        params.lutMode = LutMode::Disabled;
    else if (lutText == u"Embedded")
    {
        if (embeddedLutAvailable != 0)
            params.lutMode = LutMode::Embedded;
        else
            problems += L"Embedded LUT not available -";
    }
    else if (lutText == u"Sidecar")
    {
        if (sidecarLutAvailable != 0)
            params.lutMode = LutMode::Sidecar;
        else
            problems += L"Sidecar LUT not available -";
    }
    else
        problems += L"Lut State Unknown";

    params.gamutCompressionEnabled = clip.gamutCompressionEnabled;
    // An exposure beyond ±kMaxExposureStops is stored at the limit with the same sign, and the
    // warning names the stored value.
    params.exposure = std::clamp(frame.exposure, -kMaxExposureStops, kMaxExposureStops);
    if (params.exposure != frame.exposure)
        problems += L"Exposure set to " + warningValueText(params.exposure) + L" -";
    params.highlightRecovery = clip.highlightRecovery;

    // The model never holds what it would refuse when the project is opened again: a white balance beyond
    // the clip's range is brought into it, and the warning says to what.
    SharedPrefs kept = prefs;
    // Without clip data the white-balance range is unknown, so the pair is passed on as given.
    if (initDataFromClip != 0)
    {
        const WhiteBalanceControls& wb = whiteBalanceControls;
        FrameAttributes& wanted = kept.frameAttributes;
        wanted.colorTemp =
            std::clamp(frame.colorTemp, wb.colorTempMin, std::max(wb.colorTempMin, wb.colorTempMax));
        wanted.tint = std::clamp(frame.tint, wb.tintMin, std::max(wb.tintMin, wb.tintMax));
        if (wanted.colorTemp != frame.colorTemp)
            problems += L"ColorTemp (" + std::to_wstring(frame.colorTemp) + L") out of range, set to " +
                        std::to_wstring(wanted.colorTemp) + L" -";
        if (wanted.tint != frame.tint)
            problems += L"Tint (" + std::to_wstring(frame.tint) + L") out of range, set to " +
                        std::to_wstring(wanted.tint) + L" -";
    }
    // White balance receives the clamped copy while gamma reads the original prefs; both append
    // their own problems.
    whiteBalanceControls.setValues(decodeUsing, kept, wbPresetId, problems);
    gammaControls.setValues(decodeUsing, prefs, problems);

    // Every value is flagged as changed, whether or not it differed.
    colorScienceChanged = gamutChanged = gamutCompressionChanged = isoChanged = 1;
    exposureChanged = highlightRecoveryChanged = lutChanged = 1;
    return problems;
}

// Refuses non-Custom sets before any change, then resets on a draft that is committed only if no
// step throws.
void EffectManager::setBRAWDefaultValues()
{
    const auto current = static_cast<DecodeUsing>(decodeUsing);
    if (!isCustom(current))
        throw std::runtime_error("Impossible to set BRAW Default in DecodeUsing other than custom");
    EffectManager draft = *this;
    draft.resetToBRAWDefault(current);
    *this = draft;
}

// A true result from these setters is logged as a failure, and the remaining defaults are still
// applied.
void EffectManager::resetToBRAWDefault(DecodeUsing current)
{
    if (setColorScienceVersion(kBRAWDefaultColorScience, current))
        DN_LOG(LogLevel::Err, "setBRAWDefaultValues",
               L"Setting BRAW Default - Impossible to set Color Science Default");
    if (setGamut(kBRAWDefaultGamut, current))
        DN_LOG(LogLevel::Err, "setBRAWDefaultValues", L"Setting BRAW Default - Impossible to set Gamut");
    setGamutCompressionEnabled(0, current);
    // The last ISO of the clip's list, the same one getSourceValues reports for BRAWDefault.
    setISOIndex(static_cast<uint16_t>(isoCount - 1), current);
    setExposure(0.0f, current);
    setHighlightRecovery(0, current);
    setLutMode(0, 0, current);
    whiteBalanceControls.setCustomWhiteBalanceValues(current, kBRAWDefaultWhiteBalance.colorTemp,
                                                     kBRAWDefaultWhiteBalance.tint, true);
    if (gammaControls.setGammaFromName(kBRAWDefaultGamma, current, true))
        DN_LOG(LogLevel::Err, "setBRAWDefaultValues", L"Setting BRAW Default - Impossible to set Gamma");
    // Marks every value changed for the next update.
    allValuesChanged = 1;
}

// Same draft-and-commit pattern as setBRAWDefaultValues, restoring a Custom set to the camera
// metadata values.
void EffectManager::setCameraMetadataValues(DecodeUsing decodeUsing)
{
    if (!isCustom(decodeUsing))
        throw std::runtime_error("Impossible to set BRAW Default in DecodeUsing other than custom");
    EffectManager draft = *this;
    draft.resetToCameraMetadata(decodeUsing);
    *this = draft;
}

void EffectManager::resetToCameraMetadata(DecodeUsing decodeUsing)
{
    // Copied first, so every setter below reads the camera set as it was when the reset began.
    const DecodeParams camera = cameraMetadata;
    setColorScienceVersionIndex(camera.colorScienceIndex, decodeUsing);
    setGamutIndex(camera.gamutIndex, decodeUsing);
    setGamutCompressionEnabled(camera.gamutCompressionEnabled, decodeUsing);
    setISOIndex(static_cast<uint16_t>(camera.isoIndex), decodeUsing);
    setExposure(camera.exposure, decodeUsing);
    setHighlightRecovery(camera.highlightRecovery, decodeUsing);
    setLutModeValue(camera.lutMode, decodeUsing);
    // White balance goes back to the AsShot preset instead of copying the camera pair into the
    // custom values.
    whiteBalanceControls.setPreset(decodeUsing, getWBPresetIndexFromId(WBPresetId::AsShot), false);
    // The camera's tone curve is loaded as custom values before the camera gamma index is
    // selected.
    gammaControls.setGammaCustomValues(decodeUsing, gammaControls.cameraMetadataToneCurve, false);
    gammaControls.setGammaIndex(gammaControls.cameraMetadataGammaIndex, decodeUsing, false);
    allValuesChanged = 1;
}
