#pragma once
// Clip and frame attributes as VARIANTs: each code has one type, the getters give that type and the
// setters take any numeric type that holds a value in range, or refuse it.
#include "braw/BlackmagicRawAPI.h"
#include "braw/clip/ClipDescription.h"

#include <memory>
#include <string>

namespace corvanta::braw
{
struct ClipLuts
{
    std::shared_ptr<const Lut3D> embedded;
    std::shared_ptr<const Lut3D> sidecar;
};

HRESULT getClipAttributeValue(const ClipSettings& settings, const ClipLuts& luts, uint32_t code,
                              VARIANT* value);
HRESULT setClipAttributeValue(ClipSettings& settings, const ClipLuts& luts, uint32_t code,
                              const VARIANT* value);
HRESULT getFrameAttributeValue(const FrameSettings& settings, uint32_t code, VARIANT* value);
HRESULT setFrameAttributeValue(FrameSettings& settings, uint32_t code, const VARIANT* value);

// Range limits every camera of the stand-in shares.
struct AttributeRange
{
    double low;
    double high;
    VARTYPE type;
};
bool clipAttributeRange(uint32_t code, AttributeRange& range);
bool frameAttributeRange(uint32_t code, AttributeRange& range);

bool variantToNumber(const VARIANT& value, double& number);
void numberToVariant(double number, VARTYPE type, VARIANT* value);
BSTR toBstr(const std::string& utf8);
std::string fromBstr(BSTR text);
std::string fourCCText(uint32_t code);
} // namespace corvanta::braw
