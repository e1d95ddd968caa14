// Decode throughput of the SDK stand-in alone (CPU pipeline, all worker threads), the baseline the
// engine's own overhead is measured against. Frames per second are reported as items per second.
// CORVANTA_BENCH_DRY_RUN=1 cuts every case to one small frame so CTest keeps it building and running.
#include "braw/BlackmagicRawAPI.h"
#include "braw/clip/ClipWriter.h"
#include "com/ComPtr.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace
{
using corvanta::com::ComPtr;

bool dryRun()
{
    const char* value = std::getenv("CORVANTA_BENCH_DRY_RUN");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

IBlackmagicRawFactory* loadFactory()
{
    static IBlackmagicRawFactory* factory = []
    {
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

class CountingCallback final : public IBlackmagicRawCallback
{
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOTIMPL; }
    ULONG AddRef() override { return 0; }
    ULONG Release() override { return 0; }
    void ReadComplete(IBlackmagicRawJob* job, HRESULT result, IBlackmagicRawFrame* frame) override
    {
        if (result == S_OK)
        {
            frame->SetResourceFormat(blackmagicRawResourceFormatBGRAU16);
            IBlackmagicRawJob* decode = nullptr;
            if (frame->CreateJobDecodeAndProcessFrame(nullptr, nullptr, &decode) == S_OK &&
                decode->Submit() != S_OK)
            {
                decode->Release();
            }
        }
        job->Release();
    }
    void DecodeComplete(IBlackmagicRawJob*, HRESULT) override {}
    void ProcessComplete(IBlackmagicRawJob* job, HRESULT result, IBlackmagicRawProcessedImage* image) override
    {
        if (result == S_OK)
        {
            uint32_t size = 0;
            image->GetResourceSizeBytes(&size);
            m_bytes += size;
        }
        job->Release();
    }
    void TrimProgress(IBlackmagicRawJob*, float) override {}
    void TrimComplete(IBlackmagicRawJob* job, HRESULT) override { job->Release(); }
    void SidecarMetadataParseWarning(IBlackmagicRawClip*, BSTR, uint32_t, BSTR) override {}
    void SidecarMetadataParseError(IBlackmagicRawClip*, BSTR, uint32_t, BSTR) override {}
    void PreparePipelineComplete(void*, HRESULT) override {}

    std::atomic<uint64_t> m_bytes{0};
};

void BM_DecodeFrames(benchmark::State& state)
{
    const bool dry = dryRun();
    const auto width = static_cast<uint32_t>(dry ? 64 : state.range(0));
    const auto height = static_cast<uint32_t>(dry ? 36 : state.range(1));
    constexpr uint32_t kFrames = 8;
    const std::filesystem::path clipPath =
        std::filesystem::temp_directory_path() / ("corvanta_bench_" + std::to_string(::getpid()) + ".braw");
    corvanta::braw::writeSyntheticClip(clipPath,
                                       corvanta::braw::makeClipDescription(width, height, 24, kFrames));

    ComPtr<IBlackmagicRaw> codec;
    loadFactory()->CreateCodec(codec.put());
    CountingCallback callback;
    codec->SetCallback(&callback);
    corvanta::com::UniqueBstr name(clipPath.wstring());
    ComPtr<IBlackmagicRawClip> clip;
    if (codec->OpenClip(name.get(), clip.put()) != S_OK)
    {
        state.SkipWithError("the clip does not open");
        return;
    }
    for (auto _ : state)
    {
        for (uint64_t frame = 0; frame < kFrames; ++frame)
        {
            IBlackmagicRawJob* job = nullptr;
            clip->CreateJobReadFrame(frame, &job);
            job->Submit();
        }
        codec->FlushJobs();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames);
    state.SetBytesProcessed(static_cast<int64_t>(callback.m_bytes.load()));
    codec->SetCallback(nullptr);
    clip.reset();
    codec.reset();
    std::filesystem::remove(clipPath);
}

// The same destination bytes moved by memcpy, so the decoder's rate reads against memory bandwidth.
void BM_MemcpyFrames(benchmark::State& state)
{
    const bool dry = dryRun();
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
