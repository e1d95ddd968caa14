#pragma once
// Walks a clip's or a frame's metadata in stored order, giving each value as a typed VARIANT.
#include "braw/BlackmagicRawAPI.h"
#include "braw/standin/ClipData.h"
#include "braw/standin/ComObject.h"
#include "braw/standin/LiveObjects.h"

#include <memory>

namespace corvanta::braw
{
// Null-safe: a missing item or a failed allocation is an error, never a half-built VARIANT.
HRESULT metadataToVariant(const MetadataItem& item, VARIANT* value);
const MetadataItem* findMetadata(const std::vector<MetadataItem>& items, BSTR key);

class MetadataIterator final : public ComObject<MetadataIterator, IBlackmagicRawMetadataIterator>
{
public:
    MetadataIterator(std::shared_ptr<ClipData> clip, const std::vector<MetadataItem>& items,
                     int64_t frameIndex);

    HRESULT Next() override;
    HRESULT GetKey(BSTR* key) override;
    HRESULT GetData(VARIANT* data) override;

    void* findInterface(REFIID iid);

private:
    // Keeps the items alive: they live in the clip's descriptor.
    const std::shared_ptr<ClipData> m_clip;
    const std::vector<MetadataItem>& m_items;
    const int64_t m_frameIndex;
    std::atomic<size_t> m_position{0};
    LiveObject<ObjectKind::Iterator> m_live;
};
} // namespace corvanta::braw
