/*
 * Formats an absolute frame number as timecode at the frame rate rounded to whole frames, with a
 * minimum of 1. For drop-frame at 30 or 60 it first adds back the skipped frame numbers and then
 * splits the result plainly; hours wrap at 24.
 */
#include "braw/standin/Timecode.h"

#include <cmath>
#include <cstdio>

namespace corvanta::braw
{
std::string timecodeText(uint64_t frameNumber, float frameRate, bool dropFrame)
{
    const uint64_t nominal = std::max<uint64_t>(1, static_cast<uint64_t>(std::lround(frameRate)));
    // Drop-frame skips frame numbers 0 and 1 (2 and 3 at 60 fps) of every minute but each tenth.
    const bool drops = dropFrame && (nominal == 30 || nominal == 60);
    if (drops)
    {
        const uint64_t dropped = nominal / 15;
        const uint64_t perMinute = nominal * 60 - dropped;
        const uint64_t perTenMinutes = perMinute * 10 + dropped;
        const uint64_t tens = frameNumber / perTenMinutes;
        const uint64_t rest = frameNumber % perTenMinutes;
        // Example at 30 fps: dropped is 2, perMinute is 1798 and perTenMinutes is 17982. Frame
        // 1800 has rest 1800, so 2 * (1798 / 1798) = 2 is added, giving 1802. That formats as
        // 00:01:00;02.
        frameNumber += 9 * dropped * tens + (rest > dropped ? dropped * ((rest - dropped) / perMinute) : 0);
    }
    const uint64_t frames = frameNumber % nominal;
    const uint64_t seconds = frameNumber / nominal;
    char text[32];
    std::snprintf(text, sizeof(text), "%02llu:%02llu:%02llu%c%02llu",
                  static_cast<unsigned long long>((seconds / 3600) % 24),
                  static_cast<unsigned long long>((seconds / 60) % 60),
                  static_cast<unsigned long long>(seconds % 60), drops ? ';' : ':',
                  static_cast<unsigned long long>(frames));
    return text;
}
} // namespace corvanta::braw
