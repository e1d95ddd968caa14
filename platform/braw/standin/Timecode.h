#pragma once
// SMPTE timecode text of an absolute frame number: "HH:MM:SS:FF", or "HH:MM:SS;FF" when drop-frame.
#include <cstdint>
#include <string>

namespace corvanta::braw
{
std::string timecodeText(uint64_t frameNumber, float frameRate, bool dropFrame);
} // namespace corvanta::braw
