#include "StandIn.h"
#include "braw/clip/ClipFile.h"
#include "braw/clip/ClipWriter.h"
#include "support/TempProfile.h"

#include <functional>
#include <gtest/gtest.h>

using namespace corvanta;
using namespace corvanta::test;

namespace
{
class BrawFailure : public TempProfileTest
{
protected:
    ComPtr<IBlackmagicRawClip> openWith(const std::string& call, int64_t frame = -1)
    {
        auto d = braw::makeClipDescription(64, 36, 24, 3);
        d.audio = {16, 1, 48000, 0};
        d.failures.push_back({call, frame});
        return openClip(m_codec.get(), writeClip(profile(), "f.braw", d));
    }

    ComPtr<IBlackmagicRaw> m_codec = StandIn::instance().codec();
};

struct SwitchCase
{
    const char* call;
    int64_t frame;
    std::function<void(IBlackmagicRaw*, IBlackmagicRawClip*)> check;
};

template <typename T>
HRESULT viaQuery(IBlackmagicRawClip* clip, REFIID iid, const std::function<HRESULT(T*)>& call)
{
    ComPtr<T> object;
    const HRESULT hr = clip->QueryInterface(iid, object.putVoid());
    return FAILED(hr) ? hr : call(object.get());
}
} // namespace

TEST_F(BrawFailure, EachSwitchFailsItsCallOnly)
{
    uint32_t u32 = 0;
    uint64_t u64 = 0;
    float f = 0;
    bool flag = false;
    const SwitchCase cases[] = {
        {"GetWidth", -1,
         [&](auto*, auto* c)
         {
             EXPECT_EQ(c->GetWidth(&u32), E_FAIL);
             EXPECT_EQ(c->GetHeight(&u32), S_OK);
         }},
        {"GetHeight", -1, [&](auto*, auto* c) { EXPECT_EQ(c->GetHeight(&u32), E_FAIL); }},
        {"GetFrameRate", -1, [&](auto*, auto* c) { EXPECT_EQ(c->GetFrameRate(&f), E_FAIL); }},
        {"GetFrameCount", -1, [&](auto*, auto* c) { EXPECT_EQ(c->GetFrameCount(&u64), E_FAIL); }},
        {"GetSidecarFileAttached", -1,
         [&](auto*, auto* c) { EXPECT_EQ(c->GetSidecarFileAttached(&flag), E_FAIL); }},
        {"GetCameraType", -1,
         [&](auto*, auto* c)
         {
             com::UniqueBstr s;
             EXPECT_EQ(c->GetCameraType(s.put()), E_FAIL);
         }},
        {"GetMetadataIterator", -1,
         [&](auto*, auto* c)
         {
             ComPtr<IBlackmagicRawMetadataIterator> it;
             EXPECT_EQ(c->GetMetadataIterator(it.put()), E_FAIL);
             EXPECT_FALSE(it);
         }},
        {"CloneClipProcessingAttributes", -1,
         [&](auto*, auto* c)
         {
             ComPtr<IBlackmagicRawClipProcessingAttributes> a;
             EXPECT_EQ(c->CloneClipProcessingAttributes(a.put()), E_FAIL);
             EXPECT_FALSE(a);
         }},
        {"GetClipAttribute:gamt", -1,
         [&](auto*, auto* c)
         {
             ComPtr<IBlackmagicRawClipProcessingAttributes> a;
             ASSERT_EQ(c->CloneClipProcessingAttributes(a.put()), S_OK);
             com::UniqueVariant v;
             EXPECT_EQ(a->GetClipAttribute(blackmagicRawClipProcessingAttributeGamut, v.get()), E_FAIL);
             EXPECT_EQ(a->GetClipAttribute(blackmagicRawClipProcessingAttributeGamma, v.get()), S_OK);
         }},
        {"QueryClipEx", -1,
         [&](auto*, auto* c)
         {
             void* p = nullptr;
             EXPECT_EQ(c->QueryInterface(IID_IBlackmagicRawClipEx, &p), E_NOINTERFACE);
         }},
        {"QueryClipResolutions", -1,
         [&](auto*, auto* c)
         {
             void* p = nullptr;
             EXPECT_EQ(c->QueryInterface(IID_IBlackmagicRawClipResolutions, &p), E_NOINTERFACE);
         }},
        {"QueryClipAudio", -1,
         [&](auto*, auto* c)
         {
             void* p = nullptr;
             EXPECT_EQ(c->QueryInterface(IID_IBlackmagicRawClipAudio, &p), E_NOINTERFACE);
         }},
        {"GetAudioSampleRate", -1,
         [&](auto*, auto* c)
         {
             EXPECT_EQ(viaQuery<IBlackmagicRawClipAudio>(c, IID_IBlackmagicRawClipAudio,
                                                         [&](auto* a)
                                                         { return a->GetAudioSampleRate(&u32); }),
                       E_FAIL);
         }},
        {"QueryTimecodeInfo", -1,
         [&](auto*, auto* c)
         {
             EXPECT_EQ(viaQuery<IBlackmagicRawClipEx>(c, IID_IBlackmagicRawClipEx,
                                                      [&](auto* x)
                                                      { return x->QueryTimecodeInfo(&u32, &flag); }),
                       E_FAIL);
         }},
        {"GetBitStreamSizeBytes", 0,
         [&](auto*, auto* c)
         {
             EXPECT_EQ(viaQuery<IBlackmagicRawClipEx>(c, IID_IBlackmagicRawClipEx,
                                                      [&](auto* x)
                                                      { return x->GetBitStreamSizeBytes(0, &u32); }),
                       E_FAIL);
             EXPECT_EQ(viaQuery<IBlackmagicRawClipEx>(c, IID_IBlackmagicRawClipEx,
                                                      [&](auto* x)
                                                      { return x->GetBitStreamSizeBytes(1, &u32); }),
                       S_OK);
         }},
        {"ResolutionRoundTrip", -1,
         [&](auto*, auto* c)
         {
             BlackmagicRawResolutionScale scale = 0;
             EXPECT_EQ(viaQuery<IBlackmagicRawClipResolutions>(
                           c, IID_IBlackmagicRawClipResolutions,
                           [&](auto* r) { return r->GetClosestScaleForResolution(64, 36, false, &scale); }),
                       S_OK);
             EXPECT_NE(scale, blackmagicRawResolutionScaleFull);
         }},
        {"CreateJobReadFrame", 1,
         [&](auto* codec, auto* c)
         {
             EXPECT_EQ(decodeFrame(codec, c, 1).readResult, E_FAIL);
             EXPECT_EQ(decodeFrame(codec, c, 0).processResult, S_OK);
         }},
        {"Submit", 1, [&](auto* codec, auto* c) { EXPECT_EQ(decodeFrame(codec, c, 1).readResult, E_FAIL); }},
        {"Read", 2,
         [&](auto* codec, auto* c)
         {
             const DecodedImage image = decodeFrame(codec, c, 2);
             EXPECT_EQ(image.readResult, E_FAIL);
             EXPECT_EQ(image.processResult, DecodedImage::E_PENDING_RESULT);
             EXPECT_NE(StandIn::instance().lastError().find("Frame 2 read failure switched on"),
                       std::string::npos);
         }},
        {"Decode", 0,
         [&](auto* codec, auto* c)
         {
             const DecodedImage image = decodeFrame(codec, c, 0);
             EXPECT_EQ(image.readResult, S_OK);
             EXPECT_EQ(image.processResult, E_FAIL);
             EXPECT_TRUE(image.bytes.empty());
         }},
        {"GetResourceType", 0,
         [&](auto* codec, auto* c)
         {
             const DecodedImage image = decodeFrame(codec, c, 0);
             EXPECT_EQ(image.processResult, S_OK);
             EXPECT_EQ(image.type, 0u);
         }},
        {"GetFrameAttribute:fiso", 0,
         [&](auto* codec, auto* c)
         {
             HRESULT got = S_OK;
             DecodeRequest request;
             request.frameSetup = [&](IBlackmagicRawFrameProcessingAttributes* a)
             {
                 com::UniqueVariant v;
                 got = a->GetFrameAttribute(blackmagicRawFrameProcessingAttributeISO, v.get());
             };
             decodeFrame(codec, c, 0, request);
             EXPECT_EQ(got, E_FAIL);
         }},
        {"CreateJobTrim", -1,
         [&](auto*, auto* c)
         {
             com::UniqueBstr out((profile() / "t.braw").wstring());
             IBlackmagicRawJob* job = nullptr;
             EXPECT_EQ(c->CreateJobTrim(out.get(), 0, 1, nullptr, nullptr, &job), E_FAIL);
             EXPECT_EQ(job, nullptr);
         }},
    };
    for (const SwitchCase& c : cases)
    {
        SCOPED_TRACE(c.call);
        const auto clip = openWith(c.call, c.frame);
        ASSERT_TRUE(clip);
        c.check(m_codec.get(), clip.get());
    }
}

TEST_F(BrawFailure, OpenClipSwitchRefusesTheClip)
{
    HRESULT hr = S_OK;
    auto d = braw::makeClipDescription(64, 36, 24, 1);
    d.failures.push_back({"OpenClip", -1});
    EXPECT_FALSE(openClip(m_codec.get(), writeClip(profile(), "o.braw", d), &hr));
    EXPECT_EQ(hr, E_FAIL);
}

TEST_F(BrawFailure, DamagedFilesGiveClearErrors)
{
    const auto good = writeClip(profile(), "good.braw", braw::makeClipDescription(64, 36, 24, 2));
    const std::string bytes = readFile(good);
    const size_t frame1 = braw::ClipFile(good).frameEntry(1).offset;
    struct Case
    {
        const char* name;
        std::string content;
        const char* error;
    };
    std::string badMagic = bytes;
    badMagic[0] = 'X';
    std::string oddWidth = bytes;
    oddWidth.replace(oddWidth.find("\"width\":64"), 10, "\"width\":99");
    std::string badJson = bytes;
    badJson[16] = '[';
    const Case cases[] = {
        {"empty", "", "Clip is truncated: the clip header needs bytes 0 to 16, the file has 0"},
        {"magic", badMagic, "does not start with \"CORVBRAW\""},
        {"json", badJson, "Clip descriptor is not valid JSON at offset"},
        {"width", oddWidth, "Clip claims width 99, an even value from 16 to 16384 is needed"},
        {"cut", bytes.substr(0, frame1 + 3), "Clip is truncated: frame 1 needs bytes"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto path = profile() / (std::string(c.name) + ".braw");
        writeFile(path, c.content);
        HRESULT hr = S_OK;
        EXPECT_FALSE(openClip(m_codec.get(), path, &hr));
        EXPECT_EQ(hr, E_FAIL);
        EXPECT_NE(StandIn::instance().lastError().find(c.error), std::string::npos)
            << StandIn::instance().lastError();
    }
    HRESULT hr = S_OK;
    EXPECT_FALSE(openClip(m_codec.get(), profile() / "missing.braw", &hr));
    EXPECT_EQ(hr, E_FAIL);
}

TEST_F(BrawFailure, DamagedFrameFailsItsReadOnly)
{
    const auto path = writeClip(profile(), "d.braw", braw::makeClipDescription(64, 36, 24, 3));
    std::string bytes = readFile(path);
    bytes[braw::ClipFile(path).frameEntry(1).offset + 5] ^= 0x55;
    writeFile(path, bytes);
    const auto clip = openClip(m_codec.get(), path);
    ASSERT_TRUE(clip);
    EXPECT_EQ(decodeFrame(m_codec.get(), clip.get(), 0).processResult, S_OK);
    EXPECT_EQ(decodeFrame(m_codec.get(), clip.get(), 1).readResult, E_FAIL);
    EXPECT_NE(StandIn::instance().lastError().find("Frame 1 is damaged: its checksum does not match"),
              std::string::npos);
    EXPECT_EQ(decodeFrame(m_codec.get(), clip.get(), 3).readResult, E_INVALIDARG);
}

TEST_F(BrawFailure, FrameThatDoesNotInflateFailsItsDecode)
{
    const auto d = braw::makeClipDescription(64, 36, 24, 1);
    const auto path = profile() / "z.braw";
    braw::writeClipFile(path, d, {std::vector<uint8_t>(40, 0x11)}, {});
    const auto clip = openClip(m_codec.get(), path);
    ASSERT_TRUE(clip);
    const DecodedImage image = decodeFrame(m_codec.get(), clip.get(), 0);
    EXPECT_EQ(image.readResult, S_OK);
    EXPECT_EQ(image.processResult, E_FAIL);
    EXPECT_NE(StandIn::instance().lastError().find("does not inflate to a 64x36 mosaic"), std::string::npos);
}
