#include "CV_Presets_Manager.h"
#include "EffectManager.h"
#include "RecordText.h"
#include "SyntheticCamera.h"
#include "cvUtils.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using corvanta::records::setFieldText;
using corvanta::test::makeInitData;
using corvanta::test::readFile;
using corvanta::test::SyntheticCamera;
using corvanta::test::writeFile;

class ModelPresets : public corvanta::test::LoggedTest
{
protected:
    void SetUp() override
    {
        LoggedTest::SetUp();
        initProductInfo();
        CV_Presets_Manager::init();
        m_model = makeModel({});
    }
    void TearDown() override
    {
        presetList.clear();
        LoggedTest::TearDown();
    }
    std::unique_ptr<EffectManager> makeModel(const SyntheticCamera& camera)
    {
        auto model = std::make_unique<EffectManager>();
        model->initFromImporter(12, *makeInitData(camera));
        setFieldText(model->sidecarPath, sidecar().wstring());
        return model;
    }
    fs::path sidecar() const { return profile() / "A001_C001.sidecar"; }
    fs::path presetFile(int index) const { return fs::path(presetList[static_cast<size_t>(index)].path); }

    std::unique_ptr<EffectManager> m_model;
};

TEST_F(ModelPresets, PresetIndexOutsideTheListIsRefused)
{
    for (const int32_t index : {20, -1})
    {
        const auto before = std::make_unique<EffectManager>(*m_model);
        for (const ResultStatus& status :
             {m_model->loadPresetFileValues(index), m_model->savePresetFileValues(index)})
        {
            EXPECT_EQ(status.failed, 1);
            EXPECT_EQ(std::wstring(status.message),
                      L"Loading Preset has wrong index : " + std::to_wstring(index));
        }
        EXPECT_EQ(std::memcmp(m_model.get(), before.get(), sizeof(EffectManager)), 0);
    }
}

TEST_F(ModelPresets, MissingPresetIsNotAppliedAndTheUserIsTold)
{
    presetList[6].clipAttributes.colorScienceVersion = 4;
    presetList[6].mask = kAllRawParamsMask;
    const DecodeParams before = m_model->customA;
    const ResultStatus status = m_model->loadPresetFileValues(6);
    EXPECT_EQ(status.failed, 0);
    EXPECT_EQ(status.ok, 1);
    EXPECT_EQ(std::wstring(status.message), L"Preset file does not exist - You need to save it first");
    EXPECT_EQ(m_model->decodeUsing, 2) << "loading switches to Custom A first";
    EXPECT_EQ(m_model->decodeUsingChanged, 1);
    EXPECT_EQ(m_model->customA, before);
}

TEST_F(ModelPresets, SavedPresetLoadsIntoTheOtherSource)
{
    m_model->setDecodeUsingIndex(2, false);
    m_model->setGamutIndex(6, DecodeUsing::CustomA);
    m_model->setISOIndex(4, DecodeUsing::CustomA);
    m_model->setExposure(1.25f, DecodeUsing::CustomA);
    m_model->whiteBalanceControls.setCustomWhiteBalanceValues(DecodeUsing::CustomA, 4100, -30, false);
    ASSERT_EQ(m_model->savePresetFileValues(3).failed, 0);
    EXPECT_EQ(presetList[3].mask, kAllRawParamsMask);
    EXPECT_EQ(presetList[3].fileExists, 1);
    EXPECT_EQ(CV_Presets_Manager::getPresetNames()[3], "#4 - Untitled Preset");

    m_model->setDecodeUsingIndex(3, false);
    const ResultStatus status = m_model->loadPresetFileValues(3);
    EXPECT_EQ(status.failed, 0) << getResultMessage(status);
    EXPECT_EQ(m_model->customB.gamutIndex, 6);
    EXPECT_EQ(m_model->customB.isoIndex, 4u);
    EXPECT_EQ(m_model->customB.exposure, 1.25f);
    EXPECT_EQ(m_model->whiteBalanceControls.customBPresetIndex, 7);
    EXPECT_EQ(m_model->whiteBalanceControls.customBValues, (WBValues{4100, -30}));
    EXPECT_NE(logText().find("New State after Preset loading : "), std::string::npos);
}

TEST_F(ModelPresets, ClipWithoutLutSavesNoLutBit)
{
    SyntheticCamera camera;
    camera.embeddedLut = 0;
    camera.sidecarLut = 0;
    m_model = makeModel(camera);
    ASSERT_EQ(m_model->savePresetFileValues(0).failed, 0);
    EXPECT_EQ(presetList[0].mask, kRawParamsWithoutLutMask);
}

TEST_F(ModelPresets, FailedSaveDoesNotMarkTheSlotSaved)
{
    fs::create_directories(presetFile(1) / "occupied");
    const ResultStatus status = m_model->savePresetFileValues(1);
    EXPECT_EQ(status.failed, 1);
    EXPECT_EQ(std::wstring(status.message), L"Impossible to write Preset to disk");
    EXPECT_EQ(presetList[1].fileExists, 0);
    EXPECT_EQ(CV_Presets_Manager::getPresetNames()[1], "#2 - No Preset");
}

TEST_F(ModelPresets, SidecarPairChoosesTheWhiteBalancePreset)
{
    struct Case
    {
        uint32_t kelvin;
        int16_t tint;
        uint16_t preset;
    };
    // The synthetic camera shot at 5600 K, tint 3.
    const Case cases[] = {{6500, 10, 2}, {5500, 10, 1}, {5500, 0, 6}, {5600, 3, 0}, {4000, 7, 7}};
    for (const Case& c : cases)
    {
        writeFile(sidecar(), "{\"white_balance_kelvin\": {\"t\": " + std::to_string(c.kelvin) +
                                 "}, \"white_balance_tint\": {\"t\": " + std::to_string(c.tint) + "}}");
        m_model->setDecodeUsingIndex(2, false);
        const ResultStatus status = m_model->loadSidecarFile();
        EXPECT_EQ(status.failed, 0) << getResultMessage(status);
        EXPECT_EQ(m_model->whiteBalanceControls.customAPresetIndex, c.preset) << c.kelvin << "/" << c.tint;
    }
    EXPECT_EQ(m_model->whiteBalanceControls.customAValues, (WBValues{4000, 7}));
}

TEST_F(ModelPresets, SidecarCodesBecomeMessagesForTheUser)
{
    struct Case
    {
        const char* content; // null: no file; "/": a folder in its place
        uint8_t failed;
        std::wstring message;
    };
    const Case cases[] = {
        {nullptr, 0, L"Impossible to load sidecar - No sidecar found at " + sidecar().wstring()},
        {"{\"iso\": ", 1,
         L"Sidecar has JSON syntax irregularities.\n Try to save Sidecar to check usual syntax."},
        {"{\"iso\": \"800\"}", 1,
         L"Sidecar doesn't have the right BRAW syntax.\n Try to save Sidecar to check the type of each "
         L"parameter."},
        {"/", 1,
         L"Sidecar is present but impossible to read it.\n Another application has control on it or Admin "
         L"mode is "
         L"required to read the file."},
    };
    for (const Case& c : cases)
    {
        fs::remove_all(sidecar());
        if (c.content != nullptr && std::string(c.content) == "/")
            fs::create_directory(sidecar());
        else if (c.content != nullptr)
            writeFile(sidecar(), c.content);
        auto model = makeModel({});
        const DecodeParams before = model->customA;
        const ResultStatus status = model->loadSidecarFile();
        EXPECT_EQ(status.failed, c.failed);
        EXPECT_EQ(status.ok, c.failed == 0 ? 1 : 0);
        EXPECT_EQ(std::wstring(status.message), c.message);
        EXPECT_EQ(model->decodeUsing, 2);
        EXPECT_EQ(model->customA, before);
    }
}

TEST_F(ModelPresets, UpdateSidecarWritesTheCurrentSourceOrSaysWhyNot)
{
    m_model->setDecodeUsingIndex(0, false);
    ASSERT_EQ(m_model->writeSidecarFile().failed, 0);
    EXPECT_NE(readFile(sidecar()).find("\"viewing_gamma\": \"Blackmagic Design Film\""), std::string::npos);

    fs::remove(sidecar());
    fs::create_directory(sidecar());
    const ResultStatus status = m_model->writeSidecarFile();
    EXPECT_EQ(status.failed, 1);
    EXPECT_EQ(std::wstring(status.message),
              L"Unable to write the sidecar file.\n Admin mode may be required to "
              L"write the file on disk.\n Please try to open your Adobe Application "
              L"with Admin rights.");
}
