// The source-settings command the effect sends through the host.
#include "EngineFrames.h"
#include "ImporterTestSupport.h"
#include "braw/clip/ClipWriter.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <thread>
#include <utility>

namespace corvanta::test
{
namespace
{
using hostsim::ImporterHost;

// The effect's record is 7408 bytes. The frame rate is a float at 2072, and the host timecode is
// an int32 at 7388, ending at 7392.
constexpr size_t kRecordSize = 7408;
constexpr size_t kFrameRateOffset = 2072;
constexpr size_t kHostTimecodeOffset = 7388;
// The camera's ISO, then its white balance in kelvin, of the clip's first frame.
constexpr size_t kCameraIsoOffset = 7172;

// Builds a zeroed record with byte 3 set to 1. A fill that succeeds must visibly clear byte 3, and
// a refusal leaves it at 1. The host timecode is written only if the record reaches byte 7392, so
// the 7400-byte short record still carries it.
std::vector<uint8_t> effectRecord(int32_t hostTimecode = -1, size_t size = kRecordSize)
{
    std::vector<uint8_t> record(size, 0);
    record[3] = 1;
    if (size >= kHostTimecodeOffset + 4)
        std::memcpy(record.data() + kHostTimecodeOffset, &hostTimecode, 4);
    return record;
}

// Three ways to refuse the command: a record 8 bytes short, then a null data pointer, then a
// pointer to a null record. Each answers imOtherErr.
TEST_F(ImporterTest, SourceSettingsCommandRefusesForeignAndMissingRecords)
{
    ImporterHost& host = makeHost();
    auto file = host.openClip(makeClip("A001.braw"));
    auto shortRecord = effectRecord(-1, 7400);
    void* pointer = nullptr;
    EXPECT_EQ(host.sourceSettingsCommand(*file, shortRecord, &pointer), imOtherErr);
    // Byte 2 becomes 1 on every accepted command in these tests, so 0 shows the short record was
    // not marked as answered.
    EXPECT_EQ(shortRecord[2], 0);
    EXPECT_NE(
        eventTitles(host).find(u"BRAW - Your project uses Corvanta but has been created with the BM plugin"),
        std::u16string::npos);

    // These calls go straight to the importer rather than through sourceSettingsCommand. That lets
    // the command's data pointer be null or point at a null record.
    imFileAccessRec8 access{};
    access.path = file->hostPath.c_str();
    imPerformSourceSettingsCommandRec command{nullptr, int32_t(kRecordSize), 0};
    EXPECT_EQ(host.call(imPerformSourceSettingsCommand, reinterpret_cast<intptr_t>(&access),
                        reinterpret_cast<intptr_t>(&command)),
              imOtherErr);
    void* nothing = nullptr;
    command.sourceSettingsData = &nothing;
    EXPECT_EQ(host.call(imPerformSourceSettingsCommand, reinterpret_cast<intptr_t>(&access),
                        reinterpret_cast<intptr_t>(&command)),
              imOtherErr);
    host.close(*file);
}

// A fault name for the host's fault injection, and a piece of text some error event's title or
// text must contain.
struct BadRecordCase
{
    const char* name;
    const char* fault;
    const char16_t* message;
};
void PrintTo(const BadRecordCase& c, std::ostream* out)
{
    *out << c.name;
}

class BadRecordTest : public ImporterTest, public ::testing::WithParamInterface<BadRecordCase>
{
};

// The host sends one bad record, then a sound one: the bad one is refused with a message and left as it
// was (a write past a short record would damage its guard), and the clip's description still comes.
TEST_P(BadRecordTest, IsRefusedUntouchedAndTheNextRecordIsFilled)
{
    const BadRecordCase& c = GetParam();
    auto o = options();
    o.faults = {std::string(c.fault) + ",call=1"};
    ImporterHost& host = makeHost(o);
    auto file = host.openClip(makeClip("A001.braw"));
    const auto sent = effectRecord(250);
    auto record = sent;
    void* pointer = nullptr;
    EXPECT_EQ(host.sourceSettingsCommand(*file, record, &pointer), imOtherErr);
    // The refused record must equal what was sent byte for byte, including byte 3 and the timecode
    // 250 at 7388.
    EXPECT_EQ(record, sent);
    std::u16string messages;
    // Titles and texts are joined with " | " because the expected NullHandle and NullRecord
    // messages run from a title into its text.
    for (const auto& e : host.errorEvents())
        messages += e.title + u" | " + e.text + u"\n";
    EXPECT_NE(messages.find(c.message), std::u16string::npos) << hostsim::toUtf8(messages);

    ASSERT_EQ(host.sourceSettingsCommand(*file, record, &pointer), imNoErr);
    // The pointer handed back is the effect's own record. A filled record has byte 2 set, byte 3
    // cleared and the clip's 25 fps at 2072.
    EXPECT_EQ(pointer, record.data());
    EXPECT_EQ(record[2], 1);
    EXPECT_EQ(record[3], 0);
    float fps = 0;
    std::memcpy(&fps, record.data() + kFrameRateOffset, 4);
    EXPECT_EQ(fps, 25.0f);
    host.close(*file);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BadRecordTest,
    ::testing::Values(BadRecordCase{"ShortRecord", "sscommand.size",
                                    u"Your project uses Corvanta but has been created with the BM plugin"},
                      BadRecordCase{"NullHandle", "sscommand.null_handle",
                                    u"Importer PerformSSCommand Error | SDKPerformSourceSettingsCommand - "
                                    u"initData is nullptr !"},
                      BadRecordCase{"NullRecord", "sscommand.null_record",
                                    u"Importer PerformSSCommand Error | SDKPerformSourceSettingsCommand - "
                                    u"*initData is nullptr !"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImporterTest, HeadCommandsAreAnsweredWithoutFillingTheRecord)
{
    ImporterHost& host = makeHost();
    auto file = host.openClip(makeClip("A001.braw"));
    // Command 0 sets bytes 0 and 1. Command 1 sets byte 1 only, as the reload requests below do.
    // Both must answer imNoErr, point back at the record and set byte 2.
    for (const size_t command : {size_t(0), size_t(1)})
    {
        auto record = effectRecord();
        record[0] = command == 0 ? 1 : 0;
        record[1] = 1;
        void* pointer = nullptr;
        EXPECT_EQ(host.sourceSettingsCommand(*file, record, &pointer), imNoErr);
        EXPECT_EQ(pointer, record.data());
        EXPECT_EQ(record[2], 1);
    }
    host.close(*file);
}

// One decoder setup under which the sidecar reload is checked.
struct SidecarReloadCase
{
    const char* name;
    // The option "Enable hybrid CPU-CUDA (nVidia) decoding" with the CUDA device: the main codec decodes
    // there.
    bool hybridDecoding;
};
void PrintTo(const SidecarReloadCase& c, std::ostream* out)
{
    *out << c.name;
}

class SidecarReloadTest : public ImporterTest, public ::testing::WithParamInterface<SidecarReloadCase>
{
protected:
    // The simulated CUDA device variable is set before the base SetUp and removed after the base
    // TearDown, so it spans the fixture's whole run. It is set only for the hybrid case.
    void SetUp() override
    {
        if (GetParam().hybridDecoding)
            setenv("CORVANTA_CUDA_SIMULATED_DEVICE", "1", 1);
        ImporterTest::SetUp();
    }
    void TearDown() override
    {
        ImporterTest::TearDown();
        unsetenv("CORVANTA_CUDA_SIMULATED_DEVICE");
    }

    // Reads the camera ISO at 7172 and the white balance in kelvin at 7176, each a uint32 in the
    // machine's byte order.
    static std::pair<uint32_t, uint32_t> isoAndKelvin(const std::vector<uint8_t>& record)
    {
        std::pair<uint32_t, uint32_t> values;
        std::memcpy(&values.first, record.data() + kCameraIsoOffset, 4);
        std::memcpy(&values.second, record.data() + kCameraIsoOffset + 4, 4);
        return values;
    }
};

// The user edits the clip's sidecar while the clip is open and the effect asks for a reload: every frame
// from then on follows the new sidecar, as the engine decodes a clip opened with it, the frames the host
// cached before the edit included, and the clip's description shows the sidecar's camera values.
TEST_P(SidecarReloadTest, FramesCachedOrNotAndTheDescriptionFollowIt)
{
    EngineFrames engine;
    // logging=INFO is needed because the test searches the importer log. gpuDecoding is added only
    // for the hybrid case.
    writeFile(profile() / "AppData/Roaming/Dorunel/Corvanta/Corvanta_options.ini",
              std::string("[General]\nlogging=INFO\n") +
                  (GetParam().hybridDecoding ? "gpuDecoding=true\n" : ""));
    ImporterHost& host = makeHost();
    const auto clip = makeClip("A001.braw", braw::makeClipDescription(64, 36, 25.0f, 4));
    auto file = host.openClip(clip);
    ASSERT_EQ(file->infoResult, imNoErr);
    hostsim::HostReader reader;
    ASSERT_EQ(host.createReader(*file, reader), imNoErr);
    const imFrameFormat format{64, 36, host::kPixelFormat_BGRA_8u};
    // Frame 0 is fetched before the sidecar exists, so the host may hold it in its cache.
    const hostsim::HostFrame before = host.getFrame(reader, *file, 0, format);
    auto described = effectRecord();
    void* pointer = nullptr;
    ASSERT_EQ(host.sourceSettingsCommand(*file, described, &pointer), imNoErr);
    const auto camera = isoAndKelvin(described);
    ASSERT_NE(camera, std::make_pair(1600u, 3200u));

    writeFile(m_clips.path() / "A001.sidecar",
              R"({"iso": {"00:00:00:00": 1600}, "white_balance_kelvin": {"00:00:00:00": 3200}})");
    auto record = effectRecord();
    // Byte 1 set with byte 0 clear is the command that reloads the sidecar.
    record[1] = 1;
    EXPECT_EQ(host.sourceSettingsCommand(*file, record, &pointer), imNoErr);
    const hostsim::HostFrame after = host.getFrame(reader, *file, 1, format);
    EXPECT_TRUE(after.pixels == engine.frame(clip, 1, format));
    const std::vector<uint8_t> reloaded = engine.frame(clip, 0, format);
    EXPECT_FALSE(before.pixels == reloaded);
    EXPECT_TRUE(host.getFrame(reader, *file, 0, format).pixels == reloaded);
    auto again = effectRecord();
    ASSERT_EQ(host.sourceSettingsCommand(*file, again, &pointer), imNoErr);
    EXPECT_EQ(isoAndKelvin(again), std::make_pair(1600u, 3200u));
    const std::string log = importerLog();
    // The reload message must appear after the clip-found line, so it is searched for from that
    // position.
    const size_t found = log.find("Clip has been found. ID : 0");
    EXPECT_NE(found, std::string::npos);
    EXPECT_NE(log.find("Reloading SidecarFile", found), std::string::npos);
    host.closeReader(reader);
    host.close(*file);
}

// A playing timeline has frames decoded ahead when the user reloads the sidecar. Fetched after the reload,
// those frames follow the new sidecar, and so does what the host cached of them, which another reader gets.
TEST_P(SidecarReloadTest, FramesDecodedAheadFollowTheReloadedSidecar)
{
    writeFile(profile() / "AppData/Roaming/Dorunel/Corvanta/Corvanta_options.ini",
              std::string("[General]\nlogging=INFO\n") +
                  (GetParam().hybridDecoding ? "gpuDecoding=true\n" : ""));
    ImporterHost& host = makeHost();
    const auto clip = makeClip("A001.braw", braw::makeClipDescription(64, 36, 25.0f, 4));
    const imFrameFormat format{64, 36, host::kPixelFormat_BGRA_8u};
    constexpr int64_t kFrames = 4;
    // Reference frames decoded by the engine from the clip before any sidecar is written.
    std::vector<std::vector<uint8_t>> before;
    {
        EngineFrames engine;
        for (int64_t frame = 0; frame < kFrames; ++frame)
            before.push_back(engine.frame(clip, uint64_t(frame), format));
    }
    auto file = host.openClip(clip);
    ASSERT_EQ(file->infoResult, imNoErr);
    hostsim::HostReader ahead;
    ASSERT_EQ(host.createReader(*file, ahead), imNoErr);
    for (int64_t frame = 0; frame < kFrames; ++frame)
        ASSERT_EQ(host.initiateRead(ahead, *file, frame, format), imNoErr);
    // Counts the occurrences of `text` in the importer log as it stands now. Each search restarts
    // one character past the last match.
    const auto count = [&](const std::string& text)
    {
        const std::string log = importerLog();
        size_t found = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++found;
        return found;
    };
    // The fault needs the frames decoded before the edit, as a player's read-ahead has them.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (count("ProcessComplete|Finished dt") < size_t(kFrames) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(count("ProcessComplete|Finished dt"), size_t(kFrames));

    writeFile(m_clips.path() / "A001.sidecar",
              R"({"iso": {"00:00:00:00": 1600}, "white_balance_kelvin": {"00:00:00:00": 3200}})");
    auto record = effectRecord();
    record[1] = 1;
    void* pointer = nullptr;
    ASSERT_EQ(host.sourceSettingsCommand(*file, record, &pointer), imNoErr);
    EngineFrames engine;
    for (int64_t frame = 0; frame < kFrames; ++frame)
    {
        const std::vector<uint8_t> expected = engine.frame(clip, uint64_t(frame), format);
        // Each expected frame must differ from its pre-edit reference. Otherwise a stale
        // read-ahead frame would pass the next check.
        EXPECT_FALSE(expected == before[size_t(frame)]) << "frame " << frame;
        EXPECT_TRUE(host.getFrame(ahead, *file, frame, format).pixels == expected) << "frame " << frame;
    }
    hostsim::HostReader later;
    ASSERT_EQ(host.createReader(*file, later), imNoErr);
    for (int64_t frame = 0; frame < kFrames; ++frame)
        EXPECT_TRUE(host.getFrame(later, *file, frame, format).pixels ==
                    engine.frame(clip, uint64_t(frame), format))
            << "frame " << frame;
    // At least four cache hits show that the later reader's matching frames came from what the
    // host cached after the reload.
    EXPECT_GE(count("Frame retrieved from cache"), size_t(kFrames));
    host.closeReader(later);
    host.closeReader(ahead);
    host.close(*file);
}

INSTANTIATE_TEST_SUITE_P(Decoders, SidecarReloadTest,
                         ::testing::Values(SidecarReloadCase{"OnTheCpu", false},
                                           SidecarReloadCase{"HybridOnTheCudaDevice", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImporterTest, FillWritesTheClipsDescriptionIntoTheEffectsRecord)
{
    ImporterHost& host = makeHost();
    auto file = host.openClip(makeClip("A001.braw", braw::makeClipDescription(64, 36, 25.0f, 4)));
    // The effect's record, and the pointer to it, stay the effect's: nothing of the importer's cache is lent.
    for (const int32_t hostTimecode : {1234, 77})
    {
        auto record = effectRecord(hostTimecode);
        void* pointer = nullptr;
        ASSERT_EQ(host.sourceSettingsCommand(*file, record, &pointer), imNoErr);
        EXPECT_EQ(pointer, record.data());
        float fps = 0;
        std::memcpy(&fps, record.data() + kFrameRateOffset, 4);
        EXPECT_EQ(fps, 25.0f);
        EXPECT_EQ(record[2], 1);
        EXPECT_EQ(record[3], 0);
        int32_t kept = 0;
        std::memcpy(&kept, record.data() + kHostTimecodeOffset, 4);
        EXPECT_EQ(kept, hostTimecode);
    }
    void* pointer = nullptr;
    // A clip the manager does not know is refused with the error flag.
    hostsim::HostFile unknown;
    // This path was never opened through the host.
    unknown.clip = m_clips.path() / "unknown.braw";
    auto other = effectRecord();
    // Byte 3 is cleared first so that the refusal's setting it to 1 can be seen.
    other[3] = 0;
    EXPECT_EQ(host.sourceSettingsCommand(unknown, other, &pointer), imOtherErr);
    EXPECT_EQ(other[3], 1);
    host.close(*file);
}

// One row of the warning table: the clip's frame rate, drop-frame flag and camera timecode base,
// the host timecode sent in the record, and whether a warning is expected.
struct TimecodeCase
{
    const char* name;
    float fps;
    bool dropFrame;
    uint32_t camera;
    int32_t host;
    bool warned;
};
void PrintTo(const TimecodeCase& c, std::ostream* out)
{
    *out << c.name;
}

class TimecodeWarningTest : public ImporterTest, public ::testing::WithParamInterface<TimecodeCase>
{
};

TEST_P(TimecodeWarningTest, WarnsOnlyWhereTheTableSays)
{
    const TimecodeCase& c = GetParam();
    auto description = braw::makeClipDescription(64, 36, c.fps, 4);
    description.timecodeBase = c.camera;
    description.dropFrame = c.dropFrame;
    ImporterHost& host = makeHost();
    auto file = host.openClip(makeClip("A001.braw", description));
    auto record = effectRecord(c.host);
    void* pointer = nullptr;
    ASSERT_EQ(host.sourceSettingsCommand(*file, record, &pointer), imNoErr);
    EXPECT_EQ(eventTitles(host).find(u"BRAW - Wrong Timecode for A001.braw") != std::u16string::npos,
              c.warned)
        << hostsim::toUtf8(eventTitles(host));
    // The check runs once per clip: the next command finds the description built.
    const size_t events = host.errorEvents().size();
    auto again = effectRecord(c.host);
    ASSERT_EQ(host.sourceSettingsCommand(*file, again, &pointer), imNoErr);
    EXPECT_EQ(host.errorEvents().size(), events);
    host.close(*file);
}

// At 30000/1001 fps non-drop, host values 999 and 1200 against a camera value of 1000 both warn,
// but the drop-frame clip with 1200 does not. At 24000/1001 fps, 23976 against 24000 warns while
// 24100 does not. The 25 fps rows and an unknown host timecode of -1 never warn.
INSTANTIATE_TEST_SUITE_P(
    Table, TimecodeWarningTest,
    ::testing::Values(TimecodeCase{"Ntsc30ShiftedByOne", 30000.0f / 1001.0f, false, 1000, 999, true},
                      TimecodeCase{"Ntsc30Later", 30000.0f / 1001.0f, false, 1000, 1200, true},
                      TimecodeCase{"Ntsc30DropFrameLater", 30000.0f / 1001.0f, true, 1000, 1200, false},
                      TimecodeCase{"Ntsc24Shifted", 24000.0f / 1001.0f, false, 24000, 23976, true},
                      TimecodeCase{"Ntsc24Later", 24000.0f / 1001.0f, false, 24000, 24100, false},
                      TimecodeCase{"Pal25Different", 25.0f, false, 100, 200, false},
                      TimecodeCase{"Pal25Same", 25.0f, false, 100, 100, false},
                      TimecodeCase{"HostUnknown", 25.0f, false, 0, -1, false}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace
} // namespace corvanta::test
