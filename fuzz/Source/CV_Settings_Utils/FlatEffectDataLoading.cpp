// Stored flat records as a host hands them back: any bytes, with the claimed version taken from the first
// byte so that every version's loader and upgrade chain is reached. A record that loads is put into a
// settings model, as a project's opening does, and the model goes back out through every writer: the flat
// record, the sidecar and a preset.
#include "FlatEffectDataLoading.h"

#include "ByteReader.h"
#include "CV_Presets_Manager.h"
#include "EffectManager.h"
#include "FuzzScratch.h"
#include "RecordText.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

namespace
{
// A clip with two colour-science versions and five ISOs. Without the clip (as when the project's media is
// offline) the record's own camera is taken and no clip range is checked; with it, the clip's ranges apply.
std::unique_ptr<EffectManager> makeModel(bool fromClip)
{
    auto model = std::make_unique<EffectManager>();
    model->colorScienceVersionCount = 2;
    model->colorScienceVersions[0] = 4;
    model->colorScienceVersions[1] = 5;
    const uint32_t isos[] = {200, 400, 800, 1600, 3200};
    model->isoCount = static_cast<uint16_t>(std::size(isos));
    std::copy(std::begin(isos), std::end(isos), model->isoValues);
    model->initDataFromClip = fromClip ? 1 : 0;
    if (fromClip)
    {
        corvanta::records::setFieldText(model->cameraName, std::string_view("URSA Mini Pro 12K"));
        model->analogGain = 2.0f;
        WhiteBalanceControls& wb = model->whiteBalanceControls;
        wb.colorTempMin = 2000;
        wb.colorTempMax = 50000;
        wb.tintMin = -150;
        wb.tintMax = 150;
        model->embeddedLutAvailable = 1;
    }
    const std::filesystem::path sidecar = corvanta::fuzz::scratchFolder() / "clip.sidecar";
    std::filesystem::remove(sidecar);
    corvanta::records::setFieldText(model->sidecarPath, sidecar.wstring());
    return model;
}

// Everything the model writes reads back; any failure is a finding.
void writeEverywhere(EffectManager& model, bool fromClip)
{
    const FlatEffectData written = flattenEffectData(model);
    const auto reopened = makeModel(fromClip);
    if (unflatEffectData(*reopened, written).failed)
        std::abort();
    // A second trip changes nothing: the first one already replaced what the model could not keep.
    const FlatEffectData again = flattenEffectData(*reopened);
    if (std::memcmp(&written, &again, sizeof(written)) != 0)
        std::abort();

    if (model.writeSidecarFile().failed || model.loadSidecarFile().failed)
        std::abort();

    presetList.assign(1, PresetSlot{});
    presetList[0].index = 0;
    presetList[0].path = (corvanta::fuzz::scratchFolder() / "preset_0.cvpreset").wstring();
    if (model.savePresetFileValues(0).failed || model.loadPresetFileValues(0).failed)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // Versions 7 and 8 stand for records of a newer release; the next bit says whether the clip is there.
    const uint16_t version = data[0] % 9;
    const bool fromClip = (data[0] / 9) % 2 != 0;
    std::vector<std::byte> record(reinterpret_cast<const std::byte*>(data + 1),
                                  reinterpret_cast<const std::byte*>(data + size));
    if (record.size() >= 4)
    {
        record[2] = static_cast<std::byte>(version & 0xFF);
        record[3] = static_cast<std::byte>(version >> 8);
    }
    (void)checkFlatDataSize(record.size(), version);
    std::unique_ptr<FlatEffectData> result;
    try
    {
        if (!loadFromAnyVersion(result, record) && result == nullptr)
            return 0;
    }
    // Only the loader's own refusals are expected; any other exception is a finding.
    catch (const ByteReaderError&)
    {
        return 0;
    }
    catch (const NewerFlatRecordError&)
    {
        return 0;
    }
    (void)flatEffectDataToString(*result);
    const auto model = makeModel(fromClip);
    if (!unflatEffectData(*model, *result).failed)
        writeEverywhere(*model, fromClip);
    return 0;
}
