/*
 * Checks the constants and tone-curve interfaces that the codec exposes. It covers the built-in
 * lists, ISO lists, attribute ranges and tone curves for one camera model, and the constants a
 * clip can declare for its own camera. Declared constants take effect through an opened clip. They
 * replace the built-in ones for that camera only while the clip stays open, and they can mark
 * chosen ranges and lists read-only. List queries follow a two-call pattern: first with a null
 * buffer to learn the count, then with a buffer of that size.
 */
#include "StandIn.h"
#include "braw/clip/ClipWriter.h"
#include "support/TempProfile.h"

#include <gtest/gtest.h>

using namespace corvanta;
using namespace corvanta::test;

namespace
{
class BrawConstants : public TempProfileTest
{
protected:
    void SetUp() override
    {
        TempProfileTest::SetUp();
        // Both interfaces come from the codec itself rather than from a clip, so every query names
        // its camera explicitly.
        ASSERT_EQ(m_codec->QueryInterface(IID_IBlackmagicRawConstants, m_constants.putVoid()), S_OK);
        ASSERT_EQ(m_codec->QueryInterface(IID_IBlackmagicRawToneCurve, m_toneCurve.putVoid()), S_OK);
    }

    // Fetches a text list with the two-call pattern. The first call fills only count; the second
    // fills count VARIANTs, each expected to be VT_BSTR. Each string is copied into a wstring and
    // its VARIANT cleared, because the caller owns the returned values. readOnly is requested but
    // not checked here.
    std::vector<std::wstring> textList(BSTR camera, uint32_t code)
    {
        uint32_t count = 0;
        EXPECT_EQ(m_constants->GetClipProcessingAttributeList(camera, code, nullptr, &count, nullptr), S_OK);
        std::vector<VARIANT> values(count);
        bool readOnly = true;
        EXPECT_EQ(m_constants->GetClipProcessingAttributeList(camera, code, values.data(), &count, &readOnly),
                  S_OK);
        std::vector<std::wstring> texts;
        for (VARIANT& v : values)
        {
            EXPECT_EQ(v.vt, VT_BSTR);
            texts.emplace_back(v.bstrVal);
            VariantClear(&v);
        }
        return texts;
    }

    ComPtr<IBlackmagicRaw> m_codec = StandIn::instance().codec();
    ComPtr<IBlackmagicRawConstants> m_constants;
    ComPtr<IBlackmagicRawToneCurve> m_toneCurve;
    // A camera the built-in constants cover. Tests with their own camera names rely on
    // clip-declared constants instead.
    com::UniqueBstr m_camera{L"Blackmagic Pocket Cinema Camera 6K"};
};
} // namespace

TEST_F(BrawConstants, ListsStayWithinTheEngineLimits)
{
    uint32_t count = 0;
    ASSERT_EQ(m_constants->GetClipProcessingAttributeList(m_camera.get(),
                                                          blackmagicRawClipProcessingAttributeColorScienceGen,
                                                          nullptr, &count, nullptr),
              S_OK);
    // This camera has two colour science generations, returned as VT_UI2 values 4 and 5.
    EXPECT_EQ(count, 2u);
    std::vector<VARIANT> versions(count);
    ASSERT_EQ(m_constants->GetClipProcessingAttributeList(m_camera.get(),
                                                          blackmagicRawClipProcessingAttributeColorScienceGen,
                                                          versions.data(), &count, nullptr),
              S_OK);
    EXPECT_EQ(versions[0].vt, VT_UI2);
    EXPECT_EQ(versions[0].uiVal, 4);
    EXPECT_EQ(versions[1].uiVal, 5);
    const auto gamuts = textList(m_camera.get(), blackmagicRawClipProcessingAttributeGamut);
    const auto gammas = textList(m_camera.get(), blackmagicRawClipProcessingAttributeGamma);
    EXPECT_EQ(gamuts.size(), 13u);
    EXPECT_EQ(gamuts.front(), L"Blackmagic Design");
    EXPECT_EQ(gammas.size(), 14u);
    EXPECT_EQ(gammas.back(), L"DaVinci Intermediate");

    // A one-slot buffer for the 13-entry gamut list is refused with E_INVALIDARG.
    uint32_t one = 1;
    VARIANT tooSmall[1];
    EXPECT_EQ(m_constants->GetClipProcessingAttributeList(
                  m_camera.get(), blackmagicRawClipProcessingAttributeGamut, tooSmall, &one, nullptr),
              E_INVALIDARG);
}

TEST_F(BrawConstants, IsoListFollowsTheAnalogGain)
{
    struct Case
    {
        float gain;
        bool constant;
        uint32_t first;
        uint32_t last;
    };
    // Each case gives the analog gain, whether the constant-gain list is wanted, and the expected
    // first and last ISO. Gain 2 doubles both ends of the gain-1 list: 100 becomes 200 and 3200
    // becomes 6400. The constant list instead spans 100 to 25600.
    for (const Case& c : {Case{1, true, 100, 25600}, Case{1, false, 100, 3200}, Case{2, false, 200, 6400}})
    {
        uint32_t count = 0;
        ASSERT_EQ(m_constants->GetISOListForAnalogGain(m_camera.get(), c.gain, c.constant, nullptr, &count,
                                                       nullptr),
                  S_OK);
        ASSERT_GT(count, 0u);
        // Built-in lists hold at most 30 entries. The declared-constants test below goes past that
        // with 31.
        EXPECT_LE(count, 30u);
        std::vector<uint32_t> isos(count);
        // readOnly starts true, so the EXPECT_FALSE proves the built-in ISO list reports itself
        // writable.
        bool readOnly = true;
        ASSERT_EQ(m_constants->GetISOListForAnalogGain(m_camera.get(), c.gain, c.constant, isos.data(),
                                                       &count, &readOnly),
                  S_OK);
        EXPECT_EQ(isos.front(), c.first);
        EXPECT_EQ(isos.back(), c.last);
        EXPECT_FALSE(readOnly);
    }
}

TEST_F(BrawConstants, RangesEqualTheUsualBounds)
{
    struct Case
    {
        uint32_t code;
        bool frame;
        VARTYPE vt;
        double low;
        double high;
    };
    // Each row gives an attribute code, whether it is a frame or a clip attribute, the VARIANT
    // type of its bounds, and the bounds themselves.
    const Case cases[] = {
        {blackmagicRawClipProcessingAttributeToneCurveContrast, false, VT_R4, 0.002f, 1.998f},
        {blackmagicRawClipProcessingAttributeToneCurveSaturation, false, VT_R4, 0, 4},
        {blackmagicRawClipProcessingAttributeToneCurveMidpoint, false, VT_R4, 0, 1},
        {blackmagicRawClipProcessingAttributeToneCurveHighlights, false, VT_R4, 0, 1.998f},
        {blackmagicRawClipProcessingAttributeToneCurveShadows, false, VT_R4, 0.002f, 2},
        {blackmagicRawClipProcessingAttributeToneCurveWhiteLevel, false, VT_R4, 0, 2},
        {blackmagicRawClipProcessingAttributeToneCurveBlackLevel, false, VT_R4, -1, 1},
        {blackmagicRawFrameProcessingAttributeWhiteBalanceKelvin, true, VT_UI4, 2000, 50000},
        {blackmagicRawFrameProcessingAttributeWhiteBalanceTint, true, VT_I2, -150, 150},
        {blackmagicRawFrameProcessingAttributeExposure, true, VT_R4, -5, 5},
    };
    for (const Case& c : cases)
    {
        com::UniqueVariant low, high;
        bool readOnly = true;
        const HRESULT hr = c.frame ? m_constants->GetFrameProcessingAttributeRange(
                                         m_camera.get(), c.code, low.get(), high.get(), &readOnly)
                                   : m_constants->GetClipProcessingAttributeRange(
                                         m_camera.get(), c.code, low.get(), high.get(), &readOnly);
        ASSERT_EQ(hr, S_OK);
        ASSERT_EQ(low->vt, c.vt);
        // Reads the union member that matches the VARIANT's type. VT_UI4 falls through to uintVal.
        const auto value = [](const VARIANT& v)
        { return v.vt == VT_R4 ? double(v.fltVal) : (v.vt == VT_I2 ? double(v.iVal) : double(v.uintVal)); };
        // Float bounds are compared after rounding the expected value through float. For example,
        // 1.998 stored as a float and widened back is not the double 1.998, and EXPECT_EQ is
        // exact.
        EXPECT_EQ(value(*low), c.vt == VT_R4 ? double(float(c.low)) : c.low);
        EXPECT_EQ(value(*high), c.vt == VT_R4 ? double(float(c.high)) : c.high);
    }
}

TEST_F(BrawConstants, ToneCurvesPerGammaAndColourScience)
{
    float v[7] = {};
    // videoBlack starts at 9, a value neither successful call is expected to produce, so each
    // check sees what GetToneCurve wrote.
    uint16_t videoBlack = 9;
    com::UniqueBstr film(L"Blackmagic Design Film");
    com::UniqueBstr video(L"Blackmagic Design Video");
    com::UniqueBstr unknown(L"Sepia");
    // Film gamma under colour science 5 gives contrast 1.0 and video black 0. Video gamma under
    // colour science 4 must give a different contrast, with video black 1.
    ASSERT_EQ(m_toneCurve->GetToneCurve(m_camera.get(), film.get(), 5, &v[0], &v[1], &v[2], &v[3], &v[4],
                                        &v[5], &v[6], &videoBlack),
              S_OK);
    EXPECT_FLOAT_EQ(v[0], 1.0f);
    EXPECT_EQ(videoBlack, 0);
    const float filmContrast = v[0];
    ASSERT_EQ(m_toneCurve->GetToneCurve(m_camera.get(), video.get(), 4, &v[0], &v[1], &v[2], &v[3], &v[4],
                                        &v[5], &v[6], &videoBlack),
              S_OK);
    EXPECT_NE(v[0], filmContrast);
    EXPECT_EQ(videoBlack, 1);
    // An unknown gamma name, and generation 3 (outside the list of 4 and 5), are both rejected
    // with E_INVALIDARG.
    EXPECT_EQ(m_toneCurve->GetToneCurve(m_camera.get(), unknown.get(), 5, &v[0], &v[1], &v[2], &v[3], &v[4],
                                        &v[5], &v[6], &videoBlack),
              E_INVALIDARG);
    EXPECT_EQ(m_toneCurve->GetToneCurve(m_camera.get(), film.get(), 3, &v[0], &v[1], &v[2], &v[3], &v[4],
                                        &v[5], &v[6], &videoBlack),
              E_INVALIDARG);
}

TEST_F(BrawConstants, ClipDeclaredConstantsReplaceTheBuiltInOnes)
{
    auto d = braw::makeClipDescription(64, 36, 24, 1);
    d.cameraType = "Test Camera Wide Lists";
    braw::CameraConstants k;
    k.colorScienceVersions = {4, 5, 6};
    k.gamuts = {"Blackmagic Design"};
    k.gammas = {"Blackmagic Design Film"};
    // 31 ISO entries is one more than the 30 the built-in lists stay within, and all 31 are
    // reported back.
    k.isoList.assign(31, 800);
    // tcon sets the contrast range. Its low end of 0.001 is below the built-in 0.002, so reading
    // 0.001 back shows the declared range took over.
    k.ranges["tcon"] = {0.001, 1.998};
    // The entry names a method and a gamma, and GetToneCurve for that gamma then returns E_FAIL.
    k.failingCalls = {"GetToneCurve:Blackmagic Design Film"};
    d.constants = k;
    // The constants apply through the opened clip, which stays alive until the test ends.
    auto clip = openClip(m_codec.get(), writeClip(profile(), "c.braw", d));
    ASSERT_TRUE(clip);
    com::UniqueBstr camera(L"Test Camera Wide Lists");
    uint32_t count = 0;
    ASSERT_EQ(m_constants->GetClipProcessingAttributeList(camera.get(),
                                                          blackmagicRawClipProcessingAttributeColorScienceGen,
                                                          nullptr, &count, nullptr),
              S_OK);
    EXPECT_EQ(count, 3u);
    ASSERT_EQ(m_constants->GetISOListForAnalogGain(camera.get(), 1, true, nullptr, &count, nullptr), S_OK);
    EXPECT_EQ(count, 31u);
    com::UniqueVariant low, high;
    ASSERT_EQ(m_constants->GetClipProcessingAttributeRange(
                  camera.get(), blackmagicRawClipProcessingAttributeToneCurveContrast, low.get(), high.get(),
                  nullptr),
              S_OK);
    EXPECT_FLOAT_EQ(low->fltVal, 0.001f);
    float v[7];
    uint16_t videoBlack = 0;
    com::UniqueBstr film(L"Blackmagic Design Film");
    EXPECT_EQ(m_toneCurve->GetToneCurve(camera.get(), film.get(), 5, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                                        &v[6], &videoBlack),
              E_FAIL);
}

// A clip's declared constants hold while it is open: a later clip of the same camera with its own constants
// takes over until it goes, and once both are gone the camera has the built-in constants again.
TEST_F(BrawConstants, DeclaredConstantsLastOnlyWhileTheirClipIsOpen)
{
    const auto colorSciences = [&](BSTR camera)
    {
        uint32_t count = 0;
        EXPECT_EQ(m_constants->GetClipProcessingAttributeList(
                      camera, blackmagicRawClipProcessingAttributeColorScienceGen, nullptr, &count, nullptr),
                  S_OK);
        return count;
    };
    com::UniqueBstr camera(L"Test Camera Scoped");
    // Counted before any clip of this camera opens, so this is the built-in answer the last check
    // returns to.
    const uint32_t builtIn = colorSciences(camera.get());
    auto d = braw::makeClipDescription(64, 36, 24, 1);
    d.cameraType = "Test Camera Scoped";
    d.constants.emplace();
    d.constants->colorScienceVersions = {1};
    auto first = openClip(m_codec.get(), writeClip(profile(), "first.braw", d));
    ASSERT_TRUE(first);
    EXPECT_EQ(colorSciences(camera.get()), 1u);
    // The same description is reused with a longer list, so the two clips differ only in their
    // declared constants and file name.
    d.constants->colorScienceVersions = {1, 2, 3};
    auto second = openClip(m_codec.get(), writeClip(profile(), "second.braw", d));
    ASSERT_TRUE(second);
    EXPECT_EQ(colorSciences(camera.get()), 3u);
    // Closing the newer clip brings back the older clip's list, not the built-in one.
    second.reset();
    EXPECT_EQ(colorSciences(camera.get()), 1u);
    first.reset();
    EXPECT_EQ(colorSciences(camera.get()), builtIn);
}

// A clip may declare read-only ranges and lists for its camera; the others stay writable.
TEST_F(BrawConstants, DeclaredReadOnlyRangesAndLists)
{
    auto d = braw::makeClipDescription(64, 36, 24, 1);
    d.cameraType = "Test Camera Read Only";
    d.constants.emplace();
    // The test expects wbkv to make the kelvin range read-only, fiso the ISO list, and gamt the
    // gamut list. Tint and gamma are not named, so they stay writable.
    d.constants->readOnly = {"wbkv", "fiso", "gamt"};
    auto clip = openClip(m_codec.get(), writeClip(profile(), "ro.braw", d));
    ASSERT_TRUE(clip);
    com::UniqueBstr camera(L"Test Camera Read Only");
    const auto range = [&](uint32_t code)
    {
        com::UniqueVariant low, high;
        // readOnly starts false in both helpers, so a true result can only come from the call.
        bool readOnly = false;
        EXPECT_EQ(m_constants->GetFrameProcessingAttributeRange(camera.get(), code, low.get(), high.get(),
                                                                &readOnly),
                  S_OK);
        return readOnly;
    };
    const auto list = [&](uint32_t code)
    {
        uint32_t count = 0;
        bool readOnly = false;
        EXPECT_EQ(m_constants->GetClipProcessingAttributeList(camera.get(), code, nullptr, &count, &readOnly),
                  S_OK);
        return readOnly;
    };
    EXPECT_TRUE(range(blackmagicRawFrameProcessingAttributeWhiteBalanceKelvin));
    EXPECT_FALSE(range(blackmagicRawFrameProcessingAttributeWhiteBalanceTint));
    EXPECT_TRUE(list(blackmagicRawClipProcessingAttributeGamut));
    EXPECT_FALSE(list(blackmagicRawClipProcessingAttributeGamma));
    uint32_t count = 0;
    bool isoReadOnly = false;
    ASSERT_EQ(m_constants->GetISOListForAnalogGain(camera.get(), 1, true, nullptr, &count, &isoReadOnly),
              S_OK);
    EXPECT_TRUE(isoReadOnly);
    EXPECT_GT(count, 0u);
}
