// Decode throughput of the SDK stand-in alone (CPU pipeline, all worker threads), the baseline the
// engine's own overhead is measured against. Frames per second are reported as items per second.
#include "DecoderAlone.h"
#include "braw/BlackmagicRawAPI.h"
#include "braw/clip/ClipWriter.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace
{
using corvanta::bench::dryRun;

IBlackmagicRawFactory* loadFactory()
{
    static IBlackmagicRawFactory* factory = []
    {
        // The decoder library is opened once per process from the plugin folder. A failed dlopen
        // throws, and a missing factory entry point gives null.
        const std::string path = std::string(CORVANTA_PLUGIN_DIR) + "/" + kBlackmagicRawLibraryName;
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
        {
            throw std::runtime_error("Cannot load " + path);
        }
        auto create = reinterpret_cast<CreateBlackmagicRawFactoryInstanceFn>(
            dlsym(library, kCreateBlackmagicRawFactoryInstanceName));
        return create != nullptr ? create() : nullptr;
    }();
    return factory;
}

void BM_DecodeFrames(benchmark::State& state)
{
    const bool dry = dryRun();
    const auto width = static_cast<uint32_t>(dry ? 64 : state.range(0));
    const auto height = static_cast<uint32_t>(dry ? 36 : state.range(1));
    constexpr uint32_t kFrames = 8;
    // The clip file is named by the process id, rewritten for every case at its size, and removed
    // once the case ends.
    const std::filesystem::path clipPath =
        std::filesystem::temp_directory_path() / ("corvanta_bench_" + std::to_string(::getpid()) + ".braw");
    corvanta::braw::writeSyntheticClip(clipPath,
                                       corvanta::braw::makeClipDescription(width, height, 24, kFrames));

    // Output is 16-bit BGRA, 8 bytes per pixel, which is the byte count the memcpy case copies.
    corvanta::bench::decodeFramesAlone(state, *loadFactory(), clipPath, kFrames,
                                       blackmagicRawResourceFormatBGRAU16);
    std::filesystem::remove(clipPath);
}

// The same destination bytes moved by memcpy, so the decoder's rate reads against memory bandwidth.
void BM_MemcpyFrames(benchmark::State& state)
{
    const bool dry = dryRun();
    // At 1920 by 1080 this is 1920 × 1080 × 8 = 16,588,800 bytes per frame. A dry run uses 64 by
    // 36.
    const size_t bytes = static_cast<size_t>(dry ? 64 : state.range(0)) * (dry ? 36 : state.range(1)) * 8;
    std::vector<uint8_t> source(bytes, 1), target(bytes);
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void frameSizes(benchmark::internal::Benchmark* b)
{
    // A dry run forces one iteration per case. Both functions also shrink their frames themselves
    // when the run is dry.
    b->Args({1920, 1080})->Args({4096, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();
    if (dryRun())
    {
        b->Iterations(1);
    }
}
} // namespace

BENCHMARK(BM_DecodeFrames)->Apply(frameSizes);
BENCHMARK(BM_MemcpyFrames)->Apply(frameSizes);
BENCHMARK_MAIN();
