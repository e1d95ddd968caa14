#pragma once
// The RAW SDK's callback as tests hand it to a codec. The test owns it, so it counts no references; by
// default it does with every job what the engine's own callback must do, release it once in its completion,
// and nothing more. A test overrides the completions it watches.
#include "braw/BlackmagicRawAPI.h"

namespace corvanta::test
{
class SdkCallbackDouble : public IBlackmagicRawCallback
{
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOTIMPL; }
    ULONG AddRef() override { return 0; }
    ULONG Release() override { return 0; }
    void ReadComplete(IBlackmagicRawJob* job, HRESULT, IBlackmagicRawFrame*) override { job->Release(); }
    void DecodeComplete(IBlackmagicRawJob*, HRESULT) override {}
    void ProcessComplete(IBlackmagicRawJob* job, HRESULT, IBlackmagicRawProcessedImage*) override
    {
        job->Release();
    }
    void TrimProgress(IBlackmagicRawJob*, float) override {}
    void TrimComplete(IBlackmagicRawJob* job, HRESULT) override { job->Release(); }
    void SidecarMetadataParseWarning(IBlackmagicRawClip*, BSTR, uint32_t, BSTR) override {}
    void SidecarMetadataParseError(IBlackmagicRawClip*, BSTR, uint32_t, BSTR) override {}
    void PreparePipelineComplete(void*, HRESULT) override {}
};
} // namespace corvanta::test
