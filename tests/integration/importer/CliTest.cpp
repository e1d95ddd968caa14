// The `hostsim` program over the built importer, as the main job runs it.
#include "EngineFrames.h"
#include "ImporterTestSupport.h"
#include "braw/clip/ClipWriter.h"
#include "host/importer/importer_suites.h"
#include "support/ProcessRunner.h"

#include <cstring>
#include <png.h>

namespace corvanta::test
{
namespace
{
uint32_t le32(const std::string& bytes, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// A float WAV of the two 16-bit channels the clip maker writes, every sample in place from sample frame
// `first` of the clip on.
void expectClipAudio(const std::string& wav, uint32_t frames, uint32_t first = 0)
{
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(wav, 20), 0x00020003u); // float samples, two channels
    EXPECT_EQ(le32(wav, 24), 48000u);
    EXPECT_EQ(wav.substr(36, 4), "data");
    ASSERT_EQ(le32(wav, 40), frames * 2 * 4);
    ASSERT_EQ(wav.size(), 44u + frames * 2 * 4);
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < 2; ++c)
        {
            float v = 0;
            std::memcpy(&v, wav.data() + 44 + (f * 2 + c) * 4, 4);
            ASSERT_EQ(v, float(braw::syntheticAudioSample(c, first + f, 48000, 16)) / 32768.0f)
                << "frame " << first + f << " channel " << c;
        }
}

TEST_F(ImporterTest, HostsimProgramImportsAndExportsFramesAsPictures)
{
    auto description = braw::makeClipDescription(64, 36, 24.0f, 6);
    description.audio = {16, 2, 48000, 0};
    const auto clip = makeClip("A001.braw", description);
    const auto out = m_clips.path() / "frames";
    const std::map<std::string, std::string> environment = {
        {"LSAN_OPTIONS", "suppressions=" CORVANTA_SOURCE_DIR "/tests/support/lsan-toolkit.supp"}};
    const ProcessResult imported =
        runProcess(HOSTSIM_PROGRAM,
                   {"premiere", "import", clip.string(), "--frames", "0-5", "--threads", "2", "--seek",
                    "--out", out.string(), "--contact-sheet", (m_clips.path() / "sheet.png").string(),
                    "--audio", (m_clips.path() / "sound.wav").string()},
                   environment);
    EXPECT_EQ(imported.exitCode, 0) << imported.out << imported.err;
    EXPECT_NE(imported.out.find("frames 0-5 delivered (0 without a frame)"), std::string::npos)
        << imported.out;
    EXPECT_NE(imported.out.find("violations\n  none"), std::string::npos) << imported.out;
    for (int f = 0; f < 6; ++f)
        EXPECT_TRUE(std::filesystem::exists(out / ("frame_00000" + std::to_string(f) + ".png"))) << f;
    EXPECT_EQ(readFile(m_clips.path() / "sheet.png").substr(1, 3), "PNG");
    expectClipAudio(readFile(m_clips.path() / "sound.wav"), 12000);

    const ProcessResult exported = runProcess(
        HOSTSIM_PROGRAM, {"mediaencoder", "export", clip.string(), "--frames", "0-2", "--out", out.string()},
        environment);
    EXPECT_EQ(exported.exitCode, 0) << exported.out << exported.err;

    const ProcessResult info = runProcess(HOSTSIM_PROGRAM, {"premiere", "info", clip.string()}, environment);
    EXPECT_EQ(info.exitCode, 0) << info.out << info.err;
    EXPECT_NE(info.out.find("@162  rate                 24/1"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("@182  audio sample type    3"), std::string::npos) << info.out;

    EXPECT_EQ(runProcess(HOSTSIM_PROGRAM, {"premiere", "import", clip.string(), "--frames", "5-2"}).exitCode,
              2);
}

// Frames delivered in an error colour fail an import or an export and are named, as a render's error images
// are: an orange frame (its decode failed) and a red one (its read failed), in 8 bits and in the 16-bit
// shade of them.
TEST_F(ImporterTest, HostsimProgramFailsAnImportThatShowsErrorFrames)
{
    auto description = braw::makeClipDescription(64, 36, 24.0f, 4);
    description.failures.push_back({"Decode", 1});
    description.failures.push_back({"Read", 2});
    const auto damaged = makeClip("A001.braw", description);
    const std::map<std::string, std::string> environment = {
        {"LSAN_OPTIONS", "suppressions=" CORVANTA_SOURCE_DIR "/tests/support/lsan-toolkit.supp"}};
    const std::vector<std::string> runs[] = {
        {"premiere", "import", damaged.string(), "--frames", "0-3", "--threads", "2"},
        {"mediaencoder", "export", damaged.string(), "--frames", "0-3", "--pixfmt", "bgra16", "--out",
         (m_clips.path() / "exported").string()}};
    for (const auto& arguments : runs)
    {
        SCOPED_TRACE(arguments[0]);
        const ProcessResult run = runProcess(HOSTSIM_PROGRAM, arguments, environment);
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        EXPECT_NE(run.out.find("frame 1: the orange error frame\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("frame 2: the red error frame\n"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("frame 0: the"), std::string::npos) << run.out;
        EXPECT_NE(run.err.find("2 of 4 frames failed: 1, 2\n"), std::string::npos) << run.err;
    }
}

// A PNG file as 8-bit RGBA, top row first.
std::vector<uint8_t> readRgba(const std::filesystem::path& path, uint32_t& width, uint32_t& height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return {};
    width = image.width;
    height = image.height;
    return pixels;
}

// The frames of the importer lie bottom row first in memory; the pictures the program writes of them show
// the picture upright, and the audio read from an explicit position starts there.
TEST_F(ImporterTest, HostsimProgramWritesImporterFramesUpright)
{
    EngineFrames engine;
    auto description = braw::makeClipDescription(64, 36, 24.0f, 3);
    description.audio = {16, 2, 48000, 0};
    const auto clip = makeClip("A001.braw", description);
    const auto out = m_clips.path() / "frames";
    const ProcessResult imported = runProcess(
        HOSTSIM_PROGRAM,
        {"premiere", "import", clip.string(), "--frames", "1-1", "--out", out.string(), "--audio",
         (m_clips.path() / "sound.wav").string(), "--audio-from", "2500"},
        {{"LSAN_OPTIONS", "suppressions=" CORVANTA_SOURCE_DIR "/tests/support/lsan-toolkit.supp"}});
    ASSERT_EQ(imported.exitCode, 0) << imported.out << imported.err;
    uint32_t width = 0;
    uint32_t height = 0;
    const std::vector<uint8_t> picture = readRgba(out / "frame_000001.png", width, height);
    ASSERT_EQ(width, 64u);
    ASSERT_EQ(height, 36u);
    const std::vector<uint8_t> frame = engine.frame(clip, 1, {64, 36, host::kPixelFormat_BGRA_8u});
    ASSERT_EQ(frame.size(), picture.size());
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            const uint8_t* stored = frame.data() + ((height - 1 - y) * width + x) * 4;
            const uint8_t* shown = picture.data() + (y * width + x) * 4;
            ASSERT_EQ((std::vector<uint8_t>{shown[0], shown[1], shown[2]}),
                      (std::vector<uint8_t>{stored[2], stored[1], stored[0]}))
                << "pixel " << x << "," << y;
        }
    expectClipAudio(readFile(m_clips.path() / "sound.wav"), 6000 - 2500, 2500);
}

// After Effects renders a footage layer into worlds of the footage's size, which it learns from the
// importer; a comp of any other size made the render ask for a frame the clip cannot give.
TEST_F(ImporterTest, HostsimProgramRendersALayerAtTheFootagesOwnSize)
{
    const auto clip = makeClip("A001.braw", braw::makeClipDescription(64, 36, 24.0f, 2));
    const auto out = m_clips.path() / "rendered";
    const ProcessResult rendered = runProcess(
        HOSTSIM_PROGRAM, {"aftereffects", "render", clip.string(), "--out", out.string()},
        {{"LSAN_OPTIONS", "suppressions=" CORVANTA_SOURCE_DIR "/tests/support/lsan-plugin-unload.supp"}});
    EXPECT_EQ(rendered.exitCode, 0) << rendered.out << rendered.err;
    EXPECT_EQ(rendered.out.find("message:"), std::string::npos) << rendered.out;
    const std::string png = readFile(out / "frame_000000.png");
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\x40\0\0\0\x24", 8));

    // In a larger comp the layer keeps its own size: the effect renders the layer, not the comp.
    const auto inLargeComp = m_clips.path() / "large-comp";
    const ProcessResult large = runProcess(
        HOSTSIM_PROGRAM,
        {"aftereffects", "render", clip.string(), "--size", "128x72", "--out", inLargeComp.string()},
        {{"LSAN_OPTIONS", "suppressions=" CORVANTA_SOURCE_DIR "/tests/support/lsan-plugin-unload.supp"}});
    EXPECT_EQ(large.exitCode, 0) << large.out << large.err;
    EXPECT_EQ(readFile(inLargeComp / "frame_000000.png"), png);
}

// The comp made from the footage lasts as long as the footage, whichever frames are rendered: comp frames 0
// to 3 of a 24-frame clip show clip frames 0 to 3, as they do when all 24 are rendered.
TEST_F(ImporterTest, HostsimProgramRendersTheClipFramesOfTheCompFramesAsked)
{
    const auto clip = makeClip("A001.braw", braw::makeClipDescription(64, 36, 24.0f, 24));
    const std::map<std::string, std::string> environment = {
        {"LSAN_OPTIONS", "suppressions=" CORVANTA_SOURCE_DIR "/tests/support/lsan-plugin-unload.supp"}};
    for (const char* frames : {"0-3", "0-23"})
    {
        const ProcessResult rendered = runProcess(HOSTSIM_PROGRAM,
                                                  {"aftereffects", "render", clip.string(), "--frames",
                                                   frames, "--out", (m_clips.path() / frames).string()},
                                                  environment);
        EXPECT_EQ(rendered.exitCode, 0) << rendered.out << rendered.err;
    }
    for (int f = 1; f < 4; ++f)
    {
        const std::string name = "frame_00000" + std::to_string(f) + ".png";
        EXPECT_EQ(readFile(m_clips.path() / "0-3" / name), readFile(m_clips.path() / "0-23" / name)) << f;
    }
}

// A render whose frames show the effect's error images, or whose effect reported errors, fails the run and
// names the frames; an effect that could not be set up gets no further command, as in the host; a suite the
// host refuses never takes the host down.
TEST_F(ImporterTest, HostsimProgramFailsARenderThatShowsErrorImages)
{
    auto description = braw::makeClipDescription(64, 36, 24.0f, 3);
    description.failures.push_back({"Decode", 1});
    const auto damaged = makeClip("A001.braw", description);
    const std::map<std::string, std::string> environment = {
        {"LSAN_OPTIONS", "suppressions=" CORVANTA_SOURCE_DIR "/tests/support/lsan-plugin-unload.supp"}};
    const ProcessResult rendered = runProcess(
        HOSTSIM_PROGRAM, {"aftereffects", "render", damaged.string(), "--frames", "0-2"}, environment);
    EXPECT_EQ(rendered.exitCode, 1) << rendered.out << rendered.err;
    EXPECT_NE(rendered.out.find("frame 1: 0, the red error image"), std::string::npos) << rendered.out;
    EXPECT_NE(rendered.err.find("1 of 3 frames failed: 1"), std::string::npos) << rendered.err;

    const auto clip = makeClip("B001.braw", braw::makeClipDescription(64, 36, 24.0f, 2));
    const ProcessResult noParams = runProcess(
        HOSTSIM_PROGRAM,
        {"aftereffects", "render", clip.string(), "--fault", "effect.add_param,call=10,code=7"}, environment);
    EXPECT_EQ(noParams.exitCode, 1) << noParams.out << noParams.err;
    EXPECT_EQ(noParams.out.find("frame 0"), std::string::npos) << noParams.out;
    EXPECT_NE(noParams.err.find("could not be set up"), std::string::npos) << noParams.err;

    const ProcessResult refused =
        runProcess(HOSTSIM_PROGRAM,
                   {"aftereffects", "render", clip.string(), "--fault",
                    "suite.refuse,name=AEGP Effect Suite,version=1", "--set", "Decode Using=Custom A"},
                   environment);
    EXPECT_TRUE(refused.exitCode == 0 || refused.exitCode == 1) << refused.exitCode << refused.err;
    EXPECT_EQ(refused.err.find("leak"), std::string::npos) << refused.err;
}
} // namespace
} // namespace corvanta::test
