#pragma once
// Writes .braw clips of ours: the tool, the tests and the trim job all go through here.
#include "braw/clip/ClipDescription.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace corvanta::braw
{
// A description with default attributes and frameCount frames of default settings.
ClipDescription makeClipDescription(uint32_t width, uint32_t height, float frameRate, uint32_t frameCount);

// Sample s of channel c as stored: a sine per channel, full scale / 2, signed, in the given bit depth.
int32_t syntheticAudioSample(uint32_t channel, uint64_t sampleIndex, uint32_t sampleRate, uint32_t bitDepth);
std::vector<uint8_t> makeSyntheticAudio(const AudioFormat& format);

// Writes through a temporary file in the same folder and renames it into place, so a failure never
// leaves a half-written clip. Throws ClipError.
void writeClipFile(const std::filesystem::path& path, const ClipDescription& description,
                   const std::vector<std::vector<uint8_t>>& framePayloads, const std::vector<uint8_t>& audio);

// Renders every frame of the synthetic scene and the audio, then writes the clip. When the
// description has audio channels and no sample count, the count follows from the frame count and rate.
void writeSyntheticClip(const std::filesystem::path& path, ClipDescription description);
} // namespace corvanta::braw
