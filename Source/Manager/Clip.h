#pragma once
// One .braw file registered with the decode manager: its size, frame rate, decode resolutions and sound,
// read once when it is opened, and its metadata and start timecode on demand.
#include "ClipMetadataTypes.h"
#include "Mutex.h"
#include "ResultStatus.h"
#include "braw/BlackmagicRawAPI.h"
#include "com/ComPtr.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct SourceSettingsInitData;

struct ClipResolution
{
    uint32_t width = 0;
    uint32_t height = 0;
    BlackmagicRawResolutionScale scale = 0;
};

// The sound as the SDK describes it; all zero for a clip recorded without sound, or whose sound it cannot
// describe.
struct ClipSound
{
    uint32_t bitDepth = 0;
    uint32_t channelCount = 0;
    uint32_t sampleRate = 0;
    uint64_t sampleCount = 0;

    bool operator==(const ClipSound&) const = default;
};

constexpr uint64_t kClipTag = 0x636C6970; // 'clip'

class dnBRAW_Clip
{
public:
    dnBRAW_Clip(uint64_t clipID, std::wstring path);
    ~dnBRAW_Clip();
    dnBRAW_Clip(const dnBRAW_Clip&) = delete;
    dnBRAW_Clip& operator=(const dnBRAW_Clip&) = delete;

    // Reads size, frame rate, resolutions and sound from m_BM; the first failure is the status's message. A
    // sound the SDK cannot describe is no failure here: the importer's audio step reports it.
    [[nodiscard]] ResultStatus init();

    // The questions below are asked of `sdkClip`, the clip's SDK clip with a reference the caller holds
    // (dnBRAW_Manager::sdkClip), never of m_BM: an open of the clip's path on another thread may reload the
    // clip and release m_BM at any time. A null `sdkClip` is a clip that is not open.
    // 0 with `metadata` replaced, or 1 with it untouched.
    static int getClipMetadata(IBlackmagicRawClip* sdkClip, ClipMetadata& metadata);
    static ClipMetadata getMostPopularMetadata(IBlackmagicRawClip* sdkClip);
    // The start timecode's frame index, or -1 (then `isDropFrame` is not written).
    static int32_t getTimecodeFrames(IBlackmagicRawClip* sdkClip, bool& isDropFrame);
    // Appends "audioBitDepth", "audioChannelCount", "audioSampleRate" and "audioSampleCount", each only when
    // the SDK gives it; a clip without audio information adds nothing.
    static void getAudioMetadata(IBlackmagicRawClip* sdkClip, ClipMetadata& metadata);
    // Lets go of the SDK clips while the codecs still exist.
    void releaseSdkClips();

    uint64_t m_tag = kClipTag;
    uint64_t m_clipID;
    std::wstring m_path;
    corvanta::com::UniqueBstr m_pathBstr;
    uint8_t m_initialized = 0;
    float m_frameRate = -1.0f;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    std::vector<ClipResolution> m_resolutions;
    ClipSound m_sound;
    // Taken around building m_sourceSettingsInitData, so two first requests for the clip never both build;
    // taken before QueueMutex and ClipsMutex, never after them.
    dnMutex m_initDataMutex;
    // Once set it stays at its address until the clip is destroyed (callers keep it); a sidecar reload writes
    // the description built again over it.
    std::unique_ptr<SourceSettingsInitData> m_sourceSettingsInitData;
    corvanta::com::ComPtr<IBlackmagicRawClip> m_BM;
    corvanta::com::ComPtr<IBlackmagicRawClip> m_GPUClip;
    // Counts the reloads of the clip's sidecar file; a frame decoded under an earlier count may show an
    // earlier sidecar's look.
    std::atomic<uint32_t> m_sidecarGeneration{0};
};

// The pairs of an SDK metadata iterator as text; a null iterator gives none. Never fails to the caller.
ClipMetadata GetMetadataFromIterator(IBlackmagicRawMetadataIterator* iterator);

std::string resolutionToString(uint32_t width, uint32_t height);
std::wstring resolutionToWString(uint32_t width, uint32_t height);
