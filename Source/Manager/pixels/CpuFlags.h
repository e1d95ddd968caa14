#pragma once
// The instruction sets the conversion kernels may use on this processor, detected once per process.
#include <cstdint>

namespace corvanta::pixels
{
enum CpuFlag : uint32_t
{
    kCpuHasSSE41 = 1u << 0,
    kCpuHasAVX2 = 1u << 1,
    // The foundation with the byte-and-word and vector-length extensions, and a system that saves their
    // registers.
    kCpuHasAVX512 = 1u << 2,
};

// The cached flag word; the first call detects it, honouring CORVANTA_DISABLE_SIMD (any value but "0" keeps
// every kernel scalar).
uint32_t cpuFlags();

// Test hook: later calls of cpuFlags() return the detected flags limited to `mask`.
void maskCpuFlags(uint32_t mask);
} // namespace corvanta::pixels
