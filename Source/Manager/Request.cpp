/*
 * Implements the base frame request. setup stores the frame and the host buffer and picks the
 * pixel conversion. setScaleAndDimensions chooses the clip resolution the SDK decodes at and the
 * extra downscale left over. HeavyProcessing converts the SDK's processed image into the host
 * buffer. isSameRequest decides whether two requests describe the same job. The image fields that
 * HeavyProcessing reads (m_resource, m_processedWidth, m_onGPU and others) are filled outside this
 * code before it runs.
 */
#include "Request.h"

#include "AttributesSetter.h"
#include "Clip.h"
#include "CudaRuntime.h"
#include "FrameInfoOverlay.h"
#include "Instance.h"
#include "RecordText.h"
#include "StringUtils.h"
#include "dnLogging.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>

using corvanta::records::fieldText;

namespace
{
// Largest difference between the asked-for factor and a clip resolution's ratio that still counts
// as no extra downscale.
constexpr float kSameScaleTolerance = 0.01f;

// Formats with "%f", which always gives six decimals, so 0.5 is logged as "0.500000".
std::wstring printfFloat(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%f", value);
    return stringToWString(buffer);
}

// Returns 0 for a zero-sized part instead of dividing by zero. A 0 ratio never exceeds a positive
// factor, so the walk in setScaleAndDimensions accepts such an entry.
float ratio(uint32_t full, uint32_t part)
{
    return part == 0 ? 0.0f : static_cast<float>(full) / part;
}

// The gamma names are already equal by this point. The tone-curve values take part only when
// usesCustomGamma(a) holds.
bool sameClipAttributes(const ClipAttributes& a, const ClipAttributes& b)
{
    if (a.colorScienceVersion != b.colorScienceVersion || fieldText(a.gamut) != fieldText(b.gamut) ||
        a.gamutCompressionEnabled != b.gamutCompressionEnabled || fieldText(a.gamma) != fieldText(b.gamma))
        return false;
    if (usesCustomGamma(a))
    {
        const ToneCurveValues& x = a.gammaControls;
        const ToneCurveValues& y = b.gammaControls;
        if (!(x.saturation == y.saturation && x.contrast == y.contrast && x.midpoint == y.midpoint &&
              x.highlights == y.highlights && x.shadows == y.shadows && x.whiteLevel == y.whiteLevel &&
              x.blackLevel == y.blackLevel && x.useVideoBlackLevel == y.useVideoBlackLevel))
            return false;
    }
    return a.highlightRecovery == b.highlightRecovery && fieldText(a.lutMode) == fieldText(b.lutMode);
}

// The CUDA runtime's copy for an image in CUDA memory, loading the runtime beside the engine on first use;
// null for any other image or when the runtime cannot be loaded (the conversion then refuses the image).
CudaMemcpyFunction cudaCopyFor(const ProcessedImage& image)
{
    if (!image.onGPU || image.resourceType != kResourceTypeBufferCUDA)
        return nullptr;
    std::string error;
    const CudaRuntimeApi* runtime = cudaRuntimeLoadedOnFirstUse(error);
    return runtime != nullptr ? runtime->cudaMemcpy : nullptr;
}

bool sameFrameAttributes(const FrameAttributes& a, const FrameAttributes& b)
{
    return a.iso == b.iso && a.colorTemp == b.colorTemp && a.tint == b.tint && a.exposure == b.exposure;
}
} // namespace

// An explicit factor wins; otherwise num/den is used, so num 2 and den 1 give 2. A result of 0
// means no usable factor, and setScaleAndDimensions throws for it.
float DownsampleFactor::value() const
{
    if (factor != 0.0f)
        return factor;
    if (den != 0)
        return static_cast<float>(num) / static_cast<float>(den);
    return 0.0f;
}

dnBRAW_Request::dnBRAW_Request(bool managerUsable) : m_BMinit(managerUsable) {}

dnBRAW_Request::~dnBRAW_Request() = default;

// Always returns 0. Both smart pointers can be reset even when they are already empty.
uint32_t dnBRAW_Request::Release()
{
    m_clipProcessingAttributes.reset();
    // A job flushed between the SDK's processing and the conversion still hands its image over.
    m_processedImage.reset();
    return 0;
}

uint32_t dnBRAW_Request::onImageProcessed()
{
    return 0;
}

uint32_t dnBRAW_Request::ProcessImage()
{
    return HeavyProcessing();
}

// Returns 0 without touching the buffer when setup disabled import, that is, when the frame index
// is past the frame count or the manager was unusable.
uint32_t dnBRAW_Request::HeavyProcessing()
{
    const char* function = "HeavyProcessing";
    if (!m_enableImageImport)
        return 0;
    // On the After Effects GPU path the render path converts, and takes the image.
    if (m_useGPU && !m_isPProRequest)
        return 0;
    const auto start = std::chrono::steady_clock::now();
    DN_LOG(LogLevel::Info, function,
           L"PXAL: " + std::to_wstring(m_pxlConvAlgo) + L" RB:" + std::to_wstring(m_hostRowBytes) + L" W:" +
               std::to_wstring(m_width) + L" PX: " + stringToWString(pixelFormatName(m_targetPixelFormat)));
    // Describes the SDK's output from fields that must be filled before this call. The host side
    // adds the extra downscale that setScaleAndDimensions computed.
    ProcessedImage image;
    image.resource = m_resource;
    image.resourceSizeBytes = m_resourceSizeBytes;
    image.width = m_processedWidth;
    image.height = m_processedHeight;
    image.bytesPerPixel = m_bytesPerPixel;
    image.resourceFormat = m_resourceFormat;
    image.resourceType = m_resourceType;
    image.onGPU = m_onGPU;
    HostBuffer host = hostBuffer();
    host.downscaleX = m_downscaleX;
    host.downscaleY = m_downscaleY;
    const uint32_t result =
        convertProcessedImage(m_pxlConvAlgo, m_isPProRequest, image, host, cudaCopyFor(image));
    // The SDK image is dropped whether or not the conversion succeeded, so a failed frame does not
    // keep it alive.
    m_processedImage.reset();
    if (result != 0)
    {
        // Reported through failed(), which makes the creator deliver its error frame instead of
        // the buffer's content.
        m_conversionFailed = true;
        return result;
    }
    DN_LOG(LogLevel::Info, function,
           jobPrefix() + L"ProcessImage dt " +
               std::to_wstring(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count()) +
               L" us");
    return 0;
}

void dnBRAW_Request::drawFrameInfoOverlay()
{
    // Nothing is drawn without a buffer, with a row size that is zero or negative, or when the
    // overlay is off.
    if (m_hostBuffer == nullptr || m_hostRowBytes <= 0 || !m_drawFrameInfo)
        return;
    const HostBuffer host = hostBuffer();
    FrameInfoOverlay overlay;
    overlay.drawFrameInfo = m_drawFrameInfo;
    overlay.frameIndex = m_frameIndex;
    overlay.timecode = m_overlayTimecode;
    overlay.name = m_overlayName;
    overlay.isPProRequest = m_isPProRequest;
    ::drawFrameInfoOverlay(host, static_cast<uint8_t>(m_targetPixelFormat), overlay);
}

// The host frame as both the conversion and the overlay see it; only the conversion adds the extra downscale.
HostBuffer dnBRAW_Request::hostBuffer() const
{
    HostBuffer host;
    host.buffer = m_hostBuffer;
    host.rowBytes = m_hostRowBytes;
    host.rect = m_rect;
    host.width = m_width;
    host.height = m_height;
    return host;
}

void dnBRAW_Request::chooseConversion()
{
    // These are cleared first, so if ::chooseConversion throws, the request keeps cleared values
    // instead of an earlier choice.
    m_pxlConvAlgo = 0;
    m_resourceFormat = 0;
    m_decodeUpsideDown = false;
    // Reads m_downscale and m_resolutionScale, so setScaleAndDimensions must run before setup for
    // the choice to reflect this request's scale.
    const ConversionChoice choice = ::chooseConversion(
        m_isPProRequest, static_cast<uint8_t>(m_targetPixelFormat), m_downscale, m_resolutionScale);
    m_pxlConvAlgo = choice.pxlConvAlgo;
    m_resourceFormat = choice.resourceFormat;
    m_bytesPerPixel = choice.bytesPerPixel;
    m_decodeUpsideDown = choice.decodeUpsideDown;
    m_decodeScale = choice.decodeScale;
}

bool dnBRAW_Request::isSameRequest(const dnBRAW_Request& other) const
{
    if (m_frameIndex != other.m_frameIndex || m_clipID != other.m_clipID)
        return false;
    // kAllQueues on either side matches any queue. Queue 3 against kAllQueues passes, while queue
    // 3 against queue 4 does not.
    if (m_queueID != other.m_queueID && m_queueID != kAllQueues && other.m_queueID != kAllQueues)
        return false;
    if (m_resolutionScale != other.m_resolutionScale)
        return false;
    if (m_prefs.useClipAndFrameAttributes != other.m_prefs.useClipAndFrameAttributes)
        return false;
    // When neither request uses clip and frame attributes, the settings stored in m_prefs are not
    // compared.
    if (m_prefs.useClipAndFrameAttributes == 0)
        return true;
    return sameClipAttributes(m_prefs.clipAttributes, other.m_prefs.clipAttributes) &&
           sameFrameAttributes(m_prefs.frameAttributes, other.m_prefs.frameAttributes);
}

void dnBRAW_Request::setScaleAndDimensions(const dnBRAW_Clip& clip, DownsampleFactor x, DownsampleFactor y,
                                           HostRect rect)
{
    // The rectangle is taken as half-open: left 0 and right 1920 give a width of 1920.
    m_width = static_cast<uint32_t>(rect.right - rect.left);
    m_height = static_cast<uint32_t>(rect.bottom - rect.top);
    m_rect = rect;
    const float fx = x.value();
    const float fy = y.value();
    if (fx == 0.0f || fy == 0.0f)
        throw std::runtime_error("setScaleAndDimensions - downscale num is 0 !");

    // From the smallest resolution up; the walk stops at the first entry at least as large as asked for, or
    // at the first entry when none is (the full size is kept when the list is empty).
    float rx = 1.0f;
    float ry = 1.0f;
    // The list runs from largest to smallest, so index i walks upward in size. With ratios 8, 4, 2
    // and 1 and fx = 3, ratios 8 and 4 are rejected and 2 is accepted.
    for (size_t i = clip.m_resolutions.size(); i-- > 0;)
    {
        const ClipResolution& entry = clip.m_resolutions[i];
        rx = ratio(clip.m_width, entry.width);
        ry = ratio(clip.m_height, entry.height);
        m_resolutionScale = entry.scale;
        if (fx >= rx && fy >= ry)
            break;
    }
    // Continuing that example, |3 - 2| is at least the tolerance, so m_downscaleX = 3 / 2 = 1.5.
    // With fx = 2 the match is exact and no extra downscale is applied.
    m_downscale = !(std::fabs(fx - rx) < kSameScaleTolerance && std::fabs(fy - ry) < kSameScaleTolerance);
    if (m_downscale)
    {
        m_downscaleX = fx / rx;
        m_downscaleY = fy / ry;
    }
    DN_LOG(LogLevel::Info, "setScaleAndDimensions",
           L"Dimensions - In " + resolutionToWString(m_width, m_height) + L" - Full " +
               resolutionToWString(clip.m_width, clip.m_height) + L" - Scale " + printfFloat(rx) + L" / " +
               printfFloat(ry) + L" - Downscale " +
               (m_downscale ? printfFloat(m_downscaleX) + L" x " + printfFloat(m_downscaleY) : L"No"));
}

void dnBRAW_Request::setup(uint64_t frameIndex, uint64_t frameCount, uint64_t clipID, void* hostBuffer,
                           int32_t hostRowBytes, TargetPixelFormat targetPixelFormat, bool useGPU)
{
    m_frameIndex = frameIndex;
    m_frameCount = frameCount;
    m_clipID = clipID;
    m_hostBuffer = hostBuffer;
    m_hostRowBytes = hostRowBytes;
    m_targetPixelFormat = targetPixelFormat;
    m_useGPU = useGPU;
    // Import is off when frameIndex >= frameCount, for example frame 100 of 100, or when the
    // manager was unusable at construction.
    m_enableImageImport = frameIndex < frameCount && m_BMinit;
    DN_LOG(LogLevel::Info, "setup",
           L"[C" + std::to_wstring(clipID) + L"]Frame " + std::to_wstring(frameIndex) + L"/" +
               std::to_wstring(frameCount) + L" - Format " +
               stringToWString(pixelFormatName(targetPixelFormat)) + L" - Enable : " +
               (m_enableImageImport ? L"1" : L"0"));
    // Runs last because it reads m_targetPixelFormat, which is set just above.
    chooseConversion();
}

std::wstring dnBRAW_Request::jobPrefix() const
{
    // Queue 3, request 17 and frame 42 give "[Q3C17#42] ".
    return L"[Q" + std::to_wstring(m_queueID) + L"C" + std::to_wstring(m_requestID) + L"#" +
           std::to_wstring(m_frameIndex) + L"] ";
}
