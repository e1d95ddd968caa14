/*
 * Declares the codec, a COM object that answers four interfaces through one reference count, and
 * the factory that hands out codecs and pipeline iterators. The codec's working state lives in a
 * CodecCore that it shares with the clips and jobs it creates. Each interface method forwards
 * either to that core or to the camera tables.
 */
#pragma once
// The codec: opens clips, owns the worker pool and the callback registration, and answers the
// configuration, constants and tone-curve interfaces.
#include "braw/BlackmagicRawAPI.h"
#include "braw/standin/CodecCore.h"
#include "braw/standin/ComObject.h"
#include "braw/standin/LiveObjects.h"

#include <memory>

namespace corvanta::braw
{
// QueryInterface, AddRef and Release come from ComObject, which calls findInterface. Because the
// count starts at one, a new Codec belongs to whoever created it.
class Codec final : public ComObject<Codec, IBlackmagicRaw, IBlackmagicRawConfiguration,
                                     IBlackmagicRawConstants, IBlackmagicRawToneCurve>
{
public:
    Codec();
    ~Codec();

    // Maps an interface id to the matching base pointer, or to null for E_NOINTERFACE;
    // QueryInterface then adds the reference.
    void* findInterface(REFIID iid);

    HRESULT OpenClip(BSTR fileName, IBlackmagicRawClip** clip) override;
    HRESULT SetCallback(IBlackmagicRawCallback* callback) override;
    HRESULT PreparePipeline(BlackmagicRawPipeline pipeline, void* context, void* commandQueue,
                            void* userData) override;
    HRESULT FlushJobs() override;

    HRESULT SetPipeline(BlackmagicRawPipeline pipeline, void* context, void* commandQueue) override;
    HRESULT GetPipeline(BlackmagicRawPipeline* pipeline, void** context, void** commandQueue) override;
    HRESULT IsPipelineSupported(BlackmagicRawPipeline pipeline, bool* pipelineSupported) override;
    HRESULT SetCPUThreads(uint32_t threadCount) override;
    HRESULT GetCPUThreads(uint32_t* threadCount) override;
    HRESULT GetMaxCPUThreadCount(uint32_t* threadCount) override;
    HRESULT SetWriteMetadataPerFrame(bool writePerFrame) override;
    HRESULT GetWriteMetadataPerFrame(bool* writePerFrame) override;
    HRESULT SetFromDevice(IBlackmagicRawPipelineDevice* pipelineDevice) override;

    HRESULT GetClipProcessingAttributeRange(BSTR cameraType, BlackmagicRawClipProcessingAttribute attribute,
                                            VARIANT* minValue, VARIANT* maxValue, bool* isReadOnly) override;
    HRESULT GetClipProcessingAttributeList(BSTR cameraType, BlackmagicRawClipProcessingAttribute attribute,
                                           VARIANT* array, uint32_t* arrayElementCount,
                                           bool* isReadOnly) override;
    HRESULT GetFrameProcessingAttributeRange(BSTR cameraType, BlackmagicRawFrameProcessingAttribute attribute,
                                             VARIANT* minValue, VARIANT* maxValue, bool* isReadOnly) override;
    HRESULT GetFrameProcessingAttributeList(BSTR cameraType, BlackmagicRawFrameProcessingAttribute attribute,
                                            VARIANT* array, uint32_t* arrayElementCount,
                                            bool* isReadOnly) override;
    HRESULT GetISOListForAnalogGain(BSTR cameraType, float analogGain, bool analogGainIsConstant,
                                    uint32_t* array, uint32_t* arrayElementCount, bool* isReadOnly) override;

    HRESULT GetToneCurve(BSTR cameraType, BSTR gamma, uint16_t gen, float* contrast, float* saturation,
                         float* midpoint, float* highlights, float* shadows, float* blackLevel,
                         float* whiteLevel, uint16_t* videoBlackLevel) override;

private:
    // Created in the constructor and never replaced. The destructor shuts it down, and from then
    // on it refuses new jobs.
    const std::shared_ptr<CodecCore> m_core;
    LiveObject<ObjectKind::Codec> m_live;
};

// Holds no state: each call builds a new object and gives the caller its only reference.
class Factory final : public ComObject<Factory, IBlackmagicRawFactory>
{
public:
    void* findInterface(REFIID iid);

    HRESULT CreateCodec(IBlackmagicRaw** codec) override;
    HRESULT CreatePipelineIterator(BlackmagicRawInterop interop,
                                   IBlackmagicRawPipelineIterator** iterator) override;
    HRESULT CreatePipelineDeviceIterator(BlackmagicRawPipeline pipeline, BlackmagicRawInterop interop,
                                         IBlackmagicRawPipelineDeviceIterator** iterator) override;
};
} // namespace corvanta::braw
