/*
 * Checks which processing attributes fillClipProcessingAttributesFromPrefs and
 * fillFrameProcessingAttributesFromPrefs set, in what order and with which VARIANT types. Each is
 * handed a RecordingAttributes object, which implements both SDK attribute interfaces and keeps
 * every set call as a SetCall. A code named in refused is answered with E_INVALIDARG, so tests can
 * see that a refusal is logged and the remaining attributes are still set.
 */
#include "AttributesSetter.h"

#include "EngineTestSupport.h"
#include "RecordText.h"

#include <gtest/gtest.h>

using namespace corvanta::test;
using corvanta::records::setFieldText;

namespace
{
// number holds whichever numeric member the VARIANT's type selects, widened to double; text is
// filled only for VT_BSTR.
struct SetCall
{
    uint32_t code;
    VARTYPE type;
    double number;
    std::wstring text;
};

// Records every attribute set on it, and refuses the codes it is told to.
class RecordingAttributes : public IBlackmagicRawClipProcessingAttributes,
                            public IBlackmagicRawFrameProcessingAttributes
{
public:
    // No interfaces and a fixed count of 1: the sink lives on the test's stack, so nothing must
    // free it.
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetClipAttribute(uint32_t, VARIANT*) override { return E_NOTIMPL; }
    HRESULT SetClipAttribute(uint32_t code, VARIANT* value) override { return record(code, *value); }
    HRESULT GetFrameAttribute(uint32_t, VARIANT*) override { return E_NOTIMPL; }
    HRESULT SetFrameAttribute(uint32_t code, VARIANT* value) override { return record(code, *value); }

    std::vector<SetCall> calls;
    // The one code answered with E_INVALIDARG; it is still recorded, so the calls after it stay
    // visible.
    uint32_t refused = 0;

private:
    HRESULT record(uint32_t code, const VARIANT& value)
    {
        SetCall call{code, value.vt, 0.0, {}};
        switch (value.vt)
        {
        case VT_UI2:
            call.number = value.uiVal;
            break;
        case VT_UI4:
            call.number = value.uintVal;
            break;
        case VT_I2:
            call.number = value.iVal;
            break;
        case VT_R4:
            call.number = value.fltVal;
            break;
        case VT_BSTR:
            // SysStringLen gives the stored length of the BSTR, so the copy does not depend on a
            // terminating NUL.
            call.text.assign(value.bstrVal, SysStringLen(value.bstrVal));
            break;
        default:
            break;
        }
        calls.push_back(call);
        return code == refused ? E_INVALIDARG : S_OK;
    }
};

// Keeps just the codes, for comparing the order of calls.
std::vector<uint32_t> codes(const std::vector<SetCall>& calls)
{
    std::vector<uint32_t> out;
    for (const SetCall& call : calls)
        out.push_back(call.code);
    return out;
}
} // namespace

// Only this exact gamma name adds the tone-curve group, giving 14 calls in all; contrast, at index
// 4, arrives as VT_R4 and useVideoBlackLevel, at index 11, as VT_UI2.
TEST(AttributesSetter, CustomGammaSendsTheToneCurveContrastFirst)
{
    ClipAttributes attributes;
    setFieldText(attributes.gamma, std::wstring_view(L"Blackmagic Design Custom"));
    attributes.gammaControls.contrast = 0.7f;
    attributes.gammaControls.useVideoBlackLevel = 2;
    RecordingAttributes sink;
    fillClipProcessingAttributesFromPrefs(&sink, attributes);
    EXPECT_EQ(
        codes(sink.calls),
        (std::vector<uint32_t>{brawFourCC("csgn"), brawFourCC("gamt"), brawFourCC("gace"), brawFourCC("gama"),
                               brawFourCC("tcon"), brawFourCC("tsat"), brawFourCC("tmid"), brawFourCC("thih"),
                               brawFourCC("tsha"), brawFourCC("twit"), brawFourCC("tblk"), brawFourCC("tvbl"),
                               brawFourCC("hlry"), brawFourCC("lutm")}));
    EXPECT_EQ(sink.calls[4].type, VT_R4);
    EXPECT_FLOAT_EQ(static_cast<float>(sink.calls[4].number), 0.7f);
    EXPECT_EQ(sink.calls[11].type, VT_UI2);
    EXPECT_EQ(sink.calls[11].number, 2);
}

// Matching is exact: another name, the same name in lower case or with a trailing space all give
// the six calls without the tone curve.
TEST(AttributesSetter, OtherGammaNamesSkipTheToneCurve)
{
    for (const wchar_t* gamma :
         {L"Blackmagic Design Film", L"blackmagic design custom", L"Blackmagic Design Custom "})
    {
        ClipAttributes attributes;
        setFieldText(attributes.gamma, std::wstring_view(gamma));
        attributes.gamutCompressionEnabled = 2;
        attributes.highlightRecovery = 2;
        RecordingAttributes sink;
        fillClipProcessingAttributesFromPrefs(&sink, attributes);
        ASSERT_EQ(sink.calls.size(), 6u) << gamma;
        EXPECT_EQ(sink.calls[0].number, 4);
        EXPECT_EQ(sink.calls[1].text, L"Blackmagic Design");
        EXPECT_EQ(sink.calls[2].number, 1);
        EXPECT_EQ(sink.calls[3].text, gamma);
        EXPECT_EQ(sink.calls[4].code, brawFourCC("hlry"));
        EXPECT_EQ(sink.calls[4].number, 2);
        EXPECT_EQ(sink.calls[5].text, L"Disabled");
    }
}

class AttributesSetterLogTest : public EngineTest
{
};

TEST_F(AttributesSetterLogTest, RefusedAttributeIsLoggedAndTheRestStillSet)
{
    RecordingAttributes sink;
    sink.refused = brawFourCC("gamt");
    // Default attributes give six calls even though one of them is refused, and the refusal is
    // logged.
    fillClipProcessingAttributesFromPrefs(&sink, ClipAttributes{});
    EXPECT_EQ(sink.calls.size(), 6u);
    EXPECT_TRUE(logHas("Setting Gamut Attribute failed : "));
}

// ISO and color temperature are sent as unsigned 32-bit values, tint as signed 16-bit so -30 keeps
// its sign, and exposure as a float.
TEST(AttributesSetter, FrameAttributesKeepTheirTypesAndSigns)
{
    FrameAttributes attributes;
    attributes.iso = 1600;
    attributes.colorTemp = 3200;
    attributes.tint = -30;
    attributes.exposure = -1.5f;
    RecordingAttributes sink;
    fillFrameProcessingAttributesFromPrefs(&sink, attributes);
    ASSERT_EQ(sink.calls.size(), 4u);
    const struct
    {
        uint32_t code;
        VARTYPE type;
        double value;
    } expected[] = {{brawFourCC("fiso"), VT_UI4, 1600},
                    {brawFourCC("wbkv"), VT_UI4, 3200},
                    {brawFourCC("wbtn"), VT_I2, -30},
                    {brawFourCC("expo"), VT_R4, -1.5}};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(sink.calls[i].code, expected[i].code);
        EXPECT_EQ(sink.calls[i].type, expected[i].type);
        EXPECT_EQ(sink.calls[i].number, expected[i].value);
    }
}
