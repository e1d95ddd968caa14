#pragma once
// Reads one frame's stored bytes, verifies them and hands the frame to ReadComplete.
#include "braw/standin/ClipData.h"
#include "braw/standin/Job.h"

namespace corvanta::braw
{
class ReadJob final : public Job
{
public:
    ReadJob(std::shared_ptr<ClipData> clip, uint64_t frameIndex);

    void run(IBlackmagicRawCallback* callback) override;

protected:
    HRESULT prepare() override;

private:
    const std::shared_ptr<ClipData> m_clip;
    const uint64_t m_frameIndex;
    InFlightMark m_inFlight;
};
} // namespace corvanta::braw
