#pragma once
// The importer's frame request: one frame decoded by the decode manager straight into a host frame.
#include "CachePrefs.h"
#include "PrivateData.h"
#include "Request.h"

#include <memory>
#include <string>

class dnBRAW_Manager;

constexpr uint64_t kRequestPProTag = 0x72717070;

class dnBRAW_Request_PPro : public dnBRAW_Request
{
public:
    explicit dnBRAW_Request_PPro(bool managerUsable);
    ~dnBRAW_Request_PPro() override;

    uint32_t Release() override;
    uint32_t onImageProcessed() override;
    uint32_t ProcessImage() override;
    uint32_t HeavyProcessing() override;

    // The host frame holds the decoded frame: a decode was asked for (a frame inside the clip) and its read,
    // decode and conversion all worked.
    bool decoded() const { return m_enableImageImport && !failed(); }

    uint64_t m_pproTag = kRequestPProTag;
    BRAWI_PrivateData* m_privateData = nullptr;
    PPixHand m_ppix = nullptr;
    uint8_t m_ownsPPix = 0;
    std::shared_ptr<dnCachePrefsWrapper> m_cachePrefs;
};

std::unique_ptr<dnBRAW_Request_PPro> newRequestPPro(bool managerUsable, dnBRAW_Manager* manager);

// Result of SetupFromSourceVideoRec when the record names no usable format or the clip is gone: the caller
// delivers an error frame instead.
constexpr int32_t kSetupNoFrame = imOtherErr;

// Prepares `request` for the frame of `record`; with `createFrame`, the host frame is made and owned by it.
int32_t SetupFromSourceVideoRec(dnBRAW_Request_PPro& request, const std::wstring& label,
                                BRAWI_PrivateData*& data, const imSourceVideoRec& record, int32_t queueID,
                                std::shared_ptr<dnCachePrefsWrapper> key, const SharedPrefs* prefs,
                                bool createFrame);
// The first format of a record, or nothing when the record gives no usable one.
bool firstFormatOf(const imSourceVideoRec& record, imFrameFormat& format);
TargetPixelFormat targetPixelFormatOf(uint32_t hostPixelFormat);
