/*
 * Checks how getSourceSettingsInitDataFromFile builds a clip's SourceSettingsInitData record,
 * caches it on the clip and hands it back. Synthetic clips described by braw::ClipDescription
 * supply camera constants, clip and frame settings, metadata and failure switches. The tests
 * compare the built record field by field, and show that later calls and sidecar reloads keep one
 * record at one address while keeping the fields hosts wrote into it. Metadata pairs are added
 * only by the call that builds. Other tests reload the clip from another thread mid-build, make
 * each step fail, and call the constants and clip builders directly.
 */
#include "SourceSettingsInitialization.h"

#include "EngineTestSupport.h"
#include "RecordText.h"
#include "StringUtils.h"
#include "support/SdkClipCallHook.h"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <thread>

namespace fs = std::filesystem;
namespace braw = corvanta::braw;
using namespace corvanta::test;
using corvanta::records::fieldText;
using corvanta::records::fieldToWide;

namespace
{
constexpr const char* kCamera = "Corvanta Test Camera";

const std::vector<std::string> kGamuts = {"Blackmagic Design", "Rec.709", "Rec.2020"};
const std::vector<std::string> kGammas = {"Blackmagic Design Film", "Blackmagic Design Video", "Linear"};

// These lists fit the record: tests below show that two color-science versions, 13 gamuts, 14
// gammas and 30 ISOs are accepted, while three, 14, 15 and 31 are refused.
braw::CameraConstants testConstants()
{
    braw::CameraConstants constants;
    constants.colorScienceVersions = {4, 5};
    constants.gamuts = kGamuts;
    constants.gammas = kGammas;
    constants.isoList = {200, 400, 800, 1600};
    return constants;
}

// A clip whose settings all differ from the record's defaults, so every copied field shows.
braw::ClipDescription richDescription()
{
    // 25 frames per second and 3 frames become frameRate and framesCount in the record.
    braw::ClipDescription description = clipDescription(25.0f, 3);
    description.cameraType = kCamera;
    // At 25 frames per second, 90000 frames is 3600 seconds, so the record's timecode text reads
    // 01:00:00:00 and timecodeFrames is 90000.
    description.timecodeBase = 90000;
    description.clip.colorScienceGen = 4;
    description.clip.gamut = "Rec.2020";
    description.clip.gamutCompression = 1;
    description.clip.gamma = "Blackmagic Design Custom";
    // The record's ToneCurveValues holds these in another order: the first two values swap, as do
    // the sixth and seventh, giving {1.5, 1.25, 0.45, 0.75, 1.25, 0.875, 0.125, 1}.
    description.clip.toneCurve = {1.25f, 1.5f, 0.45f, 0.75f, 1.25f, 0.125f, 0.875f, 1};
    description.clip.highlightRecovery = 1;
    description.clip.analogGain = 2.0f;
    description.clip.analogGainIsConstant = 0;
    description.clip.lutMode = "Embedded";
    // A cube of size 2 needs 2 x 2 x 2 x 3 = 24 values, and the embedded LUT makes
    // embeddedLutAvailable 1.
    description.embeddedLut = braw::Lut3D{"Look", 2, std::vector<float>(24, 0.5f)};
    // Frame 0's ISO, white balance, tint and exposure, read back as 1600, 4300, -12 and 0.5.
    description.frames[0].settings = {1600, 4300, -12, 0.5f};
    description.constants = testConstants();
    return description;
}

std::string narrow(const std::wstring& text)
{
    return wstringToString(text);
}

template <size_t N> std::string fieldNarrow(const char16_t (&field)[N])
{
    // fieldToWide reads the fixed char16_t field as a wide string, which is narrowed here to
    // compare against std::string values.
    return narrow(fieldToWide(field));
}

std::string message(const ResultStatus& status)
{
    return getResultMessage(status);
}
} // namespace

class SourceSettingsInitializationTest : public EngineTest
{
protected:
    // Asks for the clip's record with a caller record as an effect makes it.
    ResultStatus ask(uint64_t clipID, SourceSettingsInitData*& pointer, bool& generated,
                     ClipMetadata* metadata = nullptr)
    {
        ResultStatus status;
        // The function both returns a status and fills the one passed in; ask checks that both
        // carry the same message and hands back the filled one.
        const ResultStatus returned =
            dnBRAW_Manager::getSourceSettingsInitDataFromFile(status, &pointer, generated, clipID, metadata);
        EXPECT_EQ(message(returned), message(status));
        return status;
    }

    uint64_t addRichClip()
    {
        const fs::path clip = clipFolder() / "rich.braw";
        fs::create_directories(clipFolder());
        // The path is copied because replace_extension changes its own object. Writing the sidecar
        // before addClip makes the record report hasSidecar 1.
        std::ofstream(fs::path(clip).replace_extension(".sidecar")) << "{}";
        return addClip("rich.braw", richDescription());
    }
};

TEST_F(SourceSettingsInitializationTest, BuildsTheRecordFromWhatTheClipHolds)
{
    bringUp();
    const uint64_t clipID = addRichClip();
    auto own = std::make_unique<SourceSettingsInitData>();
    // A value the host wrote into its own record. It reaches the cached record (checked below),
    // even though pointer is redirected to the record the clip holds.
    own->premiereTimecodeFrames = 86400;
    SourceSettingsInitData* pointer = own.get();
    bool generated = false;
    const ResultStatus status = ask(clipID, pointer, generated);
    ASSERT_EQ(status.failed, 0) << message(status);
    EXPECT_TRUE(generated);
    dnBRAW_Clip* clip = theManager()->GetClip(clipID);
    // The caller's pointer now points at the clip's cached record, not at own.
    ASSERT_EQ(pointer, clip->m_sourceSettingsInitData.get());
    const SourceSettingsInitData& r = *pointer;

    EXPECT_EQ(r.hasReachedTheImporter, 1);
    EXPECT_EQ(r.isOnError, 0);
    EXPECT_EQ(fieldToWide(r.filepath), clip->m_path);
    EXPECT_EQ(r.clipID, clipID);
    EXPECT_EQ(r.framesCount, 3u);
    EXPECT_EQ(r.frameRate, 25.0f);
    EXPECT_EQ(fieldText(r.cameraType), kCamera);
    EXPECT_EQ(r.analogGain, 2.0f);
    EXPECT_EQ(r.analogGainIsConstant, 0);
    // timecodeFrames keeps the description's base of 90000, while premiereTimecodeFrames keeps the
    // host's 86400.
    EXPECT_EQ(r.timecodeFrames, 90000);
    EXPECT_EQ(r.timecodeIsDropFrame, 0);
    EXPECT_EQ(r.hasSidecar, 1);
    EXPECT_EQ(r.embeddedLutAvailable, 1);
    EXPECT_EQ(r.sidecarLutAvailable, 0);
    EXPECT_EQ(r.premiereTimecodeFrames, 86400);
    EXPECT_EQ(r.multiCardFiles, 0u);

    const ClipAttributes& clipAttributes = r.clipPrefs.clipAttributes;
    EXPECT_EQ(clipAttributes.colorScienceVersion, 4);
    EXPECT_EQ(fieldNarrow(clipAttributes.gamut), "Rec.2020");
    EXPECT_EQ(clipAttributes.gamutCompressionEnabled, 1);
    EXPECT_EQ(fieldNarrow(clipAttributes.gamma), "Blackmagic Design Custom");
    EXPECT_EQ(clipAttributes.gammaControls,
              (ToneCurveValues{1.5f, 1.25f, 0.45f, 0.75f, 1.25f, 0.875f, 0.125f, 1}));
    EXPECT_EQ(clipAttributes.highlightRecovery, 1);
    EXPECT_EQ(fieldNarrow(clipAttributes.lutMode), "Embedded");
    const FrameAttributes& frame = r.clipPrefs.frameAttributes;
    EXPECT_EQ(frame.iso, 1600u);
    EXPECT_EQ(frame.colorTemp, 4300u);
    EXPECT_EQ(frame.tint, -12);
    EXPECT_EQ(frame.exposure, 0.5f);
    EXPECT_EQ(fieldNarrow(frame.timecode), "01:00:00:00");
    EXPECT_EQ(r.clipPrefs.fullRes.width, 64u);
    EXPECT_EQ(r.clipPrefs.fullRes.height, 36u);
    // The built record starts with its settings not applied.
    EXPECT_EQ(r.clipPrefs.useClipAndFrameAttributes, 0);

    // The lists are copied in the camera's order, together with their counts.
    ASSERT_EQ(r.colorScienceCount, 2u);
    EXPECT_EQ(r.colorScienceVersions[0], 4);
    EXPECT_EQ(r.colorScienceVersions[1], 5);
    ASSERT_EQ(r.gamutCount, kGamuts.size());
    for (size_t i = 0; i < kGamuts.size(); ++i)
        EXPECT_EQ(fieldNarrow(r.gamutNames[i]), kGamuts[i]);
    ASSERT_EQ(r.gammaCount, kGammas.size());
    for (size_t i = 0; i < kGammas.size(); ++i)
        EXPECT_EQ(fieldNarrow(r.gammaNames[i]), kGammas[i]);
    EXPECT_EQ(std::vector<uint32_t>(r.isoList, r.isoList + r.isoCount),
              (std::vector<uint32_t>{200, 400, 800, 1600}));
    EXPECT_EQ(r.isoIsReadOnly, 0);

    // Every gamma has a curve for both versions; the rest of the table keeps the defaults.
    for (size_t c = 0; c < 2; ++c)
        for (size_t g = 0; g < kInitGammaCapacity; ++g)
            EXPECT_EQ(r.gammaControlsPerPreset[c][g].available, g < kGammas.size() ? 1 : 0) << c << "/" << g;
    // The first index follows colorScienceVersions (4, then 5) and the second follows the gamma
    // list, so [1][0] is version 5's film curve.
    EXPECT_EQ(r.gammaControlsPerPreset[0][0].values.saturation, 1.0f);
    EXPECT_EQ(r.gammaControlsPerPreset[1][0].values.saturation, 1.05f);
    EXPECT_EQ(r.gammaControlsPerPreset[0][1].values.useVideoBlackLevel, 1);
    EXPECT_EQ(r.gammaControlsPerPreset[0][0].values.useVideoBlackLevel, 0);
    EXPECT_EQ(r.gammaControlsPerPreset[0][3], GammaToneCurve{});

    // These are the ranges the record reports for the tone curve, white balance, tint and
    // exposure. A camera reporting other contrast, tint or colour temperature ranges is refused in
    // InitDataConstantsTest.
    EXPECT_EQ(r.toneCurveMin, (ToneCurveValues{0.0f, 0.002f, 0.0f, 0.0f, 0.002f, 0.0f, -1.0f, 0}));
    EXPECT_EQ(r.toneCurveMax, (ToneCurveValues{4.0f, 1.998f, 1.0f, 1.998f, 2.0f, 2.0f, 1.0f, 0}));
    EXPECT_EQ(r.colorTempMin, 2000u);
    EXPECT_EQ(r.colorTempMax, 50000u);
    EXPECT_EQ(r.tintMin, -150);
    EXPECT_EQ(r.tintMax, 150);
    EXPECT_EQ(r.exposureMin, -5.0f);
    EXPECT_EQ(r.exposureMax, 5.0f);
    EXPECT_TRUE(logHas("ClipSourceSettingsInitData don't exist for this clip yet, let's generate it !"));
    EXPECT_TRUE(logHas("Initializing ClipSourceSettingsInitData done !"));
}

TEST_F(SourceSettingsInitializationTest, LaterCallsShareTheCachedRecord)
{
    bringUp();
    const uint64_t clipID = addClip("cached.braw", 2);
    auto first = std::make_unique<SourceSettingsInitData>();
    first->premiereTimecodeFrames = 100;
    SourceSettingsInitData* pointer = first.get();
    bool generated = false;
    // The first call builds the record, and pointer then holds the clip's copy, kept as cached.
    ASSERT_EQ(ask(clipID, pointer, generated).failed, 0);
    SourceSettingsInitData* cached = pointer;
    EXPECT_EQ(cached->layerSettingsRequest, 0);

    // The layer-settings effect asks through Premiere Pro: its flag sticks, its timecode does not replace
    // ours.
    auto second = std::make_unique<SourceSettingsInitData>();
    second->premiereTimecodeFrames = 200;
    second->layerSettingsRequest = 1;
    pointer = second.get();
    ASSERT_EQ(ask(clipID, pointer, generated).failed, 0);
    EXPECT_FALSE(generated);
    EXPECT_EQ(pointer, cached);
    EXPECT_EQ(cached->premiereTimecodeFrames, 100);
    EXPECT_EQ(cached->layerSettingsRequest, 1);

    // A caller record with the flag at 0 does not clear the flag already set.
    auto third = std::make_unique<SourceSettingsInitData>();
    pointer = third.get();
    ASSERT_EQ(ask(clipID, pointer, generated).failed, 0);
    EXPECT_EQ(cached->layerSettingsRequest, 1);

    ResultStatus status;
    generated = true;
    // A null out-pointer is accepted once the record exists, and generated is still cleared.
    dnBRAW_Manager::getSourceSettingsInitDataFromFile(status, nullptr, generated, clipID);
    EXPECT_EQ(status.failed, 0);
    EXPECT_FALSE(generated);
    // The "already exists" line is logged by each of the three calls after the first.
    EXPECT_EQ(logCount("ClipSourceSettingsInitData already exists for this clip !"), 3u);
}

// A sidecar reload builds the description again over the one its readers hold: the camera values follow the
// sidecar, and what the hosts wrote into it (Premiere Pro's timecode, the layer-settings effect's flag)
// stays.
TEST_F(SourceSettingsInitializationTest, SidecarReloadKeepsWhatTheHostsWroteAtTheSameAddress)
{
    bringUp();
    const uint64_t clipID = addClip("reloaded.braw", 2);
    auto effect = std::make_unique<SourceSettingsInitData>();
    effect->premiereTimecodeFrames = 86400;
    effect->layerSettingsRequest = 1;
    SourceSettingsInitData* pointer = effect.get();
    bool generated = false;
    ASSERT_EQ(ask(clipID, pointer, generated).failed, 0);
    SourceSettingsInitData* cached = pointer;
    // The ISO is checked not to be 1600 before the reload, so the check after it shows that the
    // sidecar value arrived.
    ASSERT_NE(cached->clipPrefs.frameAttributes.iso, 1600u);
    EXPECT_EQ(cached->hasSidecar, 0);

    // The sidecar sets ISO 1600 and white balance 3200, keyed at timecode 00:00:00:00.
    writeFile(fs::path(theManager()->GetClip(clipID)->m_path).replace_extension(".sidecar"),
              R"({"iso": {"00:00:00:00": 1600}, "white_balance_kelvin": {"00:00:00:00": 3200}})");
    ASSERT_EQ(theManager()->ReloadSidecar(clipID), S_OK);

    auto later = std::make_unique<SourceSettingsInitData>();
    pointer = later.get();
    ASSERT_EQ(ask(clipID, pointer, generated).failed, 0);
    EXPECT_FALSE(generated);
    // The later call gets the record at the address from the first call, now holding the sidecar's
    // ISO and colour temperature.
    EXPECT_EQ(pointer, cached);
    EXPECT_EQ(cached->clipPrefs.frameAttributes.iso, 1600u);
    EXPECT_EQ(cached->clipPrefs.frameAttributes.colorTemp, 3200u);
    EXPECT_EQ(cached->hasSidecar, 1);
    EXPECT_EQ(cached->premiereTimecodeFrames, 86400);
    EXPECT_EQ(cached->layerSettingsRequest, 1);
}

TEST_F(SourceSettingsInitializationTest, MetadataListGetsClipFrameAndAudioPairsOnlyWhenBuilding)
{
    braw::ClipDescription description = clipDescription(24.0f, 2);
    // A clip-level string pair and a frame-0 string pair, so both parts show in the list.
    description.metadata.push_back({"reel_name", braw::MetadataType::String, false, {}, "A001"});
    description.frames[0].metadata.push_back(
        {"lens_type", braw::MetadataType::String, false, {}, "Prime 35"});
    bringUp();
    const uint64_t clipID = addClip("metadata.braw", description);
    ClipMetadata clipPairs;
    // The clip pairs as getClipMetadata reads them straight from the SDK clip, to compare with
    // what the build appends.
    ASSERT_EQ(dnBRAW_Clip::getClipMetadata(theManager()->sdkClip(clipID).get(), clipPairs), 0);

    // The list already holds a caller pair, which must stay at the front.
    ClipMetadata metadata = {{L"caller", L"kept"}};
    SourceSettingsInitData* pointer = nullptr;
    bool generated = false;
    ASSERT_EQ(ask(clipID, pointer, generated, &metadata).failed, 0);

    ClipMetadata expected = {{L"caller", L"kept"}};
    expected.insert(expected.end(), clipPairs.begin(), clipPairs.end());
    // After the caller and clip pairs come at least the one frame pair and the four audio pairs.
    ASSERT_GE(metadata.size(), expected.size() + 5);
    EXPECT_EQ(ClipMetadata(metadata.begin(), metadata.begin() + expected.size()), expected);
    // The frame pairs sit between the clip pairs and the last four entries, which are the audio
    // pairs.
    const ClipMetadata framePairs(metadata.begin() + expected.size(), metadata.end() - 4);
    EXPECT_NE(std::find(framePairs.begin(), framePairs.end(),
                        std::make_pair(std::wstring(L"lens_type"), std::wstring(L"Prime 35"))),
              framePairs.end());
    EXPECT_EQ(ClipMetadata(metadata.end() - 4, metadata.end()),
              (ClipMetadata{{L"audioBitDepth", L"16"},
                            {L"audioChannelCount", L"1"},
                            {L"audioSampleRate", L"48000"},
                            {L"audioSampleCount", L"4001"}}));

    ClipMetadata later;
    // The record is cached now, so this call builds nothing and adds no pairs.
    ASSERT_EQ(ask(clipID, pointer, generated, &later).failed, 0);
    EXPECT_TRUE(later.empty());
}

TEST_F(SourceSettingsInitializationTest, AudioPairsOnlyForTheQueriesThatWork)
{
    bringUp();
    // Failing the sample-rate query drops only that pair; failing the audio query itself leaves no
    // audio pairs at all.
    const uint64_t partly = addClip("partly.braw", 1, {{"GetAudioSampleRate"}});
    const uint64_t silent = addClip("silent.braw", 1, {{"QueryClipAudio"}});
    ClipMetadata metadata;
    dnBRAW_Clip::getAudioMetadata(theManager()->sdkClip(partly).get(), metadata);
    EXPECT_EQ(metadata,
              (ClipMetadata{
                  {L"audioBitDepth", L"16"}, {L"audioChannelCount", L"1"}, {L"audioSampleCount", L"2001"}}));
    metadata.clear();
    dnBRAW_Clip::getAudioMetadata(theManager()->sdkClip(silent).get(), metadata);
    EXPECT_TRUE(metadata.empty());
}

struct ReloadMidBuildCase
{
    const char* name;
    const char*
        reopenFailure; // the stand-in's switch that spoils the reopen, or null for a reopen that works
};

// Lets googletest print a parameter by its name.
void PrintTo(const ReloadMidBuildCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReloadMidBuildTest : public SourceSettingsInitializationTest,
                           public ::testing::WithParamInterface<ReloadMidBuildCase>
{
};

// An open of the clip's path on another host thread reloads the clip halfway through the build of its
// record, while the build reads the start timecode. The build goes on with the SDK clip it started with: it
// used to read the rest from whatever the reload left in the clip (another open of a changed file, or
// nothing at all), or from an SDK clip the reload had just released.
TEST_P(ReloadMidBuildTest, TheBuildKeepsTheSdkClipItStartedWith)
{
    dnBRAW_Manager& manager = bringUp();
    braw::ClipDescription description = clipDescription(25.0f, 2);
    // A010 is the original file's reel name, while the changed file below says B002, so finding
    // A001 afterwards shows which clip the build read.
    description.metadata.push_back({"reel_name", braw::MetadataType::String, false, {}, "A001"});
    // The reload check finds the first frame unmeasurable, so the clip is reopened.
    description.failures.push_back({"GetBitStreamSizeBytes", -1});
    const uint64_t clipID = addClip("reloaded.braw", description);

    // The file changes on disk before the reopen; the clip already open keeps what it read.
    braw::ClipDescription changed = description;
    // Gamut, gamma and reel name all differ from the original, so any value read from the reopened
    // file would show in the checks.
    changed.clip.gamut = "Rec.709";
    changed.clip.gamma = "Blackmagic Design Video";
    changed.metadata.front().text = "B002";
    // The ReopenFails case also spoils OpenClip in the changed file, so reopening it fails.
    if (GetParam().reopenFailure != nullptr)
        changed.failures.push_back({GetParam().reopenFailure, -1});
    const fs::path path = clipFolder() / "reloaded.braw";
    // The new file is written beside the clip and renamed over it, so the file at the path changes
    // in one step.
    braw::writeSyntheticClip(fs::path(path).concat(".new"), changed);
    fs::rename(fs::path(path).concat(".new"), path);

    struct Reload
    {
        dnBRAW_Manager* manager;
        uint64_t clipID;
    } reload{&manager, clipID};
    // armSdkClipCallHook runs the callback with &reload when the SDK library in the plugin folder
    // reaches QueryTimecodeInfo.
    const bool armed = armSdkClipCallHook(
        pluginFolder() / "BlackmagicRawAPI.dll", "QueryTimecodeInfo",
        [](void* context)
        {
            auto* r = static_cast<Reload*>(context);
            // The reload runs on its own thread, like another host thread, and join keeps the
            // build's call waiting until it is done.
            std::thread([r] { reloadClipIfNeeded(*r->manager, r->clipID); }).join();
        },
        &reload);
    ASSERT_TRUE(armed);
    SourceSettingsInitData* pointer = nullptr;
    bool generated = false;
    ClipMetadata metadata;
    const ResultStatus status = ask(clipID, pointer, generated, &metadata);
    // The log line shows that the reload took place during the build; without it the checks below
    // would show nothing about a reload.
    ASSERT_TRUE(logHas("Need to reload Clip !")) << "the reload did not happen during the build";
    ASSERT_EQ(status.failed, 0) << message(status);
    // Gamut and gamma are the original file's values, not the changed file's Rec.709 and video
    // gamma.
    EXPECT_EQ(fieldNarrow(pointer->clipPrefs.clipAttributes.gamut), "Blackmagic Design");
    EXPECT_EQ(fieldNarrow(pointer->clipPrefs.clipAttributes.gamma), "Blackmagic Design Film");
    EXPECT_TRUE(std::find(metadata.begin(), metadata.end(),
                          std::make_pair(std::wstring(L"reel_name"), std::wstring(L"A001"))) !=
                metadata.end());
    // All four audio pairs are present, so the audio queries also went to the original SDK clip,
    // even when the reopen failed.
    EXPECT_EQ(ClipMetadata(metadata.end() - 4, metadata.end()),
              (ClipMetadata{{L"audioBitDepth", L"16"},
                            {L"audioChannelCount", L"1"},
                            {L"audioSampleRate", L"48000"},
                            {L"audioSampleCount", L"4001"}}));
}

// The lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Reloads, ReloadMidBuildTest,
                         ::testing::Values(ReloadMidBuildCase{"ReopensTheChangedFile", nullptr},
                                           ReloadMidBuildCase{"ReopenFails", "OpenClip"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SourceSettingsInitializationTest, ManagerRefusalsLeaveTheCallerPointer)
{
    // createManager alone leaves BM uninitialised, so the call is refused with the manager's own
    // error text.
    createManager();
    auto own = std::make_unique<SourceSettingsInitData>();
    SourceSettingsInitData* pointer = own.get();
    bool generated = false;
    ResultStatus status = ask(0, pointer, generated);
    EXPECT_EQ(message(status), getResultMessage(theManager()->m_errorInfo));
    EXPECT_TRUE(logHas("getSourceSettingsInitDataFromFile - Nothing to do, BM is not init !"));
    destroyManager();

    bringUp();
    addClip("one.braw", 1);
    // An unknown clip id is refused with the clip text; once the codec is reset, the codec check
    // refuses the call for id 0.
    status = ask(7, pointer, generated);
    EXPECT_EQ(message(status), "initClipSourceSettingsInitData - Clip is NullPtr");
    theManager()->m_codec.reset();
    status = ask(0, pointer, generated);
    EXPECT_EQ(message(status), "Codec is null !");
    EXPECT_TRUE(logHas("getSourceSettingsInitDataFromFile - Codec is null !"));
    // Through every refusal, pointer still points at own.
    EXPECT_EQ(pointer, own.get());
}

struct BuildFailureCase
{
    const char* name;
    braw::FailureSwitch failure;
    const char* message;
};

// Test names and failure messages show the case by its name.
void PrintTo(const BuildFailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class InitDataBuildFailureTest : public SourceSettingsInitializationTest,
                                 public testing::WithParamInterface<BuildFailureCase>
{
};

// The failed first read (fault: its default attributes were cached as the clip's own), the builder's
// steps and the attributes: none leaves a record behind, so a later call builds again.
TEST_P(InitDataBuildFailureTest, FailsWithTheStepsTextAndCachesNothing)
{
    const BuildFailureCase& c = GetParam();
    bringUp();
    // Each case arms one failure switch on the SDK clip, so one step of the build fails.
    const uint64_t clipID = addClip("failing.braw", 2, {c.failure});
    auto own = std::make_unique<SourceSettingsInitData>();
    SourceSettingsInitData* pointer = own.get();
    bool generated = false;
    const ResultStatus status = ask(clipID, pointer, generated);
    EXPECT_EQ(status.failed, 1);
    // rfind with position 0 is a prefix test, because some messages, such as the sidecar one
    // ending in " : ", carry more text after it.
    EXPECT_EQ(message(status).rfind(c.message, 0), 0u) << message(status);
    EXPECT_EQ(pointer, own.get());
    EXPECT_FALSE(generated);
    EXPECT_EQ(theManager()->GetClip(clipID)->m_sourceSettingsInitData, nullptr);
    // No job from the first-frame read stays queued after a failure.
    EXPECT_EQ(theManager()->queuedJobCount(), 0u);
}

// Each case names the SDK call its switch fails and the text the status message starts with.
INSTANTIATE_TEST_SUITE_P(
    Steps, InitDataBuildFailureTest,
    testing::Values(
        BuildFailureCase{"Read", {"Read", 0}, "First Frame Processing error"},
        BuildFailureCase{"FrameTint", {"GetFrameAttribute:wbtn", -1}, "First Frame Processing error"},
        BuildFailureCase{"Camera", {"GetCameraType"}, "BM Get Camera Name error"},
        BuildFailureCase{"FrameCount", {"GetFrameCount"}, "BM Get Frame Count error"},
        BuildFailureCase{"Sidecar", {"GetSidecarFileAttached"}, "BM GetSidecarFileAttached error : "},
        BuildFailureCase{
            "Clone", {"CloneClipProcessingAttributes"}, "BM Query Clip Processing Attributes error"},
        BuildFailureCase{
            "ColorScience", {"GetClipAttribute:csgn"}, "Impossible to get ColorScienceGen from BM"},
        BuildFailureCase{"Gamma", {"GetClipAttribute:gama"}, "Impossible to get Gamma from BM"},
        BuildFailureCase{"WhiteLevel", {"GetClipAttribute:twit"}, "Impossible to get WhiteLevel from BM"},
        BuildFailureCase{
            "GainConstant", {"GetClipAttribute:agic"}, "Impossible to get AnalogGainIsConstant from BM"},
        BuildFailureCase{"Lut", {"GetClipAttribute:lutm"}, "Impossible to get LUT Mode from BM"}),
    [](const testing::TestParamInfo<BuildFailureCase>& info) { return std::string(info.param.name); });

struct ConstantsCase
{
    const char* name;
    void (*change)(braw::CameraConstants&);
    const char* message;
    // An empty logLine means the case checks no extra log line.
    const char* logLine;
};

// Test names and failure messages show the case by its name.
void PrintTo(const ConstantsCase& c, std::ostream* out)
{
    *out << c.name;
}

class InitDataConstantsTest : public SourceSettingsInitializationTest,
                              public testing::WithParamInterface<ConstantsCase>
{
};

TEST_P(InitDataConstantsTest, RefusesWhatTheRecordCannotHold)
{
    const ConstantsCase& c = GetParam();
    braw::ClipDescription description = clipDescription(24.0f, 1);
    description.cameraType = kCamera;
    description.constants = testConstants();
    // The case's change edits the description's constants before the clip is added.
    c.change(*description.constants);
    bringUp();
    const uint64_t clipID = addClip("constants.braw", description);
    SourceSettingsInitData* pointer = nullptr;
    bool generated = false;
    const ResultStatus status = ask(clipID, pointer, generated);
    EXPECT_EQ(message(status), c.message);
    if (c.logLine[0] != '\0')
    {
        EXPECT_TRUE(logHas(c.logLine));
    }
    EXPECT_TRUE(logHas("Error raised in initConstantsSourceSettingsInitData"));
    // A refusal leaves the null caller pointer null, so no record is handed out.
    EXPECT_EQ(pointer, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, InitDataConstantsTest,
    testing::Values(
        ConstantsCase{"ThreeColorSciences",
                      [](braw::CameraConstants& k) {
                          // Three versions are more than the two the record holds, and the log
                          // reports the length.
                          k.colorScienceVersions = {3, 4, 5};
                      },
                      "BM Color Science List Size error",
                      "Color Version list length is superior to the max length allowed. Length : 3"},
        ConstantsCase{"FourteenGamuts",
                      [](braw::CameraConstants& k) { k.gamuts = std::vector<std::string>(14, "Rec.709"); },
                      "BM Gamut List Size error",
                      "Gamut list length is superior to the max length allowed. Length : 14"},
        ConstantsCase{"FifteenGammas",
                      [](braw::CameraConstants& k) { k.gammas = std::vector<std::string>(15, "Linear"); },
                      "BM Gamma List Size error",
                      "Gamma list length is superior to the max length allowed. Length : 15"},
        ConstantsCase{
            "ThirtyOneIsos", [](braw::CameraConstants& k) { k.isoList = std::vector<uint32_t>(31, 800); },
            "BM ISO List Size error", "ISO list length is superior to the max length allowed. Length : 31"},
        ConstantsCase{"ColorScienceQuery",
                      [](braw::CameraConstants& k)
                      { k.failingCalls = {"GetClipProcessingAttributeList:csgn"}; },
                      "BM Query Color Science List length error", ""},
        ConstantsCase{"GammaQuery",
                      [](braw::CameraConstants& k)
                      { k.failingCalls = {"GetClipProcessingAttributeList:gama"}; },
                      "BM Query Gamma List length error", ""},
        ConstantsCase{"IsoQuery",
                      [](braw::CameraConstants& k) { k.failingCalls = {"GetISOListForAnalogGain"}; },
                      "BM Query ISO List length error", ""},
        ConstantsCase{"ContrastRange",
                      [](braw::CameraConstants& k) {
                          // The reported contrast range differs from the one the builder accepts,
                          // and the message prints it.
                          k.ranges["tcon"] = {0.001, 1.998};
                      },
                      "BM Contrast Range different than usual : [0.001000 - 1.998000", ""},
        ConstantsCase{"TintRange",
                      [](braw::CameraConstants& k) {
                          // -100 differs from the record's tint minimum of -150.
                          k.ranges["wbtn"] = {-100, 150};
                      },
                      "BM Tint Range different than usual : [-100 - 150", ""},
        ConstantsCase{"ColorTempRange",
                      [](braw::CameraConstants& k) {
                          // 2500 differs from the record's colour temperature minimum of 2000.
                          k.ranges["wbkv"] = {2500, 50000};
                      },
                      "BM ColorTemp Range different than usual : [2500 - 50000", ""},
        ConstantsCase{"ExposureRead",
                      [](braw::CameraConstants& k)
                      { k.failingCalls = {"GetFrameProcessingAttributeRange:expo"}; },
                      "Impossible to get Exposure Range from BM", ""},
        ConstantsCase{"ContrastRead",
                      [](braw::CameraConstants& k)
                      { k.failingCalls = {"GetClipProcessingAttributeRange:tcon"}; },
                      "Impossible to get Constrast Range from BM", ""}),
    [](const testing::TestParamInfo<ConstantsCase>& info) { return std::string(info.param.name); });

TEST_F(SourceSettingsInitializationTest, FullListsFitAndAMissingToneCurveIsNoError)
{
    braw::ClipDescription description = clipDescription(24.0f, 1);
    description.cameraType = kCamera;
    description.constants = testConstants();
    // 13 gamuts, 14 gammas and 30 ISOs are the largest lists accepted; one more of each is refused
    // in InitDataConstantsTest.
    description.constants->gamuts = std::vector<std::string>(13, "Rec.709");
    description.constants->gammas = std::vector<std::string>(13, "Linear");
    description.constants->gammas.push_back("Blackmagic Design Film");
    description.constants->isoList = std::vector<uint32_t>(30, 400);
    // Only the tone curve of the fourteenth gamma, Blackmagic Design Film at index 13, is made to
    // fail.
    description.constants->failingCalls = {"GetToneCurve:Blackmagic Design Film"};
    bringUp();
    const uint64_t clipID = addClip("full.braw", description);
    SourceSettingsInitData* pointer = nullptr;
    bool generated = false;
    // The streamed message runs a second ask only when the assertion fails, to show its text.
    ASSERT_EQ(ask(clipID, pointer, generated).failed, 0) << message(ask(clipID, pointer, generated));
    EXPECT_EQ(pointer->gamutCount, 13u);
    EXPECT_EQ(pointer->gammaCount, 14u);
    EXPECT_EQ(pointer->isoCount, 30u);
    // Index 12 is a Linear gamma with a curve. Index 13 has none for either version, yet the build
    // succeeded.
    EXPECT_EQ(pointer->gammaControlsPerPreset[0][12].available, 1);
    EXPECT_EQ(pointer->gammaControlsPerPreset[0][13].available, 0);
    EXPECT_EQ(pointer->gammaControlsPerPreset[1][13].available, 0);
}

// An effect rebuilding its own record calls the constants builder directly; a refused list must not leave
// a count larger than its array behind (it used to be stored before the check).
TEST_F(SourceSettingsInitializationTest, ConstantsOnACallersRecordNeverKeepAnOversizedCount)
{
    braw::ClipDescription description = clipDescription(24.0f, 1);
    description.cameraType = kCamera;
    description.constants = testConstants();
    // 20 gamuts is past the 13 the record holds.
    description.constants->gamuts = std::vector<std::string>(20, "Rec.709");
    bringUp();
    addClip("oversized.braw", description);
    SourceSettingsInitData record;
    // A nonzero count set beforehand shows that the refusal leaves 0.
    record.gamutCount = 5;
    ResultStatus status;
    const corvanta::com::UniqueBstr camera(stringToWString(kCamera));
    initConstantsSourceSettingsInitData(status, record, theManager()->m_codec.get(), camera.get());
    EXPECT_EQ(message(status), "BM Gamut List Size error");
    EXPECT_EQ(record.gamutCount, 0u);
    // Colour sciences are stored before the gamut list is checked, so their count of 2 stays.
    EXPECT_EQ(record.colorScienceCount, 2u);

    // A null codec is refused with its own message.
    initConstantsSourceSettingsInitData(status, record, nullptr, camera.get());
    EXPECT_EQ(message(status), "Blackmagic Codec is nullptr");
}

TEST_F(SourceSettingsInitializationTest, ClipBuilderRefusesAMissingCodecAndATooLongPath)
{
    bringUp();
    const uint64_t clipID = addClip("plain.braw", 1);
    dnBRAW_Clip& clip = *theManager()->GetClip(clipID);
    ResultStatus status;
    // The codec argument is null here, while the SDK clip is given.
    initClipSourceSettingsInitData(status, clip, clip.m_BM.get(), nullptr, FrameAttributes{});
    EXPECT_EQ(message(status), "initClipSSInitData - in_codec is nullptr");

    const std::wstring path = clip.m_path;
    // kInitPathCapacity characters, 1024, is one too many, as the message says at most 1023 fit.
    clip.m_path = std::wstring(kInitPathCapacity, L'a');
    initClipSourceSettingsInitData(status, clip, clip.m_BM.get(), theManager()->m_codec.get(),
                                   FrameAttributes{});
    EXPECT_EQ(message(status),
              "Clip path is too long for the source settings (1024 characters, at most 1023)");
    // The refused build caches no record on the clip.
    EXPECT_EQ(clip.m_sourceSettingsInitData, nullptr);
    // The clip's path is put back for the fixture's further use of the clip.
    clip.m_path = path;
}

// The ISO choices depend on the clip's analog gain when it is not constant: the gain must reach the query.
TEST_F(SourceSettingsInitializationTest, IsoListFollowsTheClipsAnalogGain)
{
    bringUp();
    braw::ClipDescription description = clipDescription(24.0f, 2);
    // With a non-constant gain of 4, the ISO list comes from the query for that gain: 400 to 12800
    // here.
    description.clip.analogGain = 4.0f;
    description.clip.analogGainIsConstant = 0;
    const uint64_t clipID = addClip("gain.braw", description);
    SourceSettingsInitData* pointer = nullptr;
    bool generated = false;
    const ResultStatus status = ask(clipID, pointer, generated);
    ASSERT_EQ(status.failed, 0) << message(status);
    const SourceSettingsInitData& r = *pointer;
    EXPECT_EQ(r.analogGain, 4.0f);
    EXPECT_EQ(r.analogGainIsConstant, 0);
    ASSERT_GT(r.isoCount, 0u);
    EXPECT_EQ(r.isoList[0], 400u);
    EXPECT_EQ(r.isoList[r.isoCount - 1], 12800u);
}

// A camera may report its ranges and lists read-only: the record says so for the ISO list and the white
// balance ranges, and read-only lists of names are read like any other.
TEST_F(SourceSettingsInitializationTest, ReadOnlyRangesAndListsReachTheRecord)
{
    bringUp();
    const struct
    {
        const char* name;
        std::vector<std::string> readOnly;
        uint8_t iso;
        uint8_t colorTemp;
        uint8_t tint;
    } cases[] = {{"none", {}, 0, 0, 0},
                 {"whiteBalanceAndIso", {"fiso", "wbkv", "wbtn"}, 1, 1, 1},
                 {"kelvinOnly", {"wbkv"}, 0, 1, 0},
                 {"lists", {"csgn", "gamt", "gama"}, 0, 0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        braw::ClipDescription description = clipDescription(24.0f, 2);
        // The case name is appended so each clip reports a different camera type.
        description.cameraType = std::string(kCamera) + " " + c.name;
        description.constants = testConstants();
        // readOnly lists the attribute ids that the synthetic camera reports as read-only in each
        // case.
        description.constants->readOnly = c.readOnly;
        const uint64_t clipID = addClip(std::string(c.name) + ".braw", description);
        SourceSettingsInitData* pointer = nullptr;
        bool generated = false;
        const ResultStatus status = ask(clipID, pointer, generated);
        ASSERT_EQ(status.failed, 0) << message(status);
        EXPECT_EQ(pointer->isoIsReadOnly, c.iso);
        EXPECT_EQ(pointer->colorTempIsReadOnly, c.colorTemp);
        EXPECT_EQ(pointer->tintIsReadOnly, c.tint);
        EXPECT_EQ(pointer->gamutCount, kGamuts.size());
        // The "lists" case marks the name lists read-only, and their counts still match the full
        // lists.
        EXPECT_EQ(pointer->gammaCount, kGammas.size());
    }
}
