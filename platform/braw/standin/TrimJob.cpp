/*
 * Builds a trimmed copy of a clip. trim() copies the source description, keeps frames [first,
 * first + count), and shifts the timecode base by first. It can replace the clip settings and
 * every frame's settings, then reads each payload and the matching audio bytes and hands
 * everything to writeClipFile. run() wraps trim(), turning any std::exception into E_FAIL plus a
 * last-error text before TrimComplete is called.
 */
#include "braw/standin/TrimJob.h"

#include "braw/clip/ClipError.h"
#include "braw/clip/ClipWriter.h"
#include "braw/standin/LastError.h"

#include <cmath>

namespace corvanta::braw
{
TrimJob::TrimJob(std::shared_ptr<ClipData> clip, std::filesystem::path output, uint64_t firstFrame,
                 uint64_t frameCount, std::optional<ClipSettings> clipSettings,
                 std::optional<FrameSettings> frameSettings)
    : Job(clip->codec), m_clip(std::move(clip)), m_output(std::move(output)), m_first(firstFrame),
      m_count(frameCount), m_clipSettings(std::move(clipSettings)), m_frameSettings(std::move(frameSettings))
{
}

void TrimJob::trim(IBlackmagicRawCallback* callback)
{
    const ClipDescription& source = m_clip->description();
    ClipDescription out = source;
    out.frames.assign(source.frames.begin() + static_cast<std::ptrdiff_t>(m_first),
                      source.frames.begin() + static_cast<std::ptrdiff_t>(m_first + m_count));
    out.timecodeBase = source.timecodeBase + static_cast<uint32_t>(m_first);
    if (m_clipSettings)
    {
        out.clip = *m_clipSettings;
    }
    if (m_frameSettings)
    {
        for (FrameInfo& frame : out.frames)
        {
            frame.settings = *m_frameSettings;
        }
    }
    std::vector<std::vector<uint8_t>> payloads;
    for (uint64_t i = 0; i < m_count; ++i)
    {
        const uint64_t index = m_first + i;
        // A switched-on failure throws before writeClipFile runs, so nothing is written for this
        // trim.
        if (m_clip->failures->fails("Trim", static_cast<int64_t>(index)))
        {
            throw ClipError("Trim failure switched on at frame " + std::to_string(index));
        }
        payloads.push_back(m_clip->file->readFrame(index));
        if (callback != nullptr)
        {
            // Progress is reported after each frame; with count 4 it reports 0.25, 0.5, 0.75 and
            // 1.0. With count 0 it is never called.
            callback->TrimProgress(this, static_cast<float>(i + 1) / static_cast<float>(m_count));
        }
    }
    std::vector<uint8_t> audio;
    const AudioFormat& a = source.audio;
    // With no channels or a zero frame rate, audio stays empty and out.audio keeps the source's
    // values.
    if (a.channelCount > 0 && source.frameRate > 0)
    {
        const auto sampleAt = [&](uint64_t frame)
        {
            // Maps a frame to its rounded sample position, clamped to the clip's samples. For
            // example, at 48000 Hz and 24 fps, frame 10 maps to sample 20000; a range past the end
            // of the audio shrinks instead of overrunning it.
            return std::min<uint64_t>(a.sampleCount, static_cast<uint64_t>(std::llround(
                                                         frame * double(a.sampleRate) / source.frameRate)));
        };
        const uint64_t begin = sampleAt(m_first);
        const uint64_t end = sampleAt(m_first + m_count);
        // One sample position covers all channels, so byte offsets are sample positions times
        // channels times bytes per sample.
        const uint64_t frameBytes = static_cast<uint64_t>(a.channelCount) * audioBytesPerSample(a.bitDepth);
        const std::vector<uint8_t>& all = m_clip->audio();
        audio.assign(all.begin() + static_cast<std::ptrdiff_t>(begin * frameBytes),
                     all.begin() + static_cast<std::ptrdiff_t>(end * frameBytes));
        out.audio.sampleCount = end - begin;
    }
    writeClipFile(m_output, out, payloads, audio);
}

void TrimJob::run(IBlackmagicRawCallback* callback)
{
    HRESULT result = S_OK;
    try
    {
        trim(callback);
    }
    catch (const std::exception& e)
    {
        setLastError("Trim of " + m_clip->path.string() + " failed: " + e.what());
        result = E_FAIL;
    }
    if (callback != nullptr)
    {
        callback->TrimComplete(this, result);
    }
}
} // namespace corvanta::braw
