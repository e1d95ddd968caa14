/*
 * Turns stored metadata items into VARIANTs and walks them for the host. metadataToVariant picks
 * the VARIANT type from the item's type: a BSTR for strings, a single number for scalars, and a
 * zero-based SAFEARRAY for arrays. findMetadata serves keyed lookups. The iterator reads the items
 * through a reference into the clip data it keeps alive. It starts on the first item, with no Next
 * call needed. Each read can be failed per key and frame by the clip's failure switches.
 */
#include "braw/standin/MetadataIterator.h"

namespace corvanta::braw
{
namespace
{
// Any type not listed here, String included, maps to VT_BSTR.
VARTYPE variantTypeOf(MetadataType type)
{
    switch (type)
    {
    case MetadataType::I16:
        return VT_I2;
    case MetadataType::I32:
        return VT_I4;
    case MetadataType::U8:
        return VT_UI1;
    case MetadataType::U16:
        return VT_UI2;
    case MetadataType::U32:
        return VT_UI4;
    case MetadataType::Float:
        return VT_R4;
    default:
        return VT_BSTR;
    }
}

void storeElement(void* data, VARTYPE vt, size_t index, double n)
{
    switch (vt)
    {
    case VT_I2:
        static_cast<int16_t*>(data)[index] = static_cast<int16_t>(n);
        break;
    case VT_I4:
        static_cast<int32_t*>(data)[index] = static_cast<int32_t>(n);
        break;
    case VT_UI1:
        static_cast<uint8_t*>(data)[index] = static_cast<uint8_t>(n);
        break;
    case VT_UI2:
        static_cast<uint16_t*>(data)[index] = static_cast<uint16_t>(n);
        break;
    case VT_UI4:
        static_cast<uint32_t*>(data)[index] = static_cast<uint32_t>(n);
        break;
    default:
        static_cast<float*>(data)[index] = static_cast<float>(n);
        break;
    }
}
} // namespace

HRESULT metadataToVariant(const MetadataItem& item, VARIANT* value)
{
    if (value == nullptr)
    {
        return E_POINTER;
    }
    // Frees whatever the caller's VARIANT held before it is overwritten.
    VariantClear(value);
    const VARTYPE vt = variantTypeOf(item.type);
    if (item.type == MetadataType::String)
    {
        value->bstrVal = toBstr(item.text);
        value->vt = VT_BSTR;
        return value->bstrVal != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    if (!item.isArray)
    {
        VARIANT scalar;
        // An item with no numbers reads as 0.0 rather than failing.
        numberToVariant(item.numbers.empty() ? 0.0 : item.numbers.front(), vt, &scalar);
        *value = scalar;
        return S_OK;
    }
    // Lower bound 0 and one element per stored number, so three numbers give indices 0 to 2.
    SAFEARRAY* array = SafeArrayCreateVector(vt, 0, static_cast<uint32_t>(item.numbers.size()));
    if (array == nullptr)
    {
        return E_OUTOFMEMORY;
    }
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    for (size_t i = 0; i < item.numbers.size(); ++i)
    {
        storeElement(data, vt, i, item.numbers[i]);
    }
    SafeArrayUnaccessData(array);
    value->vt = VT_SAFEARRAY;
    value->parray = array;
    return S_OK;
}

// Exact match on the UTF-8 form of the key; with duplicate keys the first in stored order wins,
// and an unknown key gives null.
const MetadataItem* findMetadata(const std::vector<MetadataItem>& items, BSTR key)
{
    const std::string wanted = fromBstr(key);
    for (const MetadataItem& item : items)
    {
        if (item.key == wanted)
        {
            return &item;
        }
    }
    return nullptr;
}

MetadataIterator::MetadataIterator(std::shared_ptr<ClipData> clip, const std::vector<MetadataItem>& items,
                                   int64_t frameIndex)
    : m_clip(std::move(clip)), m_items(items), m_frameIndex(frameIndex)
{
}

void* MetadataIterator::findInterface(REFIID iid)
{
    if (iid == IID_IUnknown || iid == IID_IBlackmagicRawMetadataIterator)
    {
        return static_cast<IBlackmagicRawMetadataIterator*>(this);
    }
    return nullptr;
}

// Moves from the current item to the next one. With two items: GetKey reads item 0, Next gives 1,
// Next gives 2 with S_OK, and then GetKey and further Next calls fail. The exchange advances only
// from the value just read, so the position never passes the item count.
HRESULT MetadataIterator::Next()
{
    size_t position = m_position.load();
    if (position >= m_items.size())
    {
        return E_FAIL;
    }
    m_position.compare_exchange_strong(position, position + 1);
    return S_OK;
}

HRESULT MetadataIterator::GetKey(BSTR* key)
{
    if (key == nullptr)
    {
        return E_POINTER;
    }
    const size_t position = m_position.load();
    if (position >= m_items.size())
    {
        *key = nullptr;
        return E_FAIL;
    }
    *key = toBstr(m_items[position].key);
    return S_OK;
}

HRESULT MetadataIterator::GetData(VARIANT* data)
{
    const size_t position = m_position.load();
    // The position is checked first, so the failure-switch key is built only for an item that
    // exists; the key is "GetData:" plus the item key, asked for this iterator's frame.
    if (position >= m_items.size() ||
        m_clip->failures->fails("GetData:" + m_items[position].key, m_frameIndex))
    {
        return E_FAIL;
    }
    return metadataToVariant(m_items[position], data);
}
} // namespace corvanta::braw
