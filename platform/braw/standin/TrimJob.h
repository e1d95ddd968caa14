#pragma once
// Writes a range of a clip's frames, with their audio, to a new clip; reports TrimProgress per frame
// and TrimComplete at the end. The output appears whole or not at all.
#include "braw/standin/ClipData.h"
#include "braw/standin/Job.h"

#include <filesystem>
#include <optional>

namespace corvanta::braw
{
class TrimJob final : public Job
{
public:
    TrimJob(std::shared_ptr<ClipData> clip, std::filesystem::path output, uint64_t firstFrame,
            uint64_t frameCount, std::optional<ClipSettings> clipSettings,
            std::optional<FrameSettings> frameSettings);

    void run(IBlackmagicRawCallback* callback) override;

protected:
    HRESULT prepare() override { return S_OK; }

private:
    void trim(IBlackmagicRawCallback* callback);

    const std::shared_ptr<ClipData> m_clip;
    const std::filesystem::path m_output;
    const uint64_t m_first;
    const uint64_t m_count;
    const std::optional<ClipSettings> m_clipSettings;
    const std::optional<FrameSettings> m_frameSettings;
};
} // namespace corvanta::braw
