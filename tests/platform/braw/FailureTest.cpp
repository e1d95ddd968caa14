#include "StandIn.h"
#include "braw/clip/ClipError.h"
#include "braw/clip/ClipFile.h"
#include "braw/clip/ClipWriter.h"
#include "support/SdkClipCallHook.h"
#include "support/TempProfile.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace corvanta;
using namespace corvanta::test;

namespace
{
// The clip with its descriptor checksum made right again, so a damaged descriptor reaches the parser.
std::string withDescriptorChecksum(std::string bytes)
{
    // The descriptor length is the 32-bit value at header offset 12, copied in host byte order.
    // The CRC-32 of that many bytes after the header is written back at offset 16, so only the
    // checksum field changes and the damage itself stays in place.
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + 12, 4);
    const auto crc = static_cast<uint32_t>(crc32(
        0L, reinterpret_cast<const Bytef*>(bytes.data() + braw::kClipHeaderBytes), static_cast<uInt>(size)));
    std::memcpy(bytes.data() + 16, &crc, 4);
    return bytes;
}

class BrawFailure : public TempProfileTest
{
protected:
    // Writes a 3-frame 64x36 24 fps clip with one failure switch naming call, then opens it
    // through the fixture's codec. A frame of -1 is used for calls that have no frame, while a
    // frame number limits the switch to that frame.
    ComPtr<IBlackmagicRawClip> openWith(const std::string& call, int64_t frame = -1)
    {
        auto d = braw::makeClipDescription(64, 36, 24, 3);
        // The clip carries audio, which the audio cases query.
        d.audio = {16, 1, 48000, 0};
        d.failures.push_back({call, frame});
        return openClip(m_codec.get(), writeClip(profile(), "f.braw", d));
    }

    ComPtr<IBlackmagicRaw> m_codec = StandIn::instance().codec();
};

// One row of the switch table: the call name written as the failure, the frame it applies to, and
// a check run against the opened clip, with the codec passed for the decode cases.
struct SwitchCase
{
    const char* call;
    int64_t frame;
    std::function<void(IBlackmagicRaw*, IBlackmagicRawClip*)> check;
};

// Runs call only if the query succeeds, otherwise returns the query's own HRESULT. A refused query
// therefore shows up as its own error instead of passing as the call's E_FAIL.
template <typename T>
HRESULT viaQuery(IBlackmagicRawClip* clip, REFIID iid, const std::function<HRESULT(T*)>& call)
{
    ComPtr<T> object;
    const HRESULT hr = clip->QueryInterface(iid, object.putVoid());
    return FAILED(hr) ? hr : call(object.get());
}
} // namespace

// Each row opens its own clip with just that switch. Where a row also makes a neighbouring call,
// that call must still succeed, which shows the switch stays on its named call and, for frame
// switches, its frame. The output variables are shared sinks whose values are not checked.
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
        {"ReloadSidecarFile", -1, [&](auto*, auto* c) { EXPECT_EQ(c->ReloadSidecarFile(), E_FAIL); }},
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
             // This switch targets a single attribute: cloning the attributes succeeds, gamut
             // fails and gamma still reads.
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
             // A Query switch makes QueryInterface refuse that interface with E_NOINTERFACE, not
             // E_FAIL.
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
             // The switch is set for frame 0 only, so frame 1's bit stream size is still reported.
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
             // This switch does not fail the call. Asking for the clip's own 64x36 size still
             // returns S_OK, but the scale it answers must not be full.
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
             // Frame 1's read fails, while frame 0 of the same clip still reads, decodes and
             // processes.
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
             // Here the read succeeds and only processing fails, with no pixels returned.
             const DecodedImage image = decodeFrame(codec, c, 0);
             EXPECT_EQ(image.readResult, S_OK);
             EXPECT_EQ(image.processResult, E_FAIL);
             EXPECT_TRUE(image.bytes.empty());
         }},
        {"GetResourceType", 0,
         [&](auto* codec, auto* c)
         {
             // Processing still succeeds; the switch only makes the image report resource type 0.
             const DecodedImage image = decodeFrame(codec, c, 0);
             EXPECT_EQ(image.processResult, S_OK);
             EXPECT_EQ(image.type, 0u);
         }},
        {"GetFrameAttribute:fiso", 0,
         [&](auto* codec, auto* c)
         {
             HRESULT got = S_OK;
             // frameSetup receives the frame's processing attributes during the decode, which is
             // where the ISO lookup is made and its result kept.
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
             // The trim must fail at job creation and leave the job pointer null.
             com::UniqueBstr out((profile() / "t.braw").wstring());
             IBlackmagicRawJob* job = nullptr;
             EXPECT_EQ(c->CreateJobTrim(out.get(), 0, 1, nullptr, nullptr, &job), E_FAIL);
             EXPECT_EQ(job, nullptr);
         }},
    };
    // SCOPED_TRACE tags each failure with the switch name. ASSERT_TRUE ends the whole test if a
    // switched clip will not open at all.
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
    // An OpenClip switch refuses the clip itself: openClip returns nothing and reports E_FAIL
    // through hr.
    HRESULT hr = S_OK;
    auto d = braw::makeClipDescription(64, 36, 24, 1);
    d.failures.push_back({"OpenClip", -1});
    EXPECT_FALSE(openClip(m_codec.get(), writeClip(profile(), "o.braw", d), &hr));
    EXPECT_EQ(hr, E_FAIL);
}

// A test's hook runs once, at the first call of that name of any clip, before the clip answers it.
TEST_F(BrawFailure, ClipCallHookRunsOnceAtItsCall)
{
    const auto clip =
        openClip(m_codec.get(), writeClip(profile(), "h.braw", braw::makeClipDescription(64, 36, 24, 3)));
    ASSERT_TRUE(clip);
    // The hook is armed by call name on the SDK library in the plugin directory, with seen as its
    // context.
    const auto library = pluginDir() / kBlackmagicRawLibraryName;
    struct Seen
    {
        IBlackmagicRawClip* clip;
        int runs = 0;
        float frameRate = 0.0f;
    } seen{clip.get()};
    const auto hook = [](void* context)
    {
        auto* s = static_cast<Seen*>(context);
        ++s->runs;
        // The clip may be called from the hook: it is not yet answering.
        s->clip->GetFrameRate(&s->frameRate);
    };
    ASSERT_TRUE(armSdkClipCallHook(library, "GetFrameCount", hook, &seen));
    uint32_t width = 0;
    EXPECT_EQ(clip->GetWidth(&width), S_OK);
    EXPECT_EQ(seen.runs, 0);
    uint64_t frames = 0;
    // The first GetFrameCount runs the hook before answering. The hook read 24 fps from the clip,
    // and the count still comes back as 3.
    EXPECT_EQ(clip->GetFrameCount(&frames), S_OK);
    EXPECT_EQ(frames, 3u);
    EXPECT_EQ(seen.runs, 1);
    EXPECT_EQ(seen.frameRate, 24.0f);
    EXPECT_EQ(clip->GetFrameCount(&frames), S_OK);
    EXPECT_EQ(seen.runs, 1);

    // Arming again and then arming with a null hook leaves nothing to run on the next call.
    ASSERT_TRUE(armSdkClipCallHook(library, "GetFrameCount", hook, &seen));
    ASSERT_TRUE(armSdkClipCallHook(library, "GetFrameCount", nullptr, nullptr));
    EXPECT_EQ(clip->GetFrameCount(&frames), S_OK);
    EXPECT_EQ(seen.runs, 1);
}

TEST_F(BrawFailure, DamagedFilesGiveClearErrors)
{
    const auto good = writeClip(profile(), "good.braw", braw::makeClipDescription(64, 36, 24, 2));
    const std::string bytes = readFile(good);
    // Offset of frame 1 taken from the clip's frame table, so the cut case ends 3 bytes into that
    // frame.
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
    // Editing the width without fixing the checksum trips the checksum check. The width case fixes
    // the checksum, so the same edit reaches validation, which shows the checksum is checked
    // before the descriptor is read.
    oddWidth.replace(oddWidth.find("\"width\":64"), 10, "\"width\":99");
    std::string badJson = bytes;
    // The first descriptor byte becomes '['; once the checksum is fixed, the parser must refuse
    // it.
    badJson[braw::kClipHeaderBytes] = '[';
    std::string unknownGamma = bytes;
    // The replacement has the same 22-character length, so the descriptor size and all offsets
    // stay valid.
    unknownGamma.replace(unknownGamma.find("Blackmagic Design Film"), 22, "Blackmagic Design Fixm");
    std::string oldVersion = bytes;
    // Header byte 8 is read as the format version, as the expected message for value 1 shows.
    oldVersion[8] = 1;
    // Each entry pairs damaged bytes with a fragment that must appear in the last error. The empty
    // file already fails on the length of the header.
    const Case cases[] = {
        {"empty", "", "Clip is truncated: the clip header needs bytes 0 to 20, the file has 0"},
        {"magic", badMagic, "does not start with \"CORVBRAW\""},
        {"version", oldVersion, "Clip format version 1 is not supported"},
        {"checksum", oddWidth, "its descriptor does not match its checksum"},
        {"json", withDescriptorChecksum(badJson), "Clip descriptor is not valid JSON at offset"},
        {"width", withDescriptorChecksum(oddWidth),
         "Clip claims width 99, an even value from 16 to 16384 is needed"},
        {"gamma", withDescriptorChecksum(unknownGamma),
         "Clip names the unknown gamma \"Blackmagic Design Fixm\""},
        {"cut", bytes.substr(0, frame1 + 3), "Clip is truncated: frame 1 needs bytes"},
    };
    // Each case is written under its own name and must fail to open with E_FAIL, leaving a message
    // that contains its fragment. The full message is printed when it does not match.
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
    // Flipping bits 5 bytes into frame 1 damages only frame data, so the header and descriptor
    // still pass and the clip opens.
    bytes[braw::ClipFile(path).frameEntry(1).offset + 5] ^= 0x55;
    writeFile(path, bytes);
    const auto clip = openClip(m_codec.get(), path);
    ASSERT_TRUE(clip);
    // Frame 0 still processes, and frame 1's read fails with the checksum message. Frame 3 is past
    // the last of the 3 frames (0 to 2), which gives an argument error rather than a read failure.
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
    // The clip's one frame is written directly as 40 bytes of 0x11. The read accepts it, but it
    // cannot inflate into the 64x36 mosaic the descriptor declares.
    braw::writeClipFile(path, d, {std::vector<uint8_t>(40, 0x11)}, {});
    const auto clip = openClip(m_codec.get(), path);
    ASSERT_TRUE(clip);
    const DecodedImage image = decodeFrame(m_codec.get(), clip.get(), 0);
    EXPECT_EQ(image.readResult, S_OK);
    EXPECT_EQ(image.processResult, E_FAIL);
    EXPECT_NE(StandIn::instance().lastError().find("does not inflate to a 64x36 mosaic"), std::string::npos);
}

// A single flipped bit of the header or the descriptor is refused at open: none may decode into another
// clip's pixels or settings. Every header bit and about a thousand spread over the descriptor are tried.
TEST_F(BrawFailure, EveryFlippedDescriptorBitIsRefused)
{
    const auto good = writeClip(profile(), "good.braw", braw::makeClipDescription(64, 36, 24, 2));
    const std::string bytes = readFile(good);
    // end is the first byte past the descriptor, so no frame byte is ever flipped.
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + 12, 4);
    const size_t end = braw::kClipHeaderBytes + size;
    const auto path = profile() / "flipped.braw";
    size_t opened = 0;
    // Every header bit is flipped, then descriptor bits every stride bits. A 600-byte descriptor
    // has 4800 bits, which gives stride 4 and 1200 flips. The max keeps the stride at 1 for
    // descriptors under 125 bytes.
    const size_t stride = std::max<size_t>(1, size * 8 / 1000);
    for (size_t bit = 0; bit < end * 8; bit += bit < braw::kClipHeaderBytes * 8 ? 1 : stride)
    {
        std::string flipped = bytes;
        flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
        writeFile(path, flipped);
        try
        {
            // ClipFile is built directly, with no codec. Any construction that does not throw
            // ClipError counts as a failure and names its bit.
            braw::ClipFile clip(path);
            ++opened;
            ADD_FAILURE() << "bit " << bit << " flipped and the clip still opens";
        }
        catch (const braw::ClipError&)
        {
        }
    }
    EXPECT_EQ(opened, 0u);
}

// Clips are made by our tool only: it refuses a gamma or gamut the decoder does not know, in the clip's
// settings and in the constants it declares.
TEST_F(BrawFailure, UnknownGammaAndGamutNamesAreNeverWritten)
{
    // Three variants: an unknown gamma, an unknown gamut, and an unknown gamut declared in
    // constants next to a known one. Each must throw ClipError and leave no file behind.
    for (int which = 0; which < 3; ++which)
    {
        auto d = braw::makeClipDescription(64, 36, 24, 1);
        if (which == 0)
        {
            d.clip.gamma = "Gamma Of Nobody";
        }
        else if (which == 1)
        {
            d.clip.gamut = "Gamut Of Nobody";
        }
        else
        {
            d.constants.emplace();
            d.constants->gamuts = {"Rec.709", "Gamut Of Nobody"};
        }
        EXPECT_THROW(braw::writeSyntheticClip(profile() / "unknown.braw", d), braw::ClipError) << which;
        EXPECT_FALSE(std::filesystem::exists(profile() / "unknown.braw"));
    }
}
