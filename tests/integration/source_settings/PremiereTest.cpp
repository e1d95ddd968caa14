// Premiere Pro end to end, in one simulated process: the importer imports the clip, the source-settings
// effect gets the clip's record from it through the host, and the settings the user changes in the effect
// become the prefs block the importer decodes the next frames with.
#include "EffectFixture.h"
#include "ParamLookup.h"
#include "PremiereProcess.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace corvanta::test;
using namespace hostsim;

namespace
{
constexpr size_t kIsoOffset = 328;
constexpr size_t kKelvinOffset = 332;
constexpr size_t kExposureOffset = 340;
constexpr const char* kOfflineText = "BRAW - An error happened in Importer - Could be caused by an offline "
                                     "braw media (no problem in that case)";
constexpr const char* kOutOfRangeText =
    "BRAW - unflatEffectData - Custom A : Color Temperature is out of the clip's range !";
constexpr const char* kOldDataText =
    "BRAW - Old data has been found. Please remove the Source clip from the project and import it again.";

uint32_t u32At(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

class PremiereSourceSettings : public EffectIntegrationTest
{
protected:
    void TearDown() override
    {
        if (m_process)
        {
            EXPECT_EQ(m_process->finish(), "");
        }
        m_process.reset();
        EffectIntegrationTest::TearDown();
    }

    // Premiere Pro with the importer and the effect, over a clip shot at ISO 1250 and 4300 K. The project's
    // rule holds throughout: the importer never points the effect's record pointer elsewhere.
    PremiereProcess& start(RecordPointerRule rule = RecordPointerRule::Keep, bool timecodeFails = false)
    {
        PremiereProcessOptions o;
        o.hostTimecodeFails = timecodeFails;
        o.pluginFolder = pluginFolder();
        o.clip = makeClip("A001.braw", {"--frames", "4", "--fps", "25", "--iso", "1250", "--kelvin", "4300"});
        o.pointerRule = rule;
        std::filesystem::create_directories(profile() / "root");
        o.importer.systemRoot = profile() / "root";
        m_process = std::make_unique<PremiereProcess>(std::move(o));
        EXPECT_TRUE(m_process->load()) << m_process->error() << m_process->journal().violationSummary();
        EXPECT_EQ(m_process->globalSetup(), PF_Err_NONE);
        return *m_process;
    }

    int32_t param(const std::string& name)
    {
        const int32_t index = findParam(m_process->effect(), *m_process->instance(), name);
        EXPECT_GT(index, 0) << name;
        return index;
    }

    PF_Err set(const std::string& name, const std::string& text)
    {
        const int32_t index = param(name);
        double value = 0;
        EXPECT_TRUE(parseParamValue(m_process->instance()->params[size_t(index)].def, text, value)) << text;
        return m_process->edit(index, value);
    }

    std::vector<uint8_t> frame0()
    {
        const HostFrame got = m_process->frame(0, m_process->fullFrame());
        EXPECT_EQ(got.result, imNoErr);
        EXPECT_TRUE(got.delivered);
        return got.pixels;
    }

    bool told(const std::string& text) const
    {
        for (const auto& m : m_process->effect().messages())
            if (m.text == text)
                return true;
        return false;
    }

    std::unique_ptr<PremiereProcess> m_process;
};

TEST_F(PremiereSourceSettings, SetupGetsTheClipsRecordFromTheImporterIntoTheEffectsOwnRecord)
{
    PremiereProcess& process = start();
    ASSERT_EQ(process.apply(), PF_Err_NONE);
    EXPECT_EQ(process.importerResults(), std::vector<int32_t>{imNoErr});
    ASSERT_NE(process.instance()->slot, nullptr);
    EXPECT_TRUE(process.effect().messages().empty());
    const auto pointer = process.journal().entries("bridge.pointer");
    ASSERT_EQ(pointer.size(), 1u);
    EXPECT_EQ(pointer.front().detail, "kept");
    // Camera Metadata: the camera's own values, which only the importer's record carries.
    const std::vector<uint8_t> prefs = process.prefs();
    ASSERT_EQ(prefs.size(), 540u);
    EXPECT_EQ(prefs[4], 0);
    EXPECT_EQ(u32At(prefs, kIsoOffset), 1250u);
    EXPECT_EQ(u32At(prefs, kKelvinOffset), 4300u);
}

TEST_F(PremiereSourceSettings, HostWithoutTheClipsTimecodeStillGetsTheClipsRecord)
{
    PremiereProcess& process = start(RecordPointerRule::Keep, true);
    EXPECT_EQ(process.apply(), PF_Err_NONE);
    EXPECT_EQ(process.importerResults(), std::vector<int32_t>{imNoErr});
    ASSERT_NE(process.instance()->slot, nullptr);
    EXPECT_EQ(u32At(process.prefs(), kIsoOffset), 1250u);
}

TEST_F(PremiereSourceSettings, ChangedOptionsReachTheImporterTheSameWay)
{
    PremiereProcess& process = start();
    ASSERT_EQ(process.apply(), PF_Err_NONE);
    process.importer().hooks().setModalWindow(
        [](int32_t, int32_t, uint8_t* changed)
        {
            *changed = 1;
            return 0;
        });
    EXPECT_EQ(process.effect().send(PF_Cmd_DO_DIALOG, *process.instance()), PF_Err_NONE);
    EXPECT_EQ(process.importerResults(), (std::vector<int32_t>{imNoErr, imNoErr}));
    const auto pointer = process.journal().entries("bridge.pointer");
    ASSERT_EQ(pointer.size(), 2u);
    EXPECT_EQ(pointer.back().detail, "kept");
    // The second command says what it is for: the importer reloads its options, not the clip's record.
    const auto command = process.journal().entries("bridge.purpose");
    ASSERT_FALSE(command.empty());
    EXPECT_EQ(command.front().detail, "init data");
    EXPECT_EQ(command.back().detail, "options changed");
    EXPECT_EQ(std::count_if(command.begin(), command.end(),
                            [](const auto& entry) { return entry.detail == "options changed"; }),
              1);
}

TEST_F(PremiereSourceSettings, TheOtherRuleWouldFlagTheImportersKeptPointer)
{
    PremiereProcess& process = start(RecordPointerRule::Redirect);
    process.journal().expectViolation("bridge.pointer_kept");
    ASSERT_EQ(process.apply(), PF_Err_NONE);
    EXPECT_EQ(process.journal().count("bridge.pointer_kept"), 1u);
}

struct ChangeCase
{
    const char* name;
    const char* param;
    bool custom; // the setting belongs to a Custom source
};
void PrintTo(const ChangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class PremiereSettingChange : public PremiereSourceSettings, public ::testing::WithParamInterface<ChangeCase>
{
};

TEST_P(PremiereSettingChange, ChangesTheNextFrameAndItsCacheKey)
{
    const ChangeCase& c = GetParam();
    PremiereProcess& process = start();
    ASSERT_EQ(process.apply(), PF_Err_NONE);
    if (c.custom)
    {
        ASSERT_EQ(set("Decode Using", "Custom A"), PF_Err_NONE);
    }
    const std::vector<uint8_t> prefsBefore = process.prefs();
    const std::vector<uint8_t> before = frame0();
    const size_t cachedBefore = process.importer().ppix().cachedFrames();
    ASSERT_EQ(frame0(), before); // the same settings: the host's cache or the same decode
    const int32_t index = param(c.param);
    const PF_ParamDef& def = process.instance()->params[size_t(index)].def;
    const double current = process.effect().paramValue(*process.instance(), index);
    const double changed = def.param_type == PF_Param_POPUP ? (current == 1 ? 2 : 1) : current + 1.5;
    ASSERT_EQ(process.edit(index, c.param == std::string("Color Temp") ? 3200 : changed), PF_Err_NONE);
    const std::vector<uint8_t> prefsAfter = process.prefs();
    EXPECT_NE(prefsAfter, prefsBefore);
    EXPECT_TRUE(std::equal(prefsAfter.begin(), prefsAfter.begin() + 4, prefsBefore.begin()));
    EXPECT_TRUE(std::equal(prefsAfter.begin() + 368, prefsAfter.end(), prefsBefore.begin() + 368));
    EXPECT_NE(frame0(), before);
    EXPECT_GT(process.importer().ppix().cachedFrames(), cachedBefore);
    EXPECT_TRUE(process.effect().messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Settings, PremiereSettingChange,
                         ::testing::Values(ChangeCase{"Iso", "ISO", true},
                                           ChangeCase{"WhiteBalance", "Color Temp", true},
                                           ChangeCase{"Exposure", "Exposure", true},
                                           ChangeCase{"Gamma", "Gamma", true},
                                           ChangeCase{"DecodeSource", "Decode Using", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PremiereSourceSettings, UnreachableImporterGivesTheOfflineText)
{
    PremiereProcess& process = start();
    process.setBridge(PremiereBridge::Unreachable);
    process.apply();
    EXPECT_TRUE(process.importerResults().empty());
    EXPECT_TRUE(told(kOfflineText));
    EXPECT_EQ(process.instance()->slot, nullptr);
}

TEST_F(PremiereSourceSettings, ImporterOnErrorGivesTheOfflineText)
{
    PremiereProcess& process = start();
    // The host asks for a clip the importer does not have (moved away since the import).
    process.clip().hostPath = u"\\\\?\\" + toUtf16((profile() / "moved.braw").string());
    process.apply();
    EXPECT_EQ(process.importerResults(), std::vector<int32_t>{imOtherErr});
    EXPECT_TRUE(told(kOfflineText));
    EXPECT_EQ(process.instance()->slot, nullptr);
}

// The clip's sidecar, edited while the project is open (ISO 3200, 3000 K, exposure +1.5), reloaded the way
// Premiere Pro sends the command: through the host, for the clip of the effect's instance.
enum class BeforeTheReload
{
    CameraMetadata,
    // The user set Custom A (exposure 0.5, 5000 K) and went back to Camera Metadata.
    CustomAOfTheUserHidden,
    // The same Custom A, still shown: Decode Using is not changed after the reload.
    CustomAOfTheUserShown,
};

struct SidecarReloadCase
{
    const char* name;
    BeforeTheReload before;
    // After the reload (and the switch to Custom A): Reset to Camera Metadata.
    bool resetToTheCamera;
    // After the reload the host sends the effect's commands for another clip the importer has open.
    bool anotherClipAnswers;
    // What Custom A then decodes with.
    const char* iso;
    double kelvin;
    double exposure;
};
void PrintTo(const SidecarReloadCase& c, std::ostream* os)
{
    *os << c.name;
}

class SidecarReloading : public PremiereSourceSettings
{
protected:
    PF_Err reloadSidecar()
    {
        writeFile(std::filesystem::path(m_process->clip().clip).replace_extension(".sidecar"),
                  R"({"iso": {"00:00:00:00": 3200}, "white_balance_kelvin": {"00:00:00:00": 3000},
                      "exposure": {"00:00:00:00": 1.5}})");
        std::vector<uint8_t> record(7408, 0);
        record[1] = 1; // reload the clip's sidecar
        record[3] = 1;
        void* pointer = record.data();
        const size_t sent = m_process->importerResults().size();
        const PF_Err err = m_process->effect().sourceSettingsCommand(*m_process->instance(), &pointer,
                                                                     int32_t(record.size()));
        EXPECT_EQ(m_process->importerResults().size(), sent + 1);
        EXPECT_EQ(m_process->importerResults().back(), imNoErr);
        return err;
    }
};

class PremiereSidecarReload : public SidecarReloading, public ::testing::WithParamInterface<SidecarReloadCase>
{
};

// The instance made before the reload follows the sidecar like one made after it: a Custom set that starts
// from the camera's values, or is reset to them, starts from the sidecar's and decodes as Camera Metadata
// does; a Custom set the user had set keeps the user's values. An answer that describes another clip is not
// taken, and the log says so.
TEST_P(PremiereSidecarReload, CustomAStartsFromTheReloadedCameraValues)
{
    const SidecarReloadCase& c = GetParam();
    const std::filesystem::path product = profile() / "AppData/Roaming/Dorunel/Corvanta";
    writeFile(product / "Corvanta_options.ini", "[General]\nlogging=INFO\n");
    PremiereProcess& process = start();
    ASSERT_EQ(process.apply(), PF_Err_NONE);
    if (c.before != BeforeTheReload::CameraMetadata)
    {
        ASSERT_EQ(set("Decode Using", "Custom A"), PF_Err_NONE);
        ASSERT_EQ(process.edit(param("Exposure"), 0.5), PF_Err_NONE);
        ASSERT_EQ(process.edit(param("Color Temp"), 5000), PF_Err_NONE);
    }
    if (c.before == BeforeTheReload::CustomAOfTheUserHidden)
    {
        ASSERT_EQ(set("Decode Using", "Camera Metadata"), PF_Err_NONE);
    }
    const std::vector<uint8_t> before = frame0();
    ASSERT_EQ(reloadSidecar(), PF_Err_NONE);
    std::unique_ptr<HostFile> another;
    if (c.anotherClipAnswers)
    {
        another = process.importer().openClip(
            makeClip("B001.braw", {"--frames", "4", "--fps", "25", "--iso", "800", "--kelvin", "5600"}));
        ASSERT_TRUE(another);
        process.clip().hostPath = another->hostPath;
    }
    // The reload changes what Camera Metadata decodes with, not a Custom A of the user's.
    ASSERT_EQ(frame0() == before, c.before == BeforeTheReload::CustomAOfTheUserShown);

    if (c.before != BeforeTheReload::CustomAOfTheUserShown)
    {
        ASSERT_EQ(set("Decode Using", "Custom A"), PF_Err_NONE);
    }
    if (c.resetToTheCamera)
    {
        ASSERT_EQ(process.edit(57, 1), PF_Err_NONE); // Reset to Camera Metadata
    }
    EXPECT_TRUE(process.effect().messages().empty());
    const int32_t iso = param("ISO");
    double shown = 0;
    ASSERT_TRUE(parseParamValue(process.instance()->params[size_t(iso)].def, c.iso, shown)) << c.iso;
    EXPECT_EQ(process.effect().paramValue(*process.instance(), iso), shown);
    EXPECT_EQ(process.effect().paramValue(*process.instance(), param("Color Temp")), c.kelvin);
    EXPECT_EQ(process.effect().paramValue(*process.instance(), param("Exposure")), c.exposure);
    const std::vector<uint8_t> prefs = process.prefs();
    EXPECT_EQ(prefs[4], 1);
    EXPECT_EQ(u32At(prefs, kIsoOffset), uint32_t(std::stoul(c.iso)));
    EXPECT_EQ(u32At(prefs, kKelvinOffset), uint32_t(c.kelvin));
    float exposure = 0;
    std::memcpy(&exposure, prefs.data() + kExposureOffset, sizeof exposure);
    EXPECT_EQ(exposure, float(c.exposure));
    const std::vector<uint8_t> customA = frame0();
    ASSERT_EQ(set("Decode Using", "Camera Metadata"), PF_Err_NONE);
    EXPECT_EQ(frame0() == customA, c.kelvin == 3000);
    EXPECT_EQ(readFile(product / "Logs/Corvanta_Source_Settings.log")
                      .find("No description of the clip from the importer : the camera values are kept") !=
                  std::string::npos,
              c.anotherClipAnswers);
    if (another)
        EXPECT_EQ(process.importer().close(*another), imNoErr);
}

// Custom B on the As Shot white balance, hidden while the sidecar is reloaded and while Custom A takes the
// new camera values: shown again by Switch A/B, its Color Temp shows the camera's new kelvin it decodes with,
// not the one from before the reload.
TEST_F(SidecarReloading, TheHiddenCustomSetOnAsShotShowsTheNewCameraKelvin)
{
    constexpr int32_t kSwitchAB = 9;
    constexpr int32_t kColorTempB = 30;
    PremiereProcess& process = start();
    ASSERT_EQ(process.apply(), PF_Err_NONE);
    ASSERT_EQ(set("Decode Using", "Custom B"), PF_Err_NONE);
    const double before = process.effect().paramValue(*process.instance(), kColorTempB);
    ASSERT_NE(before, 3000);
    ASSERT_EQ(u32At(process.prefs(), kKelvinOffset), uint32_t(before));
    ASSERT_EQ(set("Decode Using", "Custom A"), PF_Err_NONE);
    ASSERT_EQ(reloadSidecar(), PF_Err_NONE);
    ASSERT_EQ(set("Decode Using", "Camera Metadata"), PF_Err_NONE);
    ASSERT_EQ(set("Decode Using", "Custom A"), PF_Err_NONE);

    ASSERT_EQ(process.edit(kSwitchAB, 1), PF_Err_NONE);
    EXPECT_EQ(u32At(process.prefs(), kKelvinOffset), 3000u);
    EXPECT_EQ(process.effect().paramValue(*process.instance(), kColorTempB), 3000);
    EXPECT_TRUE(process.effect().messages().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Sources, PremiereSidecarReload,
    ::testing::Values(
        SidecarReloadCase{"CameraMetadataThenCustomA", BeforeTheReload::CameraMetadata, false, false, "3200",
                          3000, 1.5},
        SidecarReloadCase{"CustomAOfTheUserKeepsItsValues", BeforeTheReload::CustomAOfTheUserHidden, false,
                          false, "1250", 5000, 0.5},
        SidecarReloadCase{"CustomAResetToTheCamera", BeforeTheReload::CustomAOfTheUserHidden, true, false,
                          "3200", 3000, 1.5},
        SidecarReloadCase{"CustomAShownResetToTheCamera", BeforeTheReload::CustomAOfTheUserShown, true, false,
                          "3200", 3000, 1.5},
        // The answer describes another clip: Custom A starts from this clip's values of before the reload.
        SidecarReloadCase{"AnswerForAnotherClipIsRefused", BeforeTheReload::CameraMetadata, false, true,
                          "1250", 4300, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReopenCase
{
    const char* name;
    bool
        oldRecord; // a version 1 record (no camera type, white balance 0) instead of the one the effect saved
    PremiereBridge bridge;
    const char* message; // the text the user is shown, or none
};
void PrintTo(const ReopenCase& c, std::ostream* os)
{
    *os << c.name;
}

class PremiereReopen : public PremiereSourceSettings, public ::testing::WithParamInterface<ReopenCase>
{
};

TEST_P(PremiereReopen, StoredSettingsOpenWithOrWithoutTheImporter)
{
    const ReopenCase& c = GetParam();
    PremiereProcess& process = start();
    ASSERT_EQ(process.apply(), PF_Err_NONE);
    ASSERT_EQ(set("Decode Using", "Custom A"), PF_Err_NONE);
    const std::vector<uint8_t> prefs = process.prefs();
    std::vector<uint8_t> flat;
    ASSERT_EQ(process.save(flat), PF_Err_NONE);
    if (c.oldRecord)
        flat = flatRecord(1, flatSize(1));
    process.setBridge(c.bridge);
    const size_t asked = process.importerResults().size();
    process.reopen(flat);
    EXPECT_EQ(process.importerResults().size() - asked, c.bridge == PremiereBridge::Importer ? 1u : 0u);
    if (c.message)
    {
        // The record this release cannot use stays the instance's, byte for byte: saved again, it is not
        // lost.
        EXPECT_TRUE(told(c.message));
        ASSERT_NE(process.instance()->slot, nullptr);
        EXPECT_TRUE(
            std::equal(flat.begin(), flat.end(), static_cast<const uint8_t*>(*process.instance()->slot)));
        std::vector<uint8_t> again;
        ASSERT_EQ(process.save(again), PF_Err_NONE);
        EXPECT_EQ(again, flat);
        return;
    }
    EXPECT_TRUE(process.effect().messages().empty());
    ASSERT_NE(process.instance()->slot, nullptr);
    // The sidecar buttons work on the clip's own record: a model rebuilt without the importer has none.
    for (const int32_t sidecarButton : {54, 55})
        EXPECT_EQ((process.instance()->params[sidecarButton].def.ui_flags & PF_PUI_DISABLED) != 0,
                  c.bridge == PremiereBridge::Unreachable)
            << sidecarButton;
    // The saved Custom A settings, rebuilt without the importer too.
    const std::vector<uint8_t> now = process.prefs();
    EXPECT_EQ(now[4], 1);
    EXPECT_EQ(u32At(now, kIsoOffset), u32At(prefs, kIsoOffset));
    EXPECT_EQ(u32At(now, kExposureOffset), u32At(prefs, kExposureOffset));
    frame0();
}

INSTANTIATE_TEST_SUITE_P(
    Records, PremiereReopen,
    ::testing::Values(ReopenCase{"SavedWithImporter", false, PremiereBridge::Importer, nullptr},
                      ReopenCase{"SavedWithoutImporter", false, PremiereBridge::Unreachable, nullptr},
                      // Reached, the importer's record stands in for the camera type and the stored values
                      // are held against the clip's ranges it gave.
                      ReopenCase{"OldWithImporter", true, PremiereBridge::Importer, kOutOfRangeText},
                      ReopenCase{"OldWithoutImporter", true, PremiereBridge::Unreachable, kOldDataText}),
    [](const auto& info) { return std::string(info.param.name); });

// Stored bytes the effect cannot take as they stand. A record of a newer release is refused with its message
// and kept byte for byte, so that saving again does not drop that release's settings (the instance is not
// rebuilt from the clip, which would overwrite them at the next save). A block the size of a live model
// that is none (all zeros) is checked as a stored record is, and the settings start again from the clip:
// the importer never gets ISO 0 and 0 K.
TEST_F(PremiereSourceSettings, NewerRecordIsKeptAndAZeroModelStartsFromTheClip)
{
    PremiereProcess& process = start();
    ASSERT_EQ(process.apply(), PF_Err_NONE);
    std::vector<uint8_t> newer = flatRecord(7, 480);
    for (size_t i = 4; i < newer.size(); ++i)
        newer[i] = uint8_t(i * 7);
    process.reopen(newer);
    bool told = false;
    for (const auto& m : process.effect().messages())
        told = told || m.text.find("version") != std::string::npos;
    EXPECT_TRUE(told);
    ASSERT_NE(process.instance()->slot, nullptr);
    EXPECT_TRUE(
        std::equal(newer.begin(), newer.end(), static_cast<const uint8_t*>(*process.instance()->slot)));
    // A change meets no model: it shows nothing more and leaves the record as it came.
    const size_t shown = process.effect().messages().size();
    process.edit(param("Exposure"), 1.0);
    EXPECT_EQ(process.effect().messages().size(), shown);
    std::vector<uint8_t> again;
    ASSERT_EQ(process.save(again), PF_Err_NONE);
    EXPECT_EQ(again, newer);

    process.reopen(std::vector<uint8_t>(9144, 0));
    ASSERT_NE(process.instance()->slot, nullptr);
    EXPECT_EQ(u32At(process.prefs(), kIsoOffset), 1250u);
    EXPECT_EQ(u32At(process.prefs(), kKelvinOffset), 4300u);

    // A live model sound in all but its Camera Metadata ISO index, which equals the clip's ISO count (one
    // past the list), is no model to keep either: the settings start again from the clip, and a reset of
    // Custom A (set to the lowest ISO) to the camera's values gives the camera's ISO.
    ASSERT_EQ(set("Decode Using", "Custom A"), PF_Err_NONE);
    ASSERT_EQ(process.edit(param("ISO"), 1), PF_Err_NONE);
    ASSERT_NE(u32At(process.prefs(), kIsoOffset), 1250u);
    std::vector<uint8_t> live(static_cast<const uint8_t*>(*process.instance()->slot),
                              static_cast<const uint8_t*>(*process.instance()->slot) + 9144);
    uint16_t isoCount = 0;
    std::memcpy(&isoCount, live.data() + 8, sizeof isoCount);
    const uint32_t pastTheList = isoCount;
    std::memcpy(live.data() + 6008 + 8, &pastTheList, sizeof pastTheList);
    process.reopen(live);
    ASSERT_NE(process.instance()->slot, nullptr);
    ASSERT_EQ(process.edit(57, 1), PF_Err_NONE); // Reset to Camera Metadata
    EXPECT_EQ(u32At(process.prefs(), kIsoOffset), 1250u);
}

// A Decode Using choice past the four sources (the popup offers ten) is refused where the popup is read: the
// settings keep their source, a save and a reopen keep the instance and its Custom A values, and later
// changes still reach the importer.
TEST_F(PremiereSourceSettings, DecodeUsingPastTheSourcesIsRefused)
{
    PremiereProcess& process = start();
    ASSERT_EQ(process.apply(), PF_Err_NONE);
    ASSERT_EQ(set("Decode Using", "Custom A"), PF_Err_NONE);
    ASSERT_EQ(process.edit(param("Exposure"), 1.0), PF_Err_NONE);
    const uint32_t exposure = u32At(process.prefs(), kExposureOffset);
    EXPECT_EQ(process.edit(param("Decode Using"), 7), PF_Err_NONE);
    EXPECT_EQ(process.effect().paramValue(*process.instance(), param("Decode Using")), 3.0);
    EXPECT_EQ(process.prefs()[4], 1);
    EXPECT_EQ(u32At(process.prefs(), kExposureOffset), exposure);
    std::vector<uint8_t> flat;
    ASSERT_EQ(process.save(flat), PF_Err_NONE);
    ASSERT_EQ(process.reopen(flat), PF_Err_NONE);
    EXPECT_TRUE(process.effect().messages().empty());
    ASSERT_NE(process.instance()->slot, nullptr);
    ASSERT_EQ(process.edit(param("Exposure"), 2.0), PF_Err_NONE);
    EXPECT_NE(u32At(process.prefs(), kExposureOffset), exposure);
}

// A Custom A white balance of the user's, saved with the importer present, comes back as it was whether or
// not the importer can be reached when the project is opened again.
class PremiereReopenWhiteBalance : public PremiereSourceSettings, public ::testing::WithParamInterface<bool>
{
};

TEST_P(PremiereReopenWhiteBalance, CustomWhiteBalanceSurvivesTheReopen)
{
    PremiereProcess& process = start();
    ASSERT_EQ(process.apply(), PF_Err_NONE);
    ASSERT_EQ(set("Decode Using", "Custom A"), PF_Err_NONE);
    ASSERT_EQ(process.edit(param("Color Temp"), 3200), PF_Err_NONE);
    ASSERT_EQ(u32At(process.prefs(), kKelvinOffset), 3200u);
    std::vector<uint8_t> flat;
    ASSERT_EQ(process.save(flat), PF_Err_NONE);
    process.setBridge(GetParam() ? PremiereBridge::Importer : PremiereBridge::Unreachable);
    ASSERT_EQ(process.reopen(flat), PF_Err_NONE);
    EXPECT_TRUE(process.effect().messages().empty());
    EXPECT_EQ(process.effect().paramValue(*process.instance(), param("Color Temp")), 3200.0);
    EXPECT_EQ(u32At(process.prefs(), kKelvinOffset), 3200u);
    // Saved again, the record keeps it too.
    std::vector<uint8_t> again;
    ASSERT_EQ(process.save(again), PF_Err_NONE);
    process.setBridge(PremiereBridge::Importer);
    ASSERT_EQ(process.reopen(again), PF_Err_NONE);
    EXPECT_EQ(u32At(process.prefs(), kKelvinOffset), 3200u);
}

// Custom A left at the camera's white balance ("As Shot", 4300 K here): the stored record names the preset
// only, and without the importer the model has no as-shot pair of its own. The Color Temp and Tint the
// project kept still show it, so the reopened instance decodes with them, not with 5500 K.
TEST_P(PremiereReopenWhiteBalance, AsShotWhiteBalanceSurvivesTheReopen)
{
    PremiereProcess& process = start();
    ASSERT_EQ(process.apply(), PF_Err_NONE);
    ASSERT_EQ(set("Decode Using", "Custom A"), PF_Err_NONE);
    ASSERT_EQ(u32At(process.prefs(), kKelvinOffset), 4300u);
    const double asShot = process.effect().paramValue(*process.instance(), param("White Balance"));
    std::vector<uint8_t> flat;
    ASSERT_EQ(process.save(flat), PF_Err_NONE);
    process.setBridge(GetParam() ? PremiereBridge::Importer : PremiereBridge::Unreachable);
    ASSERT_EQ(process.reopen(flat), PF_Err_NONE);
    EXPECT_TRUE(process.effect().messages().empty());
    EXPECT_EQ(process.effect().paramValue(*process.instance(), param("White Balance")), asShot);
    EXPECT_EQ(process.effect().paramValue(*process.instance(), param("Color Temp")), 4300.0);
    EXPECT_EQ(u32At(process.prefs(), kKelvinOffset), 4300u);
    frame0();
}

INSTANTIATE_TEST_SUITE_P(Bridges, PremiereReopenWhiteBalance, ::testing::Bool(),
                         [](const auto& info)
                         { return std::string(info.param ? "WithImporter" : "WithoutImporter"); });

// A stored ISO the clip does not offer is replaced by the closest lower one; Premiere Pro then shows that ISO
// in the popup whatever the popup showed before, and decodes with it.
TEST_F(PremiereSourceSettings, ReplacedStoredIsoIsShownInItsPopup)
{
    PremiereProcess& process = start();
    ASSERT_EQ(process.apply(), PF_Err_NONE);
    ASSERT_EQ(set("Decode Using", "Custom A"), PF_Err_NONE);
    const int32_t iso = param("ISO");
    const double shown = process.effect().paramValue(*process.instance(), iso);
    ASSERT_GT(shown, 1.0);
    std::vector<uint8_t> flat;
    ASSERT_EQ(process.save(flat), PF_Err_NONE);
    ASSERT_EQ(flat.size(), 480u);
    const uint32_t stored = u32At(flat, 8 + 68) + 1; // Custom A's ISO, one above an ISO the clip offers
    std::memcpy(flat.data() + 8 + 68, &stored, sizeof stored);
    process.effect().setParamValue(*process.instance(), iso, 1);
    ASSERT_EQ(process.reopen(flat), PF_Err_NONE);
    EXPECT_EQ(process.effect().paramValue(*process.instance(), iso), shown);
    EXPECT_EQ(u32At(process.prefs(), kIsoOffset), stored - 1);
}

TEST_F(PremiereSourceSettings, TranslationRefusesBlocksOfAnotherSizeWithoutWriting)
{
    PremiereProcess& process = start();
    ASSERT_EQ(process.apply(), PF_Err_NONE);
    ASSERT_EQ(set("Decode Using", "Custom A"), PF_Err_NONE);
    const int32_t exposure = param("Exposure");
    process.effect().setParamValue(*process.instance(), exposure, 2.0);
    const std::vector<uint8_t> before = process.prefs();
    for (const int32_t size : {528, 2, 541})
    {
        SCOPED_TRACE(size);
        EXPECT_EQ(process.translateToPrefs(process.clip().prefs, size), PF_Err_NONE);
        EXPECT_EQ(process.prefs(), before);
        ASSERT_FALSE(process.effect().messages().empty());
        EXPECT_TRUE(process.effect().messages().back().isError);
    }
    const size_t messages = process.effect().messages().size();
    EXPECT_EQ(process.translateToPrefs(nullptr, 540), PF_Err_NONE);
    EXPECT_EQ(process.effect().messages().size(), messages);
    EXPECT_EQ(process.prefs(), before);
    // The clip's own 540-byte block takes the new exposure.
    EXPECT_EQ(process.translateToPrefs(), PF_Err_NONE);
    EXPECT_NE(process.prefs(), before);
}
} // namespace
