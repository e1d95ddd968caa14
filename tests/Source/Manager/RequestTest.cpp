/*
 * Checks the request's own rules without running a decode. setScaleAndDimensions picks a decode
 * resolution and a residual scale from the host's factors. setup decides whether import is
 * enabled, isSameRequest decides which settings make a queued job match, and pixelFormatName names
 * the formats. clipOf gives a clip with four resolutions from full down to an eighth, and the two
 * local subclasses fill a request the way the layer effect and the importer do.
 */
#include "Clip.h"
#include "EngineTestSupport.h"
#include "RecordText.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

using namespace corvanta::test;
using corvanta::records::setFieldText;

namespace
{
std::unique_ptr<dnBRAW_Clip> clipOf(uint32_t width, uint32_t height)
{
    auto clip = std::make_unique<dnBRAW_Clip>(0, L"/clip.braw");
    clip->m_width = width;
    clip->m_height = height;
    // The sizes come from integer halving, so 6144x3240 lists 3072x1620, 1536x810 and 768x405,
    // largest first.
    clip->m_resolutions = {{width, height, blackmagicRawResolutionScaleFull},
                           {width / 2, height / 2, blackmagicRawResolutionScaleHalf},
                           {width / 4, height / 4, blackmagicRawResolutionScaleQuarter},
                           {width / 8, height / 8, blackmagicRawResolutionScaleEighth}};
    return clip;
}

DownsampleFactor factor(float value)
{
    // Only the first member is set. When it is zero, value() is the second member over the third
    // instead (see DownsampleFactorRule).
    return DownsampleFactor{value, 0, 0};
}

// The layer effect's request: reduction factors from the host's downsampling, then the settings copied in.
class LayerRoleRequest : public dnBRAW_Request
{
public:
    LayerRoleRequest() : dnBRAW_Request(true) {}
    void setupForRender(const dnBRAW_Clip& clip, int32_t downsampleNum, uint32_t downsampleDen,
                        const SharedPrefs& prefs, uint64_t frame)
    {
        // The host's numerator goes in the third member and the denominator in the second, so
        // value() is den/num. Downsampling by 1/2 gives a factor of 2, which picks the half
        // resolution in the test below.
        const DownsampleFactor reduction{0.0f, static_cast<int32_t>(downsampleDen),
                                         static_cast<uint32_t>(downsampleNum)};
        setScaleAndDimensions(clip, reduction, reduction, HostRect{0, 0, 64, 36});
        setup(frame, 10, clip.m_clipID, nullptr, 64 * 16, TargetPixelFormat::BGRA_32_UP, false);
        // setup just above set m_enableImageImport, so the settings are copied only for a frame
        // below the count of 10; frame 10 keeps the defaults.
        if (m_enableImageImport)
            m_prefs = prefs;
    }
};

// The importer's request: marked as such, never on the GPU, made on the heap.
class ImporterRoleRequest : public dnBRAW_Request
{
public:
    explicit ImporterRoleRequest(bool managerUsable) : dnBRAW_Request(managerUsable)
    {
        m_isPProRequest = true;
    }
};
} // namespace

class RequestTest : public EngineTest
{
};

TEST_F(RequestTest, ScaleIsTheSmallestResolutionNotBelowTheFactor)
{
    const auto clipHolder = clipOf(6144, 3240);
    const dnBRAW_Clip& clip = *clipHolder;
    // Each row holds the factor asked per axis, the resolution expected, whether a residual scale
    // remains, and that residual, which is the factor over the chosen resolution's reduction. A
    // factor of 3 picks half (2) and leaves 1.5. A factor of 16 is past the eighth, so 16/8 = 2
    // remains. A factor of 0.5 stays at full and leaves 0.5, and 1.005 counts as 1.
    const struct
    {
        float fx;
        float fy;
        BlackmagicRawResolutionScale scale;
        bool downscale;
        float downscaleX;
        float downscaleY;
    } cases[] = {
        {3.0f, 3.0f, blackmagicRawResolutionScaleHalf, true, 1.5f, 1.5f},
        {1.0f, 1.0f, blackmagicRawResolutionScaleFull, false, 1.0f, 1.0f},
        {1.005f, 1.0f, blackmagicRawResolutionScaleFull, false, 1.0f, 1.0f},
        {8.0f, 8.0f, blackmagicRawResolutionScaleEighth, false, 1.0f, 1.0f},
        {16.0f, 16.0f, blackmagicRawResolutionScaleEighth, true, 2.0f, 2.0f},
        {0.5f, 0.5f, blackmagicRawResolutionScaleFull, true, 0.5f, 0.5f},
        // Unequal factors: the resolution must hold both, so the smaller factor decides.
        {8.0f, 2.0f, blackmagicRawResolutionScaleHalf, true, 4.0f, 1.0f},
        {2.0f, 8.0f, blackmagicRawResolutionScaleHalf, true, 1.0f, 4.0f},
        {4.0f, 1.0f, blackmagicRawResolutionScaleFull, true, 4.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        dnBRAW_Request request(true);
        // The host rect's 2048x1080 becomes the request's size whatever factor is asked.
        request.setScaleAndDimensions(clip, factor(c.fx), factor(c.fy), HostRect{0, 0, 2048, 1080});
        EXPECT_EQ(request.m_resolutionScale, c.scale) << c.fx << " / " << c.fy;
        EXPECT_EQ(request.m_downscale, c.downscale) << c.fx << " / " << c.fy;
        EXPECT_FLOAT_EQ(request.m_downscaleX, c.downscaleX) << c.fx << " / " << c.fy;
        EXPECT_FLOAT_EQ(request.m_downscaleY, c.downscaleY) << c.fx << " / " << c.fy;
        EXPECT_EQ(request.m_width, 2048u);
        EXPECT_EQ(request.m_height, 1080u);
    }
    // The log shows the chosen resolution's reduction, 2 for half in the first row, next to the
    // residual of 1.5.
    EXPECT_TRUE(logHas("Dimensions - In 2048x1080 - Full 6144x3240 - Scale 2.000000 / 2.000000 - Downscale "
                       "1.500000 x 1.500000"));
    EXPECT_TRUE(logHas("Scale 1.000000 / 1.000000 - Downscale No"));
}

TEST_F(RequestTest, EmptyResolutionListKeepsTheFullScale)
{
    dnBRAW_Clip clip(0, L"/clip.braw");
    clip.m_width = 64;
    clip.m_height = 36;
    dnBRAW_Request request(true);
    // With an empty resolution list there is nothing smaller to pick.
    request.setScaleAndDimensions(clip, factor(1.0f), factor(1.0f), HostRect{0, 0, 64, 36});
    EXPECT_EQ(request.m_resolutionScale, blackmagicRawResolutionScaleFull);
    EXPECT_FALSE(request.m_downscale);
}

TEST(Request, DownsampleFactorRule)
{
    // value() returns the first member when it is set. Otherwise it is the second over the third,
    // so {0,1,2} gives 0.5, and a zero third member gives 0.
    EXPECT_FLOAT_EQ((DownsampleFactor{2.0f, 0, 0}.value()), 2.0f);
    EXPECT_FLOAT_EQ((DownsampleFactor{0.0f, 1, 2}.value()), 0.5f);
    EXPECT_FLOAT_EQ((DownsampleFactor{0.0f, 3, 0}.value()), 0.0f);
    const auto clipHolder = clipOf(64, 36);
    const dnBRAW_Clip& clip = *clipHolder;
    dnBRAW_Request request(true);
    try
    {
        request.setScaleAndDimensions(clip, DownsampleFactor{0.0f, 3, 0}, factor(1.0f),
                                      HostRect{1, 2, 11, 22});
        FAIL() << "a zero factor must be refused";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "setScaleAndDimensions - downscale num is 0 !");
    }
    // Width 11 - 1 = 10 and the rect's top of 2 were stored before the zero factor threw, and the
    // resolution stayed full.
    EXPECT_EQ(request.m_width, 10u);
    EXPECT_EQ(request.m_rect.top, 2);
    EXPECT_EQ(request.m_resolutionScale, blackmagicRawResolutionScaleFull);
}

TEST_F(RequestTest, SetupEnablesImportOnlyForFramesOfAUsableManager)
{
    // Import is enabled only for a frame below the count (0 and 9 of 10) on a usable manager;
    // frame 10 of 10 and an unusable manager leave it off.
    const struct
    {
        uint64_t frame;
        uint64_t count;
        bool managerUsable;
        bool enabled;
    } cases[] = {{0, 10, true, true}, {9, 10, true, true}, {10, 10, true, false}, {0, 10, false, false}};
    for (const auto& c : cases)
    {
        ImporterRoleRequest request(c.managerUsable);
        request.setup(c.frame, c.count, 3, nullptr, 256, TargetPixelFormat::ARGB_8_LOW, false);
        EXPECT_EQ(request.m_enableImageImport, c.enabled);
        EXPECT_EQ(request.m_clipID, 3u);
        EXPECT_EQ(request.m_targetPixelFormat, TargetPixelFormat::ARGB_8_LOW);
    }
    // The log prefix carries the clip id 3, and Enable shows the flag as 0 or 1.
    EXPECT_TRUE(logHas("[C3]Frame 10/10 - Format ARGB_8_LOW - Enable : 0"));
    EXPECT_TRUE(logHas("[C3]Frame 0/10 - Format ARGB_8_LOW - Enable : 1"));
}

TEST_F(RequestTest, LayerRoleCopiesItsSettingsOnlyWhenDecoding)
{
    const auto clipHolder = clipOf(64, 36);
    const dnBRAW_Clip& clip = *clipHolder;
    SharedPrefs prefs;
    prefs.useClipAndFrameAttributes = 1;
    prefs.frameAttributes.iso = 3200;
    LayerRoleRequest decoding;
    // Downsampling by 1/2 gives the half resolution, and frame 0 of 10 is decoded, so the ISO of
    // 3200 is copied.
    decoding.setupForRender(clip, 1, 2, prefs, 0);
    EXPECT_EQ(decoding.m_resolutionScale, blackmagicRawResolutionScaleHalf);
    EXPECT_EQ(decoding.m_prefs.frameAttributes.iso, 3200u);
    LayerRoleRequest pastTheEnd;
    // Frame 10 of 10 is past the end, so the ISO stays at the request's default of 800.
    pastTheEnd.setupForRender(clip, 1, 1, prefs, 10);
    EXPECT_EQ(pastTheEnd.m_prefs.frameAttributes.iso, 800u);
}

TEST(Request, PixelFormatNames)
{
    // None and NoneEnd both print "-NONE-", and a value outside the enum prints as its number.
    EXPECT_EQ(pixelFormatName(TargetPixelFormat::None), "-NONE-");
    EXPECT_EQ(pixelFormatName(TargetPixelFormat::BGRA_16_UP), "BGRA_16_UP");
    EXPECT_EQ(pixelFormatName(TargetPixelFormat::NoneEnd), "-NONE-");
    EXPECT_EQ(pixelFormatName(static_cast<TargetPixelFormat>(200)), "200");
}

namespace
{
// One isSameRequest case: a change made to the queued request only, and whether the pair must
// still match.
struct SameCase
{
    const char* name;
    void (*change)(dnBRAW_Request& other);
    bool same;
};

void useAttributes(dnBRAW_Request& a, dnBRAW_Request& b)
{
    // Both sides turn their settings on, since with the flag off the settings are not compared
    // (see SettingsAreIgnoredWhenNotApplied).
    a.m_prefs.useClipAndFrameAttributes = 1;
    b.m_prefs.useClipAndFrameAttributes = 1;
}

void customGamma(dnBRAW_Request& request)
{
    // setFieldText writes the wide text into the fixed-size gamma field. A custom gamma brings the
    // tone curve into the comparison.
    setFieldText(request.m_prefs.clipAttributes.gamma, std::wstring_view(L"Blackmagic Design Custom"));
}
} // namespace

TEST(Request, IsSameRequestComparesTheFrameJobOnly)
{
    // Frame, clip, queue, resolution, gamut, ISO, tint and LUT mode must agree. A queued
    // kAllQueues matches any queue, and the contrast under film gamma, the timecode and the target
    // pixel format are not compared.
    const SameCase cases[] = {
        {"identical", [](dnBRAW_Request&) {}, true},
        {"other frame", [](dnBRAW_Request& r) { r.m_frameIndex = 1; }, false},
        {"other clip", [](dnBRAW_Request& r) { r.m_clipID = 9; }, false},
        {"other queue", [](dnBRAW_Request& r) { r.m_queueID = 6; }, false},
        {"wildcard queue", [](dnBRAW_Request& r) { r.m_queueID = kAllQueues; }, true},
        {"other scale", [](dnBRAW_Request& r) { r.m_resolutionScale = blackmagicRawResolutionScaleHalf; },
         false},
        {"film gamma, other contrast",
         [](dnBRAW_Request& r) { r.m_prefs.clipAttributes.gammaControls.contrast = 0.9f; }, true},
        {"other gamut",
         [](dnBRAW_Request& r)
         { setFieldText(r.m_prefs.clipAttributes.gamut, std::wstring_view(L"Rec.709")); },
         false},
        {"other iso", [](dnBRAW_Request& r) { r.m_prefs.frameAttributes.iso = 1600; }, false},
        {"other tint", [](dnBRAW_Request& r) { r.m_prefs.frameAttributes.tint = -10; }, false},
        {"other timecode",
         [](dnBRAW_Request& r)
         { setFieldText(r.m_prefs.frameAttributes.timecode, std::wstring_view(L"01:00:00:00")); },
         true},
        {"other target", [](dnBRAW_Request& r) { r.m_targetPixelFormat = TargetPixelFormat::ARGB_8_UP; },
         true},
        {"other lut mode",
         [](dnBRAW_Request& r)
         { setFieldText(r.m_prefs.clipAttributes.lutMode, std::wstring_view(L"Embedded")); },
         false},
    };
    for (const SameCase& c : cases)
    {
        dnBRAW_Request mine(true);
        dnBRAW_Request queued(true);
        // Both requests sit on queue 5, so the case's change is the only difference between them.
        mine.m_queueID = queued.m_queueID = 5;
        useAttributes(mine, queued);
        c.change(queued);
        EXPECT_EQ(mine.isSameRequest(queued), c.same) << c.name;
    }
}

TEST(Request, SettingsAreIgnoredWhenNotApplied)
{
    dnBRAW_Request mine(true);
    dnBRAW_Request queued(true);
    setFieldText(queued.m_prefs.clipAttributes.gamut, std::wstring_view(L"Rec.709"));
    EXPECT_TRUE(mine.isSameRequest(queued));
    // Once only the queued side applies its settings, the pair no longer matches.
    queued.m_prefs.useClipAndFrameAttributes = 1;
    EXPECT_FALSE(mine.isSameRequest(queued));
}

TEST(Request, CustomGammaComparesTheToneCurve)
{
    dnBRAW_Request mine(true);
    dnBRAW_Request queued(true);
    useAttributes(mine, queued);
    customGamma(mine);
    customGamma(queued);
    EXPECT_TRUE(mine.isSameRequest(queued));
    queued.m_prefs.clipAttributes.gammaControls.contrast = 0.9f;
    EXPECT_FALSE(mine.isSameRequest(queued));
    // Two NaN contrasts still do not match, as NaN compares unequal to itself.
    queued.m_prefs.clipAttributes.gammaControls.contrast = std::nanf("");
    mine.m_prefs.clipAttributes.gammaControls.contrast = std::nanf("");
    EXPECT_FALSE(mine.isSameRequest(queued));
}
