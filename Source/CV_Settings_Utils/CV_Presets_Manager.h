#pragma once
// The 20 preset slots of `presetList` and their files "preset_<n>.cvpreset" in the preset folder: loading,
// saving, the names the effect's popup shows, and applying a preset's chosen values.
#include "PresetSlot.h"
#include "ResultStatus.h"

#include <cstddef>
#include <string>
#include <vector>

namespace CV_Presets_Manager
{
constexpr size_t kPresetCount = 20;
// The preset window's limit; host popups reserve this much per entry.
constexpr size_t kMaxPresetNameBytes = 64;

// Makes `presetList` exactly 20 fresh slots, each loaded from its file when there is one.
void init();
void reloadPresets();
std::vector<std::string> getPresetNames();
// "#<n> - " and the name, "Untitled Preset" or "No Preset".
std::string getPresetDisplayName(const PresetSlot& slot);

// A missing file is no failure: the status carries a message and `fileExists` is cleared.
[[nodiscard]] ResultStatus loadPresetFile(PresetSlot& slot);
// `fileExists` is set only once the file has been written.
[[nodiscard]] ResultStatus savePresetFile(PresetSlot& slot);
// Copies the values whose mask bits are set; the target's timecode is never changed.
void applyPreset(const PresetSlot& slot, ClipAttributes& clip, FrameAttributes& frame, WBPresetId& wbPreset);

// A name as the preset window would accept it: no "|", at most 64 bytes.
std::string cleanPresetName(std::string name);
} // namespace CV_Presets_Manager
