/*
 * Holds the shared dry-run switch and a timed decode loop that drives the decoder's codec
 * directly. decodeFramesAlone opens the clip with a callback attached, submits one read job per
 * frame in each iteration, and flushes. The callback turns each successful read into a
 * decode-and-process job at full resolution in the requested format, then adds up the processed
 * image sizes. A job that fails to submit is released by its submitter; any other job is released
 * in the callback.
 */
#include "DecoderAlone.h"

#include "com/ComPtr.h"
#include "support/SdkCallbackDouble.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace corvanta::bench
{
namespace
{
class DecodingCallback final : public test::SdkCallbackDouble
{
public:
    explicit DecodingCallback(BlackmagicRawResourceFormat format) : m_format(format) {}
    // A read job is released here whatever its result; only a successful read chains a decode job.
    void ReadComplete(IBlackmagicRawJob* job, HRESULT result, IBlackmagicRawFrame* frame) override
    {
        if (result == S_OK)
        {
            frame->SetResourceFormat(m_format);
            frame->SetResolutionScale(blackmagicRawResolutionScaleFull);
            IBlackmagicRawJob* decode = nullptr;
            if (frame->CreateJobDecodeAndProcessFrame(nullptr, nullptr, &decode) == S_OK &&
                decode->Submit() != S_OK)
                decode->Release();
        }
        job->Release();
    }
    void ProcessComplete(IBlackmagicRawJob* job, HRESULT result, IBlackmagicRawProcessedImage* image) override
    {
        if (result == S_OK)
        {
            uint32_t size = 0;
            image->GetResourceSizeBytes(&size);
            // The counter is atomic because completions arrive from the codec's worker threads.
            m_bytes += size;
        }
        job->Release();
    }

    std::atomic<uint64_t> m_bytes{0};

private:
    const BlackmagicRawResourceFormat m_format;
};
} // namespace

bool dryRun()
{
    const char* value = std::getenv("CORVANTA_BENCH_DRY_RUN");
    // Only the exact value "1" turns the dry run on.
    return value != nullptr && std::strcmp(value, "1") == 0;
}

void decodeFramesAlone(benchmark::State& state, IBlackmagicRawFactory& factory,
                       const std::filesystem::path& clipPath, uint32_t frameCount,
                       BlackmagicRawResourceFormat format)
{
    com::ComPtr<IBlackmagicRaw> codec;
    factory.CreateCodec(codec.put());
    DecodingCallback callback(format);
    codec->SetCallback(&callback);
    com::UniqueBstr name(clipPath.wstring());
    com::ComPtr<IBlackmagicRawClip> clip;
    if (codec->OpenClip(name.get(), clip.put()) != S_OK)
    {
        state.SkipWithError("the clip does not open");
        return;
    }
    for (auto _ : state)
    {
        for (uint64_t frame = 0; frame < frameCount; ++frame)
        {
            IBlackmagicRawJob* job = nullptr;
            if (clip->CreateJobReadFrame(frame, &job) == S_OK && job->Submit() != S_OK)
                job->Release();
        }
        // FlushJobs waits for every outstanding read and decode to finish, so each timed iteration
        // includes all frames.
        codec->FlushJobs();
    }
    // Items equal iterations times frames; for example, 10 iterations of 8 frames give 80.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * frameCount);
    state.SetBytesProcessed(static_cast<int64_t>(callback.m_bytes.load()));
    // The callback is detached before it leaves scope.
    codec->SetCallback(nullptr);
}
} // namespace corvanta::bench
