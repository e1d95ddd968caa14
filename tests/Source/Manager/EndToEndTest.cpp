#include "CudaRuntime.h"
#include "EngineTestSupport.h"
#include "IniOptions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <ostream>

using namespace corvanta::test;

namespace
{
constexpr uint64_t kFrames = 3;
constexpr uint8_t kUntouched = 0xAB;

// A host request as the importer and the layer effect derive theirs: the conversion runs on the SDK's
// worker thread, followed by the overlay.
class HostRequest : public dnBRAW_Request
{
public:
    HostRequest(bool importer, RequestCounters* counters) : dnBRAW_Request(true), m_counters(counters)
    {
        m_isPProRequest = importer;
    }
    ~HostRequest() override { ++m_counters->destroyed; }
    uint32_t onImageProcessed() override
    {
        ++m_counters->processed;
        return ProcessImage();
    }
    uint32_t HeavyProcessing() override
    {
        const uint32_t result = dnBRAW_Request::HeavyProcessing();
        if (result == 0)
            drawFrameInfoOverlay();
        return result;
    }

private:
    RequestCounters* m_counters;
};

// Keeps the decoder's own output, as delivered, to compute what each host layout must hold.
class RawRequest : public dnBRAW_Request
{
public:
    RawRequest() : dnBRAW_Request(true) {}
    uint32_t onImageProcessed() override
    {
        m_pixels.resize(m_resourceSizeBytes);
        if (m_resourceType == blackmagicRawResourceTypeBufferCUDA)
            cudaRuntime()->cudaMemcpy(m_pixels.data(), m_resource, m_pixels.size(), kCudaMemcpyDeviceToHost);
        else
            std::memcpy(m_pixels.data(), m_resource, m_pixels.size());
        m_processedImage.reset();
        return 0;
    }
    std::vector<uint8_t> m_pixels;
};

struct Image
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
};

// One host frame: its buffer, filled with a marker so that untouched bytes show.
struct HostFrame
{
    HostFrame(uint32_t width, uint32_t height)
        : width(width), height(height), bytes(size_t{width} * height * 4)
    {
        std::fill(bytes.begin(), bytes.end(), kUntouched);
    }
    int32_t rowBytes() const { return static_cast<int32_t>(width * 4); }
    bool untouched() const
    {
        return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == kUntouched; });
    }
    uint32_t width;
    uint32_t height;
    std::vector<uint8_t> bytes;
};

struct LayoutCase
{
    const char* name;
    bool importer;
    TargetPixelFormat layout;
    float downsample;
};

// The importer's BGRA_8_LOW (the decoder delivers the bottom row first, the conversion copies) and the layer
// effect's ARGB_8_UP with an extra point-sampled downscale (opaque alpha put first).
const LayoutCase kImporterCase{"ImporterBGRA8Low", true, TargetPixelFormat::BGRA_8_LOW, 1.0f};
const LayoutCase kLayerCase{"LayerARGB8UpDownscaled", false, TargetPixelFormat::ARGB_8_UP, 3.0f};
} // namespace

class EndToEndTest : public EngineTest
{
protected:
    uint32_t hostSize(uint32_t full, float downsample) const
    {
        return static_cast<uint32_t>(std::floor(static_cast<float>(full) / downsample));
    }

    HostFrame hostFrameFor(const LayoutCase& c)
    {
        const dnBRAW_Clip& clip = *theManager()->GetClip(m_clipID);
        return HostFrame(hostSize(clip.m_width, c.downsample), hostSize(clip.m_height, c.downsample));
    }

    // Sets a request up the way its host does: scale and rectangle first, then the buffer and its layout.
    void prepare(dnBRAW_Request& request, const LayoutCase& c, uint64_t frame, HostFrame& host, int32_t queue)
    {
        request.m_queueID = queue;
        request.m_requestID = static_cast<int64_t>(frame);
        const dnBRAW_Clip& clip = *theManager()->GetClip(m_clipID);
        request.setScaleAndDimensions(
            clip, {c.downsample, 0, 0}, {c.downsample, 0, 0},
            {0, 0, static_cast<int32_t>(host.width), static_cast<int32_t>(host.height)});
        request.setup(frame, kFrames, m_clipID, host.bytes.data(), host.rowBytes(), c.layout, false);
    }

    Image reference(uint64_t frame, BlackmagicRawResourceFormat format, BlackmagicRawResolutionScale scale)
    {
        RawRequest raw;
        raw.setup(frame, kFrames, m_clipID, nullptr, 0, TargetPixelFormat::BGRA_32_UP, false);
        raw.m_resourceFormat = format;
        raw.m_decodeScale = scale;
        EXPECT_EQ(theManager()->ProcessFrameSync(&raw, false, false), 0u);
        EXPECT_FALSE(raw.failed());
        return {raw.m_processedWidth, raw.m_processedHeight, raw.m_pixels};
    }

    // What the host frame must hold, from the decoder's right-side-up output of the same scale.
    std::vector<uint8_t> expected(const LayoutCase& c, uint64_t frame, const dnBRAW_Request& request,
                                  const HostFrame& host)
    {
        const BlackmagicRawResolutionScale scale = request.m_resolutionScale;
        std::vector<uint8_t> out(host.bytes.size());
        if (c.importer)
        {
            const Image bgra = reference(frame, blackmagicRawResourceFormatBGRAU8, scale);
            EXPECT_EQ(bgra.width, host.width);
            EXPECT_EQ(bgra.height, host.height);
            const size_t row = size_t{host.width} * 4;
            for (uint32_t r = 0; r < host.height && bgra.height == host.height; ++r)
                std::memcpy(out.data() + r * row, bgra.pixels.data() + (host.height - 1 - r) * row, row);
            return out;
        }
        const Image rgba = reference(frame, blackmagicRawResourceFormatRGBAU8, scale);
        for (uint32_t j = 0; j < host.height; ++j)
        {
            const float y = static_cast<float>(j) * request.m_downscaleY;
            for (uint32_t i = 0; i < host.width; ++i)
            {
                const float x = static_cast<float>(i) * request.m_downscaleX;
                const uint8_t* source =
                    rgba.pixels.data() +
                    (size_t{static_cast<uint32_t>(y)} * rgba.width + static_cast<uint32_t>(x)) * 4;
                uint8_t* target = out.data() + (size_t{j} * host.width + i) * 4;
                target[0] = 255;
                std::memcpy(target + 1, source, 3);
            }
        }
        return out;
    }

    void SetUp() override
    {
        EngineTest::SetUp();
        bringUp(PluginKind::Importer);
        m_clipID = addClip("end_to_end.braw", static_cast<uint32_t>(kFrames));
    }

    uint64_t m_clipID = 0;
};

TEST_F(EndToEndTest, DecodesImporterAndLayerLayoutsAsynchronouslyAndSynchronously)
{
    dnBRAW_Manager& manager = *theManager();
    int created = 0;
    for (const LayoutCase& c : {kImporterCase, kLayerCase})
    {
        SCOPED_TRACE(c.name);
        // Asynchronously, as the importer's reader does: every frame queued, then found again.
        std::vector<HostFrame> frames;
        for (uint64_t frame = 0; frame < kFrames; ++frame)
            frames.push_back(hostFrameFor(c));
        for (uint64_t frame = 0; frame < kFrames; ++frame)
        {
            auto* request = new HostRequest(c.importer, &m_counters);
            ++created;
            prepare(*request, c, frame, frames[frame], 1);
            ASSERT_EQ(manager.AddProcessFrameAsync(request, false, false), 0u);
        }
        manager.Join(false);
        for (uint64_t frame = 0; frame < kFrames; ++frame)
        {
            HostFrame probeFrame = hostFrameFor(c);
            HostRequest probe(c.importer, &m_counters);
            prepare(probe, c, frame, probeFrame, 1);
            dnBRAW_Request* back = nullptr;
            bool processing = false;
            manager.FindInQueue(&probe, back, processing);
            ASSERT_NE(back, nullptr) << frame;
            EXPECT_FALSE(back->failed());
            EXPECT_EQ(frames[frame].bytes, expected(c, frame, probe, frames[frame])) << frame;
            delete back;
        }

        // Synchronously, as the layer effect renders: the request lives on the caller's stack.
        HostFrame host = hostFrameFor(c);
        HostRequest request(c.importer, &m_counters);
        prepare(request, c, 1, host, 2);
        ASSERT_EQ(manager.ProcessFrameSync(&request, false, false), 0u);
        EXPECT_FALSE(request.failed());
        EXPECT_EQ(host.bytes, expected(c, 1, request, host));
    }

    // Queued and never collected: the flush takes them with their requests.
    std::vector<HostFrame> pending;
    for (uint64_t frame = 0; frame < kFrames; ++frame)
        pending.push_back(hostFrameFor(kLayerCase));
    for (uint64_t frame = 0; frame < kFrames; ++frame)
    {
        auto* request = new HostRequest(false, &m_counters);
        ++created;
        prepare(*request, kLayerCase, frame, pending[frame], 3);
        ASSERT_EQ(manager.AddProcessFrameAsync(request, false, false), 0u);
    }
    manager.Join(false);
    manager.FlushQueue(kAllQueues);
    EXPECT_EQ(manager.queuedJobCount(), 0u);
    destroyManager();
    releaseInstance();
    EXPECT_EQ(sdkLiveObjects("all"), 0);
    // Every heap request, every probe and every stack request is gone exactly once.
    EXPECT_EQ(m_counters.destroyed.load(), created + 2 * static_cast<int>(kFrames) + 2);
}

// The host shrinks the frame by 2 across and 3 down: the decoder works at half size and the conversion
// samples every column but every 1.5th row, each direction by its own factor. The expected frame is worked
// out here from the two factors alone, not from what the request chose.
TEST_F(EndToEndTest, UnequalFactorsShrinkEachDirectionByItsOwn)
{
    const dnBRAW_Clip& clip = *theManager()->GetClip(m_clipID);
    HostFrame host(clip.m_width / 2, clip.m_height / 3);
    HostRequest request(false, &m_counters);
    request.setScaleAndDimensions(
        clip, {2.0f, 0, 0}, {3.0f, 0, 0},
        {0, 0, static_cast<int32_t>(host.width), static_cast<int32_t>(host.height)});
    request.setup(1, kFrames, m_clipID, host.bytes.data(), host.rowBytes(), TargetPixelFormat::ARGB_8_UP,
                  false);
    ASSERT_EQ(request.m_resolutionScale, blackmagicRawResolutionScaleHalf);
    ASSERT_EQ(theManager()->ProcessFrameSync(&request, false, false), 0u);
    ASSERT_FALSE(request.failed());
    // The conversion consumed the SDK's image: nothing of it is kept until the request goes.
    EXPECT_FALSE(request.m_processedImage);
    EXPECT_EQ(sdkLiveObjects("image"), 0);

    const Image half = reference(1, blackmagicRawResourceFormatRGBAU8, blackmagicRawResolutionScaleHalf);
    ASSERT_EQ(half.width, clip.m_width / 2);
    std::vector<uint8_t> wanted(host.bytes.size());
    for (uint32_t j = 0; j < host.height; ++j)
    {
        const auto row = static_cast<uint32_t>(static_cast<float>(j) * 1.5f);
        for (uint32_t i = 0; i < host.width; ++i)
        {
            const uint8_t* source = half.pixels.data() + (size_t{row} * half.width + i) * 4;
            uint8_t* target = wanted.data() + (size_t{j} * host.width + i) * 4;
            target[0] = 255;
            std::memcpy(target + 1, source, 3);
        }
    }
    EXPECT_EQ(host.bytes, wanted);
}

struct RefusalCase
{
    const char* name;
    bool importer;
    TargetPixelFormat layout;
    // The host frame is this much smaller than the clip in each direction (larger when negative); the
    // decode stays at full size.
    int32_t shrink;
    const char* line;
};

// Test names and failure messages show the case by its name.
void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

class ConversionRefusalTest : public EndToEndTest, public testing::WithParamInterface<RefusalCase>
{
};

// A conversion that did not happen used to come back as a decoded frame, which the importer then cached.
TEST_P(ConversionRefusalTest, MarksTheRequestFailedAndLeavesTheHostBuffer)
{
    const RefusalCase& c = GetParam();
    const dnBRAW_Clip& clip = *theManager()->GetClip(m_clipID);
    HostFrame host(uint32_t(int32_t(clip.m_width) - c.shrink), uint32_t(int32_t(clip.m_height) - c.shrink));
    HostRequest request(c.importer, &m_counters);
    request.setScaleAndDimensions(
        clip, {1.0f, 0, 0}, {1.0f, 0, 0},
        {0, 0, static_cast<int32_t>(host.width), static_cast<int32_t>(host.height)});
    request.setup(0, kFrames, m_clipID, host.bytes.data(), host.rowBytes(), c.layout, false);
    ASSERT_EQ(theManager()->ProcessFrameSync(&request, false, false), 0u);
    EXPECT_TRUE(request.failed());
    EXPECT_TRUE(request.m_conversionFailed);
    EXPECT_FALSE(request.m_processedImage);
    EXPECT_TRUE(host.untouched());
    EXPECT_TRUE(logHas(c.line)) << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    Conversions, ConversionRefusalTest,
    testing::Values(RefusalCase{"NotImplemented", false, TargetPixelFormat::BGRA_16_LOW, 0,
                                "Pixel Format / Conversion not implemented !"},
                    RefusalCase{"GpuOnly", false, TargetPixelFormat::BGRA_32_UP, 0,
                                "This pxlConvAlgo should be only GPU : 17"},
                    RefusalCase{"ImageLargerThanHostFrame", true, TargetPixelFormat::BGRA_8_LOW, 4,
                                "Processed image larger than the host buffer : 64x36 into 60x32"},
                    RefusalCase{"ImageSmallerThanHostFrame", true, TargetPixelFormat::BGRA_8_LOW, -4,
                                "Processed image smaller than the host buffer : 64x36 into 68x40"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST_F(EndToEndTest, RefusedLayoutsFailAtSetup)
{
    HostFrame host(64, 36);
    HostRequest importer(true, &m_counters);
    EXPECT_THROW(importer.setup(0, kFrames, m_clipID, host.bytes.data(), host.rowBytes(),
                                TargetPixelFormat::ARGB_8_UP, false),
                 std::runtime_error);
    HostRequest layer(false, &m_counters);
    EXPECT_THROW(layer.setup(0, kFrames, m_clipID, host.bytes.data(), host.rowBytes(),
                             TargetPixelFormat::ARGB_8_LOW, false),
                 std::runtime_error);
}

class ImporterOnCudaTest : public EndToEndTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        setenv("CORVANTA_CUDA_SIMULATED_DEVICE", "1", 1);
        IniOptions options = getOptions();
        options.gpuDecoding = true;
        setOptions(options);
        bringUp(PluginKind::Importer);
        m_clipID = addClip("on_cuda.braw", static_cast<uint32_t>(kFrames));
    }
};

// The importer decodes on the CUDA device when GPU decoding is on; its copies then come out of device memory
// through the CUDA runtime.
TEST_F(ImporterOnCudaTest, CopiesTheImageOutOfDeviceMemory)
{
    HostFrame host = hostFrameFor(kImporterCase);
    HostRequest request(true, &m_counters);
    prepare(request, kImporterCase, 2, host, 1);
    ASSERT_EQ(theManager()->ProcessFrameSync(&request, false, false), 0u);
    EXPECT_FALSE(request.failed());
    EXPECT_EQ(request.m_resourceType, blackmagicRawResourceTypeBufferCUDA);
    EXPECT_EQ(host.bytes, expected(kImporterCase, 2, request, host));
}
