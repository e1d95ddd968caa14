/*
 * Decodes frames of a synthetic colour-chart clip and checks the pixels. It covers scale and flip,
 * every output resource format, and how frame attributes, clip attributes, embedded LUTs and
 * sidecar files change the colour of chosen patches. The fixture writes and opens a 256×144,
 * three-frame clip in Linear gamma. decode() reads frame 0 through decodeFrame, with an optional
 * DecodeRequest that carries the scale, format, clip attributes or a frame-setup callback.
 * Expected colours come from SyntheticScene, whose patch rectangles give the centres that the
 * tests read back.
 */
#include "StandIn.h"
#include "braw/clip/ClipWriter.h"
#include "braw/clip/SyntheticScene.h"
#include "support/TempProfile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using namespace corvanta;
using namespace corvanta::test;

namespace
{
// 256×144 halves cleanly down to 32×18 at the eighth scale.
constexpr uint32_t kWidth = 256;
constexpr uint32_t kHeight = 144;
constexpr uint32_t kGreyPatch = 20;
constexpr uint32_t kBrightOrangePatch = 17;
constexpr uint32_t kRedPatch = 14;

struct Rgb
{
    float r, g, b;
};

class BrawDecode : public TempProfileTest
{
protected:
    void SetUp() override
    {
        TempProfileTest::SetUp();
        auto d = braw::makeClipDescription(kWidth, kHeight, 24, 3);
        // With Linear gamma, the default decode returns the scene colours directly, up to
        // quantisation, which the scale test relies on.
        d.clip.gamma = "Linear";
        m_path = writeClip(profile(), "scene.braw", d);
        m_clip = openClip(m_codec.get(), m_path);
        ASSERT_TRUE(m_clip);
    }

    DecodedImage decode(DecodeRequest request = {})
    {
        return decodeFrame(m_codec.get(), m_clip.get(), 0, request);
    }

    // The colour at the centre of a chart patch, read from an RGB float image.
    static Rgb patchCentre(const DecodedImage& image, uint32_t patch, uint32_t divisor = 1)
    {
        // The rectangle is in full-size coordinates, so its centre is divided by the scale
        // divisor. For example, a centre at (100, 50) at quarter scale reads pixel (25, 12).
        const braw::Rect r = braw::SyntheticScene(kWidth, kHeight).patchRect(patch);
        const uint32_t x = (r.x0 + r.x1) / 2 / divisor;
        const uint32_t y = (r.y0 + r.y1) / 2 / divisor;
        const std::vector<float> v = floatsOf(image);
        // The index assumes three floats per pixel in row-major order, so the image must be RGB
        // float.
        const size_t i = (static_cast<size_t>(y) * image.width + x) * 3;
        return {v[i], v[i + 1], v[i + 2]};
    }

    ComPtr<IBlackmagicRawClipProcessingAttributes> clipAttributes(uint32_t code, VARIANT value)
    {
        ComPtr<IBlackmagicRawClipProcessingAttributes> attributes;
        // The attributes are a clone, so changes reach only decodes given this object. Later plain
        // decode() calls still show the clip's own settings.
        EXPECT_EQ(m_clip->CloneClipProcessingAttributes(attributes.put()), S_OK);
        EXPECT_EQ(attributes->SetClipAttribute(code, &value), S_OK);
        // Setters copy; the caller keeps and frees its own value.
        VariantClear(&value);
        return attributes;
    }

    ComPtr<IBlackmagicRaw> m_codec = StandIn::instance().codec();
    std::filesystem::path m_path;
    ComPtr<IBlackmagicRawClip> m_clip;
};

VARIANT textValue(const wchar_t* text)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text);
    return v;
}

// Stores n in the union member for vt. Any type other than VT_R4, VT_I2 and VT_UI2, such as
// VT_UI4, goes to uintVal.
VARIANT numberValue(VARTYPE vt, double n)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    if (vt == VT_R4)
        v.fltVal = static_cast<float>(n);
    else if (vt == VT_I2)
        v.iVal = static_cast<int16_t>(n);
    else if (vt == VT_UI2)
        v.uiVal = static_cast<uint16_t>(n);
    else
        v.uintVal = static_cast<uint32_t>(n);
    return v;
}

DecodeRequest withFrameAttribute(uint32_t code, VARIANT value)
{
    DecodeRequest request;
    // The lambda keeps its own copy of the VARIANT. It is mutable because SetFrameAttribute takes
    // a non-const pointer, and the request hands it the frame's attributes.
    request.frameSetup = [code, value](IBlackmagicRawFrameProcessingAttributes* a) mutable
    { EXPECT_EQ(a->SetFrameAttribute(code, &value), S_OK); };
    return request;
}

// Rounds to 12-bit steps between 0 and 1. For example, 0.5 × 4095 = 2047.5 rounds to 2048, giving
// 2048 / 4095 ≈ 0.50012.
float quantised(float v)
{
    return std::round(v * 4095.0f) / 4095.0f;
}
} // namespace

TEST_F(BrawDecode, EveryScaleShowsTheChartUprightAndUpsideDown)
{
    const BlackmagicRawResolutionScale scales[] = {
        blackmagicRawResolutionScaleFull, blackmagicRawResolutionScaleHalf,
        blackmagicRawResolutionScaleQuarter, blackmagicRawResolutionScaleEighth};
    for (uint32_t s = 0; s < 4; ++s)
    {
        // Scale s shrinks each side by 2 to the power s: 1, 2, 4 and 8.
        const uint32_t divisor = 1u << s;
        const DecodedImage image = decode({.scale = scales[s]});
        // The byte-swapped scale code asks for the same scale upside down.
        const DecodedImage flipped = decode({.scale = __builtin_bswap32(scales[s])});
        ASSERT_EQ(image.processResult, S_OK);
        ASSERT_EQ(image.width, kWidth / divisor);
        ASSERT_EQ(image.height, kHeight / divisor);
        // The default output is three 4-byte floats per pixel.
        EXPECT_EQ(image.sizeBytes, image.width * image.height * 12);
        for (uint32_t patch = 0; patch < 24; ++patch)
        {
            const braw::Rgb scene = braw::SyntheticScene::patchColour(patch);
            const Rgb got = patchCentre(image, patch, divisor);
            // Red is capped at 1 before quantising, while green and blue are compared as they are.
            EXPECT_NEAR(got.r, quantised(std::min(scene.r, 1.0f)), 1e-5)
                << "patch " << patch << " scale " << divisor;
            EXPECT_NEAR(got.g, quantised(scene.g), 1e-5) << "patch " << patch << " scale " << divisor;
            EXPECT_NEAR(got.b, quantised(scene.b), 1e-5) << "patch " << patch << " scale " << divisor;
        }
        // Each flipped row must equal the mirrored upright row byte for byte. The flip therefore
        // reverses the row order and leaves the pixels within each row in place.
        const size_t row = static_cast<size_t>(image.width) * 12;
        for (uint32_t y = 0; y < image.height; ++y)
        {
            ASSERT_EQ(std::memcmp(image.bytes.data() + y * row,
                                  flipped.bytes.data() + (image.height - 1 - y) * row, row),
                      0)
                << "row " << y << " scale " << divisor;
        }
    }
}

TEST_F(BrawDecode, EveryResourceFormatHoldsTheSamePixels)
{
    struct Format
    {
        BlackmagicRawResourceFormat code;
        uint32_t bytesPerPixel;
        int order[4]; // source channel per stored component: 0 R, 1 G, 2 B, 3 alpha
        bool planar;
        int kind; // 0 u8, 1 u16, 2 f32
    };
    // Each format gives its bytes per pixel, the source channel of each stored component, its
    // layout and its sample kind. The BGR orders swap R and B, and −1 marks a missing alpha.
    const Format formats[] = {
        {blackmagicRawResourceFormatRGBAU8, 4, {0, 1, 2, 3}, false, 0},
        {blackmagicRawResourceFormatBGRAU8, 4, {2, 1, 0, 3}, false, 0},
        {blackmagicRawResourceFormatRGBU16, 6, {0, 1, 2, -1}, false, 1},
        {blackmagicRawResourceFormatRGBAU16, 8, {0, 1, 2, 3}, false, 1},
        {blackmagicRawResourceFormatBGRAU16, 8, {2, 1, 0, 3}, false, 1},
        {blackmagicRawResourceFormatRGBU16Planar, 6, {0, 1, 2, -1}, true, 1},
        {blackmagicRawResourceFormatRGBF32, 12, {0, 1, 2, -1}, false, 2},
        {blackmagicRawResourceFormatRGBF32Planar, 12, {0, 1, 2, -1}, true, 2},
        {blackmagicRawResourceFormatBGRAF32, 16, {2, 1, 0, 3}, false, 2},
    };
    // The half-scale float decode is the reference that every format must reproduce. At 128×72
    // there are 9216 pixels.
    const DecodedImage reference = decode({.scale = blackmagicRawResolutionScaleHalf});
    const std::vector<float> rgb = floatsOf(reference);
    const size_t pixels = static_cast<size_t>(reference.width) * reference.height;
    for (const Format& f : formats)
    {
        const DecodedImage image = decode({.scale = blackmagicRawResolutionScaleHalf, .format = f.code});
        ASSERT_EQ(image.processResult, S_OK);
        EXPECT_EQ(image.format, f.code);
        EXPECT_EQ(image.type, blackmagicRawResourceTypeBufferCPU);
        ASSERT_EQ(image.sizeBytes, pixels * f.bytesPerPixel);
        // Alpha is present only when the fourth stored component is marked 3.
        const int components = f.order[3] == 3 ? 4 : 3;
        const int componentBytes = f.kind == 0 ? 1 : (f.kind == 1 ? 2 : 4);
        for (size_t p = 0; p < pixels; ++p)
        {
            for (int c = 0; c < components; ++c)
            {
                // Planar data keeps each component in its own plane of pixels entries; interleaved
                // data keeps a pixel's components together. For example, green of pixel 10 in
                // RGBU16Planar sits at (1 × 9216 + 10) × 2 = 18452 bytes.
                const size_t at =
                    f.planar ? (c * pixels + p) * componentBytes : (p * components + c) * componentBytes;
                // Alpha must come out as 1.0.
                const float source = f.order[c] == 3 ? 1.0f : rgb[p * 3 + f.order[c]];
                double stored = 0;
                if (f.kind == 0)
                    stored = image.bytes[at] / 255.0;
                else if (f.kind == 1)
                    stored = (image.bytes[at] | (image.bytes[at + 1] << 8)) / 65535.0;
                else
                {
                    float v;
                    std::memcpy(&v, image.bytes.data() + at, 4);
                    stored = v;
                }
                // Integer formats may differ by half a step of their scale. Float formats must
                // match exactly, apart from 1e-7 of slack. In both cases the reference is first
                // clamped to 0..1.
                const double tolerance = f.kind == 0 ? 0.5 / 255 : (f.kind == 1 ? 0.5 / 65535 : 0);
                ASSERT_NEAR(stored, std::clamp(source, 0.0f, 1.0f), tolerance + 1e-7)
                    << "format " << f.code << " pixel " << p << " c " << c;
            }
        }
    }
}

TEST_F(BrawDecode, FrameSettingsMovePixelsTheExpectedWay)
{
    // Each reading is taken at the grey patch centre, with one frame attribute changed from the
    // clip's own.
    const Rgb base = patchCentre(decode(), kGreyPatch);
    const Rgb iso = patchCentre(
        decode(withFrameAttribute(blackmagicRawFrameProcessingAttributeISO, numberValue(VT_UI4, 1600))),
        kGreyPatch);
    const Rgb brighter = patchCentre(
        decode(withFrameAttribute(blackmagicRawFrameProcessingAttributeExposure, numberValue(VT_R4, 1))),
        kGreyPatch);
    const Rgb darker = patchCentre(
        decode(withFrameAttribute(blackmagicRawFrameProcessingAttributeExposure, numberValue(VT_R4, -1))),
        kGreyPatch);
    const Rgb warm =
        patchCentre(decode(withFrameAttribute(blackmagicRawFrameProcessingAttributeWhiteBalanceKelvin,
                                              numberValue(VT_UI4, 8000))),
                    kGreyPatch);
    const Rgb magenta =
        patchCentre(decode(withFrameAttribute(blackmagicRawFrameProcessingAttributeWhiteBalanceTint,
                                              numberValue(VT_I2, 60))),
                    kGreyPatch);
    // ISO 1600 is expected to double the grey just as +1 exposure does, and −1 exposure halves it.
    EXPECT_NEAR(iso.g, 2 * base.g, 1e-5);
    EXPECT_NEAR(brighter.g, 2 * base.g, 1e-5);
    EXPECT_NEAR(darker.g, base.g / 2, 1e-5);
    // 8000 K warms the grey, raising red and lowering blue. A tint of 60 lowers green and leaves
    // red within 1e-6.
    EXPECT_GT(warm.r, base.r);
    EXPECT_LT(warm.b, base.b);
    EXPECT_LT(magenta.g, base.g);
    EXPECT_NEAR(magenta.r, base.r, 1e-6);
}

TEST_F(BrawDecode, ClipSettingsMovePixelsTheExpectedWay)
{
    const Rgb linear = patchCentre(decode(), kGreyPatch);
    const auto video =
        clipAttributes(blackmagicRawClipProcessingAttributeGamma, textValue(L"Blackmagic Design Video"));
    // Video gamma lifts the linear grey.
    EXPECT_GT(patchCentre(decode({.clipAttributes = video.get()}), kGreyPatch).g, linear.g);

    const auto custom =
        clipAttributes(blackmagicRawClipProcessingAttributeGamma, textValue(L"Blackmagic Design Custom"));
    // Patch 22's green under the custom gamma is the baseline that contrast 1.9 must lower.
    const float customGrey = patchCentre(decode({.clipAttributes = custom.get()}), 22).g;
    VARIANT contrast = numberValue(VT_R4, 1.9);
    // The contrast is set on the same custom attributes object after its first decode, and the
    // next decode sees the change.
    ASSERT_EQ(custom->SetClipAttribute(blackmagicRawClipProcessingAttributeToneCurveContrast, &contrast),
              S_OK);
    EXPECT_LT(patchCentre(decode({.clipAttributes = custom.get()}), 22).g, customGrey);

    const Rgb red = patchCentre(decode(), kRedPatch);
    // Rec.2020 lowers the red patch's red channel.
    const auto wide = clipAttributes(blackmagicRawClipProcessingAttributeGamut, textValue(L"Rec.2020"));
    EXPECT_LT(patchCentre(decode({.clipAttributes = wide.get()}), kRedPatch).r, red.r);

    DecodeRequest overexposed =
        withFrameAttribute(blackmagicRawFrameProcessingAttributeExposure, numberValue(VT_R4, 1));
    // +1 exposure drives the bright orange patch's green to exactly 1.0. With highlight recovery
    // on, green comes back to about 0.6 while red stays at 1.
    const Rgb clipped = patchCentre(decode(overexposed), kBrightOrangePatch);
    const auto recovery =
        clipAttributes(blackmagicRawClipProcessingAttributeHighlightRecovery, numberValue(VT_UI2, 1));
    // The request keeps its exposure setup and gains the recovery attributes, so recovery is the
    // only difference between the two decodes.
    overexposed.clipAttributes = recovery.get();
    const Rgb recovered = patchCentre(decode(overexposed), kBrightOrangePatch);
    EXPECT_FLOAT_EQ(clipped.g, 1.0f);
    EXPECT_NEAR(recovered.g, 0.6f, 1e-3);
    EXPECT_NEAR(recovered.r, 1.0f, 1e-6);
}

TEST_F(BrawDecode, EmbeddedLutIsAppliedOnlyWhenChosen)
{
    auto d = braw::makeClipDescription(kWidth, kHeight, 24, 1);
    d.clip.gamma = "Linear";
    // A 2×2×2 LUT has 8 entries of three values, 24 numbers in all. The entries are the cube's
    // corners inverted, which is why the grey check expects 1 − x.
    braw::Lut3D lut{"invert", 2, {1, 1, 1, 0, 1, 1, 1, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0}};
    d.embeddedLut = lut;
    // Replaces the fixture's clip, so decode() reads this one.
    m_clip = openClip(m_codec.get(), writeClip(profile(), "lut.braw", d));
    // Without Embedded chosen as the LUT mode, this decode is the baseline the inverted grey is
    // measured against.
    const Rgb plain = patchCentre(decode(), kGreyPatch);
    const auto embedded =
        clipAttributes(blackmagicRawClipProcessingAttributePost3DLUTMode, textValue(L"Embedded"));
    const Rgb inverted = patchCentre(decode({.clipAttributes = embedded.get()}), kGreyPatch);
    EXPECT_NEAR(inverted.g, 1.0f - plain.g, 1e-5);
    com::UniqueVariant name;
    ASSERT_EQ(
        embedded->GetClipAttribute(blackmagicRawClipProcessingAttributeEmbeddedPost3DLUTName, name.get()),
        S_OK);
    EXPECT_STREQ(name->bstrVal, L"invert");
    // This clip has no sidecar LUT, so asking for the sidecar LUT name fails with E_FAIL.
    EXPECT_EQ(
        embedded->GetClipAttribute(blackmagicRawClipProcessingAttributeSidecarPost3DLUTName, name.get()),
        E_FAIL);
}

// A sidecar written or damaged while the clip is open takes effect at the clip's reload of it, for the frames
// read from then on; a damaged one is refused and changes nothing.
TEST_F(BrawDecode, SidecarReloadAppliesToLaterReads)
{
    const float opened = patchCentre(decode(), kGreyPatch).g;
    // The sidecar sets ISO 1600 from 00:00:00:00 onward, with exposure 0.
    writeFile(profile() / "scene.sidecar", R"({"iso": {"00:00:00:00": 1600}, "exposure": 0})");
    EXPECT_FLOAT_EQ(patchCentre(decode(), kGreyPatch).g, opened);
    ASSERT_EQ(m_clip->ReloadSidecarFile(), S_OK);
    bool attached = false;
    ASSERT_EQ(m_clip->GetSidecarFileAttached(&attached), S_OK);
    EXPECT_TRUE(attached);
    const float reloaded = patchCentre(decode(), kGreyPatch).g;
    // The reloaded grey must be more than 1.5 times the opened grey.
    EXPECT_GT(reloaded, opened * 1.5f);
    // The JSON is cut short, so the reload fails and the ISO 1600 values stay in force.
    writeFile(profile() / "scene.sidecar", R"({"iso": )");
    EXPECT_EQ(m_clip->ReloadSidecarFile(), E_FAIL);
    EXPECT_FLOAT_EQ(patchCentre(decode(), kGreyPatch).g, reloaded);
    // Removing the file and reloading brings back the values the clip opened with.
    std::filesystem::remove(profile() / "scene.sidecar");
    ASSERT_EQ(m_clip->ReloadSidecarFile(), S_OK);
    EXPECT_FLOAT_EQ(patchCentre(decode(), kGreyPatch).g, opened);
}

TEST_F(BrawDecode, SidecarValuesApplyWhenTheClipOpens)
{
    // Written before the clip opens. It holds ISO, viewing gamma, highlight recovery, and a
    // Sidecar LUT mode with eight lines of inverting 2×2×2 LUT data.
    writeFile(profile() / "scene.sidecar",
              R"({"iso": {"00:00:00:00": 1600}, "viewing_gamma": "Blackmagic Design Video",
                  "highlight_recovery": 1, "post_3dlut_mode": "Sidecar",
                  "post_3dlut_sidecar_data": "1 1 1\n0 1 1\n1 0 1\n0 0 1\n1 1 0\n0 1 0\n1 0 0\n0 0 0"})");
    // A new clip object is opened on the same file now that the sidecar exists. The fixture's
    // m_clip was opened before the sidecar was written.
    const auto clip = openClip(m_codec.get(), m_path);
    bool attached = false;
    ASSERT_EQ(clip->GetSidecarFileAttached(&attached), S_OK);
    EXPECT_TRUE(attached);
    ComPtr<IBlackmagicRawClipProcessingAttributes> attributes;
    ASSERT_EQ(clip->CloneClipProcessingAttributes(attributes.put()), S_OK);
    com::UniqueVariant gamma, recovery, lutName;
    ASSERT_EQ(attributes->GetClipAttribute(blackmagicRawClipProcessingAttributeGamma, gamma.get()), S_OK);
    ASSERT_EQ(
        attributes->GetClipAttribute(blackmagicRawClipProcessingAttributeHighlightRecovery, recovery.get()),
        S_OK);
    ASSERT_EQ(
        attributes->GetClipAttribute(blackmagicRawClipProcessingAttributeSidecarPost3DLUTName, lutName.get()),
        S_OK);
    EXPECT_STREQ(gamma->bstrVal, L"Blackmagic Design Video");
    EXPECT_EQ(recovery->uiVal, 1);

    DecodedImage image;
    RecordingCallback callback;
    // This decode runs by hand: set the codec callback, create a read job for frame 0, submit it,
    // and flush so the image is recorded before it is read.
    IBlackmagicRawJob* job = nullptr;
    ASSERT_EQ(m_codec->SetCallback(&callback), S_OK);
    ASSERT_EQ(clip->CreateJobReadFrame(0, &job), S_OK);
    ASSERT_EQ(job->Submit(), S_OK);
    ASSERT_EQ(m_codec->FlushJobs(), S_OK);
    image = callback.images().at(0);
    const float withSidecar = patchCentre(image, kGreyPatch).g;
    // ISO 1600 doubles the grey, the video gamma lifts it, the sidecar LUT inverts it.
    const float grey = quantised(braw::SyntheticScene::patchColour(kGreyPatch).g) * 2;
    // The video gamma is the curve 1.099 × x^0.45 − 0.099, and the LUT's 1 − x is applied to its
    // result.
    EXPECT_NEAR(withSidecar, 1.0f - (1.099f * std::pow(grey, 0.45f) - 0.099f), 1e-4);
}
