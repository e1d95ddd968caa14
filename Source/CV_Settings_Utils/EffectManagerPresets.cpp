/*
 * Moves the effect model's decode settings between the model and two kinds of file: numbered
 * preset slots held by the presets manager, and the clip's sidecar file. Loading switches the
 * model to a Custom set if it is on another, copies that set's values into a SharedPrefs, lets the
 * file overwrite them and commits the result through setValues, which accepts only Custom sets.
 * Saving reads the active set the same way and writes it out. The sidecar wrappers turn the
 * reader's and writer's status codes into user-facing messages, and each load logs the prefs
 * before and after the file is applied.
 */
#include "CV_Presets_Manager.h"
#include "EffectManager.h"
#include "RecordText.h"
#include "SidecarUtility.h"
#include "dnLogging.h"

#include <stdexcept>

namespace
{
// These operations belong to the settings model's module, whose name their log lines carry.
constexpr const char* kSourceFile = "Source/CV_Settings_Utils/EffectManager.cpp";

// Takes the raw stored decodeUsing number, so it can test the field before it is cast to
// DecodeUsing; only the two Custom sets count.
bool isCustom(uint16_t decodeUsing)
{
    return decodeUsing == static_cast<uint16_t>(DecodeUsing::CustomA) ||
           decodeUsing == static_cast<uint16_t>(DecodeUsing::CustomB);
}

// Valid indices run from 0 to kPresetCount - 1; negatives are rejected before the cast to size_t,
// which would turn them into huge values.
bool isPresetIndex(int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < CV_Presets_Manager::kPresetCount;
}

// The list is filled at the plug-in's start-up; before that, a slot is reported as the list's own error.
PresetSlot& presetSlotAt(int32_t index)
{
    if (static_cast<size_t>(index) >= presetList.size())
        throw std::out_of_range("invalid vector subscript");
    return presetList[static_cast<size_t>(index)];
}

// Shared refusal of both preset paths, naming the rejected index: -1 gives "Loading Preset has
// wrong index : -1".
ResultStatus wrongPresetIndex(int32_t index)
{
    return makeFailure(L"Loading Preset has wrong index : " + std::to_wstring(index));
}

// Each line starts with the clip's ID in brackets, so clip 7 gives "[C7]", then the title and the
// prefs as text, and is attributed to kSourceFile with the caller's function name.
void logState(const EffectManager& model, const wchar_t* title, const SharedPrefs& prefs,
              const char* function)
{
    DN_LOG_FROM(LogLevel::Info, kSourceFile, function,
                L"[C" + std::to_wstring(model.clipID) + L"]" + title + sharedPrefsToString(prefs));
}

// The white-balance preset whose pair the sidecar holds: "AsShot" for the camera's own pair, else the first
// preset with that pair, else "Custom".
WBPresetId wbPresetOfPair(const WhiteBalanceControls& controls, WBValues pair)
{
    // Entries are tried in table order, so when two presets share a pair the earlier one wins.
    for (const WBPresetEntry& entry : whiteBalancePresets)
    {
        // The Custom entry is never matched by its stored pair; it only serves as the fallback
        // below.
        if (entry.id == WBPresetId::Custom)
            continue;
        // For AsShot the pair to match is the clip's camera pair rather than the table's, so a
        // sidecar holding the camera values is read back as AsShot.
        const WBValues presetPair = entry.id == WBPresetId::AsShot ? controls.cameraValues : entry.values;
        if (presetPair == pair)
            return entry.id;
    }
    return getWBPresetAt(getWBPresetIndexFromId(WBPresetId::Custom)).id;
}
} // namespace

// The index is checked first, so a bad index changes nothing; only after that may the model be
// switched to CustomA.
ResultStatus EffectManager::loadPresetFileValues(int32_t presetIndex)
{
    if (!isPresetIndex(presetIndex))
        return wrongPresetIndex(presetIndex);
    // The switch to CustomA happens before the file is read, so it remains even when the load
    // fails or the file is missing.
    if (!isCustom(decodeUsing))
        setDecodeUsingIndex(static_cast<uint16_t>(DecodeUsing::CustomA), true);
    PresetSlot& slot = presetSlotAt(presetIndex);
    // The manager fills the slot from disk; its status is returned unchanged when it failed or
    // when the file is absent.
    const ResultStatus loaded = CV_Presets_Manager::loadPresetFile(slot);
    // A missing file is only a warning for the preset list, but applying it would apply stale values.
    if (loaded.failed || slot.fileExists == 0)
        return loaded;

    const DecodeUsing source = static_cast<DecodeUsing>(decodeUsing);
    SharedPrefs prefs;
    // Starting from the active Custom set's values means fields the preset does not cover keep
    // their current values.
    fillPrefsWithValuesFromDecodeUsing(*this, prefs, source);
    logState(*this, L"Current GUI State before Preset loading : \n", prefs, "loadPresetFileValues");
    // The set's current white-balance preset index goes to applyPreset together with the prefs,
    // and whatever it holds afterwards goes to setValues.
    WBPresetId wbPreset = static_cast<WBPresetId>(whiteBalanceControls.getPresetIndex(source));
    CV_Presets_Manager::applyPreset(slot, prefs.clipAttributes, prefs.frameAttributes, wbPreset);
    logState(*this, L"New State after Preset loading : \n", prefs, "loadPresetFileValues");
    // setValues commits through a draft and reports values the clip cannot take as warnings rather
    // than a failure.
    return setValues(source, prefs, wbPreset);
}

// Writes the active set, Custom or not, into the chosen slot; the model itself is not changed.
ResultStatus EffectManager::savePresetFileValues(int32_t presetIndex) const
{
    if (!isPresetIndex(presetIndex))
        return wrongPresetIndex(presetIndex);
    const DecodeUsing source = static_cast<DecodeUsing>(decodeUsing);
    SharedPrefs prefs;
    fillPrefsWithValuesFromDecodeUsing(*this, prefs, source);
    // A set whose ISO index names none of the clip's ISOs is refused before the slot is touched.
    if (!getSourceValues(source).iso)
        return makeFailure(L"Preset not saved : its ISO is not one of the clip's");
    // Non-Custom sets are saved with AsShot as their preset, while a decodeUsing above
    // CameraMetadata that is not Custom throws.
    WBPresetId wbPreset = WBPresetId::AsShot;
    if (isCustom(decodeUsing))
        wbPreset = static_cast<WBPresetId>(whiteBalanceControls.getPresetIndex(source));
    else if (decodeUsing > static_cast<uint16_t>(DecodeUsing::CameraMetadata))
        throw std::runtime_error("decodeUsing unknown");

    PresetSlot& slot = presetSlotAt(presetIndex);
    // The mask includes the LUT parameters only when the clip has an embedded or a sidecar LUT.
    const bool lutAvailable = embeddedLutAvailable != 0 || sidecarLutAvailable != 0;
    slot.mask = lutAvailable ? kAllRawParamsMask : kRawParamsWithoutLutMask;
    slot.clipAttributes = prefs.clipAttributes;
    slot.frameAttributes = prefs.frameAttributes;
    slot.whiteBalancePresetId = wbPreset;
    return CV_Presets_Manager::savePresetFile(slot);
}

// code receives the reader's status and problem, when given, its refusal text; any code other than
// kSidecarRead returns an empty status without touching the values, so callers must check code.
ResultStatus EffectManager::loadSidecarFileValues(const std::wstring& path, int32_t& code,
                                                  std::wstring* problem)
{
    // As with presets, a non-Custom source is switched to CustomA before the file is read, so the
    // switch stays even when the read fails.
    if (!isCustom(decodeUsing))
        setDecodeUsingIndex(static_cast<uint16_t>(DecodeUsing::CustomA), true);
    const DecodeUsing source = static_cast<DecodeUsing>(decodeUsing);
    SharedPrefs prefs;
    fillPrefsWithValuesFromDecodeUsing(*this, prefs, source);
    logState(*this, L"Current GUI State before Sidecar loading : \n", prefs, "loadSidecarFileValues");
    std::wstring refused;
    // readSidecarFile overwrites the prefs filled above with the values the file holds.
    code = readSidecarFile(path, prefs, refused);
    if (problem != nullptr)
        *problem = refused;
    if (code != kSidecarRead)
        return {};
    // The sidecar stores only a temperature and tint pair, so the preset is inferred from that
    // pair.
    const WBPresetId wbPreset =
        wbPresetOfPair(whiteBalanceControls, {prefs.frameAttributes.colorTemp, prefs.frameAttributes.tint});
    logState(*this, L"New State after Sidecar loading : \n", prefs, "loadSidecarFileValues");
    return setValues(source, prefs, wbPreset);
}

namespace
{
constexpr std::wstring_view kNoSidecarPath =
    L"This clip has no sidecar path: the clip's path is too long for the path of its sidecar.";
} // namespace

ResultStatus EffectManager::loadSidecarFile()
{
    // An empty sidecarPath is how fillFromImporter marks a clip whose sidecar path did not fit its
    // field.
    const std::wstring path = corvanta::records::fieldToWide(sidecarPath);
    if (path.empty())
        return makeFailure(kNoSidecarPath);
    // loadSidecarFileValues overwrites this on every path that returns.
    int32_t code = kSidecarRead;
    std::wstring problem;
    const ResultStatus loaded = loadSidecarFileValues(path, code, &problem);
    ResultStatus status;
    switch (code)
    {
    case kSidecarRead:
        // Either success or the status setValues gave, with its warnings.
        return loaded;
    case kSidecarMissing:
        setResult(status, L"Impossible to load sidecar - No sidecar found at " + path, true);
        return status;
    case kSidecarInvalidJson:
        return makeFailure(
            L"Sidecar has JSON syntax irregularities.\n Try to save Sidecar to check usual syntax.");
    case kSidecarUnreadableJson:
        return makeFailure(L"Sidecar cannot be read : it holds " + problem +
                           L".\n Its JSON syntax is valid, but no value of it can be taken.");
    case kSidecarWrongType:
        return makeFailure(
            L"Sidecar doesn't have the right BRAW syntax.\n Try to save Sidecar to check the type of "
            L"each parameter.\n " +
            problem);
    case kSidecarUnreadable:
        return makeFailure(
            L"Sidecar is present but impossible to read it.\n Another application has control on it "
            L"or Admin mode is required to read the file.");
    case kSidecarTooLarge:
        // The limit is shown in whole MiB by shifting out 20 bits, so 16777216 bytes shows 16 and
        // any remainder below 1 MiB is dropped.
        return makeFailure(L"Sidecar is larger than " + std::to_wstring(kMaxJsonFileBytes >> 20) +
                           L" MiB and is not read.");
    default:
        return makeFailure(L"Unknown Sidecar Error");
    }
}

// Writes the active set's values, whichever set it is, to the clip's sidecar path.
ResultStatus EffectManager::writeSidecarFile() const
{
    SharedPrefs prefs;
    fillPrefsWithValuesFromDecodeUsing(*this, prefs, static_cast<DecodeUsing>(decodeUsing));
    const std::wstring path = corvanta::records::fieldToWide(sidecarPath);
    if (path.empty())
        return makeFailure(kNoSidecarPath);
    std::wstring reason;
    // Any writer code other than the two handled gives the generic error.
    switch (writeSidecarFromPrefs(path, prefs, reason))
    {
    case kSidecarWritten:
        return {};
    case kSidecarWriteFailed:
        // The permission hint fits only a failure nobody explained: a refusal says what it refused.
        if (!reason.empty())
            return makeFailure(L"Unable to write the sidecar file.\n " + reason);
        return makeFailure(
            L"Unable to write the sidecar file.\n Admin mode may be required to write the file on "
            L"disk.\n Please try to open your Adobe Application with Admin rights.");
    default:
        return makeFailure(L"Unknown Sidecar Error");
    }
}
