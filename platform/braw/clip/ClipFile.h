#pragma once
// The .braw container of ours, all little-endian:
//   "CORVBRAW", u32 version, u32 descriptor size, u32 descriptor crc32, descriptor (JSON, see
//   ClipDescription),
//   u32 frame count, per frame {u64 offset, u32 size, u32 crc32}, u64 audio offset, u64 audio size,
//   u32 audio crc32, then the frame payloads (see MosaicCodec) and the interleaved signed PCM audio.
// Reading trusts nothing: every claim is checked against the file and the caps below.
#include "braw/clip/ClipDescription.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace corvanta::braw
{
constexpr char kClipMagic[8] = {'C', 'O', 'R', 'V', 'B', 'R', 'A', 'W'};
// Version 2 added the descriptor's checksum; version 1 clips are refused (our own tool makes every clip).
constexpr uint32_t kClipVersion = 2;
constexpr uint32_t kClipHeaderBytes = 20;
constexpr uint32_t kMaxDescriptorBytes = 64u << 20;
constexpr uint32_t kMaxDimension = 16384;
constexpr uint32_t kMinDimension = 16;
constexpr uint32_t kMaxFrameCount = 1u << 24;
constexpr uint32_t kMaxAudioChannels = 16;

struct FrameEntry
{
    uint64_t offset = 0;
    uint32_t size = 0;
    uint32_t crc = 0;
};

// An open clip file. Reads are positional, so several threads may read frames at once.
class ClipFile
{
public:
    // Throws ClipError with what is wrong and where.
    explicit ClipFile(const std::filesystem::path& path);
    ~ClipFile();
    ClipFile(const ClipFile&) = delete;
    ClipFile& operator=(const ClipFile&) = delete;

    const ClipDescription& description() const { return m_description; }
    uint64_t frameCount() const { return m_frames.size(); }
    const FrameEntry& frameEntry(uint64_t index) const { return m_frames.at(index); }
    uint64_t audioBytes() const { return m_audioSize; }

    // The stored bytes of one frame, checksum verified. Throws ClipError.
    std::vector<uint8_t> readFrame(uint64_t index) const;
    std::vector<uint8_t> readAudio() const;

private:
    std::vector<uint8_t> readAt(uint64_t offset, uint64_t size, const std::string& what) const;

    int m_fd = -1;
    uint64_t m_fileSize = 0;
    ClipDescription m_description;
    std::vector<FrameEntry> m_frames;
    uint64_t m_audioOffset = 0;
    uint64_t m_audioSize = 0;
    uint32_t m_audioCrc = 0;
};

uint32_t audioBytesPerSample(uint32_t bitDepth);
// Throws ClipError when the description claims a size or audio format the container cannot hold, or names a
// gamma or gamut the decoder does not know.
void validateDescription(const ClipDescription& description);
} // namespace corvanta::braw
