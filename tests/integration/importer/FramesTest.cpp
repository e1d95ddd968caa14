// Frames through the asynchronous reader and the host's frame cache.
#include "EngineFrames.h"
#include "ImporterTestSupport.h"
#include "braw/clip/ClipWriter.h"
#include "host/importer/importer_suites.h"

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <thread>

namespace corvanta::test
{
namespace
{
using hostsim::HostFrame;
using hostsim::HostReader;
using hostsim::ImporterHost;

bool allPixelsAre(const HostFrame& frame, const std::vector<uint8_t>& pixel)
{
    if (frame.pixels.empty() || frame.pixels.size() % pixel.size() != 0)
        return false;
    for (size_t i = 0; i < frame.pixels.size(); i += pixel.size())
        if (std::memcmp(frame.pixels.data() + i, pixel.data(), pixel.size()) != 0)
            return false;
    return true;
}

// One pixel of an error colour in a host layout, as the importer fills it: 16-bit colour values are the byte
// value times 127 and alpha the host's full 32768, float values the byte value over 255.
std::vector<uint8_t> colourPixel(uint32_t pixelFormat, uint8_t red, uint8_t green, uint8_t blue)
{
    const auto wide = [](std::initializer_list<uint16_t> values)
    {
        std::vector<uint8_t> bytes;
        for (const uint16_t v : values)
            bytes.insert(bytes.end(), {uint8_t(v & 0xFF), uint8_t(v >> 8)});
        return bytes;
    };
    switch (pixelFormat)
    {
    case host::kPixelFormat_BGRA_8u:
        return {blue, green, red, 255};
    case host::kPixelFormat_ARGB_8u:
        return {255, red, green, blue};
    case host::kPixelFormat_BGRA_16u:
        return wide({uint16_t(blue * 127), uint16_t(green * 127), uint16_t(red * 127), 32768});
    case host::kPixelFormat_ARGB_16u:
        return wide({32768, uint16_t(red * 127), uint16_t(green * 127), uint16_t(blue * 127)});
    default:
    {
        const float values[4] = {blue / 255.0f, green / 255.0f, red / 255.0f, 1.0f};
        std::vector<uint8_t> bytes(16);
        std::memcpy(bytes.data(), values, 16);
        return bytes;
    }
    }
}

const uint32_t kOfferedFormats[] = {host::kPixelFormat_BGRA_8u, host::kPixelFormat_ARGB_8u,
                                    host::kPixelFormat_BGRA_32f, host::kPixelFormat_ARGB_16u,
                                    host::kPixelFormat_BGRA_16u};

class FramesTest : public ImporterTest
{
protected:
    std::unique_ptr<hostsim::HostFile> openFrames(ImporterHost& host,
                                                  const braw::ClipDescription& description)
    {
        auto file = openFramesOf(host, description);
        EXPECT_EQ(file->infoResult, imNoErr);
        return file;
    }
    // The clip, its information asked for whatever it answers, and a reader.
    std::unique_ptr<hostsim::HostFile> openFramesOf(ImporterHost& host,
                                                    const braw::ClipDescription& description)
    {
        auto file = host.openClip(makeClip("A001.braw", description));
        EXPECT_EQ(host.createReader(*file, m_reader), imNoErr);
        return file;
    }
    imFrameFormat full(uint32_t pixelFormat = host::kPixelFormat_BGRA_8u) const
    {
        return {64, 36, pixelFormat};
    }

    HostReader m_reader;
};

TEST_F(FramesTest, AnnouncedAndUnannouncedFramesAreDecodedAlike)
{
    ImporterHost& host = makeHost();
    auto file = openFrames(host, braw::makeClipDescription(64, 36, 25.0f, 6));
    std::vector<HostFrame> announced;
    for (int64_t f = 0; f < 3; ++f)
        ASSERT_EQ(host.initiateRead(m_reader, *file, f, full()), imNoErr);
    for (int64_t f = 0; f < 3; ++f)
    {
        announced.push_back(host.getFrame(m_reader, *file, f, full()));
        ASSERT_TRUE(announced.back().delivered) << f;
        EXPECT_EQ(announced.back().pixels.size(), 64u * 36u * 4u);
    }
    EXPECT_NE(announced[0].pixels, announced[1].pixels);
    EXPECT_EQ(host.ppix().cachedFrames(), 3u);
    host.closeReader(m_reader);
    host.ppix().finish();
    host.journal().expectViolation("ppix.leak");

    // A second reader without any announcement decodes synchronously and gets the same pixels.
    HostReader second;
    ASSERT_EQ(host.createReader(*file, second), imNoErr);
    const HostFrame again = host.getFrame(second, *file, 1, full());
    EXPECT_EQ(again.pixels, announced[1].pixels);
    host.closeReader(second);
    host.close(*file);
}

struct OfferedFormatCase
{
    const char* name;
    bool negativeRowBytes;
    // The option "Enable hybrid CPU-CUDA (nVidia) decoding", with or without a CUDA device to decode on.
    bool hybridDecoding;
    bool cudaDevice;
    // A host that asks for the layouts the importer does not offer in this state as well.
    bool asksUnofferedLayouts = false;
};
void PrintTo(const OfferedFormatCase& c, std::ostream* out)
{
    *out << c.name;
}

class OfferedFormatTest : public FramesTest, public ::testing::WithParamInterface<OfferedFormatCase>
{
protected:
    void SetUp() override
    {
        if (GetParam().cudaDevice)
            setenv("CORVANTA_CUDA_SIMULATED_DEVICE", "1", 1);
        FramesTest::SetUp();
    }
    void TearDown() override
    {
        FramesTest::TearDown();
        unsetenv("CORVANTA_CUDA_SIMULATED_DEVICE");
    }
};

// Every offered layout at every offered size, with the host's rows running down or up in memory, and with
// the importer decoding on the CPU or on the CUDA device: each frame, announced or not, is the engine's own
// CPU decode of that frame into that layout, byte for byte. A host may ask for a layout it was not offered,
// and gets the picture all the same.
TEST_P(OfferedFormatTest, EveryFormatAndSizeIsTheEnginesDecode)
{
    const OfferedFormatCase& c = GetParam();
    EngineFrames engine;
    if (c.hybridDecoding)
        writeFile(profile() / "AppData/Roaming/Dorunel/Corvanta/Corvanta_options.ini",
                  "[General]\ngpuDecoding=true\n");
    auto o = options();
    if (c.negativeRowBytes)
        o.faults = {"ppix.negative_rowbytes"};
    ImporterHost& host = makeHost(o);
    const auto clip = makeClip("A001.braw", braw::makeClipDescription(384, 216, 25.0f, 3));
    auto file = host.openClip(clip);
    ASSERT_EQ(file->infoResult, imNoErr);
    ASSERT_EQ(host.createReader(*file, m_reader), imNoErr);
    HostReader unannounced;
    ASSERT_EQ(host.createReader(*file, unannounced), imNoErr);
    int32_t last = 0;
    const auto sizes = host.frameSizes(*file, last);
    ASSERT_EQ(sizes, (std::vector<std::pair<int32_t, int32_t>>{{384, 216}, {192, 108}, {96, 54}, {48, 27}}));
    // The 16-bit layouts are not offered while the hybrid decoding is on.
    ASSERT_EQ(host.pixelFormats(),
              std::vector<uint32_t>(std::begin(kOfferedFormats),
                                    std::end(kOfferedFormats) - (c.hybridDecoding ? 2 : 0)));
    const std::vector<uint32_t> asked =
        c.asksUnofferedLayouts ? std::vector<uint32_t>(std::begin(kOfferedFormats), std::end(kOfferedFormats))
                               : host.pixelFormats();
    for (const uint32_t pixelFormat : asked)
        for (const auto& [w, h] : sizes)
        {
            SCOPED_TRACE(host::fourCCText(pixelFormat) + " " + std::to_string(w) + "x" + std::to_string(h));
            const imFrameFormat format{w, h, pixelFormat};
            ASSERT_EQ(host.initiateRead(m_reader, *file, 1, format), imNoErr);
            const HostFrame announced = host.getFrame(m_reader, *file, 1, format);
            const HostFrame synchronous = host.getFrame(unannounced, *file, 2, format);
            ASSERT_TRUE(announced.delivered && synchronous.delivered);
            EXPECT_EQ(announced.pixels.size(), size_t(w) * size_t(h) * hostsim::bytesPerPixel(pixelFormat));
            EXPECT_TRUE(announced.pixels == engine.frame(clip, 1, format));
            EXPECT_TRUE(synchronous.pixels == engine.frame(clip, 2, format));
        }
    EXPECT_EQ(host.ppix().cachedFrames(), 2 * sizes.size() * asked.size());
    host.closeReader(unannounced);
    host.closeReader(m_reader);
    host.close(*file);
}

INSTANTIATE_TEST_SUITE_P(RowBytes, OfferedFormatTest,
                         ::testing::Values(OfferedFormatCase{"Positive", false, false, false},
                                           OfferedFormatCase{"Negative", true, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    HybridDecoding, OfferedFormatTest,
    ::testing::Values(OfferedFormatCase{"OnTheCudaDevice", false, true, true},
                      OfferedFormatCase{"WithoutADevice", false, true, false},
                      OfferedFormatCase{"OnTheCudaDeviceRowsUp", true, true, true},
                      OfferedFormatCase{"OnTheCudaDeviceAsked16Bit", false, true, true, true},
                      OfferedFormatCase{"OnTheCudaDeviceRowsUpAsked16Bit", true, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A host may ask for more than the clip's full size (selector 65 leaves such a size alone): the decode is
// smaller than the frame, so the frame is delivered orange rather than mostly unwritten, and never cached.
TEST_F(FramesTest, FramesLargerThanTheClipAreOrangeAndNeverCached)
{
    ImporterHost& host = makeHost();
    auto file = openFrames(host, braw::makeClipDescription(64, 36, 25.0f, 3));
    HostReader unannounced;
    ASSERT_EQ(host.createReader(*file, unannounced), imNoErr);
    for (const uint32_t pixelFormat : kOfferedFormats)
    {
        SCOPED_TRACE(host::fourCCText(pixelFormat));
        const imFrameFormat twice{128, 72, pixelFormat};
        ASSERT_EQ(host.initiateRead(m_reader, *file, 0, twice), imNoErr);
        EXPECT_TRUE(
            allPixelsAre(host.getFrame(m_reader, *file, 0, twice), colourPixel(pixelFormat, 255, 192, 0)));
        EXPECT_TRUE(
            allPixelsAre(host.getFrame(unannounced, *file, 1, twice), colourPixel(pixelFormat, 255, 192, 0)));
        const imFrameFormat wider{96, 36, pixelFormat};
        EXPECT_TRUE(
            allPixelsAre(host.getFrame(unannounced, *file, 1, wider), colourPixel(pixelFormat, 255, 192, 0)));
    }
    EXPECT_EQ(host.ppix().cachedFrames(), 0u);
    host.closeReader(unannounced);
    host.closeReader(m_reader);
    host.close(*file);
}

// A host whose new handles hold -2 (the queue of every job) in each word: closing another file flushes only
// that file's own jobs, and the frames the reader announced are still found in the queue.
TEST_F(FramesTest, ClosingAnotherFileLeavesTheReadersAnnouncedFrames)
{
    enableInfoLogs();
    auto o = options();
    o.faults = {"mem.poison,code=-2"};
    ImporterHost& host = makeHost(o);
    auto other = host.openClip(makeClip("B001.braw"));
    ASSERT_EQ(other->infoResult, imNoErr);
    auto file = openFrames(host, braw::makeClipDescription(64, 36, 25.0f, 4));
    for (int64_t f = 0; f < 3; ++f)
        ASSERT_EQ(host.initiateRead(m_reader, *file, f, full()), imNoErr);
    EXPECT_EQ(host.close(*other), imNoErr);
    for (int64_t f = 0; f < 3; ++f)
        EXPECT_TRUE(host.getFrame(m_reader, *file, f, full()).delivered) << f;
    const std::string log = importerLog();
    EXPECT_NE(log.find("Frame wasn't added to cache, adding it now..."), std::string::npos);
    EXPECT_EQ(log.find("No request found"), std::string::npos);
    EXPECT_EQ(log.find("QueueID : -2"), std::string::npos);
    host.closeReader(m_reader);
    host.close(*file);
}

TEST_F(FramesTest, ChangedSettingsGiveANewKeyAndAnotherFrame)
{
    ImporterHost& host = makeHost();
    auto file = openFrames(host, braw::makeClipDescription(64, 36, 25.0f, 2));
    const HostFrame before = host.getFrame(m_reader, *file, 0, full());
    const size_t cached = host.ppix().cachedFrames();
    float exposure = 2.0f;
    // The decode takes the block's attributes only when the block says so (byte 4).
    static_cast<uint8_t*>(file->prefs)[4] = 1;
    std::memcpy(static_cast<uint8_t*>(file->prefs) + 328 + 12, &exposure, sizeof exposure);
    const HostFrame after = host.getFrame(m_reader, *file, 0, full());
    EXPECT_EQ(host.ppix().cachedFrames(), cached + 1);
    EXPECT_NE(before.pixels, after.pixels);
    host.closeReader(m_reader);
    host.close(*file);
}

TEST_F(FramesTest, UnreadableFrameIsRedCachedAndReported)
{
    auto description = braw::makeClipDescription(64, 36, 25.0f, 4);
    description.failures.push_back({"Read", 2});
    ImporterHost& host = makeHost();
    auto file = openFrames(host, description);
    ASSERT_EQ(host.initiateRead(m_reader, *file, 2, full()), imNoErr);
    const HostFrame red = host.getFrame(m_reader, *file, 2, full());
    EXPECT_TRUE(allPixelsAre(red, {0, 0, 255, 255}));
    EXPECT_EQ(host.ppix().cachedFrames(), 1u);
    EXPECT_NE(eventTitles(host).find(u"BRAW - Frame #2 from A001 couldn't be decoded."),
              std::u16string::npos);
    // The same frame asked again without an announcement goes through the synchronous decode: red, cached
    // once.
    HostReader second;
    host.createReader(*file, second);
    const HostFrame again = host.getFrame(second, *file, 2, full());
    EXPECT_TRUE(allPixelsAre(again, {0, 0, 255, 255}));
    host.closeReader(second);
    host.closeReader(m_reader);
    host.close(*file);
}

TEST_F(FramesTest, FramesPastTheEndOrWithoutTicksAreOrangeAndNeverCached)
{
    {
        ImporterHost& host = makeHost();
        auto file = openFrames(host, braw::makeClipDescription(64, 36, 25.0f, 3));
        const HostFrame past = host.getFrame(m_reader, *file, 3, full());
        EXPECT_TRUE(allPixelsAre(past, {0, 192, 255, 255}));
        // Announced, the frame past the end is queued without a decode: still orange, and a second reader
        // finds nothing of it in the cache.
        ASSERT_EQ(host.initiateRead(m_reader, *file, 4, full()), imNoErr);
        EXPECT_TRUE(allPixelsAre(host.getFrame(m_reader, *file, 4, full()), {0, 192, 255, 255}));
        HostReader second;
        ASSERT_EQ(host.createReader(*file, second), imNoErr);
        EXPECT_TRUE(allPixelsAre(host.getFrame(second, *file, 4, full()), {0, 192, 255, 255}));
        host.closeReader(second);
        EXPECT_EQ(host.ppix().cachedFrames(), 0u);
        host.closeReader(m_reader);
        host.close(*file);
        host.shutdown();
        EXPECT_EQ(host.journal().violationSummary(), "");
        m_host.reset();
    }
    auto o = options();
    o.ticksPerSecond = 0;
    ImporterHost& host = makeHost(o);
    auto file = openFrames(host, braw::makeClipDescription(64, 36, 25.0f, 3));
    const HostFrame frame = host.getFrame(m_reader, *file, 1, full());
    EXPECT_TRUE(allPixelsAre(frame, {0, 192, 255, 255}));
    EXPECT_EQ(host.ppix().cachedFrames(), 0u);
    host.closeReader(m_reader);
    host.close(*file);
}

// Without ticks no frame has a number: announced frames are not decoded, and every frame fetched is orange
// and kept out of the cache (the host flags any frame filed under a negative number).
TEST_F(FramesTest, WithoutTicksAnnouncedFramesAreNeitherDecodedNorCached)
{
    auto o = options();
    o.ticksPerSecond = 0;
    ImporterHost& host = makeHost(o);
    auto file = openFrames(host, braw::makeClipDescription(64, 36, 25.0f, 4));
    for (int64_t f = 0; f < 4; ++f)
        EXPECT_EQ(host.initiateRead(m_reader, *file, f, full()), imNoErr);
    for (int64_t f = 0; f < 4; ++f)
        EXPECT_TRUE(allPixelsAre(host.getFrame(m_reader, *file, f, full()), {0, 192, 255, 255})) << f;
    EXPECT_EQ(host.ppix().cachedFrames(), 0u);
    host.closeReader(m_reader);
    host.close(*file);
}

// A reader made for a file whose clip the importer never opened has no clip behind its private data: each
// frame comes orange instead of a decode of nothing.
TEST_F(FramesTest, ReaderOfAClipTheImporterNeverOpenedDeliversOrange)
{
    auto o = options();
    o.prefsMode = hostsim::PrefsMode::None;
    ImporterHost& host = makeHost(o);
    ASSERT_EQ(host.start(), imNoErr);
    hostsim::HostFile file;
    file.clip = makeClip("A001.braw");
    EXPECT_NE(host.info(file), imNoErr);
    ASSERT_NE(file.privateData, nullptr);
    ASSERT_EQ(host.createReader(file, m_reader), imNoErr);
    EXPECT_EQ(host.initiateRead(m_reader, file, 0, full()), imNoErr);
    for (int64_t f = 0; f < 2; ++f)
        EXPECT_TRUE(allPixelsAre(host.getFrame(m_reader, file, f, full()), {0, 192, 255, 255})) << f;
    EXPECT_EQ(host.ppix().cachedFrames(), 0u);
    host.closeReader(m_reader);
    host.close(file);
}

TEST_F(FramesTest, RecordsWithoutAUsableFormatAreRefused)
{
    ImporterHost& host = makeHost();
    auto file = openFrames(host, braw::makeClipDescription(64, 36, 25.0f, 3));
    for (const imFrameFormat format :
         {imFrameFormat{0, 36, host::kPixelFormat_BGRA_8u}, imFrameFormat{64, -1, 0}})
    {
        EXPECT_EQ(host.initiateRead(m_reader, *file, 0, format), imOtherErr);
        EXPECT_FALSE(host.getFrame(m_reader, *file, 0, format).delivered);
    }
    imSourceVideoRec record{};
    PPixHand out = nullptr;
    record.inPrivateData = m_reader.reader;
    record.outFrame = &out;
    EXPECT_EQ(host.asyncCall(m_reader, aiGetFrame, &record), imOtherErr);
    EXPECT_EQ(out, nullptr);
    host.closeReader(m_reader);
    host.close(*file);
}

TEST_F(FramesTest, ReaderOutlivesItsFileAndCloseDropsUnfetchedFrames)
{
    ImporterHost& host = makeHost();
    auto file = openFrames(host, braw::makeClipDescription(64, 36, 25.0f, 8));
    for (int64_t f = 0; f < 8; ++f)
        host.initiateRead(m_reader, *file, f, full());
    host.close(*file);
    const HostFrame frame = host.getFrame(m_reader, *file, 0, full());
    EXPECT_TRUE(frame.delivered);
    EXPECT_EQ(host.asyncCall(m_reader, aiCancelAsyncRead, nullptr), 1);
    int64_t wait = -1;
    aiContinueToWaitRec waitRecord{};
    waitRecord.inPrivateData = m_reader.reader;
    waitRecord.outWait = &wait;
    EXPECT_EQ(host.asyncCall(m_reader, aiContinueToWaitForAsyncIO, &waitRecord), imNoErr);
    EXPECT_EQ(wait, 0);
    EXPECT_EQ(host.asyncCall(m_reader, 99, nullptr), 1);
    EXPECT_EQ(host.asyncCall(m_reader, aiClose, nullptr), imNoErr);
    host.closeReader(m_reader);
}

TEST_F(FramesTest, ManyHostThreadsReadAtOnce)
{
    ImporterHost& host = makeHost();
    auto file = openFrames(host, braw::makeClipDescription(64, 36, 25.0f, 24));
    std::vector<std::thread> threads;
    std::atomic<int> delivered{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int64_t f = t; f < 24; f += 4)
                {
                    host.initiateRead(m_reader, *file, f, full());
                    if (host.getFrame(m_reader, *file, f, full()).delivered)
                        ++delivered;
                }
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(delivered.load(), 24);
    host.closeReader(m_reader);
    host.close(*file);
}

TEST_F(FramesTest, FrameDescriptorPicksTheSmallestCoveringResolution)
{
    ImporterHost& host = makeHost();
    auto file = host.openClip(makeClip("A001.braw", braw::makeClipDescription(256, 144, 25.0f, 2)));
    const struct
    {
        int32_t width, height, chosenWidth, chosenHeight, result;
    } cases[] = {{100, 60, 128, 72, imNoErr},
                 {64, 36, 64, 36, imNoErr},
                 {400, 300, 7, 7, imNoErr},
                 {100, 0, 0, 0, imNoErr}};
    for (const auto& c : cases)
    {
        imClipFrameDescriptorRec record{};
        record.inPrefs = file->prefs;
        record.inDescriptor[1] = c.width;
        record.inDescriptor[2] = c.height;
        record.outDescriptor[1] = 7;
        record.outDescriptor[2] = 7;
        EXPECT_EQ(host.call(imSelectClipFrameDescriptor, 0, reinterpret_cast<intptr_t>(&record)), c.result);
        EXPECT_EQ(+record.outDescriptor[1], c.chosenWidth) << c.width;
        EXPECT_EQ(+record.outDescriptor[2], c.chosenHeight) << c.height;
    }
    imClipFrameDescriptorRec none{};
    EXPECT_EQ(host.call(imSelectClipFrameDescriptor, 0, reinterpret_cast<intptr_t>(&none)), imBadPrefs);
    host.close(*file);
}
} // namespace
} // namespace corvanta::test

namespace corvanta::test
{
namespace
{
// An importer whose folder holds no RAW SDK has a failed decode manager: its frames come grey and uncached.
TEST_F(ImporterTest, WithoutTheSdkFramesAreGreyAndNeverCached)
{
    TempFolder plugins;
    std::filesystem::copy_file(std::filesystem::path(CORVANTA_PLUGIN_DIR) / "Corvanta_Importer.prm",
                               plugins.path() / "Corvanta_Importer.prm");
    auto o = options();
    o.pluginFolder = plugins.path();
    hostsim::ImporterHost& host = makeHost(o);
    auto file = host.openClip(makeClip("A001.braw"));
    EXPECT_EQ(file->openResult, imClipNotRegistered);
    hostsim::HostReader reader;
    ASSERT_EQ(host.createReader(*file, reader), imNoErr);
    EXPECT_EQ(host.initiateRead(reader, *file, 0, {64, 36, host::kPixelFormat_BGRA_8u}), imNoErr);
    const hostsim::HostFrame grey = host.getFrame(reader, *file, 0, {64, 36, host::kPixelFormat_BGRA_8u});
    EXPECT_TRUE(allPixelsAre(grey, {31, 31, 31, 255}));
    EXPECT_EQ(host.ppix().cachedFrames(), 0u);
    host.closeReader(reader);
    host.close(*file);
}
} // namespace
} // namespace corvanta::test

namespace corvanta::test
{
namespace
{
enum class Trouble
{
    NoSdk,       // the importer's folder holds no RAW SDK: grey
    ReadFails,   // the SDK cannot read the frame: red, and cached
    DecodeFails, // the frame was read but its decode failed: orange
    PastTheEnd,  // a frame number at the clip's frame count: orange
};

struct ErrorColourCase
{
    Trouble trouble;
    uint32_t pixelFormat;
    bool negative;
};

std::string errorColourName(const ErrorColourCase& c)
{
    const char* troubles[] = {"NoSdk", "ReadFails", "DecodeFails", "PastTheEnd"};
    return std::string(troubles[int(c.trouble)]) + "_" + host::fourCCText(c.pixelFormat) +
           (c.negative ? "_NegativeRowBytes" : "_PositiveRowBytes");
}

void PrintTo(const ErrorColourCase& c, std::ostream* out)
{
    *out << errorColourName(c);
}

std::vector<ErrorColourCase> errorColourCases()
{
    std::vector<ErrorColourCase> cases;
    for (const Trouble trouble :
         {Trouble::NoSdk, Trouble::ReadFails, Trouble::DecodeFails, Trouble::PastTheEnd})
        for (const uint32_t pixelFormat : kOfferedFormats)
            for (const bool negative : {false, true})
                cases.push_back({trouble, pixelFormat, negative});
    return cases;
}

class ErrorColourTest : public ImporterTest, public ::testing::WithParamInterface<ErrorColourCase>
{
};

// Every error colour in every offered layout and either direction of the host's rows: each pixel of the
// frame holds exactly the colour's bytes, announced (through the decode queue) or not (through the
// synchronous decode); only the red frame of an unreadable frame is cached.
TEST_P(ErrorColourTest, FillsEveryPixelWithTheColoursExactBytes)
{
    const ErrorColourCase c = GetParam();
    auto o = options();
    if (c.negative)
        o.faults = {"ppix.negative_rowbytes"};
    TempFolder plugins;
    if (c.trouble == Trouble::NoSdk)
    {
        std::filesystem::copy_file(std::filesystem::path(CORVANTA_PLUGIN_DIR) / "Corvanta_Importer.prm",
                                   plugins.path() / "Corvanta_Importer.prm");
        o.pluginFolder = plugins.path();
    }
    auto description = braw::makeClipDescription(64, 36, 25.0f, 4);
    if (c.trouble == Trouble::ReadFails)
        description.failures.push_back({"Read", 2});
    if (c.trouble == Trouble::DecodeFails)
        description.failures.push_back({"Decode", 2});
    const int64_t frame = c.trouble == Trouble::PastTheEnd ? 4 : 2;
    hostsim::ImporterHost& host = makeHost(o);
    auto file = host.openClip(makeClip("A001.braw", description));
    const imFrameFormat format{64, 36, c.pixelFormat};
    hostsim::HostReader announcing;
    hostsim::HostReader unannounced;
    ASSERT_EQ(host.createReader(*file, announcing), imNoErr);
    ASSERT_EQ(host.createReader(*file, unannounced), imNoErr);
    ASSERT_EQ(host.initiateRead(announcing, *file, frame, format), imNoErr);
    const hostsim::HostFrame first = host.getFrame(announcing, *file, frame, format);
    const hostsim::HostFrame second = host.getFrame(unannounced, *file, frame, format);
    const std::vector<uint8_t> pixel = c.trouble == Trouble::NoSdk ? colourPixel(c.pixelFormat, 31, 31, 31)
                                       : c.trouble == Trouble::ReadFails
                                           ? colourPixel(c.pixelFormat, 255, 0, 0)
                                           : colourPixel(c.pixelFormat, 255, 192, 0);
    EXPECT_TRUE(allPixelsAre(first, pixel));
    EXPECT_TRUE(allPixelsAre(second, pixel));
    EXPECT_EQ(host.ppix().cachedFrames(), c.trouble == Trouble::ReadFails ? 1u : 0u);
    host.closeReader(unannounced);
    host.closeReader(announcing);
    host.close(*file);
}

INSTANTIATE_TEST_SUITE_P(Troubles, ErrorColourTest, ::testing::ValuesIn(errorColourCases()),
                         [](const auto& info) { return errorColourName(info.param); });

struct RateCase
{
    const char* name;
    float fps; // as the camera recorded it
    int32_t numerator;
    int32_t denominator;
    uint32_t frames;
    uint32_t width;
    uint32_t height;
};

void PrintTo(const RateCase& c, std::ostream* out)
{
    *out << c.name;
}

class FrameRateTest : public FramesTest, public ::testing::WithParamInterface<RateCase>
{
};

// The host lays its frames out at the rate the clip information gave it: every frame it asks for, at the
// frame's own time or 0.4 of a frame before it (as a sequence of another rate asks), is the engine's decode
// of that frame, to the last frame of the clip, also where the camera's rate is only nearly the announced
// one.
TEST_P(FrameRateTest, EachFrameIsTheOneAtTheHostsTime)
{
    EngineFrames engine;
    const RateCase c = GetParam();
    ImporterHost& host = makeHost();
    const auto clip = makeClip("A001.braw", braw::makeClipDescription(c.width, c.height, c.fps, c.frames));
    auto file = host.openClip(clip);
    ASSERT_EQ(file->infoResult, imNoErr);
    EXPECT_EQ(+file->info->timeScale, c.numerator);
    EXPECT_EQ(+file->info->sampleSize, c.denominator);
    ASSERT_EQ(host.createReader(*file, m_reader), imNoErr);
    HostReader unannounced;
    ASSERT_EQ(host.createReader(*file, unannounced), imNoErr);
    const imFrameFormat format{int32_t(c.width), int32_t(c.height), host::kPixelFormat_BGRA_8u};
    const int64_t ticks = host.options().ticksPerSecond;
    for (const int64_t f : {int64_t(0), int64_t(1), int64_t(c.frames / 2), int64_t(c.frames - 1)})
    {
        SCOPED_TRACE("frame " + std::to_string(f));
        const std::vector<uint8_t> expected = engine.frame(clip, uint64_t(f), format);
        ASSERT_FALSE(expected.empty());
        if (f > 0)
        {
            const int64_t early = (f * 10 - 4) * ticks * c.denominator / (10 * int64_t(c.numerator));
            EXPECT_TRUE(host.getFrameAt(unannounced, *file, early, format).pixels == expected);
        }
        ASSERT_EQ(host.initiateRead(m_reader, *file, f, format), imNoErr);
        EXPECT_TRUE(host.getFrame(m_reader, *file, f, format).pixels == expected);
    }
    host.closeReader(unannounced);
    host.closeReader(m_reader);
    host.close(*file);
}

INSTANTIATE_TEST_SUITE_P(Rates, FrameRateTest,
                         ::testing::Values(RateCase{"Ntsc23976", 24000.0f / 1001.0f, 24000, 1001, 48, 64, 36},
                                           RateCase{"Ntsc2997", 30000.0f / 1001.0f, 30000, 1001, 60, 64, 36},
                                           RateCase{"Ntsc5994", 60000.0f / 1001.0f, 60000, 1001, 120, 64, 36},
                                           RateCase{"Pal25", 25.0f, 25, 1, 50, 64, 36},
                                           RateCase{"Nearly24By0005", 24.0005f, 24, 1, 24010, 32, 18},
                                           RateCase{"Nearly24By009", 24.009f, 24, 1, 1400, 64, 36}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two files of the same size and settings: each keeps its own frames in the host's cache.
TEST_F(FramesTest, EachFileGetsItsOwnFramesFromTheCache)
{
    EngineFrames engine;
    ImporterHost& host = makeHost();
    auto brighter = braw::makeClipDescription(64, 36, 25.0f, 2);
    for (auto& frame : brighter.frames)
        frame.settings.exposure = 1.0f;
    const auto clipA = makeClip("A001.braw", braw::makeClipDescription(64, 36, 25.0f, 2));
    const auto clipB = makeClip("B001.braw", brighter);
    auto fileA = host.openClip(clipA);
    auto fileB = host.openClip(clipB);
    HostReader readerB;
    ASSERT_EQ(host.createReader(*fileA, m_reader), imNoErr);
    ASSERT_EQ(host.createReader(*fileB, readerB), imNoErr);
    const HostFrame a = host.getFrame(m_reader, *fileA, 0, full());
    const HostFrame b = host.getFrame(readerB, *fileB, 0, full());
    EXPECT_TRUE(a.pixels == engine.frame(clipA, 0, full()));
    EXPECT_TRUE(b.pixels == engine.frame(clipB, 0, full()));
    EXPECT_NE(a.pixels, b.pixels);
    EXPECT_EQ(host.ppix().cachedFrames(), 2u);
    host.closeReader(readerB);
    host.closeReader(m_reader);
    host.close(*fileB);
    host.close(*fileA);
}

struct FailedInfoCase
{
    const char* name;
    float fps;
    const char* failure; // the SDK call that fails the clip information
};

void PrintTo(const FailedInfoCase& c, std::ostream* out)
{
    *out << c.name;
}

class FailedInfoTest : public FramesTest, public ::testing::WithParamInterface<FailedInfoCase>
{
};

// The clip was registered but its information failed (before or after its frame count was read): no frame
// of the file is decoded or cached, each one comes orange.
TEST_P(FailedInfoTest, FramesOfTheFileAreOrangeAndNeverCached)
{
    const FailedInfoCase c = GetParam();
    auto description = braw::makeClipDescription(64, 36, c.fps, 4);
    description.audio = {16, 2, 48000, 0};
    if (*c.failure)
        description.failures.push_back({c.failure, -1});
    ImporterHost& host = makeHost();
    auto file = openFramesOf(host, description);
    ASSERT_EQ(file->infoResult, imOtherErr);
    HostReader unannounced;
    ASSERT_EQ(host.createReader(*file, unannounced), imNoErr);
    ASSERT_EQ(host.initiateRead(m_reader, *file, 1, full()), imNoErr);
    EXPECT_TRUE(allPixelsAre(host.getFrame(m_reader, *file, 1, full()), {0, 192, 255, 255}));
    EXPECT_TRUE(allPixelsAre(host.getFrame(unannounced, *file, 2, full()), {0, 192, 255, 255}));
    EXPECT_EQ(host.ppix().cachedFrames(), 0u);
    host.closeReader(unannounced);
    host.closeReader(m_reader);
    host.close(*file);
}

INSTANTIATE_TEST_SUITE_P(Failures, FailedInfoTest,
                         ::testing::Values(FailedInfoCase{"UnknownRate", 12.5f, ""},
                                           FailedInfoCase{"NoTimecode", 25.0f, "GetTimecodeForFrame"},
                                           FailedInfoCase{"NoAudioRate", 25.0f, "GetAudioSampleRate"}),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace
} // namespace corvanta::test
