/*
 * Converts clip and frame processing settings to and from COM VARIANTs, keyed by attribute code.
 * The get functions clear the caller's VARIANT and fill it with the setting in a fixed VARTYPE.
 * The set functions read a number or BSTR, check it against clipAttributeRange,
 * frameAttributeRange or the known names, and store it only when it passes; otherwise they return
 * E_INVALIDARG with the settings unchanged. Tone-curve codes go through toneCurveField, the rest
 * through explicit switches.
 */
#include "braw/standin/AttributeValues.h"

#include "braw/standin/ImagePipeline.h"
#include "os/Text.h"

#include <algorithm>
#include <cmath>

namespace corvanta::braw
{
namespace
{
// Only a non-null BSTR counts as text; numbers are not turned into strings.
bool variantToText(const VARIANT* value, std::string& text)
{
    if (value == nullptr || value->vt != VT_BSTR || value->bstrVal == nullptr)
    {
        return false;
    }
    text = fromBstr(value->bstrVal);
    return true;
}

// Bounds are inclusive, and variantToNumber refuses NaN and infinite floats.
bool inRange(const VARIANT* value, double low, double high, double& number)
{
    return value != nullptr && variantToNumber(*value, number) && number >= low && number <= high;
}

bool known(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The new BSTR belongs to the VARIANT, and clearing the VARIANT frees it.
void textToVariant(const std::string& text, VARIANT* value)
{
    value->vt = VT_BSTR;
    value->bstrVal = toBstr(text);
}

// Returns a pointer into t for the seven float tone-curve codes and nullptr for any other code,
// including the integer video black level.
float* toneCurveField(ToneCurve& t, uint32_t code)
{
    switch (code)
    {
    case blackmagicRawClipProcessingAttributeToneCurveContrast:
        return &t.contrast;
    case blackmagicRawClipProcessingAttributeToneCurveSaturation:
        return &t.saturation;
    case blackmagicRawClipProcessingAttributeToneCurveMidpoint:
        return &t.midpoint;
    case blackmagicRawClipProcessingAttributeToneCurveHighlights:
        return &t.highlights;
    case blackmagicRawClipProcessingAttributeToneCurveShadows:
        return &t.shadows;
    case blackmagicRawClipProcessingAttributeToneCurveWhiteLevel:
        return &t.whiteLevel;
    case blackmagicRawClipProcessingAttributeToneCurveBlackLevel:
        return &t.blackLevel;
    default:
        return nullptr;
    }
}
} // namespace

// Accepts integer, boolean and float VARTYPEs. Strings, other types and non-finite floats return
// false.
bool variantToNumber(const VARIANT& v, double& n)
{
    switch (v.vt)
    {
    case VT_I1:
        n = v.cVal;
        return true;
    case VT_UI1:
        n = v.bVal;
        return true;
    case VT_I2:
        n = v.iVal;
        return true;
    case VT_BOOL:
        // Any nonzero boolean, such as VARIANT_TRUE (-1), reads as 1.
        n = v.boolVal != 0 ? 1 : 0;
        return true;
    case VT_UI2:
        n = v.uiVal;
        return true;
    case VT_I4:
    case VT_INT:
        n = v.intVal;
        return true;
    case VT_UI4:
    case VT_UINT:
        n = v.uintVal;
        return true;
    case VT_I8:
        n = static_cast<double>(v.llVal);
        return true;
    case VT_UI8:
        n = static_cast<double>(v.ullVal);
        return true;
    case VT_R4:
        n = v.fltVal;
        return std::isfinite(n);
    case VT_R8:
        n = v.dblVal;
        return std::isfinite(n);
    default:
        return false;
    }
}

void numberToVariant(double n, VARTYPE type, VARIANT* v)
{
    // VariantInit frees nothing the VARIANT held before.
    VariantInit(v);
    v->vt = type;
    // Casts truncate toward zero, e.g. 5600.7 requested as VT_UI4 becomes 5600.
    switch (type)
    {
    case VT_I2:
        v->iVal = static_cast<int16_t>(n);
        break;
    case VT_UI2:
        v->uiVal = static_cast<uint16_t>(n);
        break;
    case VT_I4:
        v->intVal = static_cast<int32_t>(n);
        break;
    case VT_UI4:
        v->uintVal = static_cast<uint32_t>(n);
        break;
    case VT_UI1:
        v->bVal = static_cast<uint8_t>(n);
        break;
    default:
        // Any type without a case here becomes VT_R4, whatever type was asked for.
        v->vt = VT_R4;
        v->fltVal = static_cast<float>(n);
        break;
    }
}

BSTR toBstr(const std::string& utf8)
{
    const std::wstring wide = text::utf8ToWide(utf8);
    // The length is passed explicitly, so embedded nulls survive.
    return SysAllocStringLen(wide.data(), static_cast<uint32_t>(wide.size()));
}

std::string fromBstr(BSTR value)
{
    // A null BSTR reads as empty text.
    return value == nullptr ? std::string() : text::wideToUtf8(std::wstring_view(value, SysStringLen(value)));
}

std::string fourCCText(uint32_t code)
{
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i)
    {
        // Most significant byte first, e.g. 0x41424344 gives "ABCD".
        text[i] = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
    }
    return text;
}

bool clipAttributeRange(uint32_t code, AttributeRange& range)
{
    switch (code)
    {
    // These seven codes are exactly the ones toneCurveField maps, so setClipAttributeValue can
    // write through the pointer it returns.
    case blackmagicRawClipProcessingAttributeToneCurveContrast:
        range = {0.002f, 1.998f, VT_R4};
        return true;
    case blackmagicRawClipProcessingAttributeToneCurveSaturation:
        range = {0, 4, VT_R4};
        return true;
    case blackmagicRawClipProcessingAttributeToneCurveMidpoint:
        range = {0, 1, VT_R4};
        return true;
    case blackmagicRawClipProcessingAttributeToneCurveHighlights:
        range = {0, 1.998f, VT_R4};
        return true;
    case blackmagicRawClipProcessingAttributeToneCurveShadows:
        range = {0.002f, 2, VT_R4};
        return true;
    case blackmagicRawClipProcessingAttributeToneCurveWhiteLevel:
        range = {0, 2, VT_R4};
        return true;
    case blackmagicRawClipProcessingAttributeToneCurveBlackLevel:
        range = {-1, 1, VT_R4};
        return true;
    default:
        return false;
    }
}

bool frameAttributeRange(uint32_t code, AttributeRange& range)
{
    switch (code)
    {
    // Only these four codes are frame attributes.
    case blackmagicRawFrameProcessingAttributeWhiteBalanceKelvin:
        range = {2000, 50000, VT_UI4};
        return true;
    case blackmagicRawFrameProcessingAttributeWhiteBalanceTint:
        range = {-150, 150, VT_I2};
        return true;
    case blackmagicRawFrameProcessingAttributeExposure:
        range = {-5, 5, VT_R4};
        return true;
    case blackmagicRawFrameProcessingAttributeISO:
        range = {1, 409600, VT_UI4};
        return true;
    default:
        return false;
    }
}

HRESULT getClipAttributeValue(const ClipSettings& s, const ClipLuts& luts, uint32_t code, VARIANT* value)
{
    if (value == nullptr)
    {
        return E_POINTER;
    }
    // VariantClear frees what value held, so the VARIANT must arrive initialised.
    VariantClear(value);
    // Copied because toneCurveField takes a non-const curve; the copy is only read.
    ToneCurve curve = s.toneCurve;
    if (const float* field = toneCurveField(curve, code))
    {
        numberToVariant(*field, VT_R4, value);
        return S_OK;
    }
    switch (code)
    {
    case blackmagicRawClipProcessingAttributeColorScienceGen:
        numberToVariant(s.colorScienceGen, VT_UI2, value);
        return S_OK;
    case blackmagicRawClipProcessingAttributeGamut:
        textToVariant(s.gamut, value);
        return S_OK;
    case blackmagicRawClipProcessingAttributeGamutCompressionEnable:
        numberToVariant(s.gamutCompression, VT_UI2, value);
        return S_OK;
    case blackmagicRawClipProcessingAttributeGamma:
        textToVariant(s.gamma, value);
        return S_OK;
    case blackmagicRawClipProcessingAttributeToneCurveVideoBlackLevel:
        numberToVariant(s.toneCurve.videoBlackLevel, VT_UI2, value);
        return S_OK;
    case blackmagicRawClipProcessingAttributeHighlightRecovery:
        numberToVariant(s.highlightRecovery, VT_UI2, value);
        return S_OK;
    case blackmagicRawClipProcessingAttributeAnalogGain:
        numberToVariant(s.analogGain, VT_R4, value);
        return S_OK;
    case blackmagicRawClipProcessingAttributeAnalogGainIsConstant:
        numberToVariant(s.analogGainIsConstant, VT_UI2, value);
        return S_OK;
    case blackmagicRawClipProcessingAttributePost3DLUTMode:
        textToVariant(s.lutMode, value);
        return S_OK;
    case blackmagicRawClipProcessingAttributeEmbeddedPost3DLUTName:
        // A LUT name request fails with E_FAIL when the clip has no such LUT, and unknown codes
        // give E_INVALIDARG.
        if (!luts.embedded)
        {
            return E_FAIL;
        }
        textToVariant(luts.embedded->name, value);
        return S_OK;
    case blackmagicRawClipProcessingAttributeSidecarPost3DLUTName:
        if (!luts.sidecar)
        {
            return E_FAIL;
        }
        textToVariant(luts.sidecar->name, value);
        return S_OK;
    default:
        return E_INVALIDARG;
    }
}

HRESULT setClipAttributeValue(ClipSettings& s, const ClipLuts& luts, uint32_t code, const VARIANT* value)
{
    if (value == nullptr)
    {
        return E_POINTER;
    }
    double n = 0;
    std::string text;
    AttributeRange range{};
    if (clipAttributeRange(code, range))
    {
        // The bounds are narrowed to float first, so the check uses the float values of limits
        // such as 1.998.
        if (!inRange(value, static_cast<float>(range.low), static_cast<float>(range.high), n))
        {
            return E_INVALIDARG;
        }
        *toneCurveField(s.toneCurve, code) = static_cast<float>(n);
        return S_OK;
    }
    switch (code)
    {
    case blackmagicRawClipProcessingAttributeColorScienceGen:
        // A fractional value inside the range is truncated when stored, e.g. 4.7 stores 4.
        if (!inRange(value, 4, 5, n))
        {
            return E_INVALIDARG;
        }
        s.colorScienceGen = static_cast<uint16_t>(n);
        return S_OK;
    case blackmagicRawClipProcessingAttributeGamut:
        // The value must be a BSTR matching one of the known gamut names exactly.
        if (!variantToText(value, text) || !known(knownGamutNames(), text))
        {
            return E_INVALIDARG;
        }
        s.gamut = text;
        return S_OK;
    case blackmagicRawClipProcessingAttributeGamma:
        if (!variantToText(value, text) || !known(knownGammaNames(), text))
        {
            return E_INVALIDARG;
        }
        s.gamma = text;
        return S_OK;
    case blackmagicRawClipProcessingAttributeGamutCompressionEnable:
    case blackmagicRawClipProcessingAttributeToneCurveVideoBlackLevel:
    case blackmagicRawClipProcessingAttributeHighlightRecovery:
    case blackmagicRawClipProcessingAttributeAnalogGainIsConstant:
        // These four share one 0 to 65535 check. The conditional below picks the field, with the
        // video black level as the last choice.
        if (!inRange(value, 0, 65535, n))
        {
            return E_INVALIDARG;
        }
        (code == blackmagicRawClipProcessingAttributeGamutCompressionEnable ? s.gamutCompression
         : code == blackmagicRawClipProcessingAttributeHighlightRecovery    ? s.highlightRecovery
         : code == blackmagicRawClipProcessingAttributeAnalogGainIsConstant ? s.analogGainIsConstant
                                                                            : s.toneCurve.videoBlackLevel) =
            static_cast<uint16_t>(n);
        return S_OK;
    case blackmagicRawClipProcessingAttributeAnalogGain:
        if (!inRange(value, 0.0, 64.0, n))
        {
            return E_INVALIDARG;
        }
        s.analogGain = static_cast<float>(n);
        return S_OK;
    case blackmagicRawClipProcessingAttributePost3DLUTMode:
        // Disabled is always accepted; Embedded and Sidecar are accepted only when that LUT is
        // present.
        if (!variantToText(value, text) || !(text == "Disabled" || (text == "Embedded" && luts.embedded) ||
                                             (text == "Sidecar" && luts.sidecar)))
        {
            return E_INVALIDARG;
        }
        s.lutMode = text;
        return S_OK;
    default:
        return E_INVALIDARG;
    }
}

HRESULT getFrameAttributeValue(const FrameSettings& s, uint32_t code, VARIANT* value)
{
    if (value == nullptr)
    {
        return E_POINTER;
    }
    // As for clip attributes, whatever value held before is freed first.
    VariantClear(value);
    switch (code)
    {
    case blackmagicRawFrameProcessingAttributeWhiteBalanceKelvin:
        numberToVariant(s.kelvin, VT_UI4, value);
        return S_OK;
    case blackmagicRawFrameProcessingAttributeWhiteBalanceTint:
        numberToVariant(s.tint, VT_I2, value);
        return S_OK;
    case blackmagicRawFrameProcessingAttributeExposure:
        numberToVariant(s.exposure, VT_R4, value);
        return S_OK;
    case blackmagicRawFrameProcessingAttributeISO:
        numberToVariant(s.iso, VT_UI4, value);
        return S_OK;
    default:
        return E_INVALIDARG;
    }
}

HRESULT setFrameAttributeValue(FrameSettings& s, uint32_t code, const VARIANT* value)
{
    if (value == nullptr)
    {
        return E_POINTER;
    }
    AttributeRange range{};
    double n = 0;
    // Unknown codes fail here, so the switch below sees only the four frame codes, and its default
    // branch is ISO.
    if (!frameAttributeRange(code, range) || !inRange(value, range.low, range.high, n))
    {
        return E_INVALIDARG;
    }
    switch (code)
    {
    case blackmagicRawFrameProcessingAttributeWhiteBalanceKelvin:
        s.kelvin = static_cast<uint32_t>(n);
        break;
    case blackmagicRawFrameProcessingAttributeWhiteBalanceTint:
        s.tint = static_cast<int16_t>(n);
        break;
    case blackmagicRawFrameProcessingAttributeExposure:
        s.exposure = static_cast<float>(n);
        break;
    default:
        s.iso = static_cast<uint32_t>(n);
        break;
    }
    return S_OK;
}
} // namespace corvanta::braw
