#pragma once
// What an open clip shares with its frames and jobs: the file, its settings (the descriptor's, overridden by
// a sidecar, read again when asked), its LUTs, its failure switches and its codec.
#include "braw/clip/ClipFile.h"
#include "braw/standin/AttributeValues.h"
#include "braw/standin/CameraTable.h"
#include "braw/standin/CodecCore.h"
#include "braw/standin/FailureSwitches.h"
#include "braw/standin/Sidecar.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>

namespace corvanta::braw
{
// Everything the sidecar may change, replaced whole when it is read again.
struct ClipSettingsSet
{
    ClipSettings clip;
    std::vector<FrameSettings> frames;
    ClipLuts luts;
    bool hasSidecar = false;
    std::string sidecarError;
};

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
    // The settings as of the last read of the sidecar. Frames and jobs made before a reload keep the ones
    // they started with.
    std::shared_ptr<const ClipSettingsSet> settings() const;
    // Reads the sidecar again over the descriptor's settings; frames and jobs made from now on take them. A
    // sidecar that cannot be applied leaves the settings as they were.
    SidecarOutcome reloadSidecar();
    // The clip's own constants for its camera, withdrawn when the last of its objects goes.
    std::unique_ptr<DeclaredCameraConstants> declaredConstants;
    // Read and decode jobs submitted on the clip that have not gone yet.
    std::atomic<int64_t> jobsInFlight{0};

private:
    std::shared_ptr<const ClipSettingsSet> readSettings() const;

    mutable std::mutex m_settingsMutex;
    std::shared_ptr<const ClipSettingsSet> m_settings;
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
