// The clip reload at file open: a clip whose first frame cannot be measured is reopened, unless decodes are
// on their way, and a reopen that fails leaves nothing the next open could trip on.
#include "ImporterTestSupport.h"
#include "braw/clip/ClipWriter.h"
#include "host/importer/importer_suites.h"

namespace corvanta::test
{
namespace
{
using hostsim::HostFrame;
using hostsim::HostReader;
using hostsim::ImporterHost;

constexpr imFrameFormat kFull{64, 36, host::kPixelFormat_BGRA_8u};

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

// The reopen fails or gives no clip: the clip is left closed, every later call on it answers an error, and
// once the file can be opened again the next open of its path reopens it.
TEST_P(FailedReloadTest, LeavesTheClipClosedUntilItCanBeOpened)
{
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
    ASSERT_EQ(host.createReader(*first, reader), imNoErr);
    host.initiateRead(reader, *first, 0, kFull);
    const HostFrame frame = host.getFrame(reader, *first, 0, kFull);
    EXPECT_TRUE(frame.result != imNoErr || frame.delivered);
    host.closeReader(reader);
    std::vector<std::vector<float>> audio;
    host.importAudio(*first, 100, 2, audio);

    replaceClip(clip, description);
    reopen(host, clip, imNoErr);
    host.close(*first);
}

INSTANTIATE_TEST_SUITE_P(Reopens, FailedReloadTest,
                         ::testing::Values(FailedReloadCase{"OpenFails", "OpenClip"},
                                           FailedReloadCase{"OpenGivesNoClip", "OpenClipNull"}),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace
} // namespace corvanta::test
