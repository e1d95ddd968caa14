/*
 * Keeps the fixed list of preset slots in presetList, each tied to one JSON file in the preset
 * folder. init builds and loads the slots, reloadPresets re-reads them, and the display-name
 * functions turn slot state into popup texts. Loading fills a slot's name, its raw parameters with
 * their mask bits, and its white-balance preset; saving writes them back. applyPreset copies only
 * the masked values into a clip's attributes. White balance and the tone curve also depend on
 * their parent choices.
 */
#include "CV_Presets_Manager.h"

#include "GammaControls.h"
#include "JsonFile.h"
#include "RecordText.h"
#include "SidecarUtility.h"
#include "StringUtils.h"
#include "cvUtils.h"
#include "dnLogging.h"

#include <algorithm>
#include <iterator>

namespace CV_Presets_Manager
{
namespace
{
constexpr std::string_view kNameKey = "cv_presetName";
constexpr std::string_view kWBPresetKey = "cv_wbPreset";
constexpr std::wstring_view kNoPresetFolder =
    L"Presets are unavailable : there is no profile folder (neither USERPROFILE nor HOME is set)";

// The mask is filled by the JSON reader during load, and only values whose bit is set are applied.
bool has(const PresetSlot& slot, RawParam param)
{
    return (slot.mask & rawParamBit(param)) != 0;
}

// Copies the whole fixed-size text buffer, trailing bytes included; the shared N keeps the copy
// inside both arrays.
template <size_t N> void copyField(char16_t (&to)[N], const char16_t (&from)[N])
{
    std::copy_n(from, N, to);
}

// The name of a white-balance preset id; empty for "none" and anything the table does not hold.
std::wstring wbPresetName(WBPresetId id)
{
    for (const WBPresetEntry& entry : whiteBalancePresets)
    {
        if (entry.id == id)
            return std::wstring(entry.name);
    }
    return {};
}

// Exact, case-sensitive match; a name this table does not hold maps to None, so such a preset
// loads as having no white-balance preset.
WBPresetId wbPresetFromName(std::wstring_view name)
{
    for (const WBPresetEntry& entry : whiteBalancePresets)
    {
        if (entry.name == name)
            return entry.id;
    }
    return WBPresetId::None;
}

// storedName keeps the text exactly as read, so a save can write it back unchanged; name gets the
// cleaned version used in menus. This only ever sets hasName and name: when the key is missing, or
// the name cleans to empty, they keep what the slot already had.
void readName(const JsonFile& json, PresetSlot& slot)
{
    std::wstring text;
    if (getJsonString(json.document(), kNameKey, text) != kJsonMemberFound)
    {
        slot.storedName.clear();
        return;
    }
    slot.storedName = text;
    const std::string name = cleanPresetName(wstringToString(text));
    if (name.empty())
        return;
    slot.hasName = true;
    slot.name = name;
}
} // namespace

std::string cleanPresetName(std::string name)
{
    // Pipes and control characters go first and only then the length cut, so the 64-byte limit
    // counts what remains; a 70-byte name with 10 pipes becomes 60 bytes and is kept whole.
    removePipeChars(name);
    removeControlChars(name);
    if (name.size() > kMaxPresetNameBytes)
        name.resize(kMaxPresetNameBytes);
    return name;
}

void init()
{
    // resize keeps any existing slots, but each index is then overwritten with a fresh slot, so
    // calling init again discards earlier state.
    presetList.resize(kPresetCount);
    for (size_t i = 0; i < kPresetCount; ++i)
    {
        std::wstring folder;
        // The folder is fetched again for each slot, so a failure is logged once per slot.
        if (getPresetFolder(folder).failed)
            DN_LOG(LogLevel::Err, "init", L"Impossible to get or create CV Preset Folder");
        PresetSlot slot;
        slot.index = static_cast<int32_t>(i);
        // Without the preset folder the slot gets no path: one built on an empty folder would name a file at
        // the root of the file system.
        if (!folder.empty())
            slot.path = folder + L"/preset_" + std::to_wstring(i) + L".cvpreset";
        presetList[i] = std::move(slot);
        (void)loadPresetFile(presetList[i]);
    }
}

// Re-reads every slot from the path init gave it, ignoring each result just as init does.
void reloadPresets()
{
    for (PresetSlot& slot : presetList)
        (void)loadPresetFile(slot);
}

std::vector<std::string> getPresetNames()
{
    std::vector<std::string> names;
    std::transform(presetList.begin(), presetList.end(), std::back_inserter(names), getPresetDisplayName);
    return names;
}

std::string getPresetDisplayName(const PresetSlot& slot)
{
    // index is zero-based and the display one-based: slot 0 shows "#1 - No Preset" without a file,
    // or "#1 - Untitled Preset" when its file has no usable name.
    const std::string prefix = "#" + std::to_string(slot.index + 1) + " - ";
    if (slot.fileExists == 0)
        return prefix + "No Preset";
    return prefix + (slot.hasName ? slot.name : "Untitled Preset");
}

ResultStatus loadPresetFile(PresetSlot& slot)
{
    // A slot without a path (no preset folder) is a failure, unlike a missing file.
    if (slot.path.empty())
    {
        slot.fileExists = 0;
        return makeFailure(kNoPresetFolder);
    }
    JsonFile json;
    const int loaded = json.load(slot.path);
    ResultStatus status;
    // A missing file is recorded as a non-failure status with a message, and every other load
    // problem as a failure; either way the check below stops before any value is read.
    if (loaded == kJsonFileMissing)
        setResult(status, L"Preset file does not exist - You need to save it first", true);
    else if (loaded == kJsonInvalid || (loaded == kJsonSuccess && !json.document().IsObject()))
        setResult(status, L"Json Syntax of Preset is not good", false);
    else if (loaded == kJsonFileUnreadable)
        setResult(status, L"Impossible to read Preset File", false);
    else if (loaded == kJsonFileTooLarge)
        setResult(status, L"Preset File is larger than " + std::to_wstring(kMaxJsonFileBytes >> 20) + L" MiB",
                  false);
    else if (loaded != kJsonSuccess)
        setResult(status, L"Unknown error raised when loading Preset", false);
    // Only kJsonSuccess with an object root gets past here, the one case that goes on to read the
    // values.
    if (status.failed || status.ok)
    {
        slot.fileExists = 0;
        return status;
    }

    readName(json, slot);
    // Cleared first, so bits from an earlier load cannot survive into this one; the reader then
    // fills it.
    slot.mask = 0;
    std::wstring problem;
    // This returns before the white-balance read and before fileExists is set. fileExists keeps
    // its previous value, while the name and parameters may already be partly updated.
    if (readRawParamsFromJson(json, slot.clipAttributes, slot.frameAttributes, slot.mask, &problem) !=
        kSidecarRead)
        return makeFailure(L"This Preset File has irregularities - You should considere re-saving it : " +
                           problem);

    slot.whiteBalancePresetId = WBPresetId::None;
    // The read's own status goes into ignored and is dropped; if the buffer is still empty
    // afterwards, the preset stays None.
    char16_t wbName[64] = {};
    int ignored = kSidecarRead;
    getValueAndActiveState(kWBPresetKey, RawParam::WhiteBalancePreset, json, ignored, slot.mask,
                           RawTextField{wbName, std::size(wbName)}, false);
    const std::wstring name = corvanta::records::fieldToWide(wbName);
    if (!name.empty())
        slot.whiteBalancePresetId = wbPresetFromName(name);
    slot.fileExists = 1;
    return status;
}

ResultStatus savePresetFile(PresetSlot& slot)
{
    if (slot.path.empty())
        return makeFailure(kNoPresetFolder);
    JsonFile json;
    std::wstring name;
    // The exact text last read or saved is written back when it still cleans to the current name,
    // so characters the cleaner strips survive a load-save round trip. For example, stored "A|B"
    // cleans to "AB", and while name is still "AB" the file keeps "A|B". Otherwise the cleaned
    // name is written, or no name at all.
    if (!slot.storedName.empty() &&
        cleanPresetName(wstringToString(slot.storedName)) == (slot.hasName ? slot.name : std::string()))
        name = slot.storedName;
    else if (slot.hasName)
        name = stringToWString(slot.name);
    if (!name.empty())
        json.addWString(json.document(), kNameKey, name);
    writeRawParamsToJson(json, slot.clipAttributes, slot.frameAttributes, slot.mask, true);
    const std::wstring wbName = wbPresetName(slot.whiteBalancePresetId);
    if (!wbName.empty())
        setValueAndActiveState(kWBPresetKey, RawParam::WhiteBalancePreset, json, slot.mask, wbName, false, {},
                               true);
    // storedName and fileExists change only after a successful write, so a failed save leaves the
    // slot describing the file as it was.
    if (const ResultStatus saved = json.saveFile(slot.path); saved.failed)
        return makeFailure(L"Impossible to write Preset to disk : " + std::wstring(saved.message));
    slot.storedName = name;
    slot.fileExists = 1;
    return {};
}

void applyPreset(const PresetSlot& slot, ClipAttributes& clip, FrameAttributes& frame, WBPresetId& wbPreset)
{
    const ClipAttributes& from = slot.clipAttributes;
    const FrameAttributes& fromFrame = slot.frameAttributes;
    if (has(slot, RawParam::Gamut))
        copyField(clip.gamut, from.gamut);
    if (has(slot, RawParam::ColorScience))
        clip.colorScienceVersion = from.colorScienceVersion;
    if (has(slot, RawParam::GamutCompression))
        clip.gamutCompressionEnabled = from.gamutCompressionEnabled;
    if (has(slot, RawParam::ISO))
        frame.iso = fromFrame.iso;
    if (has(slot, RawParam::Exposure))
        frame.exposure = fromFrame.exposure;
    if (has(slot, RawParam::HighlightRecovery))
        clip.highlightRecovery = from.highlightRecovery;
    if (has(slot, RawParam::LUT))
        copyField(clip.lutMode, from.lutMode);
    if (has(slot, RawParam::WhiteBalancePreset))
    {
        // The preset id is taken whenever its bit is set. Temperature and tint come from the
        // preset only for Custom; with any other preset the target keeps its own pair.
        wbPreset = slot.whiteBalancePresetId;
        // The pair belongs to the "Custom" preset; any other preset brings its own.
        if (wbPreset == WBPresetId::Custom && has(slot, RawParam::ColorTemp))
            frame.colorTemp = fromFrame.colorTemp;
        if (wbPreset == WBPresetId::Custom && has(slot, RawParam::Tint))
            frame.tint = fromFrame.tint;
    }
    if (!has(slot, RawParam::Gamma))
        return;
    // Gamma is copied first because the check below reads the target's new gamma name; the
    // tone-curve values then follow only for the custom gamma, each still gated by its own bit.
    copyField(clip.gamma, from.gamma);
    // The tone curve means something only with the custom gamma.
    if (corvanta::records::fieldText(clip.gamma) != kCustomGammaName)
        return;
    ToneCurveValues& curve = clip.gammaControls;
    const ToneCurveValues& source = from.gammaControls;
    if (has(slot, RawParam::Saturation))
        curve.saturation = source.saturation;
    if (has(slot, RawParam::Contrast))
        curve.contrast = source.contrast;
    if (has(slot, RawParam::Midpoint))
        curve.midpoint = source.midpoint;
    if (has(slot, RawParam::Highlights))
        curve.highlights = source.highlights;
    if (has(slot, RawParam::Shadows))
        curve.shadows = source.shadows;
    if (has(slot, RawParam::WhiteLevel))
        curve.whiteLevel = source.whiteLevel;
    if (has(slot, RawParam::BlackLevel))
        curve.blackLevel = source.blackLevel;
    if (has(slot, RawParam::UseVideoBlackLevel))
        curve.useVideoBlackLevel = source.useVideoBlackLevel;
}
} // namespace CV_Presets_Manager
