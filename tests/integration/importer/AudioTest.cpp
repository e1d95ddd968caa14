// Audio in consecutive blocks, against the clip's own samples.
#include "ImporterTestSupport.h"
#include "braw/clip/ClipWriter.h"

#include <cmath>

namespace corvanta::test
{
namespace
{
using hostsim::ImporterHost;

class AudioDepthTest : public ImporterTest, public ::testing::WithParamInterface<uint32_t>
{
};

TEST_P(AudioDepthTest, ConsecutiveBlocksEqualTheClipsSamples)
{
    const uint32_t bits = GetParam();
    auto description = braw::makeClipDescription(64, 36, 25.0f, 10);
    description.audio = {bits, 2, 48000, 0};
    ImporterHost& host = makeHost();
    auto file = host.openClip(makeClip("audio.braw", description));
    ASSERT_EQ(file->infoResult, imNoErr);
    const int64_t total = +file->info->audioNumSampleFrames;
    ASSERT_EQ(total, 19200);
    EXPECT_EQ(+file->info->audioSampleType, bits == 8 ? 1 : bits == 16 ? 3 : bits == 24 ? 4 : 5);
    const double scale = std::ldexp(1.0, 1 - int(bits));
    int64_t position = 0;
    std::vector<std::vector<float>> block;
    while (position < total)
    {
        ASSERT_EQ(host.importAudio(*file, 1000, 2, block), imNoErr);
        for (uint32_t c = 0; c < 2; ++c)
            for (int64_t i = 0; i < 1000 && position + i < total; ++i)
            {
                const double expected =
                    braw::syntheticAudioSample(c, uint64_t(position + i), 48000, bits) * scale;
                ASSERT_NEAR(block[c][size_t(i)], expected, 1e-6)
                    << "channel " << c << " frame " << position + i;
            }
        position += 1000;
    }
    // Past the end, the host gets silence for the whole block.
    ASSERT_EQ(host.importAudio(*file, 1000, 2, block), imNoErr);
    EXPECT_EQ(block[0][0], 0.0f);
    EXPECT_EQ(block[1][999], 0.0f);
    host.close(*file);
}

INSTANTIATE_TEST_SUITE_P(Depths, AudioDepthTest, ::testing::Values(8u, 16u, 24u, 32u),
                         [](const auto& info) { return "Bits" + std::to_string(info.param); });

// Reads at explicit positions, as a host does when the user jumps: inside the clip, across its end and past
// it. Each block starts where it was asked, whatever was read before, and the next position -1 read goes on
// from the end of the last block.
TEST_F(ImporterTest, AudioAtExplicitPositionsStartsWhereAsked)
{
    auto description = braw::makeClipDescription(64, 36, 25.0f, 10);
    description.audio = {24, 2, 48000, 0};
    ImporterHost& host = makeHost();
    auto file = host.openClip(makeClip("audio.braw", description));
    ASSERT_EQ(file->infoResult, imNoErr);
    const int64_t total = +file->info->audioNumSampleFrames;
    ASSERT_EQ(total, 19200);
    const double scale = std::ldexp(1.0, -23);
    const struct
    {
        const char* where;
        int64_t position;
        int64_t filled; // sample frames of the block that hold the clip's sound; the rest is silence
    } reads[] = {{"inside", 12345, 1600},      {"start", 0, 1600},         {"across the end", 18000, 1200},
                 {"inside again", 4800, 1600}, {"past the end", 19200, 0}, {"far past the end", 90000, 0}};
    std::vector<std::vector<float>> block;
    for (const auto& read : reads)
    {
        SCOPED_TRACE(read.where);
        ASSERT_EQ(host.importAudio(*file, 1600, 2, block, read.position), imNoErr);
        for (uint32_t c = 0; c < 2; ++c)
            for (int64_t i = 0; i < read.filled; ++i)
                ASSERT_NEAR(block[c][size_t(i)],
                            braw::syntheticAudioSample(c, uint64_t(read.position + i), 48000, 24) * scale,
                            1e-6)
                    << "channel " << c << " frame " << read.position + i;
        if (read.filled == 0)
        {
            EXPECT_EQ(block[0], std::vector<float>(1600, 0.0f));
        }
    }
    ASSERT_EQ(host.importAudio(*file, 1600, 2, block, 4800), imNoErr);
    ASSERT_EQ(host.importAudio(*file, 100, 2, block), imNoErr);
    EXPECT_NEAR(block[1][0], braw::syntheticAudioSample(1, 6400, 48000, 24) * scale, 1e-6);
    host.close(*file);
}

struct ShortReadCase
{
    const char* name;
    const char* failure; // the stand-in's switch that spoils the read
    size_t framesRead;   // sample frames the read gives of the 500 asked
};
void PrintTo(const ShortReadCase& c, std::ostream* out)
{
    *out << c.name;
}

class ShortReadTest : public ImporterTest, public ::testing::WithParamInterface<ShortReadCase>
{
};

// The SDK's read fails or gives fewer sample frames than asked: the host gets those it gave and silence for
// the rest of the block, never its own buffers' content, and nothing past them.
TEST_P(ShortReadTest, GivesSilenceForWhatWasNotRead)
{
    const ShortReadCase& c = GetParam();
    auto description = braw::makeClipDescription(64, 36, 25.0f, 10);
    description.audio = {16, 2, 48000, 0};
    description.failures.push_back({c.failure, -1});
    ImporterHost& host = makeHost();
    auto file = host.openClip(makeClip("audio.braw", description));
    ASSERT_EQ(file->infoResult, imNoErr);
    std::vector<std::vector<float>> block;
    ASSERT_EQ(host.importAudio(*file, 500, 2, block, 1000), imNoErr);
    for (uint32_t channel = 0; channel < 2; ++channel)
        for (size_t i = 0; i < 500; ++i)
            ASSERT_EQ(block[channel][i],
                      i < c.framesRead
                          ? float(braw::syntheticAudioSample(channel, 1000 + i, 48000, 16)) / 32768.0f
                          : 0.0f)
                << "channel " << channel << " frame " << i;
    host.close(*file);
}

INSTANTIATE_TEST_SUITE_P(Reads, ShortReadTest,
                         ::testing::Values(ShortReadCase{"ReadFails", "GetAudioSamples", 0},
                                           ShortReadCase{"ReadCutShort", "ShortAudioRead", 1}),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace
} // namespace corvanta::test
