/*
 * Builds a SourceSettingsInitData record from a SyntheticCamera, hands it to a fresh
 * EffectManager, and wraps each LoggedTest in file logging. makeInitData copies the camera's lists
 * into the record's fixed arrays, cutting each at its capacity, while the count fields keep the
 * full list sizes. Empty gamut and gamma lists are replaced by the default names. Ranges and the
 * current clip and frame values are fixed constants. makeModel passes that record to
 * initFromImporter and returns the model.
 */
#include "SyntheticCamera.h"

#include "EffectManager.h"
#include "RecordText.h"
#include "dnLogging.h"

#include <algorithm>

namespace corvanta::test
{
using corvanta::records::setFieldText;

float defaultContrast(size_t colorScienceIndex, size_t gammaIndex)
{
    // For example, colour-science entry 1 and gamma index 3 give 0.5 + 0.03 + 0.1 = 0.63.
    return 0.5f + static_cast<float>(gammaIndex) / 100.0f + static_cast<float>(colorScienceIndex) / 10.0f;
}

std::unique_ptr<SourceSettingsInitData> makeInitData(const SyntheticCamera& camera)
{
    auto record = std::make_unique<SourceSettingsInitData>();
    record->hasReachedTheImporter = 1;
    record->isOnError = 0;
    setFieldText(record->filepath, camera.path);
    record->clipID = 7;
    setFieldText(record->cameraType, std::string_view("URSA Mini Pro 12K"));
    record->analogGain = 2.0f;
    record->analogGainIsConstant = 1;

    // The count keeps the camera's full size, even when the copy is cut at
    // kInitColorScienceCapacity.
    record->colorScienceCount = static_cast<uint32_t>(camera.colorScienceVersions.size());
    std::copy_n(camera.colorScienceVersions.begin(),
                std::min(camera.colorScienceVersions.size(), kInitColorScienceCapacity),
                record->colorScienceVersions);

    std::vector<std::u16string> gamuts = camera.gamutNames;
    if (gamuts.empty())
        gamuts.assign(defaultGamutNames.begin(), defaultGamutNames.end());
    record->gamutCount = static_cast<uint32_t>(gamuts.size());
    for (size_t i = 0; i < std::min(gamuts.size(), kInitGamutCapacity); ++i)
        setFieldText(record->gamutNames[i], std::u16string_view(gamuts[i]));

    std::vector<std::u16string> gammas = camera.gammaNames;
    if (gammas.empty())
        gammas.assign(defaultGammaNames.begin(), defaultGammaNames.end());
    record->gammaCount = static_cast<uint32_t>(gammas.size());
    for (size_t g = 0; g < std::min(gammas.size(), kInitGammaCapacity); ++g)
    {
        setFieldText(record->gammaNames[g], std::u16string_view(gammas[g]));
        // The contrast depends on where the name sits among the default names; a name not found
        // there yields defaultGammaNames.size() as its index.
        const auto fixed = std::find(defaultGammaNames.begin(), defaultGammaNames.end(), gammas[g]);
        const size_t fixedIndex = static_cast<size_t>(fixed - defaultGammaNames.begin());
        // Every colour-science slot up to the capacity is filled, whatever the number of versions
        // the camera lists.
        for (size_t c = 0; c < kInitColorScienceCapacity; ++c)
        {
            GammaToneCurve& entry = record->gammaControlsPerPreset[c][g];
            // ACEScct is marked unavailable only in colour-science entry 0.
            entry.available = (c == 0 && gammas[g] == u"ACEScct") ? 0 : 1;
            entry.values.contrast = defaultContrast(c, fixedIndex);
        }
    }

    record->isoCount = static_cast<uint32_t>(camera.isoList.size());
    std::copy_n(camera.isoList.begin(), std::min(camera.isoList.size(), kInitIsoCapacity), record->isoList);

    record->colorTempMax = 50000;
    record->colorTempMin = 2000;
    record->tintMax = 150;
    record->tintMin = -150;
    record->exposureMax = 5.0f;
    record->exposureMin = -5.0f;
    record->toneCurveMax = {2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 0, {}};
    record->toneCurveMin = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, {}};

    ClipAttributes& clip = record->clipPrefs.clipAttributes;
    clip.colorScienceVersion = 5;
    setFieldText(clip.gamut, std::u16string_view(u"Rec.709"));
    clip.gamutCompressionEnabled = 1;
    setFieldText(clip.gamma, std::u16string_view(u"Blackmagic Design Video"));
    clip.gammaControls = {1.2f, 0.6f, 0.4f, 1.1f, 0.9f, 1.0f, 0.05f, 1, {}};
    clip.highlightRecovery = 0;
    setFieldText(clip.lutMode, std::u16string_view(u"Embedded"));
    FrameAttributes& frame = record->clipPrefs.frameAttributes;
    frame.iso = 800;
    frame.colorTemp = 5600;
    frame.tint = 3;
    frame.exposure = 0.5f;
    setFieldText(frame.timecode, std::u16string_view(u"01:02:03:04"));
    record->embeddedLutAvailable = camera.embeddedLut;
    record->sidecarLutAvailable = camera.sidecarLut;
    return record;
}

void LoggedTest::SetUp()
{
    TempProfileTest::SetUp();
    // Logging starts after the base SetUp, so the log file goes into the test's profile.
    startLogging(LogLevel::Info, L"settings_test.log", HostApps::Unknown, "", {});
}

void LoggedTest::TearDown()
{
    // Logging stops before the base TearDown.
    stopLogging();
    TempProfileTest::TearDown();
}

std::string LoggedTest::logText() const
{
    std::wstring path;
    {
        // The log lock is held only while the path is copied; the file is read after the lock is
        // released.
        auto lock = lockLog();
        path = theLogger().logFilePath;
    }
    return readFile(std::filesystem::path(path));
}
std::unique_ptr<EffectManager> makeModel(int32_t pluginId, const SyntheticCamera& camera)
{
    auto model = std::make_unique<EffectManager>();
    model->initFromImporter(pluginId, *makeInitData(camera));
    return model;
}
} // namespace corvanta::test
