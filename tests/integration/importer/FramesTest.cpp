// Frames through the asynchronous reader and the host's frame cache.
#include "ImporterTestSupport.h"
#include "braw/clip/ClipWriter.h"
#include "host/importer/importer_suites.h"

#include <cstring>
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

class FramesTest : public ImporterTest
{
protected:
    std::unique_ptr<hostsim::HostFile> openFrames(ImporterHost& host,
                                                  const braw::ClipDescription& description)
    {
        auto file = host.openClip(makeClip("A001.braw", description));
        EXPECT_EQ(file->infoResult, imNoErr);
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

TEST_F(FramesTest, EveryOfferedFormatAndSizeIsDelivered)
{
    ImporterHost& host = makeHost();
    auto file = openFrames(host, braw::makeClipDescription(64, 36, 25.0f, 2));
    int32_t last = 0;
    const auto sizes = host.frameSizes(*file, last);
    ASSERT_FALSE(sizes.empty());
    for (const uint32_t pixelFormat : host.pixelFormats())
        for (const auto& [w, h] : sizes)
        {
            const imFrameFormat format{w, h, pixelFormat};
            ASSERT_EQ(host.initiateRead(m_reader, *file, 0, format), imNoErr);
            const HostFrame frame = host.getFrame(m_reader, *file, 0, format);
            ASSERT_TRUE(frame.delivered) << host::fourCCText(pixelFormat) << " " << w << "x" << h;
            EXPECT_EQ(+frame.format.inFrameWidth, w);
            EXPECT_EQ(frame.pixels.size(), size_t(w) * size_t(h) * hostsim::bytesPerPixel(pixelFormat));
        }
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
