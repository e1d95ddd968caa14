/*
 * Implements the decode-and-process job. Job::Submit calls prepare, which fixes the settings the
 * image will be made with, and later run is called with the host's callback. run calls process.
 * process applies the clip's failure switches, decodes the stored mosaic and renders it on the
 * CPU. For the OpenCL or CUDA pipeline it then copies the bytes into device memory, and it wraps
 * the result in a ProcessedImage. An exception from process becomes E_FAIL, with its message
 * stored as the last error. The in-flight mark that prepare sets is cleared in run before the
 * callback fires.
 */
#include "braw/standin/DecodeJob.h"

#include "braw/clip/ClipError.h"
#include "braw/clip/MosaicCodec.h"
#include "braw/standin/CudaBridge.h"
#include "braw/standin/LastError.h"
#include "braw/standin/OpenClBridge.h"
#include "braw/standin/ProcessedImage.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace corvanta::braw
{
namespace
{
// How long a frame switched to "SlowDecode" takes, so tests can act on a job while it decodes.
constexpr auto kSlowDecodeDelay = std::chrono::milliseconds(200);

// Position of name in names, or names.size() when it is absent, so an unknown name yields an index
// past every listed one instead of failing.
uint32_t indexIn(const std::vector<std::string>& names, const std::string& name)
{
    return static_cast<uint32_t>(std::find(names.begin(), names.end(), name) - names.begin());
}
} // namespace

DecodeJob::DecodeJob(com::ComPtr<Frame> frame, BlackmagicRawResolutionScale scale,
                     BlackmagicRawResourceFormat format, com::ComPtr<ClipAttributes> clipAttributes,
                     com::ComPtr<FrameAttributes> frameAttributes)
    : Job(frame->clip()->codec), m_frame(std::move(frame)), m_scale(scale), m_format(format),
      m_clipAttributes(std::move(clipAttributes)), m_frameAttributes(std::move(frameAttributes))
{
}

// Called by Job::Submit before the job is queued, so edits to attributes, clip settings or the
// codec's pipeline after Submit do not reach this decode.
HRESULT DecodeJob::prepare()
{
    const ClipData& clip = *m_frame->clip();
    const std::shared_ptr<const ClipSettingsSet> opened = m_frame->clipSettings();
    // Attributes passed to the job win over the frame's own. Clip attributes replace the settings
    // the frame was read with, and frame attributes replace those it was recorded with.
    m_settings.clip = m_clipAttributes ? m_clipAttributes->snapshot() : opened->clip;
    m_settings.frame = m_frameAttributes ? m_frameAttributes->snapshot() : m_frame->appliedSettings();
    m_settings.gammaIndex = indexIn(knownGammaNames(), m_settings.clip.gamma);
    m_settings.gamutIndex = indexIn(knownGamutNames(), m_settings.clip.gamut);
    // Only the Embedded and Sidecar modes pick a LUT; any other mode renders without one.
    m_settings.lut = m_settings.clip.lutMode == "Embedded"  ? opened->luts.embedded
                     : m_settings.clip.lutMode == "Sidecar" ? opened->luts.sidecar
                                                            : nullptr;
    m_pipeline = clip.codec->pipeline();
    // The attribute objects may be released by the engine right after Submit; the snapshot is enough.
    m_clipAttributes.reset();
    m_frameAttributes.reset();
    // Paired with the clear in run, so the clip stays marked from Submit until the decode
    // finishes.
    m_inFlight.set(m_frame->clip());
    return S_OK;
}

com::ComPtr<IBlackmagicRawProcessedImage> DecodeJob::process()
{
    const ClipData& clip = *m_frame->clip();
    const auto frameIndex = static_cast<int64_t>(m_frame->index());
    // SlowDecode only delays and the decode then carries on, so it can be combined with the Decode
    // switch on the same frame.
    if (clip.failures->fails("SlowDecode", frameIndex))
    {
        std::this_thread::sleep_for(kSlowDecodeDelay);
    }
    if (clip.failures->fails("Decode", frameIndex))
    {
        throw ClipError("Frame " + std::to_string(frameIndex) + " decode failure switched on");
    }
    // Metal exists here only so that hosts and engines can enumerate it; it has no image memory to fill.
    if (m_pipeline.pipeline == blackmagicRawPipelineMetal)
    {
        throw ClipError("Frame " + std::to_string(frameIndex) +
                        ": the simulated Metal device decodes nothing");
    }
    const ClipDescription& d = clip.description();
    const std::vector<uint16_t> mosaic =
        decodeMosaic(m_frame->payload().data(), m_frame->payload().size(), d.width, d.height);
    ScaleInfo scale;
    scaleInfoFor(m_scale, scale);
    const ImageSize size = scaledSize(d.width, d.height, scale.divisor);
    // Sized by the same formula renderImage writes to, e.g. 1920 x 1080 at half scale in RGBAU8 is
    // 4 x 960 x 540 = 2,073,600 bytes.
    std::vector<uint8_t> bytes(static_cast<size_t>(bytesPerPixel(m_format)) * size.width * size.height);
    renderImage(mosaic, d.width, d.height, scale, m_format, m_settings, bytes.data());

    // Starts as a CPU image; the GPU branches change only the resource type and keep the same size
    // and format.
    ImageLayout layout{size.width, size.height, m_format, blackmagicRawResourceTypeBufferCPU};
    if (m_pipeline.pipeline == blackmagicRawPipelineOpenCL)
    {
        layout.type = blackmagicRawResourceTypeBufferOpenCL;
        std::string error;
        // On OpenCL the host's context and command queue are used for the upload, and
        // ProcessedImage keeps them alongside the buffer.
        void* buffer = uploadOpenClBuffer(m_pipeline.context, m_pipeline.commandQueue, bytes.data(),
                                          bytes.size(), error);
        // A null buffer means the upload failed; its reason becomes the exception message and so
        // the last error.
        if (buffer == nullptr)
        {
            throw ClipError("Frame " + std::to_string(frameIndex) + ": " + error);
        }
        return com::ComPtr<IBlackmagicRawProcessedImage>::adopt(
            new ProcessedImage(layout, bytes.size(), buffer, m_pipeline.context, m_pipeline.commandQueue,
                               clip.failures, frameIndex));
    }
    if (m_pipeline.pipeline == blackmagicRawPipelineCUDA)
    {
        layout.type = blackmagicRawResourceTypeBufferCUDA;
        std::string error;
        void* buffer = uploadCudaBuffer(bytes.data(), bytes.size(), error);
        if (buffer == nullptr)
        {
            throw ClipError("Frame " + std::to_string(frameIndex) + ": " + error);
        }
        return com::ComPtr<IBlackmagicRawProcessedImage>::adopt(
            new ProcessedImage(layout, bytes.size(), buffer, clip.failures, frameIndex));
    }
    // CPU pipeline: the rendered bytes are moved into the image, not copied.
    return com::ComPtr<IBlackmagicRawProcessedImage>::adopt(
        new ProcessedImage(layout, std::move(bytes), clip.failures, frameIndex));
}

// Reports every outcome through the callback. On an exception the image stays null and the result
// is E_FAIL. With a null callback nothing is reported apart from the stored last error.
void DecodeJob::run(IBlackmagicRawCallback* callback)
{
    HRESULT result = S_OK;
    com::ComPtr<IBlackmagicRawProcessedImage> image;
    try
    {
        image = process();
    }
    catch (const std::exception& e)
    {
        setLastError(e.what());
        result = E_FAIL;
    }
    // Cleared before the callback, so the mark is already gone when ProcessComplete runs.
    m_inFlight.clear();
    if (callback != nullptr)
    {
        callback->ProcessComplete(this, result, image.get());
    }
}
} // namespace corvanta::braw
