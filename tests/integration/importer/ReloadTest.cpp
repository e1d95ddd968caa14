// The clip reload at file open: a clip whose first frame cannot be measured is reopened, unless decodes are
// on their way, and a reopen that fails leaves nothing the next open could trip on.
#include "EngineFrames.h"
#include "ImporterTestSupport.h"
#include "braw/clip/ClipWriter.h"
#include "host/importer/importer_suites.h"

#include <cmath>

namespace corvanta::test
{
namespace
{
using hostsim::HostFrame;
using hostsim::HostReader;
using hostsim::ImporterHost;

constexpr imFrameFormat kFull{64, 36, host::kPixelFormat_BGRA_8u};
const std::vector<uint8_t> kOrange{0, 192, 255, 255};

bool allPixelsAre(const HostFrame& frame, const std::vector<uint8_t>& pixel)
{
    if (!frame.delivered || frame.pixels.empty() || frame.pixels.size() % pixel.size() != 0)
        return false;
    for (size_t i = 0; i < frame.pixels.size(); i += pixel.size())
        if (!std::equal(pixel.begin(), pixel.end(), frame.pixels.begin() + long(i)))
            return false;
    return true;
}

// Every open of this clip asks for a reload.
braw::ClipDescription unmeasurableClip(uint32_t frames)
{
    auto description = braw::makeClipDescription(64, 36, 25.0f, frames);
    description.failures.push_back({"GetBitStreamSizeBytes", -1});
    return description;
}

// Replaces the clip's file in one step, so an SDK clip still reading the old file keeps it.
void replaceClip(const std::filesystem::path& clip, const braw::ClipDescription& description)
{
    auto fresh = clip;
    fresh += ".new";
    braw::writeSyntheticClip(fresh, description);
    std::filesystem::rename(fresh, clip);
}

// A second project item of the same clip: prefs, open, info and close of its path.
void reopen(ImporterHost& host, const std::filesystem::path& clip, int32_t infoResult)
{
    hostsim::HostFile again;
    again.clip = clip;
    host.askPrefs(again);
    EXPECT_EQ(host.open(again), imNoErr);
    EXPECT_EQ(host.info(again), infoResult);
    EXPECT_EQ(host.close(again), imNoErr);
}

// Announced frames are still being read when the clip's path is opened again: the SDK clip they were made
// from is kept, and every frame arrives.
TEST_F(ImporterTest, ReopenLeavesAClipWithReadsOnTheirWayAlone)
{
    auto description = unmeasurableClip(4);
    for (int64_t f = 0; f < 3; ++f)
        description.failures.push_back({"SlowRead", f});
    const auto clip = makeClip("reload.braw", description);
    ImporterHost& host = makeHost();
    auto file = host.openClip(clip);
    ASSERT_EQ(file->infoResult, imNoErr);
    HostReader reader;
    ASSERT_EQ(host.createReader(*file, reader), imNoErr);
    std::string last;
    const int64_t before = sdkViolations(last);
    for (int64_t f = 0; f < 3; ++f)
        ASSERT_EQ(host.initiateRead(reader, *file, f, kFull), imNoErr);
    reopen(host, clip, imNoErr);
    for (int64_t f = 0; f < 3; ++f)
        EXPECT_TRUE(host.getFrame(reader, *file, f, kFull).delivered) << f;
    EXPECT_EQ(sdkViolations(last), before) << last;
    host.closeReader(reader);
    host.close(*file);
}

struct FailedReloadCase
{
    const char* name;
    const char* failure; // the stand-in's switch that spoils the reopen
};
void PrintTo(const FailedReloadCase& c, std::ostream* out)
{
    *out << c.name;
}

class FailedReloadTest : public ImporterTest, public ::testing::WithParamInterface<FailedReloadCase>
{
};

// The reopen fails or gives no clip: the clip is left closed, every later call on it answers as for a clip
// that cannot be read (orange frames, announced or not, never cached; the source-settings command refused
// with the effect told), and once the file can be opened again the next open of its path reopens it.
TEST_P(FailedReloadTest, LeavesTheClipClosedUntilItCanBeOpened)
{
    EngineFrames engine;
    const auto description = unmeasurableClip(4);
    const auto clip = makeClip("reload.braw", description);
    ImporterHost& host = makeHost();
    auto first = host.openClip(clip);
    ASSERT_EQ(first->infoResult, imNoErr);

    auto spoilt = description;
    spoilt.failures.push_back({GetParam().failure, -1});
    replaceClip(clip, spoilt);
    // The first reopen fails; the second one meets the clip that failure left without its SDK clip.
    reopen(host, clip, imOtherErr);
    reopen(host, clip, imOtherErr);

    HostReader reader;
    HostReader unannounced;
    ASSERT_EQ(host.createReader(*first, reader), imNoErr);
    ASSERT_EQ(host.createReader(*first, unannounced), imNoErr);
    EXPECT_EQ(host.initiateRead(reader, *first, 0, kFull), imNoErr);
    for (HostReader* r : {&reader, &unannounced})
    {
        const HostFrame frame = host.getFrame(*r, *first, 0, kFull);
        EXPECT_EQ(frame.result, imNoErr);
        EXPECT_TRUE(allPixelsAre(frame, kOrange));
    }
    EXPECT_EQ(host.ppix().cachedFrames(), 0u);
    std::vector<uint8_t> record(7408, 0);
    void* pointer = nullptr;
    EXPECT_EQ(host.sourceSettingsCommand(*first, record, &pointer), imOtherErr);
    EXPECT_EQ(record[2], 1);
    EXPECT_EQ(record[3], 1);
    std::vector<std::vector<float>> audio;
    host.importAudio(*first, 100, 2, audio);

    replaceClip(clip, description);
    reopen(host, clip, imNoErr);
    EXPECT_TRUE(host.getFrame(unannounced, *first, 1, kFull).pixels == engine.frame(clip, 1, kFull));
    host.closeReader(unannounced);
    host.closeReader(reader);
    host.close(*first);
}

struct ClipPicture
{
    uint32_t width;
    uint32_t height;
    float fps;
    uint32_t frames;
};
constexpr ClipPicture kFirstPicture{64, 36, 25.0f, 4};

// The clip is first opened with kFirstPicture and `sound`; its file then becomes the other clip.
struct ReplacedCase
{
    const char* name;
    braw::AudioFormat sound;
    ClipPicture replacedPicture;
    braw::AudioFormat replacedSound;
    const char* change; // what the refusal says differs
};
void PrintTo(const ReplacedCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReplacedClipTest : public ImporterTest, public ::testing::WithParamInterface<ReplacedCase>
{
};

// The 1000 sample frames an item reads from `position` on, per channel.
std::vector<std::vector<float>> samplesFrom(ImporterHost& host, hostsim::HostFile& file, int32_t channels,
                                            int64_t position)
{
    std::vector<std::vector<float>> block;
    EXPECT_EQ(host.importAudio(file, 1000, channels, block, position), imNoErr);
    return block;
}

// The file is replaced by another clip before a reload, be it of another size and rate or only of other
// sound: the reopened clip is refused with a message to the user, and every item of the clip goes on with
// the clip as first opened, its information, its frames and its sound alike, never a mix of the two.
TEST_P(ReplacedClipTest, IsRefusedAtItsReload)
{
    const ReplacedCase& c = GetParam();
    auto description = unmeasurableClip(4);
    description.audio = c.sound;
    const auto clip = makeClip("reload.braw", description);
    ImporterHost& host = makeHost();
    auto first = host.openClip(clip);
    ASSERT_EQ(first->infoResult, imNoErr);
    HostReader reader;
    ASSERT_EQ(host.createReader(*first, reader), imNoErr);
    const HostFrame before = host.getFrame(reader, *first, 1, kFull);
    ASSERT_FALSE(allPixelsAre(before, kOrange));

    const ClipPicture& picture = c.replacedPicture;
    auto other = braw::makeClipDescription(picture.width, picture.height, picture.fps, picture.frames);
    other.audio = c.replacedSound;
    other.failures.push_back({"GetBitStreamSizeBytes", -1});
    replaceClip(clip, other);
    hostsim::HostFile again;
    again.clip = clip;
    host.askPrefs(again);
    EXPECT_EQ(host.open(again), imNoErr);
    ASSERT_EQ(host.info(again), imNoErr);
    EXPECT_EQ(+again.info->imageWidth, 64);
    EXPECT_EQ(+again.info->imageHeight, 36);
    EXPECT_EQ(+again.info->timeScale, 25);
    EXPECT_EQ(+again.info->durationFrames, 4);
    EXPECT_EQ(+again.info->hasAudio, +first->info->hasAudio);
    EXPECT_EQ(+again.info->audioNumChannels, +first->info->audioNumChannels);
    EXPECT_EQ(+again.info->audioSampleType, +first->info->audioSampleType);
    EXPECT_EQ(+again.info->audioNumSampleFrames, +first->info->audioNumSampleFrames);
    const auto events = host.errorEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().title, u"BRAW - Importer OpenFile Error");
    EXPECT_NE(hostsim::toUtf8(events.back().text).find(std::string("is now another clip (") + c.change),
              std::string::npos)
        << hostsim::toUtf8(events.back().text);

    HostReader second;
    ASSERT_EQ(host.createReader(again, second), imNoErr);
    EXPECT_EQ(host.getFrame(second, again, 1, kFull).pixels, before.pixels);
    EXPECT_EQ(host.getFrame(second, again, 2, kFull).pixels, host.getFrame(reader, *first, 2, kFull).pixels);
    EXPECT_FALSE(allPixelsAre(host.getFrame(second, again, 3, kFull), kOrange));
    host.closeReader(second);
    host.closeReader(reader);

    if (c.sound.channelCount > 0)
    {
        // The clip's last samples: the ones a shorter clip would not have.
        const auto channels = int32_t(c.sound.channelCount);
        const int64_t from = int64_t(first->info->audioNumSampleFrames) - 1000;
        const double scale = std::ldexp(1.0, 1 - int(c.sound.bitDepth));
        for (hostsim::HostFile* item : {first.get(), &again})
        {
            const auto block = samplesFrom(host, *item, channels, from);
            for (uint32_t channel = 0; channel < c.sound.channelCount; ++channel)
                for (int64_t i = 0; i < 1000; ++i)
                    ASSERT_NEAR(block[channel][size_t(i)],
                                braw::syntheticAudioSample(channel, uint64_t(from + i), c.sound.sampleRate,
                                                           c.sound.bitDepth) *
                                    scale,
                                1e-6)
                        << "channel " << channel << " frame " << from + i;
        }
    }
    EXPECT_EQ(host.close(again), imNoErr);
    host.close(*first);
}

const braw::AudioFormat kStereo16{16, 2, 48000, 0};

INSTANTIATE_TEST_SUITE_P(
    Replacements, ReplacedClipTest,
    ::testing::Values(ReplacedCase{"OtherSizeRateAndSound",
                                   {},
                                   {128, 72, 30.0f, 6},
                                   kStereo16,
                                   "size 64x36 then 128x72, frame rate "},
                      ReplacedCase{"OtherSoundFormat",
                                   kStereo16,
                                   kFirstPicture,
                                   {24, 1, 48000, 0},
                                   "sound 16-bit 2 channel(s) 48000 Hz 7680 sample frames then "
                                   "24-bit 1 channel(s) 48000 Hz 7680 sample frames)"},
                      ReplacedCase{"OtherSampleRate",
                                   kStereo16,
                                   kFirstPicture,
                                   {16, 2, 44100, 7680},
                                   "sound 16-bit 2 channel(s) 48000 Hz 7680 sample frames then "
                                   "16-bit 2 channel(s) 44100 Hz 7680 sample frames)"},
                      ReplacedCase{"FewerSampleFrames",
                                   kStereo16,
                                   kFirstPicture,
                                   {16, 2, 48000, 7000},
                                   "sound 16-bit 2 channel(s) 48000 Hz 7680 sample frames then "
                                   "16-bit 2 channel(s) 48000 Hz 7000 sample frames)"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Reopens, FailedReloadTest,
                         ::testing::Values(FailedReloadCase{"OpenFails", "OpenClip"},
                                           FailedReloadCase{"OpenGivesNoClip", "OpenClipNull"}),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace
} // namespace corvanta::test
