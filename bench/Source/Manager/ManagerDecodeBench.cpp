// Decode throughput through the decode manager (asynchronous requests from several host threads, CPU
// pipeline) beside the RAW SDK stand-in driven directly, in the same run, so the manager's own cost reads as
// the ratio of the two. Both decode the same frames of the same clip into the same resource format; the
// requests drop their image without converting it. Frames per second are reported as items per second.
// CORVANTA_BENCH_DRY_RUN=1 cuts every case to one small frame so CTest keeps it building and running.
#include "Instance.h"
#include "Manager.h"
#include "Request.h"
#include "braw/BlackmagicRawAPI.h"
#include "braw/DecoderAlone.h"
#include "braw/clip/ClipWriter.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using corvanta::bench::dryRun;

constexpr uint32_t kFrames = 12;
constexpr BlackmagicRawResourceFormat kFormat = blackmagicRawResourceFormatBGRAU16;

// The engine's instance and manager on the plug-in folder, brought up once for the whole run, as a
// deliverable does at its first host call.
dnBRAW_Manager& manager()
{
    static dnBRAW_Manager& instance = []() -> dnBRAW_Manager&
    {
        createInstance(PluginKind::Importer);
        initBM(std::wstring(std::filesystem::path(CORVANTA_PLUGIN_DIR).wstring()) + L"/");
        dnBRAW_Manager& made = createManager();
        made.init();
        return made;
    }();
    return instance;
}

struct BenchClip
{
    std::filesystem::path path;
    uint64_t clipID = 0;
};

BenchClip benchClip(uint32_t width, uint32_t height)
{
    BenchClip clip;
    clip.path =
        std::filesystem::temp_directory_path() /
        ("corvanta_manager_bench_" + std::to_string(::getpid()) + "_" + std::to_string(width) + ".braw");
    if (!std::filesystem::exists(clip.path))
        corvanta::braw::writeSyntheticClip(clip.path,
                                           corvanta::braw::makeClipDescription(width, height, 24, kFrames));
    dnBRAW_Manager::AddClipIfNew(clip.path.wstring(), clip.clipID);
    return clip;
}

class DroppingRequest final : public dnBRAW_Request
{
public:
    explicit DroppingRequest(std::atomic<uint64_t>* bytes) : dnBRAW_Request(true), m_bytes(bytes) {}
    uint32_t onImageProcessed() override
    {
        *m_bytes += m_resourceSizeBytes;
        m_processedImage.reset();
        return 0;
    }

private:
    std::atomic<uint64_t>* m_bytes;
};

void BM_ManagerAsyncDecode(benchmark::State& state)
{
    const bool dry = dryRun();
    const auto width = static_cast<uint32_t>(dry ? 64 : state.range(0));
    const auto height = static_cast<uint32_t>(dry ? 36 : state.range(1));
    const auto hostThreads = static_cast<int>(state.range(2));
    dnBRAW_Manager& engine = manager();
    if (engine.m_errorInfo.failed != 0)
    {
        state.SkipWithError("the decode manager did not come up");
        return;
    }
    const BenchClip clip = benchClip(width, height);
    std::atomic<uint64_t> bytes{0};
    for (auto _ : state)
    {
        std::vector<std::thread> hosts;
        for (int t = 0; t < hostThreads; ++t)
        {
            hosts.emplace_back(
                [&, t]
                {
                    for (uint64_t frame = static_cast<uint64_t>(t); frame < kFrames; frame += hostThreads)
                    {
                        auto* request = new DroppingRequest(&bytes);
                        request->m_queueID = t;
                        request->setup(frame, kFrames, clip.clipID, nullptr, 0, TargetPixelFormat::BGRA_16_UP,
                                       false);
                        request->m_resourceFormat = kFormat;
                        request->m_decodeScale = blackmagicRawResolutionScaleFull;
                        if (engine.AddProcessFrameAsync(request, false, false) != 0)
                            delete request;
                    }
                });
        }
        for (auto& host : hosts)
            host.join();
        engine.Join(false);
        for (uint64_t frame = 0; frame < kFrames; ++frame)
        {
            DroppingRequest probe(&bytes);
            probe.m_queueID = static_cast<int32_t>(frame % static_cast<uint64_t>(hostThreads));
            probe.setup(frame, kFrames, clip.clipID, nullptr, 0, TargetPixelFormat::BGRA_16_UP, false);
            dnBRAW_Request* back = nullptr;
            bool processing = false;
            engine.FindInQueue(&probe, back, processing);
            delete back;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames);
    state.SetBytesProcessed(static_cast<int64_t>(bytes.load()));
}

// The stand-in alone, on a codec of the same factory the manager uses.
void BM_DecoderAloneDecode(benchmark::State& state)
{
    const bool dry = dryRun();
    const auto width = static_cast<uint32_t>(dry ? 64 : state.range(0));
    const auto height = static_cast<uint32_t>(dry ? 36 : state.range(1));
    if (manager().m_errorInfo.failed != 0)
    {
        state.SkipWithError("the SDK did not come up");
        return;
    }
    const BenchClip clip = benchClip(width, height);
    corvanta::bench::decodeFramesAlone(state, *theInstance()->m_factory.get(), clip.path, kFrames, kFormat);
}

void frameSizes(benchmark::internal::Benchmark* b, bool withHosts)
{
    for (int64_t hosts : withHosts ? std::vector<int64_t>{1, 4} : std::vector<int64_t>{1})
    {
        b->Args({1920, 1080, hosts});
        if (!dryRun())
            b->Args({4096, 2160, hosts});
    }
    b->Unit(benchmark::kMillisecond)->UseRealTime();
    if (dryRun())
        b->Iterations(1);
}
} // namespace

BENCHMARK(BM_DecoderAloneDecode)->Apply([](benchmark::internal::Benchmark* b) { frameSizes(b, false); });
BENCHMARK(BM_ManagerAsyncDecode)->Apply([](benchmark::internal::Benchmark* b) { frameSizes(b, true); });

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (dnBRAW_Manager* engine = theManager())
    {
        engine->FlushQueue(kAllQueues);
        destroyManager();
    }
    releaseInstance();
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
        if (entry.path().filename().string().rfind("corvanta_manager_bench_" + std::to_string(::getpid()),
                                                   0) == 0)
            std::filesystem::remove(entry.path());
    return 0;
}
