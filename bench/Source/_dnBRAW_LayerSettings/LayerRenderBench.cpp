// Render time per frame of the layer-settings effect through the simulated After Effects (CPU smart render
// into a float world, and the OpenCL render on PoCL), beside the decode engine alone decoding and converting
// the same frames of the same clip into the same layout, in the same run. The effect's own cost reads as
// the ratio of the two. CORVANTA_BENCH_DRY_RUN=1 cuts every case to one small frame.
#include "EffectManager.h"
#include "EffectProcess.h"
#include "GpuContext.h"
#include "Instance.h"
#include "Manager.h"
#include "Request.h"
#include "braw/DecoderAlone.h"
#include "braw/clip/ClipWriter.h"
#include "host/effect/pf_suites.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <vector>

namespace
{
using corvanta::bench::dryRun;

// Each synthetic clip holds this many frames, and both render loops wrap their frame index modulo
// it, so every timed frame lies inside the clip.
constexpr uint32_t kFrames = 8;

std::filesystem::path benchFolder()
{
    // Built once per process by a function-local static and named by the process id. It writes an
    // options file under AppData in the folder and points USERPROFILE at the folder, before any
    // clip or engine is created, since benchClip always calls this first.
    static const std::filesystem::path folder = []
    {
        const auto path =
            std::filesystem::temp_directory_path() / ("corvanta_layer_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path / "AppData/Roaming/Dorunel/Corvanta");
        std::ofstream(path / "AppData/Roaming/Dorunel/Corvanta/Corvanta_options.ini")
            << "[AfterEffects]\naeLayerSettingsGPUEnabled2=true\n";
        setenv("USERPROFILE", path.c_str(), 1);
        return path;
    }();
    return folder;
}

std::filesystem::path benchClip(uint32_t width, uint32_t height)
{
    // A clip is written only when its file is absent, so cases and rounds that share a width reuse
    // the first clip written.
    const auto path = benchFolder() / ("clip_" + std::to_string(width) + ".braw");
    if (!std::filesystem::exists(path))
        corvanta::braw::writeSyntheticClip(path,
                                           corvanta::braw::makeClipDescription(width, height, 24, kFrames));
    return path;
}

// The settings a freshly applied effect decodes the clip with: the clip's own record, its values taken into
// the model the effect starts from, then written back as the render does before every frame.
SharedPrefs renderPrefs(const dnBRAW_Clip& clip)
{
    const SourceSettingsInitData* record = clip.m_sourceSettingsInitData.get();
    // A clip without a settings record yields default-constructed prefs.
    if (record == nullptr)
        return {};
    EffectManager model;
    model.initFromImporter(0, *record);
    SharedPrefs prefs = record->clipPrefs;
    fillPrefsWithValuesFromDecodeUsing(model, prefs, DecodeUsing(model.decodeUsing));
    return prefs;
}

// The engine alone: a request converting into a host buffer, as the effect's CPU request does.
class ConvertingRequest final : public dnBRAW_Request
{
public:
    ConvertingRequest() : dnBRAW_Request(true) {}
    uint32_t onImageProcessed() override { return ProcessImage(); }
};

void BM_EngineAlone(benchmark::State& state)
{
    const bool dry = dryRun();
    const auto width = uint32_t(dry ? 64 : state.range(0));
    const auto height = uint32_t(dry ? 36 : state.range(1));
    // Divisor of the output size, 1 or 2 from sizes; for example 4096 by 2160 at 2 renders 2048 by
    // 1080.
    const int32_t down = int32_t(state.range(2));
    // The manager is made once per process: instance kind, then the library folder, then
    // createManager and init, in that order. Later cases reuse it.
    static dnBRAW_Manager& engine = []() -> dnBRAW_Manager&
    {
        createInstance(PluginKind::LayerSettings);
        initBM(std::filesystem::path(CORVANTA_PLUGIN_DIR).wstring() + L"/");
        dnBRAW_Manager& made = createManager();
        made.init();
        return made;
    }();
    uint64_t clipID = 0;
    bool found = false;
    // found tells whether the clip was already known, so the settings record is read from the file
    // only on the clip's first use.
    dnBRAW_Manager::AddClipIfNew(benchClip(width, height).wstring(), clipID, &found);
    if (!found)
    {
        ResultStatus status;
        SourceSettingsInitData* record = nullptr;
        bool generated = false;
        dnBRAW_Manager::getSourceSettingsInitDataFromFile(status, &record, generated, clipID);
    }
    dnBRAW_Clip* clip = engine.GetClip(clipID);
    // Without a settings record the case is skipped, so the engine never decodes with the default
    // prefs that renderPrefs would return.
    if (clip == nullptr || clip->m_sourceSettingsInitData == nullptr)
    {
        state.SkipWithError("the engine cannot open the clip");
        return;
    }
    const SharedPrefs prefs = renderPrefs(*clip);
    const int32_t outWidth = int32_t(width) / down;
    const int32_t outHeight = int32_t(height) / down;
    // 16 bytes per pixel, the size of the effect's ARGB128 world. At 1920 by 1080 and down 1 that
    // is 2,073,600 pixels, or 33,177,600 bytes.
    std::vector<uint8_t> buffer(size_t(outWidth) * size_t(outHeight) * 16);
    uint64_t frame = 0;
    for (auto _ : state)
    {
        // Each iteration builds one request, processes it synchronously on this thread and
        // releases it, so items processed equals iterations.
        ConvertingRequest request;
        request.setScaleAndDimensions(*clip, DownsampleFactor{0.0f, down, 1}, DownsampleFactor{0.0f, down, 1},
                                      HostRect{0, 0, outWidth, outHeight});
        // The frame index cycles 0 to 7 and wraps back to 0.
        request.setup(frame++ % kFrames, kFrames, clipID, buffer.data(), outWidth * 16,
                      TargetPixelFormat::ARGB_32_UP, false);
        request.m_prefs = prefs;
        engine.ProcessFrameSync(&request, false, false);
        request.Release();
    }
    state.SetItemsProcessed(state.iterations());
}

std::unique_ptr<hostsim::EffectProcess> layerProcess(uint32_t width, uint32_t height)
{
    hostsim::EffectProcessOptions options;
    options.pluginFolder = CORVANTA_PLUGIN_DIR;
    options.clip = benchClip(width, height);
    auto process = std::make_unique<hostsim::EffectProcess>(std::move(options));
    if (!process->load())
        return nullptr;
    // The first composition of the simulated project takes the clip's size, and its duration
    // becomes kFrames divided by its fps, so it spans exactly the clip's frames.
    hostsim::Comp& comp = *process->host().project().comps.front();
    comp.width = int32_t(width);
    comp.height = int32_t(height);
    comp.durationSeconds = double(kFrames) / comp.fps;
    // Global setup comes before the effect is applied, and both come before any render.
    process->globalSetup();
    process->apply();
    return process;
}

void BM_LayerRender(benchmark::State& state, bool opencl)
{
    const bool dry = dryRun();
    const auto width = uint32_t(dry ? 64 : state.range(0));
    const auto height = uint32_t(dry ? 36 : state.range(1));
    const int32_t down = int32_t(state.range(2));
    // OpenCL cases are skipped before the effect is loaded when the simulator has no GPU context.
    if (opencl && hostsim::GpuContext::get() == nullptr)
    {
        state.SkipWithError("no OpenCL device");
        return;
    }
    auto process = layerProcess(width, height);
    if (!process || !process->instance())
    {
        state.SkipWithError("the effect did not come up");
        return;
    }
    hostsim::EffectHost& host = process->host();
    // The host must accept the OpenCL framework and report itself ready before renderSmartGpu is
    // called.
    if (opencl && (host.gpuDeviceSetup(PF_GPU_Framework_OPENCL) != PF_Err_NONE || !host.gpuReady()))
    {
        state.SkipWithError("the effect took no OpenCL device");
        return;
    }
    // The host's downsample uses the same divisor as the engine case, so both paths produce frames
    // of the same size.
    host.setDownsample(1, uint32_t(down));
    const int32_t outWidth = int32_t(width) / down;
    const int32_t outHeight = int32_t(height) / down;
    // The GPU case renders into a device world; the CPU case renders into a float ARGB128 world of
    // the output size.
    hostsim::HostWorld world = opencl ? hostsim::HostWorld::gpu(outWidth, outHeight, 0, 0.0f)
                                      : hostsim::HostWorld(outWidth, outHeight, PF_PixelFormat_ARGB128);
    int32_t frame = 0;
    for (auto _ : state)
    {
        const PF_Err err = opencl
                               ? host.renderSmartGpu(*process->instance(), frame++ % int32_t(kFrames), world)
                               : host.renderSmart(*process->instance(), frame++ % int32_t(kFrames), world);
        // A failed render ends the case. Items processed then counts only the iterations completed
        // so far.
        if (err != PF_Err_NONE)
        {
            state.SkipWithError("the render failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    process->finish();
}

// Four argument sets, from two frame sizes by divisors 1 and 2. In a dry run every set still
// registers, but each function replaces the size with 64 by 36.
void sizes(benchmark::internal::Benchmark* b)
{
    for (const auto& [w, h] : {std::pair{1920, 1080}, std::pair{4096, 2160}})
        for (int down : {1, 2})
            b->Args({w, h, down});
    b->ArgNames({"width", "height", "down"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_EngineAlone)->Apply(sizes);
// BENCHMARK_CAPTURE passes the bool as opencl, giving a CPU and an OpenCL variant over the same
// sizes.
BENCHMARK_CAPTURE(BM_LayerRender, cpu, false)->Apply(sizes);
BENCHMARK_CAPTURE(BM_LayerRender, opencl, true)->Apply(sizes);
} // namespace

BENCHMARK_MAIN();
