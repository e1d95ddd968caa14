#pragma once
// The RAW SDK driven directly, with no engine in between: the baseline that the engine's own decode
// throughput is read against. Shared by the stand-in's benchmark and the decode manager's.
#include "braw/BlackmagicRawAPI.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <filesystem>

namespace corvanta::bench
{
// CORVANTA_BENCH_DRY_RUN=1 cuts every case to one small frame so CTest keeps it building and running.
bool dryRun();

// Each iteration reads frames 0 to frameCount - 1 of the clip on a codec of `factory`, chains a full-size
// decode into `format` from every read, and waits for all of them. Frames per second are reported as items
// per second, the decoded bytes as bytes per second.
void decodeFramesAlone(benchmark::State& state, IBlackmagicRawFactory& factory,
                       const std::filesystem::path& clipPath, uint32_t frameCount,
                       BlackmagicRawResourceFormat format);
} // namespace corvanta::bench
