/*
 * Opens and checks a clip container, then serves checksum-verified reads of its frames and audio.
 * The constructor reads the header, descriptor, frame count and frame and audio table in file
 * order through readAt. Each claim is checked against the file size, the caps, its CRC and the
 * descriptor, so after construction every stored offset and size lies within the file as measured
 * at open. readFrame and readAudio reuse readAt and compare the zlib CRC-32 of the bytes with the
 * stored value. validateDescription and audioBytesPerSample are free functions the constructor
 * relies on as well.
 */
#include "braw/clip/ClipFile.h"

#include "braw/clip/ClipError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace corvanta::braw
{
namespace
{
// Reads four bytes as a little-endian value, so bytes 01 02 00 00 give 0x0201; the caller must
// ensure at + 4 is within b.
uint32_t u32At(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Low word first, matching the little-endian layout: the eight bytes are read as two u32 values.
uint64_t u64At(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint64_t>(u32At(b, at)) | (static_cast<uint64_t>(u32At(b, at + 4)) << 32);
}

// zlib CRC-32 of the whole buffer from the usual zero seed; the descriptor, frames and audio are
// all checked with it, so every stored CRC must be computed the same way.
uint32_t checksum(const std::vector<uint8_t>& bytes)
{
    return static_cast<uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
}

} // namespace

// Each check throws on the first problem found, so a description with several problems reports
// only the first, in this order: width, height, channel count, gamma, gamut, the constants' gammas
// and gamuts, then bit depth.
void validateDescription(const ClipDescription& d)
{
    const auto dimension = [](uint32_t value, const char* name)
    {
        // Example: 64 passes; 15 fails as odd and below the minimum; 16386 fails as above the cap
        // even though it is even.
        if (value < kMinDimension || value > kMaxDimension || value % 2 != 0)
        {
            throw ClipError(std::string("Clip claims ") + name + " " + std::to_string(value) +
                            ", an even value from " + std::to_string(kMinDimension) + " to " +
                            std::to_string(kMaxDimension) + " is needed");
        }
    };
    dimension(d.width, "width");
    dimension(d.height, "height");
    if (d.audio.channelCount > kMaxAudioChannels)
    {
        throw ClipError("Clip claims " + std::to_string(d.audio.channelCount) + " audio channels, at most " +
                        std::to_string(kMaxAudioChannels) + " allowed");
    }
    const auto known = [](const std::vector<std::string>& names, const std::string& name, const char* what)
    {
        if (std::find(names.begin(), names.end(), name) == names.end())
        {
            throw ClipError(std::string("Clip names the unknown ") + what + " \"" + name + "\"");
        }
    };
    // Names must match exactly, case included.
    known(knownGammaNames(), d.clip.gamma, "gamma");
    known(knownGamutNames(), d.clip.gamut, "gamut");
    if (d.constants)
    {
        for (const std::string& gamma : d.constants->gammas)
        {
            known(knownGammaNames(), gamma, "gamma");
        }
        for (const std::string& gamut : d.constants->gamuts)
        {
            known(knownGamutNames(), gamut, "gamut");
        }
    }
    // A bit depth is only required when there is audio: with zero channels any bitDepth, 0
    // included, is accepted.
    if (d.audio.channelCount > 0 && audioBytesPerSample(d.audio.bitDepth) == 0)
    {
        throw ClipError("Clip claims an audio bit depth of " + std::to_string(d.audio.bitDepth) +
                        ", only 8, 16, 24 and 32 are stored");
    }
}

// Whole-byte depths only: 24 gives 3, while 12 or 0 give 0, which callers treat as unsupported.
uint32_t audioBytesPerSample(uint32_t bitDepth)
{
    return bitDepth == 8 || bitDepth == 16 || bitDepth == 24 || bitDepth == 32 ? bitDepth / 8 : 0;
}

ClipFile::ClipFile(const std::filesystem::path& path)
{
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
    {
        throw ClipError("Cannot open clip " + path.string() + ": " + std::strerror(errno));
    }
    // From here on m_fd is open, and a throwing constructor never runs the destructor, so the
    // catch below must close it.
    try
    {
        struct stat info = {};
        if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode))
        {
            throw ClipError("Clip " + path.string() + " is not a regular file");
        }
        // Every later read is bounded by this size taken at open; a file that shrinks afterwards
        // shows up as a short read in readAt.
        m_fileSize = static_cast<uint64_t>(info.st_size);
        // Header: 8 magic bytes, then version at 8, descriptor size at 12 and descriptor CRC at
        // 16, 20 bytes in all.
        const std::vector<uint8_t> head = readAt(0, kClipHeaderBytes, "the clip header");
        if (std::memcmp(head.data(), kClipMagic, sizeof(kClipMagic)) != 0)
        {
            throw ClipError("Not a clip of this format: " + path.string() +
                            " does not start with \"CORVBRAW\"");
        }
        const uint32_t version = u32At(head, 8);
        if (version != kClipVersion)
        {
            throw ClipError("Clip format version " + std::to_string(version) + " is not supported");
        }
        const uint32_t descriptorSize = u32At(head, 12);
        // readAt already rejects sizes beyond the file; this cap also bounds the buffer in a file
        // large enough to hold the claimed size.
        if (descriptorSize > kMaxDescriptorBytes)
        {
            throw ClipError("Clip claims a descriptor of " + std::to_string(descriptorSize) +
                            " bytes, at most " + std::to_string(kMaxDescriptorBytes) + " allowed");
        }
        const std::vector<uint8_t> json = readAt(kClipHeaderBytes, descriptorSize, "the clip descriptor");
        // A damaged descriptor could still parse and describe another clip, with other pixels.
        if (checksum(json) != u32At(head, 16))
        {
            throw ClipError("Clip " + path.string() +
                            " is damaged: its descriptor does not match its checksum");
        }
        m_description = descriptionFromJson(std::string(json.begin(), json.end()));
        // Validated before the table is read, so the audio size check below can rely on a
        // supported bit depth.
        validateDescription(m_description);

        uint64_t at = kClipHeaderBytes + static_cast<uint64_t>(descriptorSize);
        const uint32_t frameCount = u32At(readAt(at, 4, "the frame count"), 0);
        at += 4;
        // Both checks come before the table read so its size is bounded: at most 2^24 entries of
        // 16 bytes plus 20 audio bytes.
        if (frameCount > kMaxFrameCount || frameCount != m_description.frames.size())
        {
            throw ClipError("Clip claims " + std::to_string(frameCount) +
                            " frames, its descriptor describes " +
                            std::to_string(m_description.frames.size()));
        }
        // Each entry is 16 bytes (u64 offset, u32 size, u32 crc), followed by 20 bytes of audio
        // fields; for 3 frames the table is 68 bytes, with the audio offset at 48, size at 56 and
        // CRC at 64.
        const std::vector<uint8_t> table =
            readAt(at, static_cast<uint64_t>(frameCount) * 16 + 20, "the frame table");
        m_frames.resize(frameCount);
        for (uint32_t i = 0; i < frameCount; ++i)
        {
            FrameEntry& e = m_frames[i];
            e.offset = u64At(table, i * 16);
            e.size = u32At(table, i * 16 + 8);
            e.crc = u32At(table, i * 16 + 12);
            // Testing size > fileSize - offset only after offset <= fileSize means offset + size
            // is never computed and cannot overflow; payload CRCs are checked only when a frame is
            // read.
            if (e.offset > m_fileSize || e.size > m_fileSize - e.offset)
            {
                throw ClipError("Clip is truncated: frame " + std::to_string(i) + " needs bytes " +
                                std::to_string(e.offset) + " to " + std::to_string(e.offset + e.size) +
                                ", the file has " + std::to_string(m_fileSize));
            }
        }
        const size_t audioAt = static_cast<size_t>(frameCount) * 16;
        m_audioOffset = u64At(table, audioAt);
        m_audioSize = u64At(table, audioAt + 8);
        m_audioCrc = u32At(table, audioAt + 16);
        if (m_audioOffset > m_fileSize || m_audioSize > m_fileSize - m_audioOffset)
        {
            throw ClipError("Clip is truncated: its audio needs bytes " + std::to_string(m_audioOffset) +
                            " to " + std::to_string(m_audioOffset + m_audioSize) + ", the file has " +
                            std::to_string(m_fileSize));
        }
        const AudioFormat& a = m_description.audio;
        // Example: 48000 samples, 2 channels and 24 bits need 48000 * 2 * 3 = 288000 bytes; with
        // no channels the audio must be empty.
        const uint64_t expectedAudio =
            a.channelCount == 0 ? 0 : a.sampleCount * a.channelCount * audioBytesPerSample(a.bitDepth);
        if (m_audioSize != expectedAudio)
        {
            throw ClipError("Clip holds " + std::to_string(m_audioSize) +
                            " audio bytes, its audio format needs " + std::to_string(expectedAudio));
        }
    }
    catch (...)
    {
        ::close(m_fd);
        // Rethrows the same exception, so the caller sees the specific ClipError raised above.
        throw;
    }
}

ClipFile::~ClipFile()
{
    ::close(m_fd);
}

std::vector<uint8_t> ClipFile::readAt(uint64_t offset, uint64_t size, const std::string& what) const
{
    // Runs before the buffer is allocated, so a claimed size beyond the file never allocates.
    if (offset > m_fileSize || size > m_fileSize - offset)
    {
        throw ClipError("Clip is truncated: " + what + " needs bytes " + std::to_string(offset) + " to " +
                        std::to_string(offset + size) + ", the file has " + std::to_string(m_fileSize));
    }
    std::vector<uint8_t> bytes(size);
    size_t done = 0;
    // pread may return fewer bytes than asked, so it loops; a return of 0 means the file ended
    // before the size seen at open.
    while (done < size)
    {
        const ssize_t got =
            ::pread(m_fd, bytes.data() + done, size - done, static_cast<off_t>(offset + done));
        if (got <= 0)
        {
            throw ClipError(
                "Cannot read " + what + " at offset " + std::to_string(offset + done) +
                (got < 0 ? std::string(": ") + std::strerror(errno) : std::string(": file shrank")));
        }
        done += static_cast<size_t>(got);
    }
    return bytes;
}

std::vector<uint8_t> ClipFile::readFrame(uint64_t index) const
{
    if (index >= m_frames.size())
    {
        throw ClipError("Frame " + std::to_string(index) + " does not exist, the clip has " +
                        std::to_string(m_frames.size()) + " frames");
    }
    const FrameEntry& e = m_frames[index];
    std::vector<uint8_t> bytes = readAt(e.offset, e.size, "frame " + std::to_string(index));
    // A frame whose stored bytes changed after open fails here rather than being decoded.
    if (checksum(bytes) != e.crc)
    {
        throw ClipError("Frame " + std::to_string(index) + " is damaged: its checksum does not match");
    }
    return bytes;
}

std::vector<uint8_t> ClipFile::readAudio() const
{
    // With no audio this reads nothing, and the CRC of empty input, 0, must equal the stored
    // value.
    std::vector<uint8_t> bytes = readAt(m_audioOffset, m_audioSize, "the audio");
    if (checksum(bytes) != m_audioCrc)
    {
        throw ClipError("The clip's audio is damaged: its checksum does not match");
    }
    return bytes;
}
} // namespace corvanta::braw
