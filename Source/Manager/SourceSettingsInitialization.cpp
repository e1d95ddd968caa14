/*
 * Fills a clip's SourceSettingsInitData from the SDK: file identity, the clip's processing
 * attributes, and the camera's lists and ranges of allowed values. buildRecord runs the steps in
 * order. The clip attributes must come before the constants, because the ISO list query uses the
 * analog gain read there. Each step stops at its first failed SDK call and returns a ResultStatus.
 * The public entry points also copy that status into their status argument and turn exceptions
 * into failures. The finished record is attached to the clip only when every step succeeded.
 */
#include "SourceSettingsInitialization.h"

#include "Clip.h"
#include "RecordText.h"
#include "StringUtils.h"
#include "com/ComPtr.h"
#include "dnLogging.h"
#include "os/Text.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

using corvanta::com::ComPtr;
using corvanta::com::UniqueBstr;
using corvanta::com::UniqueVariant;
using corvanta::records::setFieldText;
using corvanta::records::toFixedText;

namespace
{
// Timecode text longer than this is cut to its first 11 characters.
constexpr size_t kMaxTimecodeLength = 11;

// Any result other than S_OK counts as a failure. The VARIANT member to read is picked by the
// caller through a pointer to member.
template <typename T>
bool readFrameAttribute(IBlackmagicRawFrameProcessingAttributes* attributes,
                        BlackmagicRawFrameProcessingAttribute code, T VARIANT::*member, T& out)
{
    UniqueVariant value;
    if (attributes->GetFrameAttribute(code, value.get()) != S_OK)
        return false;
    out = (*value).*member;
    return true;
}

// Reads ISO, colour temperature, tint and exposure in that order and stops at the first that
// fails. Fields read before the failure keep their new values.
ResultStatus readFrameAttributes(IBlackmagicRawFrame* frame, FrameAttributes& attributes)
{
    ComPtr<IBlackmagicRawFrameProcessingAttributes> processing;
    if (frame == nullptr ||
        FAILED(frame->QueryInterface(IID_IBlackmagicRawFrameProcessingAttributes, processing.putVoid())) ||
        !processing)
        return makeFailure(L"Querying interface IID_IBlackmagicRawClipProcessingAttributes failed !");
    if (!readFrameAttribute(processing.get(), blackmagicRawFrameProcessingAttributeISO, &VARIANT::uintVal,
                            attributes.iso))
        return makeFailure(L"Impossible to get ISO from BM");
    if (!readFrameAttribute(processing.get(), blackmagicRawFrameProcessingAttributeWhiteBalanceKelvin,
                            &VARIANT::uintVal, attributes.colorTemp))
        return makeFailure(L"Impossible to get ColorTemp from BM");
    if (!readFrameAttribute(processing.get(), blackmagicRawFrameProcessingAttributeWhiteBalanceTint,
                            &VARIANT::iVal, attributes.tint))
        return makeFailure(L"Impossible to get Tint from BM");
    if (!readFrameAttribute(processing.get(), blackmagicRawFrameProcessingAttributeExposure, &VARIANT::fltVal,
                            attributes.exposure))
        return makeFailure(L"Impossible to get Exposure from BM");
    // A frame without a timecode gives an empty text.
    UniqueBstr timecode;
    if (FAILED(frame->GetTimecode(timecode.put())))
        timecode.put();
    const std::wstring text = timecode.str();
    corvanta::records::setFieldText(attributes.timecode,
                                    std::wstring_view(text).substr(0, kMaxTimecodeLength));
    return {};
}
} // namespace

// Exceptions from the SDK wrappers become failures with their text, so callers only ever see a
// ResultStatus.
ResultStatus getFrameAttributesFromBM(IBlackmagicRawFrame* frame, FrameAttributes& attributes)
{
    try
    {
        return readFrameAttributes(frame, attributes);
    }
    catch (const std::exception& error)
    {
        return makeFailure(L"Exception raised : " + stringToWString(error.what()));
    }
    catch (...)
    {
        return makeFailure(L"Unknown exception raised");
    }
}

namespace
{
constexpr const char* kBuildFunction = "initClipSourceSettingsInitData";
constexpr const char* kConstantsFunction = "initConstantsSourceSettingsInitData";
constexpr size_t kMaxCameraTypeLength = 63;

// Writes the result into the caller's status and returns it as well, so the result reaches callers
// of both styles.
ResultStatus report(ResultStatus& status, const ResultStatus& result)
{
    status = result;
    return result;
}

// VT_BOOL is read through iVal, so true arrives as -1 and false as 0; callers treat any non-zero
// value as set. 64-bit integers above 2^53 lose precision in the double. Any other type, text
// included, gives no value.
std::optional<double> variantNumber(const VARIANT& value)
{
    switch (value.vt)
    {
    case VT_I1:
        return value.cVal;
    case VT_UI1:
        return value.bVal;
    case VT_I2:
    case VT_BOOL:
        return value.iVal;
    case VT_UI2:
        return value.uiVal;
    case VT_I4:
    case VT_INT:
        return value.intVal;
    case VT_UI4:
    case VT_UINT:
        return value.uintVal;
    case VT_I8:
        return static_cast<double>(value.llVal);
    case VT_UI8:
        return static_cast<double>(value.ullVal);
    case VT_R4:
        return value.fltVal;
    case VT_R8:
        return value.dblVal;
    default:
        return std::nullopt;
    }
}

// A null BSTR gives an empty string. The length comes from SysStringLen, so embedded null
// characters are kept.
std::optional<std::wstring> variantText(const VARIANT& value)
{
    if (value.vt != VT_BSTR)
        return std::nullopt;
    return value.bstrVal != nullptr ? std::wstring(value.bstrVal, SysStringLen(value.bstrVal))
                                    : std::wstring();
}

// A number the SDK gave, brought into the field's type; NaN and values outside the type become its nearest
// bound, so a strange value never turns into undefined behaviour.
template <typename T> T toField(double value)
{
    // Floating types are cast directly. For integers, toField<uint16_t>(70000.0) gives 65535, -3.0
    // gives 0, and NaN gives T{}, which is 0.
    if constexpr (std::is_floating_point_v<T>)
        return static_cast<T>(value);
    else
    {
        if (std::isnan(value))
            return T{};
        return static_cast<T>(std::clamp(value, static_cast<double>(std::numeric_limits<T>::lowest()),
                                         static_cast<double>(std::numeric_limits<T>::max())));
    }
}

// Fails both on a result other than S_OK and on a value that is not numeric.
bool readClipNumber(IBlackmagicRawClipProcessingAttributes* attributes, uint32_t code, double& out)
{
    UniqueVariant value;
    if (attributes->GetClipAttribute(code, value.get()) != S_OK)
        return false;
    const std::optional<double> number = variantNumber(*value);
    if (!number)
        return false;
    out = *number;
    return true;
}

bool readClipText(IBlackmagicRawClipProcessingAttributes* attributes, uint32_t code, std::wstring& out)
{
    UniqueVariant value;
    if (attributes->GetClipAttribute(code, value.get()) != S_OK)
        return false;
    const std::optional<std::wstring> text = variantText(*value);
    if (!text)
        return false;
    out = *text;
    return true;
}

// Only checks whether the read succeeds; the value is discarded. This is how LUT availability is
// decided.
bool clipAttributeReadable(IBlackmagicRawClipProcessingAttributes* attributes, uint32_t code)
{
    UniqueVariant value;
    return attributes->GetClipAttribute(code, value.get()) == S_OK;
}

// One row of a table-driven read: an attribute code, the ToneCurveValues field it fills, and the
// failure text.
struct ToneCurveAttribute
{
    uint32_t code;
    float ToneCurveValues::*field;
    const wchar_t* readError;
};

// Read in this order by readClipAttributes; the first missing attribute ends the read with its own
// message.
constexpr ToneCurveAttribute kToneCurveAttributes[] = {
    {blackmagicRawClipProcessingAttributeToneCurveContrast, &ToneCurveValues::contrast,
     L"Impossible to get Contrast from BM"},
    {blackmagicRawClipProcessingAttributeToneCurveSaturation, &ToneCurveValues::saturation,
     L"Impossible to get Saturation from BM"},
    {blackmagicRawClipProcessingAttributeToneCurveMidpoint, &ToneCurveValues::midpoint,
     L"Impossible to get Midpoint from BM"},
    {blackmagicRawClipProcessingAttributeToneCurveHighlights, &ToneCurveValues::highlights,
     L"Impossible to get Highlights from BM"},
    {blackmagicRawClipProcessingAttributeToneCurveShadows, &ToneCurveValues::shadows,
     L"Impossible to get Shadows from BM"},
    {blackmagicRawClipProcessingAttributeToneCurveWhiteLevel, &ToneCurveValues::whiteLevel,
     L"Impossible to get WhiteLevel from BM"},
    {blackmagicRawClipProcessingAttributeToneCurveBlackLevel, &ToneCurveValues::blackLevel,
     L"Impossible to get BlackLvl from BM"},
};

// Reads each attribute in a fixed sequence and returns at the first failure, so earlier fields of
// the record are already written. Flags are stored as 0 or 1 whatever non-zero value the SDK
// gives.
ResultStatus readClipAttributes(IBlackmagicRawClipProcessingAttributes* attributes,
                                SourceSettingsInitData& record)
{
    ClipAttributes& clip = record.clipPrefs.clipAttributes;
    double number = 0.0;
    std::wstring text;
    if (!readClipNumber(attributes, blackmagicRawClipProcessingAttributeColorScienceGen, number))
        return makeFailure(L"Impossible to get ColorScienceGen from BM");
    clip.colorScienceVersion = toField<uint16_t>(number);
    if (!readClipText(attributes, blackmagicRawClipProcessingAttributeGamut, text))
        return makeFailure(L"Impossible to get Gamut from BM");
    setFieldText(clip.gamut, text);
    if (!readClipNumber(attributes, blackmagicRawClipProcessingAttributeGamutCompressionEnable, number))
        return makeFailure(L"Impossible to get Gamut Compression Enabled from BM");
    clip.gamutCompressionEnabled = toField<uint16_t>(number) != 0 ? 1 : 0;
    if (!readClipText(attributes, blackmagicRawClipProcessingAttributeGamma, text))
        return makeFailure(L"Impossible to get Gamma from BM");
    setFieldText(clip.gamma, text);
    if (!readClipNumber(attributes, blackmagicRawClipProcessingAttributeHighlightRecovery, number))
        return makeFailure(L"Impossible to get Highlight Recovery from BM");
    clip.highlightRecovery = number != 0.0 ? 1 : 0;
    for (const ToneCurveAttribute& attribute : kToneCurveAttributes)
    {
        if (!readClipNumber(attributes, attribute.code, number))
            return makeFailure(attribute.readError);
        clip.gammaControls.*attribute.field = toField<float>(number);
    }
    if (!readClipNumber(attributes, blackmagicRawClipProcessingAttributeToneCurveVideoBlackLevel, number))
        return makeFailure(L"Impossible to get Video BlackLvl from BM");
    clip.gammaControls.useVideoBlackLevel = number != 0.0 ? 1 : 0;
    if (!readClipNumber(attributes, blackmagicRawClipProcessingAttributeAnalogGain, number))
        return makeFailure(L"Impossible to get AnalogGain from BM");
    record.analogGain = toField<float>(number);
    if (!readClipNumber(attributes, blackmagicRawClipProcessingAttributeAnalogGainIsConstant, number))
        return makeFailure(L"Impossible to get AnalogGainIsConstant from BM");
    record.analogGainIsConstant = number != 0.0 ? 1 : 0;
    if (!readClipText(attributes, blackmagicRawClipProcessingAttributePost3DLUTMode, text))
        return makeFailure(L"Impossible to get LUT Mode from BM");
    setFieldText(clip.lutMode, text);
    record.embeddedLutAvailable =
        clipAttributeReadable(attributes, blackmagicRawClipProcessingAttributeEmbeddedPost3DLUTName) ? 1 : 0;
    record.sidecarLutAvailable =
        clipAttributeReadable(attributes, blackmagicRawClipProcessingAttributeSidecarPost3DLUTName) ? 1 : 0;
    return {};
}

// The VARIANTs of one list query, cleared on every exit.
class VariantArray
{
public:
    explicit VariantArray(size_t count) : m_values(count)
    {
        for (VARIANT& value : m_values)
            VariantInit(&value);
    }
    ~VariantArray()
    {
        for (VARIANT& value : m_values)
            VariantClear(&value);
    }
    VariantArray(const VariantArray&) = delete;
    VariantArray& operator=(const VariantArray&) = delete;

    // Gives nullptr for an empty array, so a list of length 0 is queried again with a null buffer.
    VARIANT* data() { return m_values.empty() ? nullptr : m_values.data(); }
    const VARIANT& operator[](size_t index) const { return m_values[index]; }

private:
    std::vector<VARIANT> m_values;
};

// The SDK list code, the record's capacity for it, and the messages for each way the read can
// fail.
struct ListQuery
{
    uint32_t code;
    size_t capacity;
    const wchar_t* countError;
    const wchar_t* tooLongLog;
    const wchar_t* tooLongError;
    const wchar_t* listError;
};

// Asks for the list's length, checks it against the record's capacity before anything is stored, then
// reads the list. `store` turns entry i into the record and returns false for a value of another kind.
template <typename Store>
ResultStatus readList(IBlackmagicRawConstants* constants, BSTR cameraType, const ListQuery& query,
                      uint32_t& countField, Store store)
{
    // Zeroed first, so any failure leaves the record's count at 0 and no stale entries count as
    // valid.
    countField = 0;
    uint32_t count = 0;
    bool readOnly = false;
    if (constants->GetClipProcessingAttributeList(cameraType, query.code, nullptr, &count, &readOnly) != S_OK)
        return makeFailure(query.countError);
    // With a capacity of 8 and a reported length of 10, the log shows "Length : 10" and the read
    // fails before anything is stored.
    if (count > query.capacity)
    {
        DN_LOG(LogLevel::Err, kConstantsFunction, query.tooLongLog + std::to_wstring(count));
        return makeFailure(query.tooLongError);
    }
    VariantArray values(count);
    uint32_t delivered = count;
    // The second call may deliver fewer entries than first reported; delivering more is treated as
    // a failure.
    if (constants->GetClipProcessingAttributeList(cameraType, query.code, values.data(), &delivered,
                                                  &readOnly) != S_OK ||
        delivered > count)
        return makeFailure(query.listError);
    for (uint32_t i = 0; i < delivered; ++i)
        if (!store(i, values[i]))
            return makeFailure(query.listError);
    countField = delivered;
    return {};
}

// Chooses where readRange stores a range and how it compares it: floats after narrowing to float,
// Kelvin and tint as the SDK's doubles.
enum class RangeKind
{
    Float,
    Kelvin,
    Tint
};

// frameAttribute picks the frame range call instead of the clip one. A null curveField with
// RangeKind::Float stores into the exposure fields.
struct RangeQuery
{
    uint32_t code;
    bool frameAttribute;
    RangeKind kind;
    float ToneCurveValues::*curveField;
    double usualMin;
    double usualMax;
    const wchar_t* readError;
    const wchar_t* differentError;
};

// Read in this order by readConstants; the first unreadable or unexpected range stops the rest.
constexpr RangeQuery kRanges[] = {
    {blackmagicRawClipProcessingAttributeToneCurveContrast, false, RangeKind::Float,
     &ToneCurveValues::contrast, 0.002, 1.998, L"Impossible to get Constrast Range from BM",
     L"BM Contrast Range different than usual : ["},
    {blackmagicRawClipProcessingAttributeToneCurveSaturation, false, RangeKind::Float,
     &ToneCurveValues::saturation, 0, 4, L"Impossible to get Saturation Range from BM",
     L"BM Saturation Range different than usual : ["},
    {blackmagicRawClipProcessingAttributeToneCurveMidpoint, false, RangeKind::Float,
     &ToneCurveValues::midpoint, 0, 1, L"Impossible to get Midpoint Range from BM",
     L"BM Midpoint Range different than usual : ["},
    {blackmagicRawClipProcessingAttributeToneCurveHighlights, false, RangeKind::Float,
     &ToneCurveValues::highlights, 0, 1.998, L"Impossible to get Highlight Range from BM",
     L"BM Highlights Range different than usual : ["},
    {blackmagicRawClipProcessingAttributeToneCurveShadows, false, RangeKind::Float, &ToneCurveValues::shadows,
     0.002, 2, L"Impossible to get Shadows Range from BM", L"BM Shadows Range different than usual : ["},
    {blackmagicRawClipProcessingAttributeToneCurveWhiteLevel, false, RangeKind::Float,
     &ToneCurveValues::whiteLevel, 0, 2, L"Impossible to get WhiteLvl Range from BM",
     L"BM WhiteLvl Range different than usual : ["},
    {blackmagicRawClipProcessingAttributeToneCurveBlackLevel, false, RangeKind::Float,
     &ToneCurveValues::blackLevel, -1, 1, L"Impossible to get BlackLvl Range from BM",
     L"BM BlackLvl Range different than usual : ["},
    {blackmagicRawFrameProcessingAttributeWhiteBalanceKelvin, true, RangeKind::Kelvin, nullptr, 2000, 50000,
     L"Impossible to get ColorTemp Range from BM", L"BM ColorTemp Range different than usual : ["},
    {blackmagicRawFrameProcessingAttributeWhiteBalanceTint, true, RangeKind::Tint, nullptr, -150, 150,
     L"Impossible to get Tint Range from BM", L"BM Tint Range different than usual : ["},
    {blackmagicRawFrameProcessingAttributeExposure, true, RangeKind::Float, nullptr, -5, 5,
     L"Impossible to get Exposure Range from BM", L"BM Exposure Range different than usual : ["},
};

// Stores the range in the record, then compares it exactly with the usual bounds (floats as f32).
ResultStatus readRange(IBlackmagicRawConstants* constants, BSTR cameraType, const RangeQuery& query,
                       SourceSettingsInitData& record)
{
    UniqueVariant minValue;
    UniqueVariant maxValue;
    bool readOnly = false;
    const HRESULT result = query.frameAttribute
                               ? constants->GetFrameProcessingAttributeRange(
                                     cameraType, query.code, minValue.get(), maxValue.get(), &readOnly)
                               : constants->GetClipProcessingAttributeRange(
                                     cameraType, query.code, minValue.get(), maxValue.get(), &readOnly);
    // A failed call and a non-numeric bound are reported the same way, with readError.
    const std::optional<double> low = result == S_OK ? variantNumber(*minValue) : std::nullopt;
    const std::optional<double> high = result == S_OK ? variantNumber(*maxValue) : std::nullopt;
    if (!low || !high)
        return makeFailure(query.readError);
    bool usual = false;
    std::wstring bounds;
    switch (query.kind)
    {
    case RangeKind::Float:
    {
        const float fLow = toField<float>(*low);
        const float fHigh = toField<float>(*high);
        if (query.curveField != nullptr)
        {
            // The range is stored before it is compared, so an unexpected range is still in the
            // record when the failure is returned.
            record.toneCurveMin.*query.curveField = fLow;
            record.toneCurveMax.*query.curveField = fHigh;
        }
        else
        {
            record.exposureMin = fLow;
            record.exposureMax = fHigh;
        }
        // Both sides are narrowed to float. An SDK value of 1.998f widens to about 1.99800003 and
        // would differ from the double 1.998, but as floats the two are equal.
        usual = fLow == static_cast<float>(query.usualMin) && fHigh == static_cast<float>(query.usualMax);
        bounds = toFixedText(fLow) + L" - " + toFixedText(fHigh);
        break;
    }
    case RangeKind::Kelvin:
        record.colorTempMin = toField<uint32_t>(*low);
        record.colorTempMax = toField<uint32_t>(*high);
        // Only the Kelvin and tint ranges record the read-only flag.
        record.colorTempIsReadOnly = readOnly ? 1 : 0;
        usual = *low == query.usualMin && *high == query.usualMax;
        bounds = std::to_wstring(record.colorTempMin) + L" - " + std::to_wstring(record.colorTempMax);
        break;
    case RangeKind::Tint:
        record.tintMin = toField<int16_t>(*low);
        record.tintMax = toField<int16_t>(*high);
        record.tintIsReadOnly = readOnly ? 1 : 0;
        usual = *low == query.usualMin && *high == query.usualMax;
        bounds = std::to_wstring(record.tintMin) + L" - " + std::to_wstring(record.tintMax);
        break;
    }
    if (!usual)
        return makeFailure(query.differentError + bounds);
    return {};
}

// Fills the row for gamma gammaIndex with one entry per colour science version already read. It
// depends on colorScienceCount and colorScienceVersions being set before the gamma list is read.
void readToneCurves(IBlackmagicRawToneCurve* toneCurve, BSTR cameraType, BSTR gamma, size_t gammaIndex,
                    SourceSettingsInitData& record)
{
    for (uint32_t c = 0; c < record.colorScienceCount; ++c)
    {
        float contrast = 0.0f;
        float saturation = 0.0f;
        float midpoint = 0.0f;
        float highlights = 0.0f;
        float shadows = 0.0f;
        float blackLevel = 0.0f;
        float whiteLevel = 0.0f;
        uint16_t videoBlackLevel = 0;
        GammaToneCurve& entry = record.gammaControlsPerPreset[c][gammaIndex];
        // Reset first, so an entry from an earlier build does not stay marked available when the
        // SDK has no curve.
        entry = GammaToneCurve{};
        // A gamma without a tone curve for this version is not an error: its entry is just not available.
        if (toneCurve->GetToneCurve(cameraType, gamma, record.colorScienceVersions[c], &contrast, &saturation,
                                    &midpoint, &highlights, &shadows, &blackLevel, &whiteLevel,
                                    &videoBlackLevel) != S_OK)
            continue;
        entry.available = 1;
        entry.values.saturation = saturation;
        entry.values.contrast = contrast;
        entry.values.midpoint = midpoint;
        entry.values.highlights = highlights;
        entry.values.shadows = shadows;
        entry.values.whiteLevel = whiteLevel;
        entry.values.blackLevel = blackLevel;
        entry.values.useVideoBlackLevel = videoBlackLevel != 0 ? 1 : 0;
    }
}

ResultStatus readConstants(SourceSettingsInitData& record, IBlackmagicRaw* codec, BSTR cameraType)
{
    ComPtr<IBlackmagicRawConstants> constants;
    if (FAILED(codec->QueryInterface(IID_IBlackmagicRawConstants, constants.putVoid())) || !constants)
        return makeFailure(L"BM Query Constant error");
    ComPtr<IBlackmagicRawToneCurve> toneCurve;
    if (FAILED(codec->QueryInterface(IID_IBlackmagicRawToneCurve, toneCurve.putVoid())) || !toneCurve)
        return makeFailure(L"BM Query Tone Curve error");

    // The colour science list is read first because readToneCurves, called for each gamma below,
    // walks it.
    ResultStatus status =
        readList(constants.get(), cameraType,
                 {blackmagicRawClipProcessingAttributeColorScienceGen, kInitColorScienceCapacity,
                  L"BM Query Color Science List length error",
                  L"Color Version list length is superior to the max length allowed. Length : ",
                  L"BM Color Science List Size error", L"BM Query Color Science List error"},
                 record.colorScienceCount,
                 [&record](size_t i, const VARIANT& value)
                 {
                     const std::optional<double> number = variantNumber(value);
                     if (number)
                         record.colorScienceVersions[i] = toField<uint16_t>(*number);
                     return number.has_value();
                 });
    if (status.failed != 0)
        return status;

    status = readList(constants.get(), cameraType,
                      {blackmagicRawClipProcessingAttributeGamut, kInitGamutCapacity,
                       L"BM Query Gamut List Length error",
                       L"Gamut list length is superior to the max length allowed. Length : ",
                       L"BM Gamut List Size error", L"BM Query Gamut List error"},
                      record.gamutCount,
                      [&record](size_t i, const VARIANT& value)
                      {
                          const std::optional<std::wstring> name = variantText(value);
                          if (name)
                              setFieldText(record.gamutNames[i], *name);
                          return name.has_value();
                      });
    if (status.failed != 0)
        return status;

    status = readList(constants.get(), cameraType,
                      {blackmagicRawClipProcessingAttributeGamma, kInitGammaCapacity,
                       L"BM Query Gamma List length error",
                       L"Gamma list length is superior to the max length allowed. Length : ",
                       L"BM Gamma List Size error", L"BM Query Gamma List error"},
                      record.gammaCount,
                      [&](size_t g, const VARIANT& value)
                      {
                          const std::optional<std::wstring> name = variantText(value);
                          if (!name)
                              return false;
                          setFieldText(record.gammaNames[g], *name);
                          // The SDK is asked with the BSTR straight from the list, not with the
                          // copy stored in the record.
                          readToneCurves(toneCurve.get(), cameraType, value.bstrVal, g, record);
                          return true;
                      });
    if (status.failed != 0)
        return status;

    // Zeroed first, so a failed ISO read leaves no stale count.
    record.isoCount = 0;
    uint32_t count = 0;
    bool readOnly = false;
    const bool gainIsConstant = record.analogGainIsConstant != 0;
    // Uses the analog gain from readClipAttributes, so the constants step must follow the clip
    // attribute step.
    if (constants->GetISOListForAnalogGain(cameraType, record.analogGain, gainIsConstant, nullptr, &count,
                                           &readOnly) != S_OK)
        return makeFailure(L"BM Query ISO List length error");
    if (count > kInitIsoCapacity)
    {
        DN_LOG(LogLevel::Err, kConstantsFunction,
               L"ISO list length is superior to the max length allowed. Length : " + std::to_wstring(count));
        return makeFailure(L"BM ISO List Size error");
    }
    uint32_t isoList[kInitIsoCapacity] = {};
    uint32_t delivered = count;
    const HRESULT isoResult = constants->GetISOListForAnalogGain(
        cameraType, record.analogGain, gainIsConstant, isoList, &delivered, &readOnly);
    // Stored even when the call fails.
    record.isoIsReadOnly = readOnly ? 1 : 0;
    if (isoResult != S_OK || delivered > count)
        return makeFailure(L"BM Query ISO List error");
    // Only the delivered entries are copied; entries of isoList beyond them are left as they were.
    std::copy_n(isoList, delivered, record.isoList);
    record.isoCount = delivered;

    for (const RangeQuery& range : kRanges)
    {
        status = readRange(constants.get(), cameraType, range, record);
        if (status.failed != 0)
            return status;
    }
    return {};
}

// The camera type as narrow text of at most 63 bytes, cut before a character that would not fit whole.
std::string cameraTypeText(const std::wstring& cameraType)
{
    // Each character is encoded on its own and appended only if it fits whole. With 62 bytes used
    // and a 2-byte character next, the text stops at 62 bytes.
    std::string narrow;
    for (wchar_t character : cameraType)
    {
        const std::string encoded = corvanta::text::wideToUtf8(std::wstring_view(&character, 1));
        if (narrow.size() + encoded.size() > kMaxCameraTypeLength)
            break;
        narrow += encoded;
    }
    return narrow;
}

ResultStatus buildRecord(dnBRAW_Clip& clip, IBlackmagicRawClip& sdkClip, IBlackmagicRaw* codec,
                         const FrameAttributes& firstFrame, SourceSettingsInitData& record)
{
    // Marks the record as having reached the importer and not in error before any step can fail.
    record.hasReachedTheImporter = 1;
    record.isOnError = 0;
    const std::u16string path = corvanta::text::wideToUtf16(clip.m_path);
    // The length is counted in UTF-16 units, and at least one unit is kept free: a capacity of N
    // accepts paths of at most N - 1 units.
    if (path.size() >= kInitPathCapacity)
        return makeFailure(L"Clip path is too long for the source settings (" + std::to_wstring(path.size()) +
                           L" characters, at most " + std::to_wstring(kInitPathCapacity - 1) + L")");
    // Zero-filled before the copy, so the path always ends with a null and no earlier, longer path
    // shows through.
    std::fill(std::begin(record.filepath), std::end(record.filepath), u'\0');
    std::copy(path.begin(), path.end(), record.filepath);
    record.clipID = clip.m_clipID;

    UniqueBstr cameraType;
    if (sdkClip.GetCameraType(cameraType.put()) != S_OK)
        return makeFailure(L"BM Get Camera Name error");
    setFieldText(record.cameraType, cameraTypeText(cameraType.str()));
    if (sdkClip.GetFrameCount(&record.framesCount) != S_OK)
        return makeFailure(L"BM Get Frame Count error");
    if (sdkClip.GetFrameRate(&record.frameRate) != S_OK)
        return makeFailure(L"BM Get Frame Count error");
    bool dropFrame = false;
    record.timecodeFrames = dnBRAW_Clip::getTimecodeFrames(&sdkClip, dropFrame);
    record.timecodeIsDropFrame = dropFrame ? 1 : 0;
    bool sidecar = false;
    if (const HRESULT result = sdkClip.GetSidecarFileAttached(&sidecar); result != S_OK)
        return makeFailure(L"BM GetSidecarFileAttached error : " + hresultToString(result));
    record.hasSidecar = sidecar ? 1 : 0;

    ResultStatus status;
    // Fills the clip attributes, including the analog gain that the constants step then reads.
    initClipSourceSettingsInitDataSharedPrefs(status, clip, &sdkClip, record, firstFrame);
    if (status.failed != 0)
    {
        DN_LOG(LogLevel::Err, kBuildFunction, L"Error raised in initClipSourceSettingsInitDataSharedPrefs");
        return status;
    }
    initConstantsSourceSettingsInitData(status, record, codec, cameraType.get());
    // A failure in the constants step is logged here and returned as it is.
    if (status.failed != 0)
        DN_LOG(LogLevel::Err, kBuildFunction, L"Error raised in initConstantsSourceSettingsInitData");
    return status;
}
} // namespace

ResultStatus initClipSourceSettingsInitDataSharedPrefs(ResultStatus& status, dnBRAW_Clip& clip,
                                                       IBlackmagicRawClip* sdkClip,
                                                       SourceSettingsInitData& record,
                                                       const FrameAttributes& firstFrame)
{
    try
    {
        // Set before the SDK is queried, so these stay in the record even when the clone below
        // fails.
        record.clipPrefs.fullRes = {clip.m_width, clip.m_height};
        record.clipPrefs.frameAttributes = firstFrame;
        ComPtr<IBlackmagicRawClipProcessingAttributes> attributes;
        // Cloning gives this call its own processing attributes object to read from.
        if (sdkClip == nullptr || FAILED(sdkClip->CloneClipProcessingAttributes(attributes.put())) ||
            !attributes)
            return report(status, makeFailure(L"BM Query Clip Processing Attributes error"));
        return report(status, readClipAttributes(attributes.get(), record));
    }
    catch (const std::exception& error)
    {
        return report(status, makeFailure(L"Exception raised : " + stringToWString(error.what())));
    }
    catch (...)
    {
        return report(status, makeFailure(L"Unknown Error raised"));
    }
}

ResultStatus initConstantsSourceSettingsInitData(ResultStatus& status, SourceSettingsInitData& record,
                                                 IBlackmagicRaw* codec, BSTR cameraType)
{
    // Checked before the try block, so a null codec fails without any SDK call.
    if (codec == nullptr)
        return report(status, makeFailure(L"Blackmagic Codec is nullptr"));
    try
    {
        return report(status, readConstants(record, codec, cameraType));
    }
    catch (const std::exception& error)
    {
        return report(status, makeFailure(L"Exception raised : " + stringToWString(error.what())));
    }
    catch (...)
    {
        return report(status, makeFailure(L"Unknown error raised."));
    }
}

ResultStatus initClipSourceSettingsInitData(ResultStatus& status, dnBRAW_Clip& clip,
                                            IBlackmagicRawClip* sdkClip, IBlackmagicRaw* codec,
                                            const FrameAttributes& firstFrame)
{
    // Both pointers are checked before anything is allocated or written into the clip.
    if (codec == nullptr)
        return report(status, makeFailure(L"initClipSSInitData - in_codec is nullptr"));
    if (sdkClip == nullptr)
        return report(status, makeFailure(L"BM Get Camera Name error"));
    try
    {
        // Built aside and attached only when complete, so nobody ever sees half a record.
        auto record = std::make_unique<SourceSettingsInitData>();
        // Starts from a reset record, so no value from a previous build survives into the new one.
        resetSourceSettingsInitData(*record);
        const ResultStatus result = buildRecord(clip, *sdkClip, codec, firstFrame, *record);
        if (result.failed != 0)
            return report(status, result);
        if (!clip.m_sourceSettingsInitData)
            clip.m_sourceSettingsInitData = std::move(record);
        else
        {
            // Built again (after a sidecar reload): copied over the record, whose address its readers keep,
            // with what the hosts wrote into it.
            SourceSettingsInitData& kept = *clip.m_sourceSettingsInitData;
            // These two fields are carried over from the kept record, so the copy below does not
            // wipe what the hosts wrote there.
            record->premiereTimecodeFrames = kept.premiereTimecodeFrames;
            record->layerSettingsRequest = kept.layerSettingsRequest;
            kept = *record;
        }
        return report(status, result);
    }
    catch (const std::exception& error)
    {
        return report(status, makeFailure(L"Exception raised in initClipSourceSettingsInitData : " +
                                          stringToWString(error.what())));
    }
    catch (...)
    {
        return report(status, makeFailure(L"Unknown Error raised in initClipSourceSettingsInitData"));
    }
}
