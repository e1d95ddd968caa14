// What logging off costs on the decode path: the decode manager as shipped (logging off, every log call in
// place) beside the same manager built with every log call compiled away, both loaded into this one process
// and decoding the same frames of the same clip. The cases alternate between the two, so a change of the
// machine's load hits both alike; the ratio of their frames per second is the cost of logging off.
// CORVANTA_BENCH_DRY_RUN=1 cuts every case to one small frame so CTest keeps it building and running.
#include "braw/DecoderAlone.h"
#include "braw/clip/ClipWriter.h"

#include <array>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
using corvanta::bench::dryRun;

constexpr uint32_t kFrames = 12;

struct DecodeModule
{
    bool (*decode)(const char*, uint32_t, int) = nullptr;
    void (*close)() = nullptr;
    bool usable = false;
};

// Index 0 is the engine as shipped, 1 the engine without log calls.
constexpr std::array<const char*, 2> kModuleFiles = {"bench_manager_logged.so", "bench_manager_unlogged.so"};
constexpr std::array<const char*, 2> kModuleLabels = {"log calls in place, logging off", "log calls removed"};

std::array<DecodeModule, 2> g_modules;

DecodeModule& module(size_t index)
{
    DecodeModule& entry = g_modules[index];
    if (entry.decode != nullptr)
        return entry;
    const std::string path = std::string(CORVANTA_BENCH_MODULE_DIR) + "/" + kModuleFiles[index];
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return entry;
    auto open = reinterpret_cast<bool (*)(const char*)>(::dlsym(handle, "corvantaBenchOpen"));
    entry.decode =
        reinterpret_cast<bool (*)(const char*, uint32_t, int)>(::dlsym(handle, "corvantaBenchDecode"));
    entry.close = reinterpret_cast<void (*)()>(::dlsym(handle, "corvantaBenchClose"));
    entry.usable =
        open != nullptr && entry.decode != nullptr && entry.close != nullptr && open(CORVANTA_PLUGIN_DIR);
    return entry;
}

std::filesystem::path benchClip(uint32_t width, uint32_t height)
{
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("corvanta_logging_off_bench_" + std::to_string(::getpid()) + "_" + std::to_string(width) + ".braw");
    if (!std::filesystem::exists(path))
        corvanta::braw::writeSyntheticClip(path,
                                           corvanta::braw::makeClipDescription(width, height, 24, kFrames));
    return path;
}

void BM_ManagerDecodeLoggingOff(benchmark::State& state)
{
    const bool dry = dryRun();
    const auto width = static_cast<uint32_t>(dry ? 64 : state.range(0));
    const auto height = static_cast<uint32_t>(dry ? 36 : state.range(1));
    const auto hostThreads = static_cast<int>(state.range(2));
    const auto index = static_cast<size_t>(state.range(3));
    DecodeModule& decoder = module(index);
    const std::string clip = benchClip(width, height).string();
    if (!decoder.usable || !decoder.decode(clip.c_str(), kFrames, hostThreads))
    {
        state.SkipWithError("the decode manager did not come up");
        return;
    }
    state.SetLabel(kModuleLabels[index]);
    for (auto _ : state)
        decoder.decode(clip.c_str(), kFrames, hostThreads);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames);
}

void cases(benchmark::internal::Benchmark* b)
{
    for (int64_t hosts : {1, 4})
        for (int repeat = 0; repeat < (dryRun() ? 1 : 3); ++repeat)
            for (int64_t index : {0, 1})
                b->Args({1920, 1080, hosts, index});
    b->ArgNames({"w", "h", "hosts", "noLogCalls"})->Unit(benchmark::kMillisecond)->UseRealTime();
    if (dryRun())
        b->Iterations(1);
}
} // namespace

BENCHMARK(BM_ManagerDecodeLoggingOff)->Apply(cases);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (DecodeModule& entry : g_modules)
        if (entry.usable)
            entry.close();
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
        if (entry.path().filename().string().rfind("corvanta_logging_off_bench_" + std::to_string(::getpid()),
                                                   0) == 0)
            std::filesystem::remove(entry.path());
    return 0;
}
