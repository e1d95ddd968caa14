#pragma once
// The one callback object the engine sets on every codec. Everything a callback needs travels as the job's
// user data; the object itself has no state and no reference count.
#include "braw/BlackmagicRawAPI.h"

// What the desktop program's trim command attaches to its trim job.
struct TrimJobRecord
{
    int (*progress)(float percent) = nullptr;
    int32_t result = 1;
};

class dnBRAW_Manager_Callback : public IBlackmagicRawCallback
{
public:
    dnBRAW_Manager_Callback() = default;
    virtual ~dnBRAW_Manager_Callback() = default;
    dnBRAW_Manager_Callback(const dnBRAW_Manager_Callback&) = delete;
    dnBRAW_Manager_Callback& operator=(const dnBRAW_Manager_Callback&) = delete;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    void ReadComplete(IBlackmagicRawJob* job, HRESULT result, IBlackmagicRawFrame* frame) override;
    void DecodeComplete(IBlackmagicRawJob* job, HRESULT result) override;
    void ProcessComplete(IBlackmagicRawJob* job, HRESULT result,
                         IBlackmagicRawProcessedImage* image) override;
    void TrimProgress(IBlackmagicRawJob* job, float progress) override;
    void TrimComplete(IBlackmagicRawJob* job, HRESULT result) override;
    void SidecarMetadataParseWarning(IBlackmagicRawClip* clip, BSTR fileName, uint32_t lineNumber,
                                     BSTR info) override;
    void SidecarMetadataParseError(IBlackmagicRawClip* clip, BSTR fileName, uint32_t lineNumber,
                                   BSTR info) override;
    void PreparePipelineComplete(void* userData, HRESULT result) override;
};
