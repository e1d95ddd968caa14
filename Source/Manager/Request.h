#pragma once
// One frame decode from start to finish: clip, frame and settings, the SDK scale and extra downscale, the
// host buffer and its layout, and, once the SDK is done, the processed image until it is converted. Each host
// derives its own request; the engine uses only the virtual operations and the public fields below.
#include "ClipMetadataTypes.h"
#include "PixelConversion.h"
#include "SharedPrefs.h"
#include "TargetPixelFormat.h"
#include "braw/BlackmagicRawAPI.h"
#include "com/ComPtr.h"

#include <cstdint>
#include <string>

class dnBRAW_Clip;

// How much the host shrinks the frame in one direction (2 for half size).
struct DownsampleFactor
{
    float factor = 0.0f;
    int32_t num = 0;
    uint32_t den = 0;

    float value() const;
};

constexpr uint64_t kRequestTag = 0x72657175; // 'requ'
constexpr int32_t kAllQueues = -2;

class dnBRAW_Request
{
public:
    explicit dnBRAW_Request(bool managerUsable);
    virtual ~dnBRAW_Request();
    dnBRAW_Request(const dnBRAW_Request&) = delete;
    dnBRAW_Request& operator=(const dnBRAW_Request&) = delete;

    // Frees every SDK or host object the request holds; safe to call when nothing is held.
    virtual uint32_t Release();
    // Called at most once per queued request, on an SDK worker thread with the job's lock held, or at once on
    // the caller's thread when nothing is decoded. Must not call the manager.
    virtual uint32_t onImageProcessed();
    virtual uint32_t ProcessImage();
    virtual uint32_t HeavyProcessing();
    // Whether `other` describes the same frame job; called with the queue locked, so it must not block.
    virtual bool isSameRequest(const dnBRAW_Request& other) const;

    // Chooses the clip resolution and the extra downscale; throws std::runtime_error for a zero factor.
    void setScaleAndDimensions(const dnBRAW_Clip& clip, DownsampleFactor x, DownsampleFactor y,
                               HostRect rect);
    // Stores the frame and the host buffer, then chooses the decoder's output for the host layout. Throws
    // std::runtime_error with the text for the user when the request's host cannot get that layout.
    void setup(uint64_t frameIndex, uint64_t frameCount, uint64_t clipID, void* hostBuffer,
               int32_t hostRowBytes, TargetPixelFormat targetPixelFormat, bool useGPU);
    // Burns the frame-information lines into the host buffer when m_drawFrameInfo is set; the host subclasses
    // call it after HeavyProcessing. Needs the window toolkit running.
    void drawFrameInfoOverlay();
    // A failed read, decode or conversion: the creator delivers its error frame instead of the buffer's
    // content and caches nothing.
    bool failed() const { return m_readFailed || m_decodeFailed || m_conversionFailed; }
    // The "[Q..C..#..] " prefix of log lines about this request's job.
    std::wstring jobPrefix() const;

    uint64_t m_tag = kRequestTag;
    uint32_t m_pxlConvAlgo = 0;
    bool m_drawFrameInfo = false;
    bool m_BMinit;
    int32_t m_queueID = -1;
    bool m_enableImageImport = true;
    int64_t m_requestID = -1;
    uint64_t m_clipID = UINT64_MAX;
    uint64_t m_frameIndex = 0;
    uint64_t m_frameCount = 0;
    TargetPixelFormat m_targetPixelFormat = TargetPixelFormat::None;
    int32_t m_hostRowBytes = -1;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    HostRect m_rect;
    void* m_hostBuffer = nullptr;
    BlackmagicRawResourceFormat m_resourceFormat = 0;
    bool m_decodeUpsideDown = false;
    uint8_t m_bytesPerPixel = 0;
    corvanta::com::ComPtr<IBlackmagicRawProcessedImage> m_processedImage;
    BlackmagicRawResolutionScale m_resolutionScale = blackmagicRawResolutionScaleFull;
    BlackmagicRawResolutionScale m_decodeScale = blackmagicRawResolutionScaleFull;
    bool m_downscale = false;
    float m_downscaleX = 1.0f;
    float m_downscaleY = 1.0f;
    uint32_t m_processedWidth = 0;
    uint32_t m_processedHeight = 0;
    void* m_resource = nullptr;
    uint32_t m_resourceSizeBytes = 0;
    BlackmagicRawResourceType m_resourceType = 0;
    bool m_onGPU = false;
    bool m_readFailed = false;
    // The decode-and-process stage failed after a good read; copied from the job like m_readFailed.
    bool m_decodeFailed = false;
    // HeavyProcessing refused the image (no conversion for the layout, an image that does not fit the host
    // buffer, a GPU image it cannot copy): the host buffer does not hold the frame.
    bool m_conversionFailed = false;
    // This request's own result of queuing and waiting: 0, the HRESULT of the SDK call that refused it, or 1.
    uint32_t m_result = 0;
    corvanta::com::ComPtr<IBlackmagicRawClipProcessingAttributes> m_clipProcessingAttributes;
    SharedPrefs m_prefs;
    // A metadata-only read filled m_prefs.frameAttributes from the frame without an error.
    bool m_frameAttributesRead = false;
    bool m_metadataRead = false;
    ClipMetadata m_metadata;
    std::string m_overlayName;
    std::string m_overlayTimecode;
    bool m_isPProRequest = false;
    bool m_useGPU = false;

private:
    void chooseConversion();
    HostBuffer hostBuffer() const;
};
