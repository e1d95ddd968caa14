/*
 * Unit tests for EffectManager's per-source decode settings. Each test builds a model, either by
 * default construction or through makeModel from a SyntheticCamera, then drives setters, getters
 * and the LUT helpers. It checks the resulting fields, the text of thrown errors captured by
 * errorOf, and, in the LoggedTest fixture, the log read back through logText. Writes go through a
 * DecodeUsing source, and only CustomA and CustomB accept them. The tests also pin the order of
 * checks: the index bound first, then the source, then the log line.
 */
#include "EffectManager.h"

#include "RecordText.h"
#include "SyntheticCamera.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

using corvanta::records::fieldText;
using corvanta::records::setFieldText;
using corvanta::test::errorOf;
using corvanta::test::makeInitData;
using corvanta::test::makeModel;
using corvanta::test::SyntheticCamera;

TEST(EffectManager, NewModelHoldsItsInitialValues)
{
    const auto model = std::make_unique<EffectManager>();
    // The three DecodeParams blocks start identical, so one loop over pointers to them checks all
    // three.
    for (const DecodeParams* params : {&model->customA, &model->customB, &model->cameraMetadata})
    {
        EXPECT_EQ(params->highlightRecovery, 1);
        EXPECT_EQ(params->lutMode, LutMode::Disabled);
    }
    // The list holds 13 gamut names; only the first and the last are checked.
    EXPECT_EQ(model->gamutCount, 13);
    EXPECT_EQ(fieldText(model->gamutNames[0]), u"Blackmagic Design");
    EXPECT_EQ(fieldText(model->gamutNames[12]), u"DaVinci Wide Gamut");
    EXPECT_EQ(model->aegpPluginId, -1);
    EXPECT_EQ(model->initDataFromClip, 1);
    EXPECT_EQ(model->frameworkReserved, 0);
    EXPECT_EQ(model->analogGainIsConstant, 1.0f);
    EXPECT_EQ(model->isFlat, 0);
    EXPECT_EQ(model->gammaControls.gammaCount, 14);
}

// Every call in the table is refused. Comparing customA against the copy taken before them proves
// that no refused call leaves a partial write behind.
TEST(EffectManager, IndexSettersCheckTheirBoundFirst)
{
    auto model = makeModel();
    struct Case
    {
        std::function<void(EffectManager&)> call;
        std::string expected;
    };
    // With the default synthetic camera these indices all lie past their lists; for gamut, 13 is
    // one past the last valid index, 12.
    const Case cases[] = {
        {[](EffectManager& m) { m.setColorScienceVersionIndex(2, DecodeUsing::CustomA); },
         "Function setColorScienceVersionIndex : 2 index input is not in bounds"},
        {[](EffectManager& m) { m.setGamutIndex(13, DecodeUsing::CustomA); },
         "Function setGamutIndex : index 13 input is not in bounds"},
        {[](EffectManager& m) { m.setISOIndex(30, DecodeUsing::CustomA); },
         "Function setISOIndex : index 30 input is not in bounds"},
        // The bound comes before the source: a bad index on a non-Custom source reports the index.
        {[](EffectManager& m) { m.setISOIndex(5, DecodeUsing::CameraMetadata); },
         "Function setISOIndex : index 5 input is not in bounds"},
    };
    const DecodeParams before = model->customA;
    for (const Case& c : cases)
        EXPECT_EQ(errorOf([&] { c.call(*model); }), c.expected);
    EXPECT_EQ(model->customA, before);
}

// Sources 0 and 1 are BRAW Default and Camera Metadata, and 4 lies past the last known source;
// each is refused with its number printed in the message.
TEST(EffectManager, SettersRefuseNonCustomSources)
{
    auto model = makeModel();
    struct Case
    {
        std::function<void(EffectManager&, DecodeUsing)> call;
        std::string name;
    };
    const Case cases[] = {
        {[](EffectManager& m, DecodeUsing d) { m.setColorScienceVersionIndex(0, d); },
         "setColorScienceVersionIndex"},
        {[](EffectManager& m, DecodeUsing d) { m.setGamutIndex(0, d); }, "setGamutIndex"},
        {[](EffectManager& m, DecodeUsing d) { m.setGamutCompressionEnabled(1, d); },
         "setGamutCompressionEnabled"},
        {[](EffectManager& m, DecodeUsing d) { m.setISOIndex(0, d); }, "setISOIndex"},
        {[](EffectManager& m, DecodeUsing d) { m.setExposure(1.5f, d); }, "setExposure"},
        {[](EffectManager& m, DecodeUsing d) { m.setHighlightRecovery(1, d); }, "setHighlightRecovery"},
    };
    const DecodeParams camera = model->cameraMetadata;
    for (const Case& c : cases)
    {
        for (const uint32_t source : {0u, 1u, 4u})
        {
            EXPECT_EQ(errorOf([&] { c.call(*model, static_cast<DecodeUsing>(source)); }),
                      c.name + " - Impossible to use if decodeUsing (" + std::to_string(source) +
                          ") not Custom.");
        }
    }
    // The LUT setter words its refusal differently from the others ("setLutMode", "setter"), so it
    // is checked on its own.
    EXPECT_EQ(errorOf([&] { model->setLutModeValue(LutMode::Sidecar, DecodeUsing::CameraMetadata); }),
              "setLutMode - Impossible to use setter if decodeUsing (1) not Custom.");
    // Refused calls neither touch the camera block nor raise the gamma change flag.
    EXPECT_EQ(model->cameraMetadata, camera);
    EXPECT_EQ(model->gammaControls.gammaControlsChanged, 0);
}

// The DecodeParams literal lists the fields in the order the setters are called: color science,
// gamut, gamut compression, ISO, exposure, highlight recovery, LUT mode.
TEST(EffectManager, SettersWriteTheChosenCustomSource)
{
    auto model = makeModel();
    model->setColorScienceVersionIndex(0, DecodeUsing::CustomB);
    model->setGamutIndex(12, DecodeUsing::CustomB);
    model->setGamutCompressionEnabled(0, DecodeUsing::CustomB);
    model->setISOIndex(4, DecodeUsing::CustomB);
    model->setExposure(-1.5f, DecodeUsing::CustomB);
    model->setHighlightRecovery(1, DecodeUsing::CustomB);
    model->setLutModeValue(LutMode::Sidecar, DecodeUsing::CustomB);
    EXPECT_EQ(model->customB, (DecodeParams{0, 12, 0, 4, -1.5f, 1, LutMode::Sidecar}));
    // makeModel fills CustomA from the camera metadata, so writing CustomB must leave that
    // equality in place.
    EXPECT_EQ(model->customA, model->cameraMetadata);
    // The gamma change flag goes up during this sequence, while the four per-field change flags
    // checked below stay at 0.
    EXPECT_EQ(model->gammaControls.gammaControlsChanged, 1);
    EXPECT_EQ(model->colorScienceChanged + model->gamutChanged + model->isoChanged + model->exposureChanged,
              0);
}

// BRAW Default answers with fixed values whatever the clip holds, Camera Metadata with the clip's
// own indices, and the Custom sources with what is stored.
TEST(EffectManager, GettersPerSource)
{
    auto model = makeModel();
    model->customA.isoIndex = 0x10003;
    EXPECT_EQ(model->getISOIndex(DecodeUsing::BRAWDefault), 0);
    EXPECT_EQ(model->getISOIndex(DecodeUsing::CameraMetadata), 2);
    // The stored 0x10003 comes back as 3, so the getter returns a narrower value than the field
    // holds.
    EXPECT_EQ(model->getISOIndex(DecodeUsing::CustomA), 3);
    EXPECT_EQ(model->getColorScienceVersionIndex(DecodeUsing::BRAWDefault), 0);
    EXPECT_EQ(model->getColorScienceVersionIndex(DecodeUsing::CustomB), 1);
    // Unknown sources, such as 4 or 9, throw rather than fall back to a default.
    EXPECT_EQ(errorOf([&] { model->getISOIndex(static_cast<DecodeUsing>(4)); }), "decodeUsing unknown");
    EXPECT_EQ(errorOf([&] { model->getColorScienceVersionIndex(static_cast<DecodeUsing>(9)); }),
              "decodeUsing unknown");
}

// setISOClosest picks the largest listed ISO not above the request, falling back to the first
// entry when every entry is larger. With the list 200, 400, 800, 1600: 700 gives 400, 3200 gives
// 1600, an exact 800 stays 800, and both 100 and 0 give 200.
TEST(EffectManager, ISOClosestPicksTheLargestNotAbove)
{
    SyntheticCamera camera;
    camera.isoList = {200, 400, 800, 1600};
    auto model = makeModel(0, camera);
    const std::pair<uint32_t, uint32_t> cases[] = {
        {700, 400}, {100, 200}, {3200, 1600}, {800, 800}, {0, 200}};
    for (const auto& [requested, expected] : cases)
    {
        model->setISOClosest(requested, DecodeUsing::CustomA);
        EXPECT_EQ(model->isoValues[model->customA.isoIndex], expected) << requested;
    }
    // With an empty list the search yields index 0, which setISOIndex then rejects as out of
    // bounds.
    SyntheticCamera noIso;
    noIso.isoList.clear();
    auto empty = makeModel(0, noIso);
    EXPECT_EQ(errorOf([&] { empty->setISOClosest(800, DecodeUsing::CustomA); }),
              "Function setISOIndex : index 0 input is not in bounds");
}

// The table is read as follows. When applyLut is 0, or when no LUT is available, the result is
// Disabled. With both LUTs available, index 0 means Embedded and 1 means Sidecar. When only the
// sidecar LUT is available, index 0 means Sidecar. Any other index fails, and the message names
// which LUTs were available.
TEST(EffectManager, LutModeFromTheTwoLutParameters)
{
    struct Case
    {
        uint8_t embedded;
        uint8_t sidecar;
        uint8_t applyLut;
        uint16_t index;
        LutMode expected;
        std::wstring failure;
    };
    const Case cases[] = {
        {1, 1, 0, 1, LutMode::Disabled, L""},
        {0, 0, 1, 0, LutMode::Disabled, L""},
        {1, 1, 1, 0, LutMode::Embedded, L""},
        {1, 1, 1, 1, LutMode::Sidecar, L""},
        {1, 1, 1, 5, LutMode::Sidecar,
         L"Lut Origin Index has a strange value (Embedded and Sidecar available) : 5"},
        {1, 0, 1, 0, LutMode::Embedded, L""},
        {1, 0, 1, 1, LutMode::Sidecar, L"Lut Origin Index has a strange value (Embedded available only) : 1"},
        {0, 1, 1, 0, LutMode::Sidecar, L""},
        {0, 1, 1, 2, LutMode::Sidecar, L"Lut Origin Index has a strange value (Sidecar available only) : 2"},
    };
    EffectManager model;
    for (const Case& c : cases)
    {
        model.embeddedLutAvailable = c.embedded;
        model.sidecarLutAvailable = c.sidecar;
        // A failed result leaves the mode as it came in.
        LutMode mode = LutMode::Sidecar;
        // The status carries a failed flag and a wide message; a success leaves the message empty.
        const ResultStatus status = model.getLutModeFromGUI(mode, c.applyLut, c.index);
        EXPECT_EQ(mode, c.expected) << int(c.embedded) << int(c.sidecar) << int(c.applyLut) << c.index;
        EXPECT_EQ(status.failed, c.failure.empty() ? 0 : 1);
        EXPECT_EQ(std::wstring(status.message), c.failure);
    }
}

class EffectManagerLogged : public corvanta::test::LoggedTest
{
};

// Unlike getLutModeFromGUI, setLutMode stores Disabled when the index is strange. Traced: (1, 5)
// with both LUTs gives Disabled; (1, 1) with embedded only gives Disabled; (1, 0) with sidecar
// only gives Sidecar; applyLut 0 gives Disabled.
TEST_F(EffectManagerLogged, SetLutModeStoresDisabledAfterAStrangeIndex)
{
    auto model = makeModel();
    model->embeddedLutAvailable = 1;
    model->sidecarLutAvailable = 1;
    model->customB.lutMode = LutMode::Embedded;
    model->setLutMode(1, 5, DecodeUsing::CustomB);
    EXPECT_EQ(model->customB.lutMode, LutMode::Disabled);
    model->sidecarLutAvailable = 0;
    model->setLutMode(1, 1, DecodeUsing::CustomB);
    EXPECT_EQ(model->customB.lutMode, LutMode::Disabled);
    model->embeddedLutAvailable = 0;
    model->sidecarLutAvailable = 1;
    model->setLutMode(1, 0, DecodeUsing::CustomB);
    EXPECT_EQ(model->customB.lutMode, LutMode::Sidecar);
    model->setLutMode(0, 1, DecodeUsing::CustomB);
    EXPECT_EQ(model->customB.lutMode, LutMode::Disabled);

    const std::string log = logText();
    // The request is logged before it is judged, and the strange-index failures go out at error
    // level.
    EXPECT_NE(log.find("Setting LUT Mode : 1, 5"), std::string::npos);
    EXPECT_NE(log.find("ERR  |"), std::string::npos);
    EXPECT_NE(log.find("Lut Origin Index has a strange value (Embedded and Sidecar available) : 5"),
              std::string::npos);
    EXPECT_NE(log.find("Lut Origin Index has a strange value (Embedded available only) : 1"),
              std::string::npos);
}

// The bound check runs before the log write, so a refused index leaves the log length unchanged,
// while an accepted one logs its index.
TEST_F(EffectManagerLogged, RefusedIndexSetterWritesNoLine)
{
    auto model = makeModel();
    const size_t before = logText().size();
    EXPECT_THROW(model->setISOIndex(30, DecodeUsing::CustomA), std::runtime_error);
    EXPECT_EQ(logText().size(), before);
    model->setISOIndex(1, DecodeUsing::CustomA);
    EXPECT_NE(logText().find("Setting ISO index : 1"), std::string::npos);
}

// The text lookup is case-sensitive, so lower-case "embedded" falls back to Disabled and is
// logged. The reverse lookup throws on an unknown enum value instead of falling back.
TEST_F(EffectManagerLogged, UnknownLutTextGivesDisabled)
{
    EXPECT_EQ(getLutModeEnumFromStr(L"Sidecar"), LutMode::Sidecar);
    EXPECT_EQ(getLutModeEnumFromStr(L"embedded"), LutMode::Disabled);
    EXPECT_NE(logText().find("getLutModeEnumFromStr - in_lutWstr unknown !"), std::string::npos);
    EXPECT_EQ(getLutModeStrFromEnum(LutMode::Embedded), L"Embedded");
    EXPECT_EQ(errorOf([] { getLutModeStrFromEnum(static_cast<LutMode>(9)); }), "GUI Lut Mode unknown");
}

// The names come in the order of the DecodeUsing values 0 to 3, matching the numbers printed in
// the refusal messages.
TEST(EffectManager, DecodeUsingNamesInTableOrder)
{
    EXPECT_EQ(getDecodeUsingNames(),
              (std::vector<std::wstring>{L"BRAW Default", L"Camera Metadata", L"Custom A", L"Custom B"}));
}

// The change flag goes up only when the index actually changes and the second argument is true.
// Traced: 3 to 3 with true leaves 0, 3 to 2 with false leaves 0, and 2 to 3 with true gives 1.
TEST(EffectManager, DecodeUsingChangeFlag)
{
    EffectManager model;
    model.decodeUsing = 3;
    model.setDecodeUsingIndex(3, true);
    EXPECT_EQ(model.decodeUsingChanged, 0);
    model.setDecodeUsingIndex(2, false);
    EXPECT_EQ(model.decodeUsingChanged, 0);
    model.setDecodeUsingIndex(3, true);
    EXPECT_EQ(model.decodeUsingChanged, 1);
    // No range check is applied here: 77 is stored as given.
    model.setDecodeUsingIndex(77, false);
    EXPECT_EQ(model.decodeUsing, 77);
}

// The lookup setters report a missing value by returning false and leave the stored index as it
// was. The gamut lookup accepts the lower-case "rec.709".
TEST(EffectManager, LookupSettersReportMissingValues)
{
    auto model = makeModel();
    EXPECT_TRUE(model->setColorScienceVersion(3, DecodeUsing::CustomA));
    EXPECT_FALSE(model->setColorScienceVersion(4, DecodeUsing::CustomA));
    EXPECT_EQ(model->customA.colorScienceIndex, 0);
    EXPECT_TRUE(model->setGamut(u"rec.709", DecodeUsing::CustomA));
    EXPECT_FALSE(model->setGamut(u"V-Gamut", DecodeUsing::CustomA));
    EXPECT_EQ(model->customA.gamutIndex, 9);
}

// The file name is whatever follows the last '/' or '\\', and the two separators may be mixed. A
// path with no separator, or one ending in a separator, gives an empty name.
TEST(EffectManager, ClipFileName)
{
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"C:\\Clips\\A001.braw", L"A001.braw"},
        {L"/clips/day1/A001.braw", L"A001.braw"},
        {L"C:\\Clips/day1\\A001.braw", L"A001.braw"},
        {L"A001.braw", L""},
        {L"/clips/day1/", L""},
    };
    EffectManager model;
    for (const auto& [path, expected] : cases)
    {
        setFieldText(model.clipPath, std::wstring_view(path));
        EXPECT_EQ(model.getClipFileName(), expected) << std::string(path.begin(), path.end());
    }
}
