/*
 * Trims synthetic clips with the clip's trim job and checks the written file with the clip file
 * reader. The fixture writes a source clip with audio and a timecode base of 100, opens it on its
 * own codec and installs a RecordingCallback. That callback never chains decodes, since only trim
 * progress and the trim result are recorded. trim() submits one job and flushes, then returns
 * either the creation error or the result from TrimComplete. Progress values collect in the
 * callback for the whole test.
 */
#include "StandIn.h"
#include "braw/clip/ClipFile.h"
#include "braw/clip/ClipWriter.h"
#include "support/TempProfile.h"

#include <gtest/gtest.h>

using namespace corvanta;
using namespace corvanta::test;

namespace
{
class BrawTrim : public TempProfileTest
{
protected:
    void SetUp() override
    {
        TempProfileTest::SetUp();
        auto d = braw::makeClipDescription(64, 36, 25, 10);
        d.audio = {16, 2, 48000, 0};
        d.timecodeBase = 100;
        m_source = writeClip(profile(), "source.braw", d);
        m_clip = openClip(m_codec.get(), m_source);
        ASSERT_TRUE(m_clip);
        ASSERT_EQ(m_codec->SetCallback(&m_callback), S_OK);
    }

    // m_callback is destroyed before m_codec, because members are destroyed in reverse order. The
    // codec must therefore let go of the callback here.
    void TearDown() override
    {
        m_codec->SetCallback(nullptr);
        TempProfileTest::TearDown();
    }

    // Returns early when creation fails, so a refused range never submits a job and records no
    // result.
    HRESULT trim(const std::filesystem::path& out, uint64_t first, uint64_t count)
    {
        com::UniqueBstr name(out.wstring());
        IBlackmagicRawJob* job = nullptr;
        const HRESULT created = m_clip->CreateJobTrim(name.get(), first, count, nullptr, nullptr, &job);
        if (created != S_OK)
        {
            return created;
        }
        EXPECT_EQ(job->Submit(), S_OK);
        EXPECT_EQ(m_codec->FlushJobs(), S_OK);
        return m_callback.trimResult();
    }

    ComPtr<IBlackmagicRaw> m_codec = StandIn::instance().codec();
    RecordingCallback m_callback{DecodeRequest{.decode = false}};
    std::filesystem::path m_source;
    ComPtr<IBlackmagicRawClip> m_clip;
};
} // namespace

TEST_F(BrawTrim, WritesAShorterClipWithItsFramesAudioAndTimecode)
{
    const auto out = profile() / "short.braw";
    // A trim starting at frame 3 for 4 frames copies source frames 3 to 6. Progress rises by 1/4
    // per frame.
    ASSERT_EQ(trim(out, 3, 4), S_OK);
    EXPECT_EQ(m_callback.trimProgress(), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    const braw::ClipFile source(m_source);
    const braw::ClipFile trimmed(out);
    ASSERT_EQ(trimmed.frameCount(), 4u);
    // The timecode base moves with the first frame: 100 + 3 = 103.
    EXPECT_EQ(trimmed.description().timecodeBase, 103u);
    EXPECT_EQ(trimmed.readFrame(0), source.readFrame(3));
    EXPECT_EQ(trimmed.readFrame(3), source.readFrame(6));
    // 48000 / 25 gives 1920 samples per frame, so 4 frames hold 7680 samples.
    EXPECT_EQ(trimmed.description().audio.sampleCount, 4u * 48000 / 25);
    const auto sourceAudio = source.readAudio();
    const auto trimmedAudio = trimmed.readAudio();
    ASSERT_EQ(trimmedAudio.size(), 4u * 1920 * 4);
    // The trimmed audio starts 3 frames into the source, at 3 × 1920 × 4 bytes.
    EXPECT_TRUE(std::equal(trimmedAudio.begin(), trimmedAudio.end(), sourceAudio.begin() + 3 * 1920 * 4));

    const auto reopened = openClip(m_codec.get(), out);
    uint64_t count = 0;
    ASSERT_TRUE(reopened);
    ASSERT_EQ(reopened->GetFrameCount(&count), S_OK);
    EXPECT_EQ(count, 4u);
}

TEST_F(BrawTrim, ClipWithoutAudioTrimsToAClipWithoutAudio)
{
    m_clip = openClip(m_codec.get(),
                      writeClip(profile(), "silent.braw", braw::makeClipDescription(64, 36, 25, 3)));
    ASSERT_TRUE(m_clip);
    const auto out = profile() / "silent-short.braw";
    ASSERT_EQ(trim(out, 1, 2), S_OK);
    const braw::ClipFile trimmed(out);
    EXPECT_EQ(trimmed.frameCount(), 2u);
    EXPECT_EQ(trimmed.description().audio.channelCount, 0u);
    EXPECT_EQ(trimmed.audioBytes(), 0u);
    EXPECT_TRUE(trimmed.readAudio().empty());
}

TEST_F(BrawTrim, RefusesRangesOutsideTheClipAndItsOwnFile)
{
    EXPECT_EQ(trim(profile() / "a.braw", 0, 0), E_INVALIDARG);
    EXPECT_EQ(trim(profile() / "a.braw", 8, 3), E_INVALIDARG);
    // 2 + UINT64_MAX wraps to 1, so a check on the end position alone would let this count
    // through.
    EXPECT_EQ(trim(profile() / "a.braw", 2, UINT64_MAX), E_INVALIDARG);
    // Writing the trim over its own source file is refused.
    EXPECT_EQ(trim(m_source, 0, 2), E_INVALIDARG);
    EXPECT_FALSE(std::filesystem::exists(profile() / "a.braw"));
}

TEST_F(BrawTrim, FailureMidwayLeavesNoOutput)
{
    auto d = braw::makeClipDescription(64, 36, 25, 5);
    // With this failure added to the clip, two progress reports arrive before the job fails with
    // E_FAIL.
    d.failures.push_back({"Trim", 2});
    m_clip = openClip(m_codec.get(), writeClip(profile(), "f.braw", d));
    const auto out = profile() / "never.braw";
    EXPECT_EQ(trim(out, 0, 5), E_FAIL);
    EXPECT_EQ(m_callback.trimProgress().size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(out));
    // Only source.braw from SetUp and f.braw remain, so the failed trim left no partial or
    // temporary file behind.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(profile()), std::filesystem::directory_iterator()),
        2);
}
