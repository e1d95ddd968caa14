/*
 * Builds a WAV file of 32-bit float samples in memory and writes it in one call. The file is a
 * 44-byte header of RIFF, fmt and data chunks, followed by the samples interleaved frame by frame.
 * Every field is little-endian.
 */
#include "Wav.h"

#include <cstdio>
#include <cstring>

namespace hostsim
{
namespace
{
void put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Copies the four characters and drops the terminating null.
void putTag(std::vector<uint8_t>& out, const char (&tag)[5])
{
    out.insert(out.end(), tag, tag + 4);
}
} // namespace

bool writeWav(const std::filesystem::path& path, const std::vector<std::vector<float>>& channels,
              uint32_t sampleRate, std::string& error)
{
    constexpr uint32_t kFloatFormat = 3; // IEEE float samples
    // Every channel must be as long as the first. No channels at all gives 0 frames and is refused
    // below, while channels of length 0 make a header-only file.
    const size_t frames = channels.empty() ? 0 : channels[0].size();
    for (const auto& c : channels)
        if (c.size() != frames)
        {
            error = "channels of unequal length";
            return false;
        }
    const auto channelCount = uint32_t(channels.size());
    const uint64_t dataBytes = uint64_t(frames) * channelCount * 4;
    // The RIFF size field holds 36 plus the data size in 32 bits, so the data may be at most
    // 0xFFFFFFFF − 36 bytes.
    if (channelCount == 0 || channelCount > 0xFFFF || sampleRate == 0 || dataBytes > 0xFFFFFFFFull - 36)
    {
        error = "no audio a WAV file can hold";
        return false;
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(44 + dataBytes));
    putTag(bytes, "RIFF");
    put32(bytes, uint32_t(36 + dataBytes));
    putTag(bytes, "WAVE");
    putTag(bytes, "fmt ");
    put32(bytes, 16);
    put16(bytes, kFloatFormat);
    put16(bytes, channelCount);
    put32(bytes, sampleRate);
    // Byte rate and block alignment: 2 channels at 48000 Hz give 384000 bytes a second and 8 bytes
    // a frame.
    put32(bytes, sampleRate * channelCount * 4);
    put16(bytes, channelCount * 4);
    put16(bytes, 32);
    putTag(bytes, "data");
    put32(bytes, uint32_t(dataBytes));
    for (size_t f = 0; f < frames; ++f)
        for (const auto& c : channels)
        {
            uint32_t v = 0;
            static_assert(sizeof(float) == sizeof v);
            // The float's bits are copied unchanged and written low byte first.
            std::memcpy(&v, &c[f], sizeof v);
            put32(bytes, v);
        }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
    {
        error = "cannot write " + path.string();
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written)
    {
        error = "cannot write " + path.string();
        // A failed write or close removes the partial file.
        std::filesystem::remove(path);
        return false;
    }
    return true;
}
} // namespace hostsim
