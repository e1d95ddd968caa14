#pragma once
// A frame read from a clip: its stored bytes, the attributes it carries and the scale and format of
// the image a decode-and-process job will make of it.
#include "braw/BlackmagicRawAPI.h"
#include "braw/standin/ClipData.h"
#include "braw/standin/ComObject.h"
#include "braw/standin/LiveObjects.h"
#include "braw/standin/ProcessingAttributes.h"
#include "com/ComPtr.h"

#include <atomic>
#include <memory>
#include <vector>

namespace corvanta::braw
{
class Frame final : public ComObject<Frame, IBlackmagicRawFrame>
{
public:
    Frame(std::shared_ptr<ClipData> clip, uint64_t index, std::vector<uint8_t> payload);

    HRESULT GetFrameIndex(uint64_t* frameIndex) override;
    HRESULT GetTimecode(BSTR* timecode) override;
    HRESULT GetMetadataIterator(IBlackmagicRawMetadataIterator** iterator) override;
    HRESULT GetMetadata(BSTR key, VARIANT* value) override;
    HRESULT CloneFrameProcessingAttributes(IBlackmagicRawFrameProcessingAttributes** attributes) override;
    HRESULT SetResolutionScale(BlackmagicRawResolutionScale scale) override;
    HRESULT GetResolutionScale(BlackmagicRawResolutionScale* scale) override;
    HRESULT SetResourceFormat(BlackmagicRawResourceFormat format) override;
    HRESULT GetResourceFormat(BlackmagicRawResourceFormat* format) override;
    HRESULT CreateJobDecodeAndProcessFrame(IBlackmagicRawClipProcessingAttributes* clipAttributes,
                                           IBlackmagicRawFrameProcessingAttributes* frameAttributes,
                                           IBlackmagicRawJob** job) override;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    void* findInterface(REFIID iid);
    const std::shared_ptr<ClipData>& clip() const { return m_clip; }
    uint64_t index() const { return m_index; }
    const std::vector<uint8_t>& payload() const { return m_payload; }
    FrameSettings appliedSettings() const { return m_applied->snapshot(); }
    // The clip's settings when the frame was read: a later sidecar reload applies to later reads only.
    const std::shared_ptr<const ClipSettingsSet>& clipSettings() const { return m_settings; }

private:
    const std::shared_ptr<ClipData> m_clip;
    const uint64_t m_index;
    const std::vector<uint8_t> m_payload;
    const std::shared_ptr<const ClipSettingsSet> m_settings;
    // The attributes this frame was recorded with; QueryInterface hands them out.
    const com::ComPtr<FrameAttributes> m_applied;
    std::atomic<BlackmagicRawResolutionScale> m_scale{blackmagicRawResolutionScaleFull};
    std::atomic<BlackmagicRawResourceFormat> m_format{blackmagicRawResourceFormatRGBAU8};
    LiveObject<ObjectKind::Frame> m_live;
};
} // namespace corvanta::braw
