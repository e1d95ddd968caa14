/*
 * The host-side request behind the importer's frames carries the host frame (PPix) it decodes into
 * and passes decoding to the base request, adding an access test and an info overlay.
 * SetupFromSourceVideoRec prepares a request from the host's source-video record: it stores the
 * cache key, prefs and queue, checks the first frame format and the clip, sets scale and
 * dimensions, can create the frame, and then calls the base setup. m_ownsPPix tracks who owns the
 * frame: Release disposes it only while the request owns it, so a caller that hands the frame to
 * the host clears the flag first.
 */
#include "Request_PPro.h"

#include "Manager.h"
#include "Utils.h"

#include <cstring>
#include <cwchar>

dnBRAW_Request_PPro::dnBRAW_Request_PPro(bool managerUsable) : dnBRAW_Request(managerUsable)
{
    m_isPProRequest = true;
}

dnBRAW_Request_PPro::~dnBRAW_Request_PPro()
{
    // A request that still owns its frame when destroyed disposes of it here.
    Release();
}

uint32_t dnBRAW_Request_PPro::Release()
{
    dnBRAW_Request::Release();
    // The frame is disposed only while owned and only when the record and its PPix suite are
    // present; otherwise the pointer and flag stay as they are.
    if (m_ownsPPix && m_ppix && m_privateData && m_privateData->ppixSuite)
    {
        m_privateData->ppixSuite->Dispose(m_ppix);
        m_ppix = nullptr;
        m_ownsPPix = 0;
    }
    return 0;
}

uint32_t dnBRAW_Request_PPro::onImageProcessed()
{
    return ProcessImage();
}

uint32_t dnBRAW_Request_PPro::ProcessImage()
{
    return HeavyProcessing();
}

// onImageProcessed and ProcessImage both lead here.
uint32_t dnBRAW_Request_PPro::HeavyProcessing()
{
    BRAWI_PPix_Test_Access(m_privateData, m_ppix);
    const uint32_t result = dnBRAW_Request::HeavyProcessing();
    // A non-zero base result is passed back as it is, without the overlay.
    if (result != 0)
        return result;
    if (m_enableImageImport)
        drawFrameInfoOverlay();
    return 0;
}

std::unique_ptr<dnBRAW_Request_PPro> newRequestPPro(bool managerUsable, dnBRAW_Manager*)
{
    return std::make_unique<dnBRAW_Request_PPro>(managerUsable);
}

// Only the first entry of the list is read; a null list, a count of zero or less, or a
// non-positive width or height gives false.
bool firstFormatOf(const imSourceVideoRec& record, imFrameFormat& format)
{
    if (!record.inFrameFormats || record.inNumFrameFormats <= 0)
        return false;
    std::memcpy(&format, record.inFrameFormats, sizeof format);
    return format.inFrameWidth > 0 && format.inFrameHeight > 0;
}

// The alpha and no-alpha variants of each layout map to the same target; any other host format
// gives None.
TargetPixelFormat targetPixelFormatOf(uint32_t hostPixelFormat)
{
    switch (hostPixelFormat)
    {
    case host::kPixelFormat_ARGB_8u:
    case host::kPixelFormat_XRGB_8u:
        return TargetPixelFormat::ARGB_8_LOW;
    case host::kPixelFormat_ARGB_16u:
    case host::kPixelFormat_XRGB_16u:
        return TargetPixelFormat::ARGB_16_LOW;
    case host::kPixelFormat_BGRA_8u:
    case host::kPixelFormat_BGRX_8u:
        return TargetPixelFormat::BGRA_8_LOW;
    case host::kPixelFormat_BGRA_16u:
    case host::kPixelFormat_BGRX_16u:
        return TargetPixelFormat::BGRA_16_LOW;
    case host::kPixelFormat_BGRA_32f:
    case host::kPixelFormat_BGRX_32f:
        return TargetPixelFormat::BGRA_32_LOW;
    default:
        return TargetPixelFormat::None;
    }
}

// Returns 0, kSetupNoFrame when there is no usable format or clip, or BRAWI_New_PPix's code when
// the host refuses a frame.
int32_t SetupFromSourceVideoRec(dnBRAW_Request_PPro& request, const std::wstring& label,
                                BRAWI_PrivateData*& data, const imSourceVideoRec& record, int32_t queueID,
                                std::shared_ptr<dnCachePrefsWrapper> key, const SharedPrefs* prefs,
                                bool createFrame)
{
    const char* function = "SetupFromSourceVideoRec";
    request.m_privateData = data;
    request.m_cachePrefs = key;
    request.m_queueID = queueID;
    // Import starts off here; the synchronous path decodes only when the flag is true after setup.
    request.m_enableImageImport = false;
    request.m_frameIndex = uint64_t(int64_t(key->firstFrame));
    if (prefs)
        std::memcpy(&request.m_prefs, prefs, sizeof(SharedPrefs));
    // The whole format list is logged only at Info level and only when more than one format is
    // offered.
    if (isLogLevelEnabled(LogLevel::Info) && record.inNumFrameFormats > 1)
    {
        DN_LOG(LogLevel::Info, function,
               L"There are " + std::to_wstring(record.inNumFrameFormats) + L" formats asked");
        if (!record.inFrameFormats)
            DN_LOG(LogLevel::Info, function, L"inFrameFormats in NULL : any format is accepted");
        else
            for (int32_t i = 0; i < record.inNumFrameFormats; ++i)
            {
                imFrameFormat f;
                std::memcpy(&f, record.inFrameFormats + i, sizeof f);
                DN_LOG(LogLevel::Info, function, L"Format " + std::to_wstring(i) + L" in list :");
                DN_LOG(LogLevel::Info, function, L"     - Width : " + std::to_wstring(f.inFrameWidth));
                DN_LOG(LogLevel::Info, function, L"     - Height : " + std::to_wstring(f.inFrameHeight));
                DN_LOG(LogLevel::Info, function,
                       L"     - PixelFormat : " + getPixelFormatName(f.inPixelFormat));
            }
    }
    // A record without a usable first format, or a clip the manager no longer has, gets no request: the
    // caller delivers its error frame.
    imFrameFormat format;
    if (!firstFormatOf(record, format))
    {
        DN_LOG(LogLevel::Err, function, L"No usable frame format in the request");
        return kSetupNoFrame;
    }
    // A null record or a record without a manager counts as a missing clip.
    dnBRAW_Clip* clip = data && data->manager ? data->manager->GetClip(data->clipID) : nullptr;
    if (!clip)
    {
        DN_LOG(LogLevel::Err, function, L"Clip is nullptr");
        return kSetupNoFrame;
    }
    // On each axis the clip's full size goes with the asked frame size, for example 4096 with 2048
    // for a half-width frame; the last argument covers the whole asked frame from 0,0.
    request.setScaleAndDimensions(*clip, {0.0f, int32_t(clip->m_width), uint32_t(format.inFrameWidth)},
                                  {0.0f, int32_t(clip->m_height), uint32_t(format.inFrameHeight)},
                                  {0, 0, format.inFrameWidth, format.inFrameHeight});
    if (isLogLevelEnabled(LogLevel::Info))
    {
        std::wstring settings = L"prefs null";
        if (prefs)
        {
            wchar_t exposure[32];
            std::swprintf(exposure, std::size(exposure), L"%f", double(prefs->frameAttributes.exposure));
            settings = std::wstring(L" - E ") + exposure + L" - C " +
                       std::to_wstring(int64_t(prefs->frameAttributes.colorTemp)) + L" - T " +
                       std::to_wstring(int64_t(prefs->frameAttributes.tint));
        }
        DN_LOG(LogLevel::Info, function,
               request.jobPrefix() + label + std::to_wstring(request.m_width) + L"x" +
                   std::to_wstring(request.m_height) + L" - " + getRenderContextName(record.inRenderContext) +
                   L" - " + getPixelFormatName(format.inPixelFormat) + settings);
    }
    request.m_hostBuffer = nullptr;
    request.m_hostRowBytes = -1;
    request.m_privateData = data;
    void* buffer = nullptr;
    int32_t rowBytes = -1;
    // Without createFrame the request gets no frame, and setup receives a null buffer and -1 row
    // bytes.
    if (createFrame)
    {
        const int32_t created = BRAWI_New_PPix(data, format, &request.m_ppix, &buffer, &rowBytes);
        if (created != 0)
        {
            DN_LOG(LogLevel::Err, function, L"Error during BRAWI_New_PPix - Can not continue");
            // The cache key is dropped so a failed request keeps no hold on it.
            request.m_cachePrefs.reset();
            return created;
        }
        // The request owns the new frame until the caller clears this flag.
        request.m_ownsPPix = 1;
    }
    // The importer decodes with the main codec only: with the hybrid decoding on, bring-up put that codec on
    // the CUDA device, and the GPU codec is the effects' alone.
    request.setup(request.m_frameIndex, uint64_t(data->durationFrames), data->clipID, buffer, rowBytes,
                  targetPixelFormatOf(format.inPixelFormat), false);
    return 0;
}
