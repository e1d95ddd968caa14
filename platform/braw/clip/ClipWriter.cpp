/*
 * Builds clip descriptions and writes clips as one file: a header holding magic, version, the
 * CRC-checked JSON description and an index of payload and audio offsets, then every frame
 * payload, then the audio. writeSyntheticClip renders frames through SyntheticScene and
 * encodeMosaic, generates sine audio and passes both to writeClipFile. writeClipFile validates,
 * lays out the header and renames a temporary file over the target only after all writes, the
 * flush and the close succeed.
 */
#include "braw/clip/ClipWriter.h"

#include "braw/clip/ClipError.h"
#include "braw/clip/ClipFile.h"
#include "braw/clip/MosaicCodec.h"
#include "braw/clip/SyntheticScene.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <zlib.h>

namespace corvanta::braw
{
namespace
{
// Appends v little-endian, lowest byte first; every header integer goes through this or putU64.
void putU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
    {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

// Low word first, so all eight bytes stay little-endian.
void putU64(std::vector<uint8_t>& out, uint64_t v)
{
    putU32(out, static_cast<uint32_t>(v));
    putU32(out, static_cast<uint32_t>(v >> 32));
}

// zlib CRC-32 seeded with 0, applied to the JSON, each frame payload and the audio block.
uint32_t checksum(const std::vector<uint8_t>& bytes)
{
    return static_cast<uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
}

std::filesystem::path temporaryPathFor(const std::filesystem::path& path)
{
    // Process id plus a per-process counter keeps names distinct across processes and across calls
    // in one process. Appending to the full path keeps the temporary in the target's folder.
    static std::atomic<uint32_t> counter{0};
    std::filesystem::path temporary = path;
    temporary += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    return temporary;
}
} // namespace

ClipDescription makeClipDescription(uint32_t width, uint32_t height, float frameRate, uint32_t frameCount)
{
    ClipDescription d;
    d.width = width;
    d.height = height;
    d.frameRate = frameRate;
    d.frames.resize(frameCount);
    return d;
}

int32_t syntheticAudioSample(uint32_t channel, uint64_t sampleIndex, uint32_t sampleRate, uint32_t bitDepth)
{
    // Channel c plays 440 Hz times (c + 1), e.g. channel 1 plays 880 Hz.
    const double frequency = 440.0 * (channel + 1);
    // max keeps a zero sample rate from dividing by zero.
    const double phase = 2.0 * M_PI * frequency * static_cast<double>(sampleIndex) / std::max(1u, sampleRate);
    // Largest positive signed value at bitDepth bits, e.g. 2^15 - 1 = 32767 for 16 bits; halved,
    // the peaks are about ±16384.
    const double fullScale = std::ldexp(1.0, static_cast<int>(bitDepth) - 1) - 1.0;
    return static_cast<int32_t>(std::lround(std::sin(phase) * fullScale / 2.0));
}

std::vector<uint8_t> makeSyntheticAudio(const AudioFormat& format)
{
    const uint32_t bytesPerSample = audioBytesPerSample(format.bitDepth);
    std::vector<uint8_t> audio;
    if (format.channelCount == 0 || bytesPerSample == 0)
    {
        return audio;
    }
    // Samples are interleaved, all channels of one sample index before the next index.
    audio.reserve(format.sampleCount * format.channelCount * bytesPerSample);
    for (uint64_t s = 0; s < format.sampleCount; ++s)
    {
        for (uint32_t c = 0; c < format.channelCount; ++c)
        {
            const auto value =
                static_cast<uint32_t>(syntheticAudioSample(c, s, format.sampleRate, format.bitDepth));
            for (uint32_t b = 0; b < bytesPerSample; ++b)
            {
                // Lowest bytesPerSample bytes of the two's-complement value, low byte first, e.g.
                // -1 at 24 bits becomes FF FF FF.
                audio.push_back(static_cast<uint8_t>(value >> (8 * b)));
            }
        }
    }
    return audio;
}

void writeClipFile(const std::filesystem::path& path, const ClipDescription& description,
                   const std::vector<std::vector<uint8_t>>& framePayloads, const std::vector<uint8_t>& audio)
{
    if (framePayloads.size() != description.frames.size())
    {
        throw ClipError("Clip writer was given " + std::to_string(framePayloads.size()) +
                        " frames for a description of " + std::to_string(description.frames.size()));
    }
    validateDescription(description);
    const std::string json = descriptionToJson(description);
    std::vector<uint8_t> head(kClipMagic, kClipMagic + sizeof(kClipMagic));
    putU32(head, kClipVersion);
    putU32(head, static_cast<uint32_t>(json.size()));
    putU32(head, checksum(std::vector<uint8_t>(json.begin(), json.end())));
    head.insert(head.end(), json.begin(), json.end());
    putU32(head, static_cast<uint32_t>(framePayloads.size()));
    // Offset of the first payload: the header so far, plus 16 bytes per frame entry (8 offset, 4
    // size, 4 CRC), plus the 20-byte audio entry (8 offset, 8 size, 4 CRC) still to be appended.
    // For example, 2 frames add 52 bytes.
    uint64_t offset = head.size() + framePayloads.size() * 16 + 20;
    for (const std::vector<uint8_t>& payload : framePayloads)
    {
        putU64(head, offset);
        putU32(head, static_cast<uint32_t>(payload.size()));
        putU32(head, checksum(payload));
        offset += payload.size();
    }
    // After the loop, offset points past the last payload, which is where the audio starts.
    putU64(head, offset);
    putU64(head, audio.size());
    putU32(head, checksum(audio));

    const std::filesystem::path temporary = temporaryPathFor(path);
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr)
    {
        throw ClipError("Cannot create " + temporary.string());
    }
    bool ok = std::fwrite(head.data(), 1, head.size(), file) == head.size();
    for (const std::vector<uint8_t>& payload : framePayloads)
    {
        ok = ok && std::fwrite(payload.data(), 1, payload.size(), file) == payload.size();
    }
    ok = ok && (audio.empty() || std::fwrite(audio.data(), 1, audio.size(), file) == audio.size());
    // fflush and fclose sit left of &&, so they run even after a failed write and the file is
    // always closed.
    ok = std::fflush(file) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    std::error_code error;
    if (ok)
    {
        std::filesystem::rename(temporary, path, error);
    }
    // A failed rename also lands here, and the temporary is removed before throwing.
    if (!ok || error)
    {
        std::filesystem::remove(temporary, error);
        throw ClipError("Cannot write clip " + path.string());
    }
}

void writeSyntheticClip(const std::filesystem::path& path, ClipDescription description)
{
    // Validated before the sample count is derived; writeClipFile validates again with the
    // filled-in count.
    validateDescription(description);
    AudioFormat& audio = description.audio;
    if (audio.channelCount > 0 && audio.sampleCount == 0 && description.frameRate > 0)
    {
        // For example, 48 frames at 24 fps with 48000 Hz audio give 96000 samples.
        audio.sampleCount = static_cast<uint64_t>(std::llround(
            static_cast<double>(description.frames.size()) * audio.sampleRate / description.frameRate));
    }
    const SyntheticScene scene(description.width, description.height);
    std::vector<std::vector<uint8_t>> payloads;
    payloads.reserve(description.frames.size());
    for (uint64_t i = 0; i < description.frames.size(); ++i)
    {
        payloads.push_back(encodeMosaic(scene.mosaic(i), description.width, description.height));
    }
    writeClipFile(path, description, payloads, makeSyntheticAudio(audio));
}
} // namespace corvanta::braw
