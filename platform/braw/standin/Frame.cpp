/*
 * Implements the frame object a host gets from a read. The constructor captures the clip's
 * settings as they stand at read time and builds the frame's applied attributes from this frame's
 * entry. Cloning and decode jobs start from those applied attributes. Scale and format are atomics
 * the host may set at any time. Each new DecodeJob copies their current values, so later changes
 * leave existing jobs alone. The getters check the clip's failure switches for this frame index
 * before doing their work.
 */
#include "braw/standin/Frame.h"

#include "braw/standin/DecodeJob.h"
#include "braw/standin/ImagePipeline.h"
#include "braw/standin/MetadataIterator.h"

namespace corvanta::braw
{
// m_settings is declared before m_applied, so it is already set when m_applied reads it. at throws
// std::out_of_range if the settings hold no entry for index.
Frame::Frame(std::shared_ptr<ClipData> clip, uint64_t index, std::vector<uint8_t> payload)
    : m_clip(std::move(clip)), m_index(index), m_payload(std::move(payload)), m_settings(m_clip->settings()),
      m_applied(com::ComPtr<FrameAttributes>::adopt(
          new FrameAttributes(m_settings->frames.at(index), static_cast<int64_t>(index), m_clip->failures)))
{
}

void* Frame::findInterface(REFIID iid)
{
    if (iid == IID_IUnknown || iid == IID_IBlackmagicRawFrame)
    {
        return static_cast<IBlackmagicRawFrame*>(this);
    }
    return nullptr;
}

// The frame-attributes interface is answered by m_applied, so a host querying for it gets that
// separate object, not the frame.
HRESULT Frame::QueryInterface(REFIID iid, void** object)
{
    if (iid == IID_IBlackmagicRawFrameProcessingAttributes)
    {
        return m_applied->QueryInterface(iid, object);
    }
    return ComObject::QueryInterface(iid, object);
}

HRESULT Frame::GetFrameIndex(uint64_t* frameIndex)
{
    if (frameIndex == nullptr)
    {
        return E_POINTER;
    }
    *frameIndex = m_index;
    return S_OK;
}

HRESULT Frame::GetTimecode(BSTR* timecode)
{
    if (timecode == nullptr)
    {
        return E_POINTER;
    }
    // Switches are looked up with this frame's index, so a switch can target one frame or every
    // frame.
    if (m_clip->failures->fails("GetTimecode", static_cast<int64_t>(m_index)))
    {
        return E_FAIL;
    }
    *timecode = toBstr(m_clip->timecode(m_index));
    return S_OK;
}

HRESULT Frame::GetMetadataIterator(IBlackmagicRawMetadataIterator** iterator)
{
    if (iterator == nullptr)
    {
        return E_POINTER;
    }
    if (m_clip->failures->fails("GetFrameMetadataIterator", static_cast<int64_t>(m_index)))
    {
        *iterator = nullptr;
        return E_FAIL;
    }
    *iterator = new MetadataIterator(m_clip, m_clip->description().frames.at(m_index).metadata,
                                     static_cast<int64_t>(m_index));
    return S_OK;
}

// No failure switch applies here; an unknown key gives E_INVALIDARG and leaves value untouched.
HRESULT Frame::GetMetadata(BSTR key, VARIANT* value)
{
    const MetadataItem* item = findMetadata(m_clip->description().frames.at(m_index).metadata, key);
    return item != nullptr ? metadataToVariant(*item, value) : E_INVALIDARG;
}

HRESULT Frame::CloneFrameProcessingAttributes(IBlackmagicRawFrameProcessingAttributes** attributes)
{
    if (attributes == nullptr)
    {
        return E_POINTER;
    }
    if (m_clip->failures->fails("CloneFrameProcessingAttributes", static_cast<int64_t>(m_index)))
    {
        *attributes = nullptr;
        return E_FAIL;
    }
    *attributes = new FrameAttributes(m_applied->snapshot(), static_cast<int64_t>(m_index), m_clip->failures);
    return S_OK;
}

HRESULT Frame::SetResolutionScale(BlackmagicRawResolutionScale scale)
{
    ScaleInfo info;
    // A code that scaleInfoFor does not know is refused and the current scale is kept.
    if (!scaleInfoFor(scale, info))
    {
        return E_INVALIDARG;
    }
    m_scale = scale;
    return S_OK;
}

HRESULT Frame::GetResolutionScale(BlackmagicRawResolutionScale* scale)
{
    if (scale == nullptr)
    {
        return E_POINTER;
    }
    *scale = m_scale;
    return S_OK;
}

HRESULT Frame::SetResourceFormat(BlackmagicRawResourceFormat format)
{
    // bytesPerPixel gives 0 for a format the pipeline cannot write, and such a format is refused
    // here so no job renders into it.
    if (bytesPerPixel(format) == 0)
    {
        return E_INVALIDARG;
    }
    m_format = format;
    return S_OK;
}

HRESULT Frame::GetResourceFormat(BlackmagicRawResourceFormat* format)
{
    if (format == nullptr)
    {
        return E_POINTER;
    }
    *format = m_format;
    return S_OK;
}

HRESULT Frame::CreateJobDecodeAndProcessFrame(IBlackmagicRawClipProcessingAttributes* clipAttributes,
                                              IBlackmagicRawFrameProcessingAttributes* frameAttributes,
                                              IBlackmagicRawJob** job)
{
    if (job == nullptr)
    {
        return E_POINTER;
    }
    *job = nullptr;
    if (m_clip->failures->fails("CreateJobDecodeAndProcessFrame", static_cast<int64_t>(m_index)))
    {
        return E_FAIL;
    }
    // Only our own attribute objects carry the values a decode needs.
    auto* clip = dynamic_cast<ClipAttributes*>(clipAttributes);
    auto* frame = dynamic_cast<FrameAttributes*>(frameAttributes);
    // Null attributes are allowed and make the job fall back to the frame's own settings. A
    // non-null object of another implementation is refused.
    if ((clipAttributes != nullptr && clip == nullptr) || (frameAttributes != nullptr && frame == nullptr))
    {
        return E_INVALIDARG;
    }
    *job = new DecodeJob(com::ComPtr<Frame>(this), m_scale, m_format, com::ComPtr<ClipAttributes>(clip),
                         com::ComPtr<FrameAttributes>(frame));
    return S_OK;
}
} // namespace corvanta::braw
