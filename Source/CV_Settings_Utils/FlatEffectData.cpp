#include "FlatEffectData.h"

#include "RecordText.h"
#include "StringUtils.h"

namespace
{
using corvanta::records::fieldText;
using corvanta::records::toFixedText;

class TextLines
{
public:
    void text(const wchar_t* label, std::wstring_view value)
    {
        m_text.append(label).append(value).append(L"\n");
    }
    template <size_t N> void narrow(const wchar_t* label, const char (&field)[N])
    {
        text(label, stringToWString(fieldText(field)));
    }
    void yesNo(const wchar_t* label, uint8_t value) { text(label, value != 0 ? L"yes" : L"no"); }
    void number(const wchar_t* label, int64_t value) { text(label, std::to_wstring(value)); }
    void bit(const wchar_t* label, uint8_t value) { number(label, value != 0 ? 1 : 0); }
    void real(const wchar_t* label, float value) { text(label, toFixedText(value)); }
    void line(const wchar_t* line) { m_text.append(line).append(L"\n"); }
    void append(const std::wstring& lines) { m_text += lines; }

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
