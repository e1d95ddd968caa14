#include "CpuFlags.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace corvanta::pixels
{
namespace
{
// Bit 31 marks the word as detected, so a zero flag word (no SIMD) is still cached.
constexpr uint32_t kDetected = 1u << 31;

std::atomic<uint32_t> g_detectedFlags{0};
std::atomic<uint32_t> g_mask{~0u};

uint32_t detectCpuFlags()
{
    const char* disable = std::getenv("CORVANTA_DISABLE_SIMD");
    if (disable != nullptr && std::strcmp(disable, "0") != 0)
        return 0;
    uint32_t flags = 0;
    __builtin_cpu_init();
    if (__builtin_cpu_supports("sse4.1"))
        flags |= kCpuHasSSE41;
    if (__builtin_cpu_supports("avx2"))
        flags |= kCpuHasAVX2;
    // The compiler's runtime reports these only where the system also saves the registers.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl"))
        flags |= kCpuHasAVX512;
    return flags;
}
} // namespace

uint32_t cpuFlags()
{
    uint32_t flags = g_detectedFlags.load(std::memory_order_relaxed);
    if (flags == 0)
    {
        // Two threads may both detect; they store the same word, so the race is harmless.
        flags = detectCpuFlags() | kDetected;
        g_detectedFlags.store(flags, std::memory_order_relaxed);
    }
    return flags & ~kDetected & g_mask.load(std::memory_order_relaxed);
}

void maskCpuFlags(uint32_t mask)
{
    g_mask.store(mask, std::memory_order_relaxed);
}
} // namespace corvanta::pixels
