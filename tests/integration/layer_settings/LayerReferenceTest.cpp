// The layer-settings CPU render of one frame, at each depth, beside the decode engine's own decode and
// conversion of the same frame with the same settings in this process: the effect adds nothing to the pixels.
#include "Instance.h"
#include "LayerCompFixture.h"
#include "Manager.h"
#include "Request.h"
#include "host/effect/pf_suites.h"

#include <cstring>

using namespace corvanta::test;
using namespace hostsim;

namespace
{
// The frame rendered by the effect and decoded by the engine. It lies inside the clip's kFrames
// (6) frames.
constexpr int32_t kFrame = 2;

class ReferenceRequest final : public dnBRAW_Request
{
public:
    ReferenceRequest() : dnBRAW_Request(true) {}
    // When the engine calls back after a decode, the request runs ProcessImage itself and returns
    // its result.
    uint32_t onImageProcessed() override { return ProcessImage(); }
};

// Pairs a host world format with the engine target of the same layout and its pixel size: 4, 8 or
// 16 bytes.
struct Depth
{
    uint32_t worldFormat;
    TargetPixelFormat engineFormat;
    size_t bytesPerPixel;
};

class LayerReference : public LayerCompTest
{
};

TEST_F(LayerReference, EveryDepthEqualsTheEngineConversionOfTheSameFrame)
{
    auto process = applied();
    ASSERT_FALSE(HasFailure());

    // The engine of this process, apart from the effect's own copy, opening the clip as the effect does.
    createInstance(PluginKind::LayerSettings);
    initBM(pluginFolder().wstring() + L"/");
    dnBRAW_Manager& engine = createManager();
    engine.init();
    uint64_t clipID = 0;
    // A return of 0 means the clip was added and clipID now names it.
    ASSERT_EQ(dnBRAW_Manager::AddClipIfNew(m_clip.wstring(), clipID), 0u);
    ResultStatus status;
    SourceSettingsInitData* record = nullptr;
    bool generated = false;
    // The status and the generated flag are not checked here. Instead the opened clip must carry
    // source settings.
    dnBRAW_Manager::getSourceSettingsInitDataFromFile(status, &record, generated, clipID);
    dnBRAW_Clip* opened = engine.GetClip(clipID);
    ASSERT_NE(opened, nullptr);
    ASSERT_TRUE(opened->m_sourceSettingsInitData);

    const Depth depths[] = {{PF_PixelFormat_ARGB32, TargetPixelFormat::ARGB_8_UP, 4},
                            {PF_PixelFormat_ARGB64, TargetPixelFormat::ARGB_16_UP, 8},
                            {PF_PixelFormat_ARGB128, TargetPixelFormat::ARGB_32_UP, 16}};
    for (const Depth& depth : depths)
    {
        // Labels each failure with the bit depth: 32, 64 or 128.
        SCOPED_TRACE(depth.bytesPerPixel * 8);
        HostWorld world(kWidth, kHeight, depth.worldFormat, 12);
        ASSERT_EQ(process->host().renderSmart(*process->instance(), kFrame, world), PF_Err_NONE);

        // The reference rows are tight. For example, 64 pixels of 16 bytes make 1024 bytes per
        // row.
        const int32_t rowBytes = kWidth * int32_t(depth.bytesPerPixel);
        std::vector<uint8_t> reference(size_t(rowBytes) * kHeight, 0xCD);
        ReferenceRequest request;
        // Both factors are 1 over the full rectangle, which is the frame at full size.
        request.setScaleAndDimensions(*opened, DownsampleFactor{0.0f, 1, 1}, DownsampleFactor{0.0f, 1, 1},
                                      HostRect{0, 0, kWidth, kHeight});
        request.setup(kFrame, kFrames, clipID, reference.data(), rowBytes, depth.engineFormat, false);
        // The clip's own preferences, so the engine decodes with the same settings the effect
        // reads from the clip.
        request.m_prefs = opened->m_sourceSettingsInitData->clipPrefs;
        ASSERT_EQ(engine.ProcessFrameSync(&request, false, false), 0u);
        EXPECT_FALSE(request.m_decodeFailed || request.m_conversionFailed);
        request.Release();

        size_t differing = 0;
        // The rows are compared one by one because the world's rowbytes may be wider than the
        // tight reference rows. Only the first rowBytes of each world row are compared.
        for (int32_t y = 0; y < kHeight; ++y)
            differing += std::memcmp(world.buffer.data() + size_t(y) * size_t(world.world.rowbytes),
                                     reference.data() + size_t(y) * size_t(rowBytes), size_t(rowBytes)) != 0;
        EXPECT_EQ(differing, 0u) << "rows that differ from the engine's conversion";
    }
    // Queues are flushed before the manager is destroyed, and the instance is released last.
    // finish returns an empty string when the host recorded nothing wrong.
    engine.FlushQueue(kAllQueues);
    destroyManager();
    releaseInstance();
    EXPECT_EQ(process->finish(), "");
}
} // namespace
