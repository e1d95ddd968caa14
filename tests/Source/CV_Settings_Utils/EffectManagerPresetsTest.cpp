/*
 * Drives the effect model through presets and sidecars. An EffectManager built from a synthetic
 * camera saves its current decode source to a preset slot or a sidecar, and loads either back into
 * whichever custom source is selected. Every refusal comes back as a ResultStatus whose message is
 * meant for the user. Each test starts from presets initialised in a temporary profile and a model
 * whose sidecar path points into it; the shared presetList is cleared afterwards. Values beyond
 * the clip's range are brought in with a warning, and the resulting record must flatten and
 * reopen.
 */
#include "CV_Presets_Manager.h"
#include "EffectManager.h"
#include "FlatEffectData.h"
#include "JsonFile.h"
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
        // Presets are initialised before the model so presetList has its slots when a test indexes
        // it.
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
        // The sidecar path is pointed into the temporary profile, so tests may write, replace or
        // remove it.
        setFieldText(model->sidecarPath, sidecar().wstring());
        return model;
    }
    fs::path sidecar() const { return profile() / "A001_C001.sidecar"; }
    // Uses the path init gave the slot, so it matches the file the manager reads and writes.
    fs::path presetFile(int index) const { return fs::path(presetList[static_cast<size_t>(index)].path); }

    std::unique_ptr<EffectManager> m_model;
};

TEST_F(ModelPresets, PresetIndexOutsideTheListIsRefused)
{
    // 20 is one past the last of the 20 slots, and -1 is below the first. Load and save refuse
    // both with the same message.
    for (const int32_t index : {20, -1})
    {
        // The copy is taken before the calls; the memcmp afterwards shows that neither call
        // changed a byte of the model.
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
    // Slot 6 gets values in memory only. With no file on disk, none of them may reach customA.
    presetList[6].clipAttributes.colorScienceVersion = 4;
    presetList[6].mask = kAllRawParamsMask;
    const DecodeParams before = m_model->customA;
    const ResultStatus status = m_model->loadPresetFileValues(6);
    // A missing file is not a failure: ok stays 1 with the message, although the source has
    // already switched.
    EXPECT_EQ(status.failed, 0);
    EXPECT_EQ(status.ok, 1);
    EXPECT_EQ(std::wstring(status.message), L"Preset file does not exist - You need to save it first");
    EXPECT_EQ(m_model->decodeUsing, 2) << "loading switches to Custom A first";
    EXPECT_EQ(m_model->decodeUsingChanged, 1);
    EXPECT_EQ(m_model->customA, before);
}

TEST_F(ModelPresets, SavedPresetLoadsIntoTheOtherSource)
{
    // The save is made from source 2 (Custom A) and the load from source 3, so the values land in
    // customB.
    m_model->setDecodeUsingIndex(2, false);
    m_model->setGamutIndex(6, DecodeUsing::CustomA);
    m_model->setISOIndex(4, DecodeUsing::CustomA);
    m_model->setExposure(1.25f, DecodeUsing::CustomA);
    // The pair 4100/-30 loads back into customB as white balance preset index 7 with the same
    // pair.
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

// A preset holds only an ISO of the clip: the last of its list is saved, an index one past it (a zero entry
// of the list's room) is refused and writes nothing.
TEST_F(ModelPresets, PresetKeepsOnlyAnIsoOfTheClipsList)
{
    m_model->setDecodeUsingIndex(2, false);
    const uint32_t last = m_model->isoCount - 1u;
    ASSERT_LT(m_model->isoCount, kIsoCapacity);
    m_model->customA.isoIndex = last;
    ASSERT_EQ(m_model->savePresetFileValues(2).failed, 0);
    // The preset stores the ISO value found at the index, not the index.
    EXPECT_EQ(presetList[2].frameAttributes.iso, m_model->isoValues[last]);
    m_model->customA.isoIndex = last + 1;
    const ResultStatus status = m_model->savePresetFileValues(4);
    EXPECT_EQ(status.failed, 1);
    EXPECT_EQ(std::wstring(status.message), L"Preset not saved : its ISO is not one of the clip's");
    // The refusal comes before any write, so slot 4 gets neither a file nor the saved flag.
    EXPECT_FALSE(fs::exists(presetFile(4)));
    EXPECT_EQ(presetList[4].fileExists, 0);
}

TEST_F(ModelPresets, ClipWithoutLutSavesNoLutBit)
{
    SyntheticCamera camera;
    // With neither an embedded nor a sidecar LUT, the saved mask leaves out the LUT bit.
    camera.embeddedLut = 0;
    camera.sidecarLut = 0;
    m_model = makeModel(camera);
    ASSERT_EQ(m_model->savePresetFileValues(0).failed, 0);
    EXPECT_EQ(presetList[0].mask, kRawParamsWithoutLutMask);
}

TEST_F(ModelPresets, FailedSaveDoesNotMarkTheSlotSaved)
{
    // A folder with a child at slot 1's path makes the write fail; the slot must keep its No
    // Preset name.
    fs::create_directories(presetFile(1) / "occupied");
    const ResultStatus status = m_model->savePresetFileValues(1);
    EXPECT_EQ(status.failed, 1);
    EXPECT_EQ(std::wstring(status.message), L"Impossible to write Preset to disk : Impossible to write " +
                                                presetFile(1).wstring() + L" : it is not a regular file");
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
    // The same model is reused, and source 2 is set before each load so the sidecar goes into
    // Custom A. The last case's own pair is checked after the loop.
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
    // The outer object adds one level to kMaxJsonDepth arrays, so the depth is kMaxJsonDepth + 1.
    const std::string tooDeep =
        "{\"otherApp\": " + std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']') + "}";
    const Case cases[] = {
        {nullptr, 0, L"Impossible to load sidecar - No sidecar found at " + sidecar().wstring()},
        {"{\"iso\": ", 1,
         L"Sidecar has JSON syntax irregularities.\n Try to save Sidecar to check usual syntax."},
        // Valid JSON: the message says what the reader does not take, not that the syntax is wrong.
        {"{\"otherApp\": 1e400, \"iso\": {\"01:00:00:00\": 1600}}", 1,
         L"Sidecar cannot be read : it holds a number beyond the range of a double.\n Its JSON syntax is "
         L"valid, but no value of it can be taken."},
        {tooDeep.c_str(), 1,
         L"Sidecar cannot be read : it holds more than 256 levels of nesting.\n Its JSON syntax is valid, "
         L"but "
         L"no value of it can be taken."},
        {"{\"iso\": \"800\"}", 1,
         L"Sidecar doesn't have the right BRAW syntax.\n Try to save Sidecar to check the type of each "
         L"parameter.\n \"iso\" holds \"800\" where an object of one value per timecode is expected"},
        {"/", 1,
         L"Sidecar is present but impossible to read it.\n Another application has control on it or Admin "
         L"mode is "
         L"required to read the file."},
    };
    for (const Case& c : cases)
    {
        // remove_all also clears a folder that a previous case left where the sidecar goes.
        fs::remove_all(sidecar());
        if (c.content != nullptr && std::string(c.content) == "/")
            fs::create_directory(sidecar());
        else if (c.content != nullptr)
            writeFile(sidecar(), c.content);
        // A fresh model per case gives the customA to compare against. No case, failed or not, may
        // change the source or its values.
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
    // From source 0 the sidecar is written, and the gamma entry read back shows its values
    // arrived.
    m_model->setDecodeUsingIndex(0, false);
    ASSERT_EQ(m_model->writeSidecarFile().failed, 0);
    EXPECT_NE(readFile(sidecar()).find("\"viewing_gamma\": \"Blackmagic Design Film\""), std::string::npos);

    // A refusal says what was refused; the hint about rights is left for a failure nothing explains.
    fs::remove(sidecar());
    fs::create_directory(sidecar());
    ResultStatus status = m_model->writeSidecarFile();
    EXPECT_EQ(status.failed, 1);
    EXPECT_EQ(std::wstring(status.message),
              L"Unable to write the sidecar file.\n The sidecar exists but cannot be read (it is no regular "
              L"file or may not be read); it is left as it is : " +
                  sidecar().wstring());

    fs::remove(sidecar());
    writeFile(sidecar(), "{}");
    // A read-only sidecar is refused with its own reason, and its content stays "{}".
    fs::permissions(sidecar(), fs::perms(0444));
    status = m_model->writeSidecarFile();
    EXPECT_EQ(std::wstring(status.message), L"Unable to write the sidecar file.\n Impossible to write " +
                                                sidecar().wstring() +
                                                L" : the file is read-only for this user");
    EXPECT_EQ(readFile(sidecar()), "{}");

    fs::permissions(sidecar(), fs::perms(0644));
    // The sidecar is made one byte over the limit, so the write is refused by size before any
    // merge.
    fs::resize_file(sidecar(), kMaxJsonFileBytes + 1);
    status = m_model->writeSidecarFile();
    EXPECT_EQ(std::wstring(status.message),
              L"Unable to write the sidecar file.\n The sidecar is larger than 64 "
              L"MiB; it is left as it is : " +
                  sidecar().wstring());
}

// A sidecar path cut to fit its field would name another file, which an update would merge into.
TEST_F(ModelPresets, ClipPathTooLongForItsSidecarPath)
{
    SyntheticCamera camera;
    auto data = makeInitData(camera);
    // 1023 characters in folders of 200, as no name may pass 255 bytes.
    std::wstring folder = profile().wstring();
    // Folders of 200 are added while room remains for the file name. The name is then padded to
    // make 1023 characters, the 6 being the slash and ".braw".
    while (folder.size() + 201 < 1013)
        folder += L"/" + std::wstring(200, L'd');
    fs::create_directories(folder);
    const std::wstring clip = folder + L"/" + std::wstring(1023 - folder.size() - 6, L'c') + L".braw";
    ASSERT_EQ(clip.size(), 1023u);
    setFieldText(data->filepath, clip);
    // Swapping "braw" for "sidecar" makes 1026 characters. Cut to 1023 it would read ".side", so
    // this unrelated file must come through write and load untouched.
    writeFile(fs::path(clip.substr(0, clip.size() - 4) + L"side"), "{\"unrelated\": 1}");
    EffectManager model;
    model.initFromImporter(12, *data);
    EXPECT_EQ(corvanta::records::fieldToWide(model.clipPath), clip);
    EXPECT_EQ(corvanta::records::fieldToWide(model.sidecarPath), L"");
    const std::wstring message =
        L"This clip has no sidecar path: the clip's path is too long for the path of its sidecar.";
    EXPECT_EQ(std::wstring(model.writeSidecarFile().message), message);
    EXPECT_EQ(std::wstring(model.loadSidecarFile().message), message);
    EXPECT_EQ(readFile(fs::path(clip.substr(0, clip.size() - 4) + L"side")), "{\"unrelated\": 1}");

    // Eight characters shorter plus ".braw" gives 1020 characters, whose sidecar path is exactly
    // 1023 and is kept.
    const std::wstring fitting = clip.substr(0, clip.size() - 8) + L".braw";
    setFieldText(data->filepath, fitting);
    model.initFromImporter(12, *data);
    EXPECT_EQ(corvanta::records::fieldToWide(model.sidecarPath),
              fitting.substr(0, fitting.size() - 4) + L"sidecar");
}

// A sidecar or preset may hold values the clip cannot take. They are brought within reach with a warning that
// says so: the record the model then stores must open again, where a value beyond the clip's range is
// refused.
TEST_F(ModelPresets, ValuesBeyondTheClipAreBroughtInAndTheStoredRecordReopens)
{
    struct Case
    {
        const char* name;
        std::string values; // the per-frame keys, as a sidecar holds them
        WBValues stored;
        float exposure;
        const wchar_t* warning;
    };
    const auto frameKeys = [](const std::string& kelvin, const std::string& tint, const std::string& exposure)
    {
        return "\"exposure\": {\"01:00:00:00\": " + exposure +
               "},\n    \"white_balance_kelvin\": {\"01:00:00:00\": " + kelvin +
               "},\n    \"white_balance_tint\": {\"01:00:00:00\": " + tint + "}";
    };
    // Tint 2000 becomes 150, Kelvin 90000 becomes 50000, 1200 rises to 2000 and tint -32768 to
    // -150, and any exposure beyond range becomes 64.
    const Case cases[] = {
        {"TintBeyond",
         frameKeys("5600", "2000", "0.5"),
         {5600, 150},
         0.5f,
         L"Tint (2000) out of range, set to 150"},
        {"KelvinBeyond",
         frameKeys("90000", "-12", "0.5"),
         {50000, -12},
         0.5f,
         L"ColorTemp (90000) out of range, set to 50000"},
        {"BothBelow",
         frameKeys("1200", "-32768", "0.5"),
         {2000, -150},
         0.5f,
         L"ColorTemp (1200) out of range, set to 2000"},
        {"ExposureAbsurd", frameKeys("5600", "10", "1e30"), {5600, 10}, 64.0f, L"Exposure set to 64.000000"},
        // Said in a short form, where "%f" gives the largest float 39 digits.
        {"ExposureAtTheFloatsLimit",
         frameKeys("5600", "10", "3.4028234663852886e38"),
         {5600, 10},
         64.0f,
         L"Exposure (3.4028235e+38) out of range -"},
        // The last value said with six decimals, and the first said in the short form.
        {"ExposureJustUnderAMillion",
         frameKeys("5600", "10", "999999"),
         {5600, 10},
         64.0f,
         L"Exposure (999999.000000) out of range -"},
        {"ExposureOfAMillion",
         frameKeys("5600", "10", "1e6"),
         {5600, 10},
         64.0f,
         L"Exposure (1e+06) out of range -"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Through a sidecar, and through a preset that applies its Custom white balance.
        writeFile(sidecar(), "{\n    " + c.values + "\n}\n");
        writeFile(presetFile(5),
                  "{\n    \"cv_exposure_active\": 1,\n    \"cv_white_balance_kelvin_active\": 1,\n    "
                  "\"cv_white_balance_tint_active\": 1,\n    " +
                      c.values + ",\n    \"cv_wbPreset_active\": 1,\n    \"cv_wbPreset\": \"Custom\"\n}\n");
        for (const bool fromPreset : {false, true})
        {
            // A fresh model per source, so one load can't leave values for the other.
            auto model = makeModel({});
            const ResultStatus status =
                fromPreset ? model->loadPresetFileValues(5) : model->loadSidecarFile();
            EXPECT_EQ(status.failed, 0) << fromPreset;
            EXPECT_EQ(status.ok, 1) << "a warning";
            EXPECT_NE(std::wstring(status.message).find(c.warning), std::wstring::npos) << status.message;
            EXPECT_EQ(model->whiteBalanceControls.customAValues, c.stored) << fromPreset;
            EXPECT_EQ(model->customA.exposure, c.exposure) << fromPreset;

            // The model with brought-in values is flattened and read into a new model. The record
            // must open without failure and keep the stored pair.
            const FlatEffectData record = flattenEffectData(*model);
            auto reopened = makeModel({});
            const ResultStatus reopenedStatus = unflatEffectData(*reopened, record);
            EXPECT_EQ(reopenedStatus.failed, 0) << reopenedStatus.message;
            EXPECT_EQ(reopened->whiteBalanceControls.customAValues, c.stored) << fromPreset;
        }
    }
}

// A refused value is named with what it held, so the user can find it in a file of hundreds of lines.
TEST_F(ModelPresets, RefusalsNameTheKeyAndTheValueRead)
{
    const struct
    {
        const char* content;
        std::wstring problem;
    } cases[] = {
        {R"({"white_balance_tint": {"01:00:00:00": 40000}})",
         L"\"white_balance_tint\" holds 40000 where a whole number from -32768 to 32767 is expected"},
        {R"({"white_balance_kelvin": {"01:00:00:00": -5600}})",
         L"\"white_balance_kelvin\" holds -5600 where a whole number from 0 to 4294967295 is expected"},
        {R"({"viewing_bmdgen": 65540})",
         L"\"viewing_bmdgen\" holds 65540 where a whole number from 0 to 65535 is expected"},
        {R"({"iso": 1600})", L"\"iso\" holds 1600 where an object of one value per timecode is expected"},
        {R"({"iso": {}})",
         L"\"iso\" holds an empty object where a whole number from 0 to 4294967295 is expected"},
        {R"({"viewing_gamma": 7, "iso": "800"})",
         L"\"viewing_gamma\" holds 7 where a text in UTF-8 is expected"},
        {R"({"exposure": {"t": "a value far longer than any the message shows"}})",
         L"\"exposure\" holds \"a value far longer than any the... where a number is expected"},
    };
    for (const auto& c : cases)
    {
        writeFile(sidecar(), c.content);
        // The same content goes to the sidecar and to preset slot 7, so one problem text is
        // checked under both prefixes.
        writeFile(presetFile(7), c.content);
        auto model = makeModel({});
        const ResultStatus sidecarStatus = model->loadSidecarFile();
        EXPECT_EQ(sidecarStatus.failed, 1);
        EXPECT_EQ(
            std::wstring(sidecarStatus.message),
            L"Sidecar doesn't have the right BRAW syntax.\n Try to save Sidecar to check the type of each "
            L"parameter.\n " +
                c.problem);
        // The preset is loaded straight through the manager on slot 7, not through the model.
        const ResultStatus presetStatus = CV_Presets_Manager::loadPresetFile(presetList[7]);
        EXPECT_EQ(presetStatus.failed, 1);
        EXPECT_EQ(std::wstring(presetStatus.message),
                  L"This Preset File has irregularities - You should considere re-saving it : " + c.problem);
    }
}
