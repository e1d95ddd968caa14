/*
 * Holds the processing settings that hosts read and change through VARIANTs: clip-wide settings
 * with their LUTs, or one frame's settings. Each get or set first asks the failure switches with
 * the call name and the attribute's four-character code. Frame switches also get the frame index.
 * The call then takes the mutex and passes the work to the shared value functions. snapshot copies
 * the settings under the same mutex, so a job receives a consistent set while the host keeps
 * changing attributes.
 */
#include "braw/standin/ProcessingAttributes.h"

namespace corvanta::braw
{
ClipAttributes::ClipAttributes(const ClipSettings& settings, ClipLuts luts,
                               std::shared_ptr<const FailureSwitches> failures)
    : m_settings(settings), m_luts(std::move(luts)), m_failures(std::move(failures))
{
}

void* ClipAttributes::findInterface(REFIID iid)
{
    if (iid == IID_IUnknown || iid == IID_IBlackmagicRawClipProcessingAttributes)
    {
        return static_cast<IBlackmagicRawClipProcessingAttributes*>(this);
    }
    return nullptr;
}

HRESULT ClipAttributes::GetClipAttribute(BlackmagicRawClipProcessingAttribute attribute, VARIANT* value)
{
    // The switch key is the call name plus the attribute's code; clip switches carry no frame
    // index, so they fire for every frame.
    if (m_failures->fails("GetClipAttribute:" + fourCCText(attribute)))
    {
        return E_FAIL;
    }
    // The lock covers LUTs as well as settings, because the setter may replace either.
    std::lock_guard lock(m_mutex);
    return getClipAttributeValue(m_settings, m_luts, attribute, value);
}

HRESULT ClipAttributes::SetClipAttribute(BlackmagicRawClipProcessingAttribute attribute, VARIANT* value)
{
    if (m_failures->fails("SetClipAttribute:" + fourCCText(attribute)))
    {
        return E_FAIL;
    }
    std::lock_guard lock(m_mutex);
    return setClipAttributeValue(m_settings, m_luts, attribute, value);
}

// Returns the settings only; the LUTs stay behind in this object.
ClipSettings ClipAttributes::snapshot() const
{
    std::lock_guard lock(m_mutex);
    return m_settings;
}

FrameAttributes::FrameAttributes(const FrameSettings& settings, int64_t frameIndex,
                                 std::shared_ptr<const FailureSwitches> failures)
    : m_settings(settings), m_frameIndex(frameIndex), m_failures(std::move(failures))
{
}

void* FrameAttributes::findInterface(REFIID iid)
{
    if (iid == IID_IUnknown || iid == IID_IBlackmagicRawFrameProcessingAttributes)
    {
        return static_cast<IBlackmagicRawFrameProcessingAttributes*>(this);
    }
    return nullptr;
}

HRESULT FrameAttributes::GetFrameAttribute(BlackmagicRawFrameProcessingAttribute attribute, VARIANT* value)
{
    // Same key scheme as the clip attributes, plus this object's frame index, so a test can fail
    // one attribute on one frame.
    if (m_failures->fails("GetFrameAttribute:" + fourCCText(attribute), m_frameIndex))
    {
        return E_FAIL;
    }
    std::lock_guard lock(m_mutex);
    return getFrameAttributeValue(m_settings, attribute, value);
}

HRESULT FrameAttributes::SetFrameAttribute(BlackmagicRawFrameProcessingAttribute attribute, VARIANT* value)
{
    if (m_failures->fails("SetFrameAttribute:" + fourCCText(attribute), m_frameIndex))
    {
        return E_FAIL;
    }
    std::lock_guard lock(m_mutex);
    return setFrameAttributeValue(m_settings, attribute, value);
}

FrameSettings FrameAttributes::snapshot() const
{
    std::lock_guard lock(m_mutex);
    return m_settings;
}
} // namespace corvanta::braw
