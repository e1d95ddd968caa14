// Preset files as found in the preset folder: loaded, saved again and reloaded.
#include "CV_Presets_Manager.h"

#include "FuzzScratch.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PresetSlot slot;
    slot.index = 0;
    slot.path = corvanta::fuzz::writeScratchFile("preset_0.cvpreset", data, size).wstring();
    if (CV_Presets_Manager::loadPresetFile(slot).failed || slot.fileExists == 0)
        return 0;
    const std::string name = CV_Presets_Manager::getPresetDisplayName(slot);
    const uint32_t mask = slot.mask;
    if (CV_Presets_Manager::savePresetFile(slot).failed)
        return 0;
    PresetSlot again;
    again.index = 0;
    again.path = slot.path;
    // Without a white-balance preset the file keeps no companion for it, so that one bit may not come back.
    const uint32_t kept = slot.whiteBalancePresetId == WBPresetId::None
                              ? ~rawParamBit(RawParam::WhiteBalancePreset)
                              : kAllRawParamsMask;
    if (CV_Presets_Manager::loadPresetFile(again).failed || ((again.mask ^ mask) & kept) != 0 ||
        CV_Presets_Manager::getPresetDisplayName(again) != name)
        std::abort();
    return 0;
}
