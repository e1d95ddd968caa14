#pragma once
// Decodes a read frame and processes it into an image of the chosen scale and format, on the
// pipeline the codec was set to, then calls ProcessComplete.
#include "braw/standin/Frame.h"
#include "braw/standin/ImagePipeline.h"
#include "braw/standin/Job.h"

namespace corvanta::braw
{
class DecodeJob final : public Job
{
public:
    DecodeJob(com::ComPtr<Frame> frame, BlackmagicRawResolutionScale scale,
              BlackmagicRawResourceFormat format, com::ComPtr<ClipAttributes> clipAttributes,
              com::ComPtr<FrameAttributes> frameAttributes);

    void run(IBlackmagicRawCallback* callback) override;

protected:
    HRESULT prepare() override;

private:
    com::ComPtr<IBlackmagicRawProcessedImage> process();

    const com::ComPtr<Frame> m_frame;
    const BlackmagicRawResolutionScale m_scale;
    const BlackmagicRawResourceFormat m_format;
    com::ComPtr<ClipAttributes> m_clipAttributes;
    com::ComPtr<FrameAttributes> m_frameAttributes;
    DecodeSettings m_settings;
    PipelineSettings m_pipeline;
    InFlightMark m_inFlight;
};
} // namespace corvanta::braw
