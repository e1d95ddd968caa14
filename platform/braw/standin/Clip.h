/*
 * The clip holds one ClipData, shared with the jobs and attribute objects it creates, for its
 * file, settings and failure switches. The private fails() helper links nearly every public call
 * to the call hooks and to those switches.
 */
#pragma once
// An open clip with its extended, audio and resolutions interfaces.
#include "braw/BlackmagicRawAPI.h"
#include "braw/standin/CallHooks.h"
#include "braw/standin/ClipData.h"
#include "braw/standin/ComObject.h"
#include "braw/standin/LiveObjects.h"

#include <memory>

namespace corvanta::braw
{
class Clip final : public ComObject<Clip, IBlackmagicRawClip, IBlackmagicRawClipEx, IBlackmagicRawClipAudio,
                                    IBlackmagicRawClipResolutions>
{
public:
    explicit Clip(std::shared_ptr<ClipData> data);
    // Releasing a clip under its own read or decode jobs is a misuse the stand-in records.
    ~Clip();

    // Returns the interface pointer matching iid, or null when the clip refuses it.
    void* findInterface(REFIID iid);

    HRESULT GetWidth(uint32_t* width) override;
    HRESULT GetHeight(uint32_t* height) override;
    HRESULT GetFrameRate(float* frameRate) override;
    HRESULT GetFrameCount(uint64_t* frameCount) override;
    HRESULT GetTimecodeForFrame(uint64_t frameIndex, BSTR* timecode) override;
    HRESULT GetMetadataIterator(IBlackmagicRawMetadataIterator** iterator) override;
    HRESULT GetMetadata(BSTR key, VARIANT* value) override;
    HRESULT GetCameraType(BSTR* cameraType) override;
    HRESULT CloneClipProcessingAttributes(IBlackmagicRawClipProcessingAttributes** attributes) override;
    HRESULT GetSidecarFileAttached(bool* isAttached) override;
    HRESULT ReloadSidecarFile() override;
    HRESULT CreateJobReadFrame(uint64_t frameIndex, IBlackmagicRawJob** job) override;
    HRESULT CreateJobTrim(BSTR fileName, uint64_t frameIndex, uint64_t frameCount,
                          IBlackmagicRawClipProcessingAttributes* clipAttributes,
                          IBlackmagicRawFrameProcessingAttributes* frameAttributes,
                          IBlackmagicRawJob** job) override;

    HRESULT GetMaxBitStreamSizeBytes(uint32_t* maxBitStreamSizeBytes) override;
    HRESULT GetBitStreamSizeBytes(uint64_t frameIndex, uint32_t* bitStreamSizeBytes) override;
    HRESULT QueryTimecodeInfo(uint32_t* baseFrameIndex, bool* isDropFrameTimecode) override;

    HRESULT GetAudioFormat(BlackmagicRawAudioFormat* format) override;
    HRESULT GetAudioBitDepth(uint32_t* bitDepth) override;
    HRESULT GetAudioChannelCount(uint32_t* channelCount) override;
    HRESULT GetAudioSampleRate(uint32_t* sampleRate) override;
    HRESULT GetAudioSampleCount(uint64_t* sampleCount) override;
    HRESULT GetAudioSamples(int64_t sampleFrameIndex, void* buffer, uint32_t bufferSizeBytes,
                            uint32_t maxSampleCount, uint32_t* samplesRead, uint32_t* bytesRead) override;

    HRESULT GetResolutionCount(uint32_t* count) override;
    HRESULT GetResolution(uint32_t index, uint32_t* width, uint32_t* height) override;
    HRESULT GetClosestResolutionForScale(BlackmagicRawResolutionScale scale, uint32_t* width,
                                         uint32_t* height) override;
    HRESULT GetClosestScaleForResolution(uint32_t width, uint32_t height, bool requestUpsideDown,
                                         BlackmagicRawResolutionScale* scale) override;

private:
    // Every call of a clip asks here whether it is switched to fail, after a test's hook armed for it ran.
    bool fails(const char* call, int64_t frame = -1) const
    {
        // The hook runs before the switch is read, so whatever it does, a reload on another thread
        // say, happens before this call answers.
        runClipCallHook(call);
        // The same switch set is handed to the clip attribute objects this clip clones.
        return m_data->failures->fails(call, frame);
    }

    // Never reseated, so every job and attribute object made from this clip sees the same
    // ClipData.
    const std::shared_ptr<ClipData> m_data;
    LiveObject<ObjectKind::Clip> m_live;
};
} // namespace corvanta::braw
