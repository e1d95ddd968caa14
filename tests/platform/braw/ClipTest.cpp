/*
 * Checks what a clip written from a braw::ClipDescription reports once the shared codec opens it:
 * size, rate, frame count and camera, the scaled resolutions and their flipped codes, clip
 * metadata, timecode and audio. Each test builds a description with makeClipDescription and
 * changes the fields under test. It writes the description into the temporary profile with
 * writeClip and opens the file with openClip. Every check therefore runs from description, through
 * the file, to the codec's COM getters on the opened clip.
 */
#include "StandIn.h"
#include "braw/clip/ClipWriter.h"
#include "support/TempProfile.h"

#include <gtest/gtest.h>

using namespace corvanta;
using namespace corvanta::test;

namespace
{
class BrawClip : public TempProfileTest
{
protected:
    ComPtr<IBlackmagicRaw> m_codec = StandIn::instance().codec();
};

// Builds a numeric metadata entry. numbers holds the single value of a scalar, or every element
// when isArray is true, as iso_list {400, 800} does below. The helper sets no text, so text
// entries are built by hand instead.
braw::MetadataItem item(const char* key, braw::MetadataType type, std::vector<double> numbers,
                        bool isArray = false)
{
    braw::MetadataItem m;
    m.key = key;
    m.type = type;
    m.numbers = std::move(numbers);
    m.isArray = isArray;
    return m;
}
} // namespace

TEST_F(BrawClip, ReportsSizeRateCountAndCamera)
{
    // The clip is 64×36 at 23.976 fps with 7 frames. The rate is compared with EXPECT_FLOAT_EQ
    // because it travels as a float, and 23.976 has no exact binary form.
    auto d = braw::makeClipDescription(64, 36, 23.976f, 7);
    d.cameraType = "Blackmagic URSA Mini Pro 12K";
    const auto clip = openClip(m_codec.get(), writeClip(profile(), "a.braw", d));
    ASSERT_TRUE(clip);
    uint32_t w = 0, h = 0;
    float rate = 0;
    uint64_t count = 0;
    // sidecar starts true, so the final EXPECT_FALSE proves the getter wrote false. No sidecar
    // file is written beside a.braw.
    bool sidecar = true;
    com::UniqueBstr camera;
    EXPECT_EQ(clip->GetWidth(&w), S_OK);
    EXPECT_EQ(clip->GetHeight(&h), S_OK);
    EXPECT_EQ(clip->GetFrameRate(&rate), S_OK);
    EXPECT_EQ(clip->GetFrameCount(&count), S_OK);
    EXPECT_EQ(clip->GetCameraType(camera.put()), S_OK);
    EXPECT_EQ(clip->GetSidecarFileAttached(&sidecar), S_OK);
    EXPECT_EQ(w, 64u);
    EXPECT_EQ(h, 36u);
    EXPECT_FLOAT_EQ(rate, 23.976f);
    EXPECT_EQ(count, 7u);
    EXPECT_EQ(camera.str(), L"Blackmagic URSA Mini Pro 12K");
    EXPECT_FALSE(sidecar);
}

TEST_F(BrawClip, ResolutionsRoundTripThroughScales)
{
    // 256×144 halves cleanly three times, so the four scales give 256×144, 128×72, 64×36 and 32×18
    // with no rounding.
    const auto clip =
        openClip(m_codec.get(), writeClip(profile(), "a.braw", braw::makeClipDescription(256, 144, 24, 1)));
    ComPtr<IBlackmagicRawClipResolutions> resolutions;
    ASSERT_EQ(clip->QueryInterface(IID_IBlackmagicRawClipResolutions, resolutions.putVoid()), S_OK);
    uint32_t count = 0;
    ASSERT_EQ(resolutions->GetResolutionCount(&count), S_OK);
    ASSERT_EQ(count, 4u);
    const uint32_t expected[4][2] = {{256, 144}, {128, 72}, {64, 36}, {32, 18}};
    const BlackmagicRawResolutionScale scales[4] = {
        blackmagicRawResolutionScaleFull, blackmagicRawResolutionScaleHalf,
        blackmagicRawResolutionScaleQuarter, blackmagicRawResolutionScaleEighth};
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t w = 0, h = 0, backW = 0, backH = 0;
        // upsideDown receives the scale for the same size with the flip flag set. The clip reports
        // it as the byte-swapped scale code, and GetClosestResolutionForScale must accept that
        // code and map it back to the same width and height.
        BlackmagicRawResolutionScale scale = 0, upsideDown = 0;
        ASSERT_EQ(resolutions->GetResolution(i, &w, &h), S_OK);
        EXPECT_EQ(w, expected[i][0]);
        EXPECT_EQ(h, expected[i][1]);
        ASSERT_EQ(resolutions->GetClosestScaleForResolution(w, h, false, &scale), S_OK);
        ASSERT_EQ(resolutions->GetClosestScaleForResolution(w, h, true, &upsideDown), S_OK);
        EXPECT_EQ(scale, scales[i]);
        EXPECT_EQ(upsideDown, __builtin_bswap32(scales[i]));
        ASSERT_EQ(resolutions->GetClosestResolutionForScale(upsideDown, &backW, &backH), S_OK);
        EXPECT_EQ(backW, w);
        EXPECT_EQ(backH, h);
    }
    // Width and height start at 7, so the test can see that the failing calls leave the width
    // output at 0. Index 4 is one past the four resolutions, and an unknown FourCC matches no
    // scale, flipped or not.
    uint32_t w = 7, h = 7;
    EXPECT_EQ(resolutions->GetResolution(4, &w, &h), E_INVALIDARG);
    EXPECT_EQ(resolutions->GetClosestResolutionForScale(brawFourCC("nope"), &w, &h), E_INVALIDARG);
    EXPECT_EQ(w, 0u);
}

TEST_F(BrawClip, MetadataKeepsOrderTypesAndArrays)
{
    auto d = braw::makeClipDescription(64, 36, 24, 2);
    braw::MetadataItem reel;
    reel.key = "reel_name";
    reel.text = "A001";
    // Five clip-level entries in a fixed order with mixed types. The iterator must return them in
    // this order, with I16 as VT_I2, U8 as VT_UI1, text as VT_BSTR and both arrays as
    // VT_SAFEARRAY.
    d.metadata = {reel, item("take", braw::MetadataType::I16, {-3}),
                  item("iso_list", braw::MetadataType::U32, {400, 800}, true),
                  item("gains", braw::MetadataType::Float, {0.5f, 1.5f}, true),
                  item("level", braw::MetadataType::U8, {7})};
    // Frame 1's own entry must not appear among the clip's keys, and the expected key list below
    // has no frame_tilt.
    d.frames[1].metadata = {item("frame_tilt", braw::MetadataType::Float, {0.25f})};
    const auto clip = openClip(m_codec.get(), writeClip(profile(), "a.braw", d));
    ComPtr<IBlackmagicRawMetadataIterator> it;
    ASSERT_EQ(clip->GetMetadataIterator(it.put()), S_OK);
    std::vector<std::wstring> keys;
    std::vector<VARTYPE> types;
    com::UniqueBstr key;
    // The loop needs no count because it ends when GetKey stops returning S_OK. After the last
    // entry, key is left null, which the final check confirms.
    while (it->GetKey(key.put()) == S_OK)
    {
        com::UniqueVariant value;
        ASSERT_EQ(it->GetData(value.get()), S_OK);
        keys.push_back(key.str());
        types.push_back(value->vt);
        if (key.str() == L"reel_name")
        {
            EXPECT_STREQ(value->bstrVal, L"A001");
        }
        if (key.str() == L"take")
        {
            EXPECT_EQ(value->iVal, -3);
        }
        if (key.str() == L"gains")
        {
            VARTYPE element = 0;
            LONG low = 0, high = 0;
            void* data = nullptr;
            // gains was written as two floats, so its array holds VT_R4 elements with bounds one
            // apart, and the second element is 1.5. Access locks the array, so the matching
            // unaccess must run before the variant frees it.
            SafeArrayGetVartype(value->parray, &element);
            SafeArrayGetLBound(value->parray, 1, &low);
            SafeArrayGetUBound(value->parray, 1, &high);
            SafeArrayAccessData(value->parray, &data);
            EXPECT_EQ(element, VT_R4);
            EXPECT_EQ(high - low, 1);
            EXPECT_EQ(static_cast<float*>(data)[1], 1.5f);
            SafeArrayUnaccessData(value->parray);
        }
        // Next's result is not checked, because the following GetKey detects the end.
        it->Next();
    }
    EXPECT_EQ(keys, (std::vector<std::wstring>{L"reel_name", L"take", L"iso_list", L"gains", L"level"}));
    EXPECT_EQ(types, (std::vector<VARTYPE>{VT_BSTR, VT_I2, VT_SAFEARRAY, VT_SAFEARRAY, VT_UI1}));
    EXPECT_EQ(key.get(), nullptr);
}

TEST_F(BrawClip, TimecodeInfoAndFrameTimecodes)
{
    struct Case
    {
        float rate;
        uint32_t base;
        bool drop;
        uint64_t frame;
        const char* text;
    };
    // Each case pairs a base frame with a frame offset. At 25 fps, 90000 frames is exactly one
    // hour, so frame 3 reads 01:00:00:03. In 29.97 drop-frame, minute 1 skips labels ;00 and ;01,
    // so frame 1800 reads 00:01:00;02. 17980 + 2 = 17982 frames is ten drop-frame minutes (10 ×
    // 1800 − 9 × 2), which reads 00:10:00;00. A base of 0 at 24 fps puts frame 24 at one second.
    const Case cases[] = {{25, 90000, false, 3, "01:00:00:03"},
                          {29.97f, 1800, true, 0, "00:01:00;02"},
                          {29.97f, 17980, true, 2, "00:10:00;00"},
                          {24, 0, false, 24, "00:00:01:00"}};
    for (const Case& c : cases)
    {
        auto d = braw::makeClipDescription(64, 36, c.rate, 30);
        d.timecodeBase = c.base;
        d.dropFrame = c.drop;
        const auto clip = openClip(m_codec.get(), writeClip(profile(), "tc.braw", d));
        ComPtr<IBlackmagicRawClipEx> ex;
        ASSERT_EQ(clip->QueryInterface(IID_IBlackmagicRawClipEx, ex.putVoid()), S_OK);
        uint32_t base = 0;
        // drop starts as the opposite of the expected value, so the check fails unless
        // QueryTimecodeInfo writes it.
        bool drop = !c.drop;
        ASSERT_EQ(ex->QueryTimecodeInfo(&base, &drop), S_OK);
        EXPECT_EQ(base, c.base);
        EXPECT_EQ(drop, c.drop);
        com::UniqueBstr text;
        ASSERT_EQ(clip->GetTimecodeForFrame(c.frame, text.put()), S_OK);
        EXPECT_EQ(text.str(), std::wstring(c.text, c.text + std::strlen(c.text))) << c.text;
        // The same timecode must also reach a frame read through decodeFrame. Here decode is false
        // and only the frame's timecode is compared.
        EXPECT_EQ(decodeFrame(m_codec.get(), clip.get(), c.frame, {.decode = false}).timecode, c.text);
    }
}

TEST_F(BrawClip, AudioGettersByVtableSlotAndSamples)
{
    auto d = braw::makeClipDescription(64, 36, 25, 10);
    // 24-bit stereo at 48 kHz on a 10-frame, 25 fps clip. That is 10 / 25 s × 48000 = 19200
    // samples, the count checked below.
    d.audio = {24, 2, 48000, 0};
    const auto clip = openClip(m_codec.get(), writeClip(profile(), "a.braw", d));
    IBlackmagicRawClipAudio* audio = nullptr;
    ASSERT_EQ(clip->QueryInterface(IID_IBlackmagicRawClipAudio, reinterpret_cast<void**>(&audio)), S_OK);
    // Callers reach the four getters by slot, 4 to 7.
    using U32Getter = HRESULT (*)(void*, uint32_t*);
    using U64Getter = HRESULT (*)(void*, uint64_t*);
    // An object's first word points at its vtable. Indexing that table calls each getter by slot,
    // with the object as the first argument, the way a C caller of the interface would.
    void** table = *reinterpret_cast<void***>(audio);
    uint32_t bits = 0, channels = 0, rate = 0;
    uint64_t samples = 0;
    EXPECT_EQ(reinterpret_cast<U32Getter>(table[4])(audio, &bits), S_OK);
    EXPECT_EQ(reinterpret_cast<U32Getter>(table[5])(audio, &channels), S_OK);
    EXPECT_EQ(reinterpret_cast<U32Getter>(table[6])(audio, &rate), S_OK);
    EXPECT_EQ(reinterpret_cast<U64Getter>(table[7])(audio, &samples), S_OK);
    EXPECT_EQ(bits, 24u);
    EXPECT_EQ(channels, 2u);
    EXPECT_EQ(rate, 48000u);
    EXPECT_EQ(samples, 19200u);

    // Room for 100 sample frames of two 3-byte channels: 100 × 2 × 3 = 600 bytes.
    std::vector<uint8_t> buffer(100 * 6);
    uint32_t read = 0, bytes = 0;
    // Asking for 100 samples from 19150 runs past the end at 19200. Only 50 come back, filling 50
    // × 2 × 3 = 300 bytes.
    ASSERT_EQ(audio->GetAudioSamples(19150, buffer.data(), static_cast<uint32_t>(buffer.size()), 100, &read,
                                     &bytes),
              S_OK);
    EXPECT_EQ(read, 50u);
    EXPECT_EQ(bytes, 300u);
    // Channels are interleaved, and each sample is 24-bit little-endian. Shifting left by 8 and
    // then arithmetically right by 8 sign-extends bit 23, so bytes FF FF FF read as −1.
    const auto sampleAt = [&](size_t frame, size_t channel)
    {
        const uint8_t* p = buffer.data() + (frame * 2 + channel) * 3;
        return static_cast<int32_t>(static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) << 8) >> 8;
    };
    // Frame 7 of this read is absolute sample 19150 + 7 = 19157, compared with what the synthetic
    // generator gives for channel 1.
    EXPECT_EQ(sampleAt(7, 1), braw::syntheticAudioSample(1, 19157, 48000, 24));
    // 19201 lies past the 19200 samples and is refused.
    EXPECT_EQ(audio->GetAudioSamples(19201, buffer.data(), 600, 100, &read, &bytes), E_INVALIDARG);
    audio->Release();
}

TEST_F(BrawClip, EightBitSamplesComeUnsignedWithSilenceAt128)
{
    auto d = braw::makeClipDescription(64, 36, 25, 10);
    d.audio = {8, 2, 48000, 0};
    const auto clip = openClip(m_codec.get(), writeClip(profile(), "a.braw", d));
    IBlackmagicRawClipAudio* audio = nullptr;
    ASSERT_EQ(clip->QueryInterface(IID_IBlackmagicRawClipAudio, reinterpret_cast<void**>(&audio)), S_OK);
    // 200 sample frames of two one-byte channels.
    std::vector<uint8_t> buffer(2 * 200);
    uint32_t read = 0, bytes = 0;
    ASSERT_EQ(
        audio->GetAudioSamples(100, buffer.data(), static_cast<uint32_t>(buffer.size()), 200, &read, &bytes),
        S_OK);
    ASSERT_EQ(read, 200u);
    for (uint32_t f = 0; f < read; ++f)
        for (uint32_t c = 0; c < 2; ++c)
            ASSERT_EQ(int32_t(buffer[f * 2 + c]) - 128, braw::syntheticAudioSample(c, 100 + f, 48000, 8))
                << "frame " << f << " channel " << c;
    audio->Release();
}

TEST_F(BrawClip, ClipWithoutAudioRefusesTheAudioInterface)
{
    const auto clip =
        openClip(m_codec.get(), writeClip(profile(), "a.braw", braw::makeClipDescription(64, 36, 25, 1)));
    // A non-null sentinel shows that a refused QueryInterface writes null to its output.
    void* audio = reinterpret_cast<void*>(1);
    EXPECT_EQ(clip->QueryInterface(IID_IBlackmagicRawClipAudio, &audio), E_NOINTERFACE);
    EXPECT_EQ(audio, nullptr);
}
