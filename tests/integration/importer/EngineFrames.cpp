/*
 * Runs the decode engine inside the test process. The constructor creates an importer instance,
 * points initBM at the plugin folder and initialises a manager, and the destructor undoes them in
 * reverse order. frame() registers the clip, reads its frame count and decodes one frame
 * synchronously into a packed buffer, scaled from the clip's full size to the asked size.
 */
#include "EngineFrames.h"

#include "Instance.h"
#include "Manager.h"
#include "Request.h"
#include "host/importer/importer_suites.h"
#include "importer/PPixStore.h"

namespace corvanta::test
{
namespace
{
// The importer's request converts on the decoder's thread; the base request leaves the image as it is.
class ConvertingRequest : public dnBRAW_Request
{
public:
    using dnBRAW_Request::dnBRAW_Request;
    uint32_t onImageProcessed() override { return ProcessImage(); }
};

// Five host pixel formats map to a target layout; any other format maps to None.
TargetPixelFormat layoutOf(uint32_t pixelFormat)
{
    switch (pixelFormat)
    {
    case host::kPixelFormat_ARGB_8u:
        return TargetPixelFormat::ARGB_8_LOW;
    case host::kPixelFormat_ARGB_16u:
        return TargetPixelFormat::ARGB_16_LOW;
    case host::kPixelFormat_BGRA_8u:
        return TargetPixelFormat::BGRA_8_LOW;
    case host::kPixelFormat_BGRA_16u:
        return TargetPixelFormat::BGRA_16_LOW;
    case host::kPixelFormat_BGRA_32f:
        return TargetPixelFormat::BGRA_32_LOW;
    default:
        return TargetPixelFormat::None;
    }
}
} // namespace

EngineFrames::EngineFrames()
{
    createInstance(PluginKind::Importer);
    initBM(std::filesystem::path(CORVANTA_PLUGIN_DIR).wstring() + L"/");
    createManager().init();
}

EngineFrames::~EngineFrames()
{
    destroyManager();
    releaseInstance();
}

std::vector<uint8_t> EngineFrames::frame(const std::filesystem::path& clip, uint64_t index,
                                         const imFrameFormat& format)
{
    dnBRAW_Manager& manager = *theManager();
    uint64_t clipID = 0;
    // A failed manager, or a clip the manager cannot add, gives an empty result; otherwise clipID
    // holds the clip's ID.
    if (manager.m_errorInfo.failed || dnBRAW_Manager::AddClipIfNew(clip.wstring(), clipID) != 0)
        return {};
    const dnBRAW_Clip* opened = manager.GetClip(clipID);
    uint64_t frameCount = 0;
    if (!opened || FAILED(manager.sdkClip(clipID)->GetFrameCount(&frameCount)))
        return {};
    const auto width = uint32_t(format.inFrameWidth);
    const auto height = uint32_t(format.inFrameHeight);
    // At 4 bytes per pixel, a 64-wide frame has 256 row bytes, and 36 such rows make a 9216-byte
    // buffer.
    const auto rowBytes = int32_t(width * hostsim::bytesPerPixel(format.inPixelFormat));
    std::vector<uint8_t> pixels(size_t(rowBytes) * height);
    ConvertingRequest request(true);
    request.m_isPProRequest = true;
    request.m_queueID = -1;
    request.setScaleAndDimensions(*opened, {0.0f, int32_t(opened->m_width), width},
                                  {0.0f, int32_t(opened->m_height), height},
                                  {0, 0, int32_t(width), int32_t(height)});
    request.setup(index, frameCount, clipID, pixels.data(), rowBytes, layoutOf(format.inPixelFormat), false);
    // The frame counts as decoded only when the call answers 0 and the request reports no failure
    // of its own.
    const bool decoded = manager.ProcessFrameSync(&request, false, false) == 0 && !request.failed();
    // The request is released on both paths, before the pixels are handed back.
    request.Release();
    return decoded ? pixels : std::vector<uint8_t>{};
}
} // namespace corvanta::test
