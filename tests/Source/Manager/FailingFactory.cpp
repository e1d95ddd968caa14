/*
 * Builds an SDK factory whose codec set-up fails at the FailingStep it is given.
 * FailingFactory::CreateCodec fails outright at CreateCodec and otherwise hands out a
 * FailingCodec; that codec fails SetCallback or the configuration query at those steps, and as a
 * configuration it always rejects SetPipeline and SetFromDevice, which is how the SetDevice step
 * fails. Both objects start with one reference, which the caller adopts, and delete themselves
 * when Release drops it to zero.
 */
#include "FailingFactory.h"

namespace corvanta::test
{
namespace
{
class FailingCodec : public IBlackmagicRaw, public IBlackmagicRawConfiguration
{
public:
    explicit FailingCodec(FailingStep step) : m_step(step) {}
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        *object = nullptr;
        // Only the configuration interface is answered, not IUnknown or the codec's own interface;
        // at QueryConfiguration even that is refused.
        if (m_step == FailingStep::QueryConfiguration || !(iid == IID_IBlackmagicRawConfiguration))
            return E_NOINTERFACE;
        // The returned interface carries its own reference, which the caller must release.
        AddRef();
        *object = static_cast<IBlackmagicRawConfiguration*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override
    {
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }
    // No clip ever opens on this codec.
    HRESULT OpenClip(BSTR, IBlackmagicRawClip**) override { return E_FAIL; }
    HRESULT SetCallback(IBlackmagicRawCallback*) override
    {
        // Every step other than SetCallback lets the callback through.
        return m_step == FailingStep::SetCallback ? E_FAIL : S_OK;
    }
    HRESULT PreparePipeline(BlackmagicRawPipeline, void*, void*, void*) override { return E_NOTIMPL; }
    // Flushing succeeds, so a caller that flushes before release sees no error.
    HRESULT FlushJobs() override { return S_OK; }
    // Always rejected, so the OpenCL pipeline set-up fails whenever the earlier steps pass.
    HRESULT SetPipeline(BlackmagicRawPipeline, void*, void*) override { return E_INVALIDARG; }
    HRESULT GetPipeline(BlackmagicRawPipeline*, void**, void**) override { return E_NOTIMPL; }
    HRESULT IsPipelineSupported(BlackmagicRawPipeline, bool*) override { return E_NOTIMPL; }
    HRESULT SetCPUThreads(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetCPUThreads(uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetMaxCPUThreadCount(uint32_t*) override { return E_NOTIMPL; }
    HRESULT SetWriteMetadataPerFrame(bool) override { return E_NOTIMPL; }
    HRESULT GetWriteMetadataPerFrame(bool*) override { return E_NOTIMPL; }
    // Always rejected, so the CUDA device set-up fails whenever the earlier steps pass.
    HRESULT SetFromDevice(IBlackmagicRawPipelineDevice*) override { return E_INVALIDARG; }

private:
    // Private, so the object ends only through Release.
    virtual ~FailingCodec() = default;
    FailingStep m_step;
    ULONG m_references = 1;
};

class FailingFactory : public IBlackmagicRawFactory
{
public:
    explicit FailingFactory(FailingStep step) : m_step(step) {}
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override
    {
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT CreateCodec(IBlackmagicRaw** codec) override
    {
        if (m_step == FailingStep::CreateCodec)
            return E_OUTOFMEMORY;
        *codec = new FailingCodec(m_step);
        return S_OK;
    }
    HRESULT CreatePipelineIterator(BlackmagicRawInterop, IBlackmagicRawPipelineIterator**) override
    {
        return E_NOTIMPL;
    }
    HRESULT CreatePipelineDeviceIterator(BlackmagicRawPipeline, BlackmagicRawInterop,
                                         IBlackmagicRawPipelineDeviceIterator**) override
    {
        return E_NOTIMPL;
    }

private:
    virtual ~FailingFactory() = default;
    FailingStep m_step;
    ULONG m_references = 1;
};
} // namespace

com::ComPtr<IBlackmagicRawFactory> failingFactory(FailingStep step)
{
    // adopt takes over the reference the constructor set, so the factory ends when the returned
    // pointer lets it go.
    return com::ComPtr<IBlackmagicRawFactory>::adopt(new FailingFactory(step));
}
} // namespace corvanta::test
