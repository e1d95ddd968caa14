#pragma once
// What an open clip shares with its frames and jobs: the file, the settings it opened with (the
// descriptor's, overridden by a sidecar), its LUTs, its failure switches and its codec.
#include "braw/clip/ClipFile.h"
#include "braw/standin/AttributeValues.h"
#include "braw/standin/CameraTable.h"
#include "braw/standin/CodecCore.h"
#include "braw/standin/FailureSwitches.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>

namespace corvanta::braw
{
struct ClipData
{
    // Throws ClipError when the file is no readable clip.
    ClipData(const std::filesystem::path& path, std::shared_ptr<CodecCore> codec);

    const ClipDescription& description() const { return file->description(); }
    std::string timecode(uint64_t frameIndex) const;
    // The clip's audio bytes, read and verified once. Throws ClipError.
    const std::vector<uint8_t>& audio();

    std::filesystem::path path;
    std::unique_ptr<ClipFile> file;
    std::shared_ptr<CodecCore> codec;
    std::shared_ptr<const FailureSwitches> failures;
    ClipSettings settings;
    std::vector<FrameSettings> frameSettings;
    ClipLuts luts;
    bool hasSidecar = false;
    std::string sidecarError;
    // The clip's own constants for its camera, withdrawn when the last of its objects goes.
    std::unique_ptr<DeclaredCameraConstants> declaredConstants;
    // Read and decode jobs submitted on the clip that have not gone yet.
    std::atomic<int64_t> jobsInFlight{0};

private:
    std::mutex m_audioMutex;
    bool m_audioRead = false;
    std::vector<uint8_t> m_audio;
};

// Counts a job in its clip's jobsInFlight from its submission until its work is done and its callback is
// about to be called (or the job goes unrun).
class InFlightMark
{
public:
    InFlightMark() = default;
    InFlightMark(const InFlightMark&) = delete;
    InFlightMark& operator=(const InFlightMark&) = delete;
    ~InFlightMark() { clear(); }
    void clear()
    {
        if (m_clip)
        {
            --m_clip->jobsInFlight;
            m_clip.reset();
        }
    }
    void set(std::shared_ptr<ClipData> clip)
    {
        if (!m_clip && clip)
        {
            m_clip = std::move(clip);
            ++m_clip->jobsInFlight;
        }
    }

private:
    std::shared_ptr<ClipData> m_clip;
};
} // namespace corvanta::braw
