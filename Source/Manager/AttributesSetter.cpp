/*
 * Turns the clip and frame settings of a prefs record into SDK processing attributes. VariantValue
 * builds an owned VARIANT of one fixed type per factory. setAttribute calls an SDK setter through
 * a member pointer and logs any result other than S_OK without stopping. Each fill function sends
 * its attributes in a fixed order, and the clip function adds the tone-curve group only when
 * usesCustomGamma holds.
 */
#include "AttributesSetter.h"

#include "RecordText.h"
#include "StringUtils.h"
#include "com/ComPtr.h"
#include "dnLogging.h"

#include <memory>

using corvanta::com::UniqueVariant;
using corvanta::records::fieldText;
using corvanta::records::fieldToWide;

namespace
{
// The UniqueVariant is held through unique_ptr, so a VariantValue can be moved into setAttribute
// while the VARIANT itself stays at one address until the setter has read it.
class VariantValue
{
public:
    static VariantValue u16(uint16_t value)
    {
        // The lambda captures `value` by reference. This holds only because the constructor calls
        // it at once, while the factory's parameter is still alive.
        return VariantValue(VT_UI2, [&](VARIANT& v) { v.uiVal = value; });
    }
    static VariantValue u32(uint32_t value)
    {
        return VariantValue(VT_UI4, [&](VARIANT& v) { v.uintVal = value; });
    }
    static VariantValue i16(int16_t value)
    {
        return VariantValue(VT_I2, [&](VARIANT& v) { v.iVal = value; });
    }
    static VariantValue f32(float value)
    {
        return VariantValue(VT_R4, [&](VARIANT& v) { v.fltVal = value; });
    }
    static VariantValue text(const std::wstring& value)
    {
        // The length is passed explicitly, so the BSTR keeps every character of the wide string,
        // embedded nulls included.
        return VariantValue(
            VT_BSTR, [&](VARIANT& v)
            { v.bstrVal = SysAllocStringLen(value.data(), static_cast<uint32_t>(value.size())); });
    }

    VARIANT* get() { return m_value->get(); }

private:
    // The type tag is written before `fill`, so each factory only sets the union member that
    // matches it.
    template <typename Fill>
    VariantValue(VARTYPE type, Fill fill) : m_value(std::make_unique<UniqueVariant>())
    {
        m_value->get()->vt = type;
        fill(*m_value->get());
    }
    std::unique_ptr<UniqueVariant> m_value;
};

// `value` is taken by value, so its VARIANT lives exactly until the setter call returns.
template <typename Attributes, typename Code>
void setAttribute(Attributes* attributes, HRESULT (Attributes::*setter)(Code, VARIANT*), Code code,
                  VariantValue value, const wchar_t* failureMessage, const char* function)
{
    const HRESULT result = (attributes->*setter)(code, value.get());
    // Only S_OK counts as success, so any other result code, success codes included, is logged
    // with the message plus the code's text.
    if (result != S_OK)
        DN_LOG(LogLevel::Err, function, failureMessage + hresultToString(result));
}
} // namespace

bool usesCustomGamma(const ClipAttributes& attributes)
{
    return fieldText(attributes.gamma) == std::u16string_view(kCustomGammaName);
}

void fillClipProcessingAttributesFromPrefs(IBlackmagicRawClipProcessingAttributes* processingAttributes,
                                           const ClipAttributes& attributes)
{
    const char* function = "fillClipProcessingAttributesFromPrefs";
    // The lambda binds the SDK object and the function name once, so each call below names only
    // the attribute, its value and its failure text.
    const auto set =
        [&](BlackmagicRawClipProcessingAttribute code, VariantValue value, const wchar_t* message)
    {
        setAttribute(processingAttributes, &IBlackmagicRawClipProcessingAttributes::SetClipAttribute, code,
                     std::move(value), message, function);
    };
    set(blackmagicRawClipProcessingAttributeColorScienceGen,
        VariantValue::u16(attributes.colorScienceVersion), L"Setting ColorScience Attribute failed : ");
    set(blackmagicRawClipProcessingAttributeGamut, VariantValue::text(fieldToWide(attributes.gamut)),
        L"Setting Gamut Attribute failed : ");
    set(blackmagicRawClipProcessingAttributeGamutCompressionEnable,
        VariantValue::u16(attributes.gamutCompressionEnabled != 0 ? 1 : 0),
        L"Setting Gamut Compression Attribute failed : ");
    set(blackmagicRawClipProcessingAttributeGamma, VariantValue::text(fieldToWide(attributes.gamma)),
        L"Setting Gamma Attribute failed : ");
    // Under any other gamma no tone-curve attribute is sent, so the SDK keeps whatever curve
    // values the processing attributes already held.
    if (usesCustomGamma(attributes))
    {
        // Sent contrast first, although the record stores saturation first.
        const ToneCurveValues& curve = attributes.gammaControls;
        set(blackmagicRawClipProcessingAttributeToneCurveContrast, VariantValue::f32(curve.contrast),
            L"Setting Contrast Attribute failed : ");
        set(blackmagicRawClipProcessingAttributeToneCurveSaturation, VariantValue::f32(curve.saturation),
            L"Setting Saturation Attribute failed : ");
        set(blackmagicRawClipProcessingAttributeToneCurveMidpoint, VariantValue::f32(curve.midpoint),
            L"Setting Midpoint Attribute failed : ");
        set(blackmagicRawClipProcessingAttributeToneCurveHighlights, VariantValue::f32(curve.highlights),
            L"Setting Highlights Attribute failed : ");
        set(blackmagicRawClipProcessingAttributeToneCurveShadows, VariantValue::f32(curve.shadows),
            L"Setting Shadows Attribute failed : ");
        set(blackmagicRawClipProcessingAttributeToneCurveWhiteLevel, VariantValue::f32(curve.whiteLevel),
            L"Setting WhiteLvl Attribute failed : ");
        set(blackmagicRawClipProcessingAttributeToneCurveBlackLevel, VariantValue::f32(curve.blackLevel),
            L"Setting BlackLvl Attribute failed : ");
        set(blackmagicRawClipProcessingAttributeToneCurveVideoBlackLevel,
            VariantValue::u16(curve.useVideoBlackLevel), L"Setting Video BlackLvl Attribute failed : ");
    }
    set(blackmagicRawClipProcessingAttributeHighlightRecovery,
        VariantValue::u16(attributes.highlightRecovery), L"Setting Highlight Recovery Attribute failed : ");
    set(blackmagicRawClipProcessingAttributePost3DLUTMode,
        VariantValue::text(fieldToWide(attributes.lutMode)), L"Setting LutMode Attribute failed : ");
}

// Sends the four frame settings. ISO and colour temperature go as unsigned 32-bit, tint as signed
// 16-bit so negative tints survive, and exposure as a float.
void fillFrameProcessingAttributesFromPrefs(IBlackmagicRawFrameProcessingAttributes* processingAttributes,
                                            const FrameAttributes& attributes)
{
    const char* function = "fillFrameProcessingAttributesFromPrefs";
    const auto set =
        [&](BlackmagicRawFrameProcessingAttribute code, VariantValue value, const wchar_t* message)
    {
        setAttribute(processingAttributes, &IBlackmagicRawFrameProcessingAttributes::SetFrameAttribute, code,
                     std::move(value), message, function);
    };
    set(blackmagicRawFrameProcessingAttributeISO, VariantValue::u32(attributes.iso),
        L"Setting ISO Attribute failed : ");
    set(blackmagicRawFrameProcessingAttributeWhiteBalanceKelvin, VariantValue::u32(attributes.colorTemp),
        L"Setting Color Temp Attribute failed : ");
    set(blackmagicRawFrameProcessingAttributeWhiteBalanceTint, VariantValue::i16(attributes.tint),
        L"Setting Tint Attribute failed : ");
    set(blackmagicRawFrameProcessingAttributeExposure, VariantValue::f32(attributes.exposure),
        L"Setting Exposure Attribute failed : ");
}
