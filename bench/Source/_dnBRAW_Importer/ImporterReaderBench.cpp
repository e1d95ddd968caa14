// Frames per second through the importer's asynchronous reader, driven by the host simulator as Premiere Pro
// drives it (4 host threads, look-ahead 4, each frame announced once, the host cache off so every pass
// decodes), beside the decode engine alone decoding and converting the same frames into buffers of the same
// layout, in the same run.
// The importer path's share of the engine's speed is the ratio of the two items-per-second figures. The two
// run interleaved, case by case, for CORVANTA_BENCH_ROUNDS rounds (3 by default), so a change of the
// machine's load touches both alike; each result carries the one-minute load average at its end ("load").
// CORVANTA_BENCH_DRY_RUN=1 cuts every case to one small frame size and one round so CTest keeps it building
// and running.
#include "Instance.h"
#include "Manager.h"
#include "Request.h"
#include "braw/DecoderAlone.h"
#include "braw/clip/ClipWriter.h"
#include "host/importer/importer_suites.h"
#include "importer/ImporterHost.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using corvanta::bench::dryRun;

constexpr int64_t kFrames = 12;
constexpr int kHostThreads = 4;
constexpr int64_t kLookahead = 4;

std::filesystem::path benchClip(uint32_t width, uint32_t height)
{
    const auto path =
        std::filesystem::temp_directory_path() /
        ("corvanta_importer_bench_" + std::to_string(::getpid()) + "_" + std::to_string(width) + ".braw");
    if (!std::filesystem::exists(path))
        corvanta::braw::writeSyntheticClip(path,
                                           corvanta::braw::makeClipDescription(width, height, 24, kFrames));
    return path;
}

// The machine's one-minute load average: other work on the machine slows both paths.
void reportLoad(benchmark::State& state)
{
    double load[1] = {0.0};
    if (getloadavg(load, 1) == 1)
        state.counters["load"] = load[0];
}

uint32_t pixelFormatOf(int64_t bits)
{
    return bits == 16 ? host::kPixelFormat_BGRA_16u : host::kPixelFormat_BGRA_8u;
}

void BM_ImporterReader(benchmark::State& state)
{
    const bool dry = dryRun();
    const auto width = int32_t(dry ? 64 : state.range(0));
    const auto height = int32_t(dry ? 36 : state.range(1));
    const imFrameFormat format{width, height, pixelFormatOf(state.range(2))};
    const auto clip = benchClip(uint32_t(width), uint32_t(height));
    hostsim::ImporterHostOptions options;
    options.pluginFolder = CORVANTA_PLUGIN_DIR;
    options.frames.cacheOff = true;
    // The host's frame memory is reused, as a host's frame pool does: the engine alone writes into buffers
    // it keeps, and fresh pages for every frame would weigh on the importer's side only.
    options.frames.recycleBuffers = true;
    options.readBackFrames = false;
    hostsim::ImporterHost host(options);
    if (!host.load())
    {
        state.SkipWithError("the importer did not load");
        return;
    }
    auto file = host.openClip(clip);
    hostsim::HostReader reader;
    if (!file || file->infoResult != imNoErr || host.createReader(*file, reader) != imNoErr)
    {
        state.SkipWithError("the clip did not open");
        return;
    }
    std::atomic<int64_t> delivered{0};
    const auto pass = [&]
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kHostThreads; ++t)
            threads.emplace_back(
                [&, t]
                {
                    for (int64_t f = t; f < kFrames; f += kHostThreads)
                    {
                        // The window is announced whole once, then only the frame entering it: with the
                        // host cache off, the importer queues a fresh decode for every announcement.
                        const int64_t first = f == t ? f : f + (kLookahead - 1) * kHostThreads;
                        for (int64_t a = first; a < std::min(kFrames, f + kLookahead * kHostThreads);
                             a += kHostThreads)
                            host.initiateRead(reader, *file, a, format);
                        if (host.getFrame(reader, *file, f, format).delivered)
                            ++delivered;
                    }
                });
        for (auto& t : threads)
            t.join();
        host.asyncCall(reader, aiFlush, reader.reader);
    };
    // One pass before the timing fills the host's frame pool, as the engine alone's buffers exist before its
    // timing starts.
    pass();
    delivered = 0;
    for (auto _ : state)
        pass();
    state.SetItemsProcessed(delivered.load());
    reportLoad(state);
    host.closeReader(reader);
    host.close(*file);
    host.shutdown();
}

dnBRAW_Manager& engine()
{
    static dnBRAW_Manager& instance = []() -> dnBRAW_Manager&
    {
        createInstance(PluginKind::Importer);
        initBM(std::filesystem::path(CORVANTA_PLUGIN_DIR).wstring() + L"/");
        dnBRAW_Manager& made = createManager();
        made.init();
        return made;
    }();
    return instance;
}

// The base request leaves the processed image unconverted; the importer's converts it into the host frame on
// the decoder's thread, and so does this one, so the two cases do the same work per frame.
class ConvertingRequest : public dnBRAW_Request
{
public:
    using dnBRAW_Request::dnBRAW_Request;
    uint32_t onImageProcessed() override { return ProcessImage(); }
};

void BM_EngineAlone(benchmark::State& state)
{
    const bool dry = dryRun();
    const auto width = uint32_t(dry ? 64 : state.range(0));
    const auto height = uint32_t(dry ? 36 : state.range(1));
    const bool wide = state.range(2) == 16;
    dnBRAW_Manager& manager = engine();
    if (manager.m_errorInfo.failed)
    {
        state.SkipWithError("the decode manager did not come up");
        return;
    }
    uint64_t clipID = 0;
    dnBRAW_Manager::AddClipIfNew(benchClip(width, height).wstring(), clipID);
    dnBRAW_Clip* clip = manager.GetClip(clipID);
    if (!clip)
    {
        state.SkipWithError("the clip did not open");
        return;
    }
    const int32_t rowBytes = int32_t(width * (wide ? 8 : 4));
    std::vector<std::vector<uint8_t>> buffers(size_t(kFrames),
                                              std::vector<uint8_t>(size_t(rowBytes) * height));
    int64_t decoded = 0;
    for (auto _ : state)
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kHostThreads; ++t)
            threads.emplace_back(
                [&, t]
                {
                    for (int64_t f = t; f < kFrames; f += kHostThreads)
                    {
                        auto* request = new ConvertingRequest(true);
                        request->m_queueID = t;
                        request->m_isPProRequest = true;
                        request->setScaleAndDimensions(*clip, {0.0f, int32_t(width), width},
                                                       {0.0f, int32_t(height), height},
                                                       {0, 0, int32_t(width), int32_t(height)});
                        request->setup(uint64_t(f), kFrames, clipID, buffers[size_t(f)].data(), rowBytes,
                                       wide ? TargetPixelFormat::BGRA_16_LOW : TargetPixelFormat::BGRA_8_LOW,
                                       false);
                        if (manager.AddProcessFrameAsync(request, false, false) != 0)
                            delete request;
                    }
                });
        for (auto& t : threads)
            t.join();
        manager.Join(false);
        for (int64_t f = 0; f < kFrames; ++f)
        {
            dnBRAW_Request probe(true);
            probe.m_queueID = int32_t(f % kHostThreads);
            probe.setScaleAndDimensions(*clip, {0.0f, int32_t(width), width}, {0.0f, int32_t(height), height},
                                        {0, 0, int32_t(width), int32_t(height)});
            probe.setup(uint64_t(f), kFrames, clipID, nullptr, rowBytes,
                        wide ? TargetPixelFormat::BGRA_16_LOW : TargetPixelFormat::BGRA_8_LOW, false);
            dnBRAW_Request* back = nullptr;
            bool processing = false;
            manager.FindInQueue(&probe, back, processing);
            if (back)
                ++decoded;
            delete back;
        }
    }
    state.SetItemsProcessed(decoded);
    reportLoad(state);
}

int rounds()
{
    const char* text = std::getenv("CORVANTA_BENCH_ROUNDS");
    const int wanted = text != nullptr ? std::atoi(text) : 3;
    return dryRun() ? 1 : std::max(1, wanted);
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::vector<std::vector<int64_t>> cases;
    for (const int64_t bits : {8, 16})
    {
        cases.push_back({1920, 1080, bits});
        if (!dryRun())
            cases.push_back({4096, 2160, bits});
    }
    // Each case is measured through the importer and then by the engine alone, round after round.
    for (int round = 1; round <= rounds(); ++round)
        for (const auto& arguments : cases)
            for (const auto& [name, function] : {std::pair{"BM_ImporterReader", &BM_ImporterReader},
                                                 std::pair{"BM_EngineAlone", &BM_EngineAlone}})
            {
                auto* b = benchmark::RegisterBenchmark(
                    (std::string(name) + "/round:" + std::to_string(round)).c_str(), function);
                b->Args(arguments)
                    ->ArgNames({"width", "height", "bits"})
                    ->UseRealTime()
                    ->Unit(benchmark::kMillisecond);
                if (dryRun())
                    b->Iterations(1);
            }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
