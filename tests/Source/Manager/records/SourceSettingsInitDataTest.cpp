/*
 * Checks that resetSourceSettingsInitData puts the checked fields back to their defaults after
 * they were changed, and that resetGammaToneCurves clears each entry of a tone-curve table.
 */
#include "SourceSettingsInitData.h"

#include <gtest/gtest.h>
#include <memory>

TEST(SourceSettingsInitData, ConstructorWritesTheDefaults)
{
    auto record = std::make_unique<SourceSettingsInitData>();
    // Fields are changed first so the checks prove the reset overwrites them, not only that
    // construction set them.
    record->clipID = 42;
    record->gammaControlsPerPreset[1][13].available = 1;
    record->toneCurveMax.contrast = 2.0f;
    resetSourceSettingsInitData(*record);

    // The five leading flags are compared as one vector so a failure shows them all; only
    // isOnError defaults to 1.
    const uint8_t head[] = {record->optionsChanged, record->reloadSidecar, record->hasReachedTheImporter,
                            record->isOnError, record->layerSettingsRequest};
    EXPECT_EQ(std::vector<uint8_t>(std::begin(head), std::end(head)), (std::vector<uint8_t>{0, 0, 0, 1, 0}));
    EXPECT_EQ(record->clipID, 0u);
    EXPECT_EQ(record->analogGain, -1.0f);
    EXPECT_EQ(record->analogGainIsConstant, 1);
    EXPECT_EQ(record->frameRate, 0.0f);
    EXPECT_EQ(record->premiereTimecodeFrames, -1);
    EXPECT_EQ(record->timecodeFrames, -1);
    EXPECT_EQ(record->colorScienceCount + record->gamutCount + record->gammaCount + record->isoCount, 0u);
    // Covers every preset's table, including entry [1][13] set above.
    for (const auto& table : record->gammaControlsPerPreset)
        for (const GammaToneCurve& entry : table)
            EXPECT_EQ(entry, GammaToneCurve{});
    EXPECT_EQ(record->toneCurveMax, ToneCurveValues{});
    EXPECT_EQ(record->toneCurveMin, ToneCurveValues{});
    // The embedded clip preferences are rebuilt too, with the SharedPrefs default version 7.
    EXPECT_EQ(record->clipPrefs.version, 7);
    EXPECT_EQ(record->rebuiltByEffect, 0);
}

TEST(SourceSettingsInitData, ResetGammaToneCurvesRestoresEveryEntry)
{
    GammaToneCurveTable table;
    for (GammaToneCurve& entry : table)
    {
        entry.available = 1;
        entry.values.shadows = 3.0f;
    }
    resetGammaToneCurves(table);
    for (const GammaToneCurve& entry : table)
    {
        EXPECT_EQ(entry.available, 0);
        EXPECT_EQ(entry.values, ToneCurveValues{});
    }
}
