/*
 * Declares the two COM objects behind the clip and frame processing attribute interfaces. Each
 * keeps its settings beside its own mutex, and snapshot() returns those settings by value, so a
 * worker's copy stays usable after the lock is released and later Set calls do not change it. Both
 * hold a shared failure-switch set; the clip object adds a LUT set fixed at construction, and the
 * frame object adds its frame index.
 */
#pragma once
// The clip and frame processing attribute objects. Both are guarded, since the engine reads and sets
// them on host threads while workers snapshot them.
#include "braw/BlackmagicRawAPI.h"
#include "braw/standin/AttributeValues.h"
#include "braw/standin/ComObject.h"
#include "braw/standin/FailureSwitches.h"
#include "braw/standin/LiveObjects.h"

#include <memory>
#include <mutex>

namespace corvanta::braw
{
class ClipAttributes final : public ComObject<ClipAttributes, IBlackmagicRawClipProcessingAttributes>
{
public:
    ClipAttributes(const ClipSettings& settings, ClipLuts luts,
                   std::shared_ptr<const FailureSwitches> failures);

    HRESULT GetClipAttribute(BlackmagicRawClipProcessingAttribute attribute, VARIANT* value) override;
    HRESULT SetClipAttribute(BlackmagicRawClipProcessingAttribute attribute, VARIANT* value) override;

    void* findInterface(REFIID iid);
    ClipSettings snapshot() const;
    const ClipLuts& luts() const { return m_luts; }

private:
    // mutable so that the const snapshot() can still lock it.
    mutable std::mutex m_mutex;
    ClipSettings m_settings;
    // const and set only by the constructor, which is why luts() can return a reference without
    // taking m_mutex.
    const ClipLuts m_luts;
    const std::shared_ptr<const FailureSwitches> m_failures;
    LiveObject<ObjectKind::Attributes> m_live;
};

class FrameAttributes final : public ComObject<FrameAttributes, IBlackmagicRawFrameProcessingAttributes>
{
public:
    FrameAttributes(const FrameSettings& settings, int64_t frameIndex,
                    std::shared_ptr<const FailureSwitches> failures);

    HRESULT GetFrameAttribute(BlackmagicRawFrameProcessingAttribute attribute, VARIANT* value) override;
    HRESULT SetFrameAttribute(BlackmagicRawFrameProcessingAttribute attribute, VARIANT* value) override;

    void* findInterface(REFIID iid);
    FrameSettings snapshot() const;

private:
    mutable std::mutex m_mutex;
    FrameSettings m_settings;
    const int64_t m_frameIndex;
    const std::shared_ptr<const FailureSwitches> m_failures;
    LiveObject<ObjectKind::Attributes> m_live;
};
} // namespace corvanta::braw
