/*
 * Converts the effect model to and from a fixed-layout flat record, and renders each version of
 * that record as text for the log. Flattening reads each Custom set through getSourceValues and
 * stores its names in narrow char fields. Unflattening first checks the whole record without
 * touching the model, then selects the decode source and replays each slot through the model's
 * setters, CustomA before CustomB. The text helpers use compile-time requires checks, so one
 * template serves record versions whose fields differ.
 */
#include "FlatEffectData.h"

#include "CheckedAccess.h"
#include "EffectManager.h"
#include "RecordText.h"
#include "StringUtils.h"
#include "dnLogging.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace
{
using corvanta::records::fieldText;
using corvanta::records::toFixedText;

// Gathers labelled lines, one per value, into a single wide string.
class TextLines
{
public:
    void text(const wchar_t* label, std::wstring_view value)
    {
        m_text.append(label).append(value).append(L"\n");
    }
    // A field without its terminator shows its first N - 1 characters, as a terminated one at most holds.
    template <size_t N> void narrow(const wchar_t* label, const char (&field)[N])
    {
        text(label, stringToWString(fieldText(field).substr(0, N - 1)));
    }
    // Flags print as yes/no or as 1/0 depending on the helper, with any nonzero byte counting as
    // set.
    void yesNo(const wchar_t* label, uint8_t value) { text(label, value != 0 ? L"yes" : L"no"); }
    void number(const wchar_t* label, int64_t value) { text(label, std::to_wstring(value)); }
    void bit(const wchar_t* label, uint8_t value) { number(label, value != 0 ? 1 : 0); }
    void real(const wchar_t* label, float value) { text(label, toFixedText(value)); }
    void line(const wchar_t* line) { m_text.append(line).append(L"\n"); }
    void append(const std::wstring& lines) { m_text += lines; }

    // Moves the text out, leaving the builder empty.
    std::wstring take() { return std::move(m_text); }

private:
    std::wstring m_text;
};

// The lines of one value set, in the order of its version: versions 0 to 3 hold it inline, versions 4 to 6 in
// two slots, and the fields a version lacks are left out.
template <typename Values> void valueSetLines(TextLines& lines, const Values& v)
{
    lines.number(L"  - Color Science : ", v.colorScience);
    lines.narrow(L"  - Gamut : ", v.gamut);
    // Each requires-clause is decided at compile time, so a version without the field simply gets
    // no line.
    if constexpr (requires { v.gamutCompression; })
        lines.bit(L"  - Gamut Compression Enabled : ", v.gamutCompression);
    lines.number(L"  - ISO : ", v.iso);
    lines.real(L"  - Exposure : ", v.exposure);
    if constexpr (requires { v.highlightRecovery; })
        lines.yesNo(L"  - Highlight Recovery : ", v.highlightRecovery);
    if constexpr (requires { v.lutMode; })
        lines.narrow(L"  - Lut Mode : ", v.lutMode);
    lines.number(L"  - WhiteBalancePreset : ", v.whiteBalancePreset);
    lines.number(L"      - Custom temp : ", v.customTemp);
    lines.number(L"      - Custom tint : ", v.customTint);
    lines.narrow(L"  - Gamma : ", v.gamma);
    lines.real(L"      - Custom Saturation : ", v.saturation);
    lines.real(L"      - Custom Contrast : ", v.contrast);
    lines.real(L"      - Custom Midpoint : ", v.midpoint);
    lines.real(L"      - Custom Highlights : ", v.highlights);
    lines.real(L"      - Custom Shadows : ", v.shadows);
    if constexpr (requires { v.whiteLevel; })
    {
        lines.real(L"      - Custom WhiteLvl : ", v.whiteLevel);
        lines.real(L"      - Custom BlackLvl : ", v.blackLevel);
    }
    lines.yesNo(L"      - BlackLvl Used : ", v.useVideoBlackLevel);
}

// Versions 0 to 3: header, decode source and one inline value set; camera name and gain are
// printed only for versions that hold them.
template <typename Record> std::wstring inlineRecordToString(const Record& record)
{
    TextLines lines;
    lines.yesNo(L"  - IsFlat : ", record.header.isFlat);
    lines.number(L"  - Version : ", record.header.version);
    lines.number(L"  - Decode Using : ", static_cast<int32_t>(record.decodeUsing));
    valueSetLines(lines, record);
    if constexpr (requires { record.cameraName; })
    {
        lines.narrow(L"  - Camera Name : ", record.cameraName);
        lines.real(L"  - Analog Gain : ", record.analogGain);
    }
    return lines.take();
}

// Versions 4 and later: header and camera data, then each Custom slot under its own heading.
template <typename Record> std::wstring slotRecordToString(const Record& record)
{
    TextLines lines;
    lines.yesNo(L"  - IsFlat : ", record.header.isFlat);
    lines.number(L"  - Version : ", record.header.version);
    lines.narrow(L"  - Camera Name : ", record.cameraName);
    lines.real(L"  - Analog Gain : ", record.analogGain);
    if constexpr (requires { record.analogGainIsConstant; })
        lines.bit(L"  - Analog Gain Is Constant : ", record.analogGainIsConstant);
    lines.number(L"  - Decode Using : ", static_cast<int32_t>(record.decodeUsing));
    lines.line(L"**Custom A Params** :");
    lines.append(flatDecodeParamsToString(record.customA));
    lines.line(L"**Custom B Params** :");
    lines.append(flatDecodeParamsToString(record.customB));
    return lines.take();
}

template <typename Slot> std::wstring slotToString(const Slot& slot)
{
    TextLines lines;
    valueSetLines(lines, slot);
    return lines.take();
}
} // namespace

// Each version's overload picks the inline or the slot layout; the current record and slot types
// go through the same templates.
std::wstring flatEffectDataToString(const FlatEffectDataV0& record)
{
    return inlineRecordToString(record);
}
std::wstring flatEffectDataToString(const FlatEffectDataV1& record)
{
    return inlineRecordToString(record);
}
std::wstring flatEffectDataToString(const FlatEffectDataV2& record)
{
    return inlineRecordToString(record);
}
std::wstring flatEffectDataToString(const FlatEffectDataV3& record)
{
    return inlineRecordToString(record);
}
std::wstring flatEffectDataToString(const FlatEffectDataV4& record)
{
    return slotRecordToString(record);
}
std::wstring flatEffectDataToString(const FlatEffectDataV5& record)
{
    return slotRecordToString(record);
}
std::wstring flatEffectDataToString(const FlatEffectData& record)
{
    return slotRecordToString(record);
}
std::wstring flatDecodeParamsToString(const FlatDecodeParamsV4& slot)
{
    return slotToString(slot);
}
std::wstring flatDecodeParamsToString(const FlatDecodeParamsV5& slot)
{
    return slotToString(slot);
}
std::wstring flatDecodeParamsToString(const FlatDecodeParams& slot)
{
    return slotToString(slot);
}

namespace
{
// Widens byte by byte, each byte becoming the code unit of the same value, so 'A' (0x41) becomes
// u'A' and bytes 0x80 and above map to U+0080 to U+00FF rather than being decoded as multi-byte
// text.
template <size_t N> std::u16string widened(const char (&field)[N])
{
    const std::string_view text = fieldText(field);
    std::u16string wide;
    for (const char c : text)
        wide.push_back(static_cast<unsigned char>(c));
    return wide;
}

// Messages read "unflatEffectData - " followed by the field and the problem.
ResultStatus refuseField(const wchar_t* field, const wchar_t* problem)
{
    return makeFailure(std::wstring(L"unflatEffectData - ") + field + problem);
}

// The values of one source that no setter checks: each would fail later, at a parameter update, a preset
// or a sidecar write, with a message that blames something else. The message names the source, which the
// user chose by name.
ResultStatus checkStoredSlot(const EffectManager& model, const FlatDecodeParams& slot, const wchar_t* source)
{
    const auto refuse = [source](const wchar_t* field, const wchar_t* problem)
    { return refuseField((std::wstring(source) + L" : " + field).c_str(), problem); };
    // The stored preset is an index into whiteBalancePresets and must lie inside it.
    if (slot.whiteBalancePreset < 0 ||
        slot.whiteBalancePreset >= static_cast<int32_t>(whiteBalancePresets.size()))
        return refuse(L"White Balance Preset", L" is out of range !");
    // Pairing each value with its name lets the refusal say which field failed.
    const std::pair<const wchar_t*, float> reals[] = {
        {L"Exposure", slot.exposure},      {L"Saturation", slot.saturation},  {L"Contrast", slot.contrast},
        {L"Midpoint", slot.midpoint},      {L"Highlights", slot.highlights},  {L"Shadows", slot.shadows},
        {L"White Level", slot.whiteLevel}, {L"Black Level", slot.blackLevel},
    };
    // Finiteness is checked before the exposure range because a NaN fails every comparison and
    // would pass the fabs test below.
    for (const auto& [field, value] : reals)
    {
        if (!std::isfinite(value))
            return refuse(field, L" is not a finite number !");
    }
    if (std::fabs(slot.exposure) > kMaxExposureStops)
        return refuse(L"Exposure", L" is out of range !");
    const std::pair<const wchar_t*, uint8_t> flags[] = {
        {L"Gamut Compression", slot.gamutCompression},
        {L"Highlight Recovery", slot.highlightRecovery},
        {L"Video Black Level", slot.useVideoBlackLevel},
    };
    for (const auto& [field, value] : flags)
    {
        // Flags stored as bytes must be exactly 0 or 1.
        if (value > 1)
            return refuse(field, L" is neither 0 nor 1 !");
    }
    // The clip's own ranges are known only once the model was filled from it.
    if (model.initDataFromClip == 0)
        return {};
    const WhiteBalanceControls& wb = model.whiteBalanceControls;
    if (slot.customTemp < wb.colorTempMin || slot.customTemp > wb.colorTempMax)
        return refuse(L"Color Temperature", L" is out of the clip's range !");
    if (slot.customTint < wb.tintMin || slot.customTint > wb.tintMax)
        return refuse(L"Tint", L" is out of the clip's range !");
    if (fieldText(slot.lutMode) == "Sidecar" && model.sidecarLutAvailable == 0)
        return refuse(L"LUT Source", L" is Sidecar but the clip has no sidecar LUT !");
    return {};
}

// Values that no setter checks and that would fail at every later parameter update.
ResultStatus checkStoredIndices(const EffectManager& model, const FlatEffectData& record)
{
    // Checks run in order and stop at the first failure; nothing in the model changes here.
    if (record.decodeUsing > static_cast<uint32_t>(DecodeUsing::CustomB))
        return makeFailure(L"unflatEffectData - Decode Using is out of range !");
    if (record.analogGainIsConstant > 1)
        return refuseField(L"Analog Gain Is Constant", L" is neither 0 nor 1 !");
    // CustomA is checked before CustomB, so a record bad in both reports CustomA.
    for (const auto& [slot, source] :
         {std::pair{&record.customA, L"Custom A"}, std::pair{&record.customB, L"Custom B"}})
    {
        if (const ResultStatus status = checkStoredSlot(model, *slot, source); status.failed)
            return status;
    }
    return {};
}

// Logs the clip's full ISO list with the requested and the chosen value, and leaves a user-facing
// warning in status.
void reportReplacedIso(EffectManager& model, const FlatDecodeParams& slot, DecodeUsing decodeUsing,
                       ResultStatus& status)
{
    // Bounded by the capacity, so the list is never read past the array even if isoCount is
    // larger.
    const size_t count = std::min<size_t>(model.isoCount, kIsoCapacity);
    const uint32_t chosen = arrayAt(model.isoValues, model.getISOIndex(decodeUsing));
    const std::wstring fileName = model.getClipFileName();
    // The log text is built by a lambda that is invoked immediately.
    DN_LOG(LogLevel::Warn, "operator ()",
           [&]
           {
               std::wstring list;
               for (size_t i = 0; i < count; ++i)
                   list += (i == 0 ? L"" : L", ") + std::to_wstring(model.isoValues[i]);
               return L"[C" + std::to_wstring(model.clipID) + L"]" +
                      L"UnflattingData - ISO not available in List :\n" + L"  - Name : " + fileName +
                      L"  - List : " + list + L"\n" + L"  - ISO to set : " + std::to_wstring(slot.iso) +
                      L"\n" + L"  - closest ISO : " + std::to_wstring(chosen);
           }());
    setResult(status,
              L"ISO problem : " + (fileName.empty() ? L"" : fileName + L" - ") + L"ISO " +
                  std::to_wstring(slot.iso) +
                  L" not found in available List and can not be copied. Value set to " +
                  std::to_wstring(chosen) + L" (highest inferior ISO available).",
              true);
}

// The model's names fit the fields with their terminator; a name that would not is stored empty.
template <size_t N> void setNarrowName(char (&field)[N], std::wstring_view name)
{
    (void)wstringToMultiByte(field, N, name);
}

// An index past its list's end fails the flattening with the text the product has always shown.
template <typename T> T listValue(const std::optional<T>& value)
{
    // An unset value, meaning its index fell outside the clip's list, throws std::out_of_range.
    if (!value)
        throw std::out_of_range("invalid array<T, N> subscript");
    return *value;
}
} // namespace

// From here on, each writer of the current record sits just above the reader of the same fields.

void flattenDecodeParams(const EffectManager& model, FlatDecodeParams& slot, const DecodeParams& params,
                         DecodeUsing decodeUsing)
{
    // Reads the set through the same path as the prefs, then narrows each name into its char
    // field.
    const DecodeSourceValues values = model.getSourceValues(params, decodeUsing);
    slot.colorScience = listValue(values.colorScienceVersion);
    setNarrowName(slot.gamut, corvanta::text::utf16ToWide(listValue(values.gamut)));
    slot.gamutCompression = values.gamutCompressionEnabled;
    slot.iso = listValue(values.iso);
    slot.exposure = values.exposure;
    slot.highlightRecovery = values.highlightRecovery;
    setNarrowName(slot.lutMode, getLutModeStrFromEnum(values.lutMode));
    // The preset is stored as an index and the Custom pair separately, so both survive while a
    // non-Custom preset is selected.
    slot.whiteBalancePreset = model.whiteBalanceControls.getPresetIndex(decodeUsing);
    const WBValues custom = model.whiteBalanceControls.getWBValues(decodeUsing, WBPresetId::Custom);
    slot.customTemp = custom.colorTemp;
    slot.customTint = custom.tint;
    setNarrowName(slot.gamma, corvanta::text::utf16ToWide(values.gamma));
    const ToneCurveValues& curve = values.toneCurve;
    slot.saturation = curve.saturation;
    slot.contrast = curve.contrast;
    slot.midpoint = curve.midpoint;
    slot.highlights = curve.highlights;
    slot.shadows = curve.shadows;
    slot.whiteLevel = curve.whiteLevel;
    slot.blackLevel = curve.blackLevel;
    slot.useVideoBlackLevel = curve.useVideoBlackLevel;
}

namespace
{
// True when the slot was refused; `status` then says why.
bool unflatSlot(EffectManager& model, const FlatDecodeParams& slot, DecodeUsing decodeUsing,
                ResultStatus& status)
{
    // Color science and gamut must be in the clip's lists or the slot is refused; these setters
    // report failure by returning true.
    if (model.setColorScienceVersion(slot.colorScience, decodeUsing))
    {
        status = makeFailure(L"unflatEffectData - Color Science Version was not in list !");
        return true;
    }
    if (model.setGamut(widened(slot.gamut), decodeUsing))
    {
        status = makeFailure(L"unflatEffectData - Gamut was not in list !");
        return true;
    }
    model.setGamutCompressionEnabled(slot.gamutCompression, decodeUsing);
    // An exact ISO match sets its index; otherwise the closest pick is set, the ISO is flagged as
    // changed and a warning is left in status, which a later refusal overwrites.
    const size_t count = std::min<size_t>(model.isoCount, kIsoCapacity);
    const auto found = std::find(model.isoValues, model.isoValues + count, slot.iso);
    if (found != model.isoValues + count)
        model.setISOIndex(static_cast<uint16_t>(found - model.isoValues), decodeUsing);
    else
    {
        model.setISOClosest(slot.iso, decodeUsing);
        model.isoChanged = 1;
        reportReplacedIso(model, slot, decodeUsing, status);
    }
    model.setExposure(slot.exposure, decodeUsing);
    model.setHighlightRecovery(slot.highlightRecovery, decodeUsing);
    model.setLutModeValue(getLutModeEnumFromStr(corvanta::text::utf16ToWide(widened(slot.lutMode))),
                          decodeUsing);
    model.whiteBalanceControls.setCustomWhiteBalanceValues(decodeUsing, slot.customTemp, slot.customTint,
                                                           false);
    model.whiteBalanceControls.setPreset(decodeUsing, static_cast<uint16_t>(slot.whiteBalancePreset), false);
    // Rebuilt from the slot's fields in ToneCurveValues' member order, with the last member
    // value-initialised.
    const ToneCurveValues curve{slot.saturation,
                                slot.contrast,
                                slot.midpoint,
                                slot.highlights,
                                slot.shadows,
                                slot.whiteLevel,
                                slot.blackLevel,
                                slot.useVideoBlackLevel,
                                {}};
    model.gammaControls.setGammaCustomValues(decodeUsing, curve, false);
    // The gamma name is looked up after the custom curve is in place, and an unknown name refuses
    // the slot.
    if (model.gammaControls.setGammaFromName(widened(slot.gamma), decodeUsing, false))
    {
        status = makeFailure(L"unflatEffectData - Gamma was not in list !");
        return true;
    }
    return false;
}
} // namespace

FlatEffectData flattenEffectData(const EffectManager& model)
{
    // Zero-initialised, so every byte not written below, including unused name characters, is
    // zero.
    FlatEffectData record{};
    // Always written as a flat record of the current version.
    record.header.isFlat = 1;
    record.header.version = kFlatEffectDataVersion;
    record.decodeUsing = model.decodeUsing;
    corvanta::records::setFieldText(record.cameraName, fieldText(model.cameraName));
    record.analogGain = model.analogGain;
    record.analogGainIsConstant = model.analogGainIsConstant != 0.0f ? 1 : 0;
    // Both Custom slots are flattened whichever source is active; the camera metadata set is not
    // stored.
    flattenDecodeParams(model, record.customA, model.customA, DecodeUsing::CustomA);
    flattenDecodeParams(model, record.customB, model.customB, DecodeUsing::CustomB);
    return record;
}

ResultStatus unflatEffectData(EffectManager& model, const FlatEffectData& record)
{
    DN_LOG(LogLevel::Info, "unflatEffectData", L"Unflatting FlatData to init EffectManager");
    DN_LOG(LogLevel::Info, "unflatEffectData", L"Flat Data : \n" + flatEffectDataToString(record));
    // Checking runs on the whole record before the model is touched, so a refused record changes
    // nothing.
    ResultStatus status = checkStoredIndices(model, record);
    if (status.failed)
    {
        DN_LOG(LogLevel::Err, "unflatEffectData", status.message);
        return status;
    }
    // The source is selected by its stored number, already checked to be at most CustomB.
    model.setDecodeUsingIndex(static_cast<uint16_t>(record.decodeUsing), false);
    // A model filled from a clip keeps its own camera name and gain, and only flags the ISO when
    // the record's differ.
    if (model.initDataFromClip != 0)
    {
        // Settings made for another camera may not suit this clip: the ISO is shown to the user again.
        if (model.analogGain != record.analogGain ||
            fieldText(model.cameraName) != fieldText(record.cameraName))
            model.isoChanged = 1;
    }
    else
    {
        // Without clip data, the record's camera name, gain and constant flag are taken as they
        // are.
        corvanta::records::setFieldText(model.cameraName, fieldText(record.cameraName));
        model.analogGain = record.analogGain;
        model.analogGainIsConstant = record.analogGainIsConstant != 0 ? 1.0f : 0.0f;
    }
    // CustomB is replayed only if CustomA was accepted; a refusal returns its failure, otherwise
    // status carries any ISO warning.
    if (unflatSlot(model, record.customA, DecodeUsing::CustomA, status) ||
        unflatSlot(model, record.customB, DecodeUsing::CustomB, status))
        return status;
    DN_LOG(LogLevel::Info, "unflatEffectData", L"UnflatEffectData Finished");
    return status;
}
