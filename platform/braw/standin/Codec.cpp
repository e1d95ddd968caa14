/*
 * Implements the codec's COM entry points and the factory that creates codecs and pipeline
 * iterators. Opening a clip builds a ClipData that shares the codec's CodecCore, then wraps it in
 * a Clip. Pipeline preparation is a PrepareJob queued on that core, and it answers through the
 * registered callback. Configuration calls check their arguments and forward to the core, which
 * stores them under its lock. The constants and tone-curve queries look up a camera's constants by
 * name and consult its failure switches first. They then fill ranges, lists or curves from the
 * attribute tables, and per-camera ranges override the usual ones.
 */
#include "braw/standin/Codec.h"

#include "braw/standin/AttributeValues.h"
#include "braw/standin/CameraTable.h"
#include "braw/standin/Clip.h"
#include "braw/standin/ClipData.h"
#include "braw/standin/Job.h"
#include "braw/standin/LastError.h"
#include "braw/standin/OpenClBridge.h"
#include "braw/standin/Pipelines.h"

#include <algorithm>

namespace corvanta::braw
{
namespace
{
// Readies a pipeline on a worker and reports through PreparePipelineComplete.
class PrepareJob final : public Job
{
public:
    // userData is handed back untouched to PreparePipelineComplete; the context and command queue
    // given to PreparePipeline are not kept.
    PrepareJob(std::shared_ptr<CodecCore> core, BlackmagicRawPipeline pipeline, void* userData)
        : Job(std::move(core)), m_pipeline(pipeline), m_userData(userData)
    {
    }

    // Runs on a worker with the callback read when the job was dequeued, so with no callback
    // registered the outcome is dropped. The result only reports whether pipelineAvailable accepts
    // the pipeline: S_OK if it does, E_FAIL if not.
    void run(IBlackmagicRawCallback* callback) override
    {
        if (callback != nullptr)
        {
            callback->PreparePipelineComplete(m_userData, pipelineAvailable(m_pipeline) ? S_OK : E_FAIL);
        }
    }

protected:
    HRESULT prepare() override { return S_OK; }

private:
    const BlackmagicRawPipeline m_pipeline;
    void* const m_userData;
};

// Converts an attribute's range into two VARIANTs of the range's type. The camera's ranges table,
// keyed by the attribute's four-character text, replaces low and high but keeps the usual type.
// For example, a per-camera entry of (100, 800) reports 100 and 800 whatever the usual bounds
// were. Both outputs are cleared first, so the caller must pass initialized VARIANTs; isReadOnly
// is optional.
HRESULT rangeToVariants(const CameraConstants& camera, uint32_t attribute, const AttributeRange& usual,
                        VARIANT* minValue, VARIANT* maxValue, bool* isReadOnly)
{
    if (minValue == nullptr || maxValue == nullptr)
    {
        return E_POINTER;
    }
    AttributeRange range = usual;
    if (const auto it = camera.ranges.find(fourCCText(attribute)); it != camera.ranges.end())
    {
        range.low = it->second.first;
        range.high = it->second.second;
    }
    VariantClear(minValue);
    VariantClear(maxValue);
    numberToVariant(range.low, range.type, minValue);
    numberToVariant(range.high, range.type, maxValue);
    if (isReadOnly != nullptr)
    {
        *isReadOnly = readOnly(camera, attribute);
    }
    return S_OK;
}

// Count-then-fill protocol shared by the list queries. count is required. isReadOnly is optional,
// and it is written even when the call then fails.
template <typename Fill>
HRESULT fillList(size_t size, uint32_t* count, bool* isReadOnly, bool readOnlyList, bool arrayGiven,
                 Fill fill)
{
    if (count == nullptr)
    {
        return E_POINTER;
    }
    if (isReadOnly != nullptr)
    {
        *isReadOnly = readOnlyList;
    }
    // A null array asks for the count; a given one must hold the whole list.
    if (arrayGiven)
    {
        // A short array fails without touching count or any element. With size 3 and *count 2 the
        // call returns E_INVALIDARG and *count stays 2, so the caller learns the size only from a
        // call with a null array.
        if (*count < size)
        {
            return E_INVALIDARG;
        }
        for (size_t i = 0; i < size; ++i)
        {
            fill(i);
        }
    }
    *count = static_cast<uint32_t>(size);
    return S_OK;
}

// Each element is VariantInit'ed before it gets its BSTR, so whatever the caller's array held
// before is overwritten without VariantClear.
HRESULT fillTextList(const std::vector<std::string>& names, VARIANT* array, uint32_t* count, bool* isReadOnly,
                     bool readOnlyList)
{
    return fillList(names.size(), count, isReadOnly, readOnlyList, array != nullptr,
                    [&](size_t i)
                    {
                        VariantInit(&array[i]);
                        array[i].vt = VT_BSTR;
                        array[i].bstrVal = toBstr(names[i]);
                    });
}
} // namespace

// Workers capture the core through shared_from_this, which needs shared ownership from the moment
// it is created.
Codec::Codec() : m_core(std::make_shared<CodecCore>()) {}

Codec::~Codec()
{
    // Waits for every outstanding job, then stops and joins the workers, so no callback reaches
    // the host once the codec is gone. Releasing the codec while jobs are still in flight is
    // recorded as a violation.
    m_core->shutdown();
}

void* Codec::findInterface(REFIID iid)
{
    // IUnknown resolves to the IBlackmagicRaw base, so every query for IUnknown yields the same
    // pointer.
    if (iid == IID_IUnknown || iid == IID_IBlackmagicRaw)
    {
        return static_cast<IBlackmagicRaw*>(this);
    }
    if (iid == IID_IBlackmagicRawConfiguration)
    {
        return static_cast<IBlackmagicRawConfiguration*>(this);
    }
    if (iid == IID_IBlackmagicRawConstants)
    {
        return static_cast<IBlackmagicRawConstants*>(this);
    }
    if (iid == IID_IBlackmagicRawToneCurve)
    {
        return static_cast<IBlackmagicRawToneCurve*>(this);
    }
    return nullptr;
}

HRESULT Codec::OpenClip(BSTR fileName, IBlackmagicRawClip** clip)
{
    if (fileName == nullptr || clip == nullptr)
    {
        return E_POINTER;
    }
    *clip = nullptr;
    try
    {
        // ClipData's constructor throws for an unreadable file; the catch below turns that into
        // E_FAIL and keeps the message as the last error.
        auto data = std::make_shared<ClipData>(fromBstr(fileName), m_core);
        // The failure switches are checked only after the file has opened, so they never hide a
        // read error. "OpenClip" fails with a message, while "OpenClipNull" reports success with a
        // null clip.
        if (data->failures->fails("OpenClip"))
        {
            setLastError("OpenClip failure switched on for " + data->path.string());
            return E_FAIL;
        }
        if (data->failures->fails("OpenClipNull"))
        {
            return S_OK;
        }
        // A sidecar error does not stop the open: its message is only left as the last error.
        if (const std::string sidecarError = data->settings()->sidecarError; !sidecarError.empty())
        {
            setLastError(sidecarError);
        }
        *clip = new Clip(std::move(data));
        return S_OK;
    }
    catch (const std::exception& e)
    {
        setLastError(e.what());
        return E_FAIL;
    }
}

HRESULT Codec::SetCallback(IBlackmagicRawCallback* callback)
{
    // The pointer is stored without AddRef. Workers read it as each job is dequeued, so a new
    // callback applies only to jobs not yet started. The host must keep the callback alive while
    // jobs can still run.
    m_core->setCallback(callback);
    return S_OK;
}

HRESULT Codec::PreparePipeline(BlackmagicRawPipeline pipeline, void*, void*, void* userData)
{
    // Release below pairs with this new whatever Submit returned. While the job is queued, the
    // reference CodecCore::submit takes keeps it alive.
    auto* job = new PrepareJob(m_core, pipeline, userData);
    const HRESULT result = job->Submit();
    job->Release();
    return result;
}

HRESULT Codec::FlushJobs()
{
    // Blocks until the pool is idle. Called from a worker thread it returns E_UNEXPECTED instead,
    // and a pending failNextFlush turns one flush into E_FAIL.
    return m_core->flush();
}

HRESULT Codec::SetPipeline(BlackmagicRawPipeline pipeline, void* context, void* commandQueue)
{
    // Checked before anything is stored, so a failed call keeps the previous pipeline.
    if (!pipelineAvailable(pipeline))
    {
        setLastError("Pipeline " + fourCCText(pipeline) + " is not available");
        return E_FAIL;
    }
    // OpenCL needs both handles, and the queue must belong to the context; other pipelines accept
    // any handles.
    if (pipeline == blackmagicRawPipelineOpenCL &&
        (context == nullptr || commandQueue == nullptr || !openClQueueBelongsTo(context, commandQueue)))
    {
        setLastError("The OpenCL pipeline needs a command queue of the given context");
        return E_INVALIDARG;
    }
    // Only OpenCL keeps the caller's handles. Every other pipeline stores null handles, so
    // GetPipeline reports null for them even when handles were passed.
    const bool keepsHandles = pipeline == blackmagicRawPipelineOpenCL;
    m_core->setPipeline({pipeline, keepsHandles ? context : nullptr, keepsHandles ? commandQueue : nullptr});
    return S_OK;
}

HRESULT Codec::GetPipeline(BlackmagicRawPipeline* pipeline, void** context, void** commandQueue)
{
    if (pipeline == nullptr)
    {
        return E_POINTER;
    }
    // One locked copy, so the pipeline and its handles are read together.
    const PipelineSettings current = m_core->pipeline();
    *pipeline = current.pipeline;
    if (context != nullptr)
    {
        *context = current.context;
    }
    if (commandQueue != nullptr)
    {
        *commandQueue = current.commandQueue;
    }
    return S_OK;
}

HRESULT Codec::IsPipelineSupported(BlackmagicRawPipeline pipeline, bool* pipelineSupported)
{
    if (pipelineSupported == nullptr)
    {
        return E_POINTER;
    }
    *pipelineSupported = pipelineAvailable(pipeline);
    return S_OK;
}

HRESULT Codec::SetCPUThreads(uint32_t threadCount)
{
    // Accepts 1 to maxThreadCount(). The pool grows only on the next submit, and lowering the
    // count leaves running workers in place.
    return m_core->setThreadCount(threadCount);
}

HRESULT Codec::GetCPUThreads(uint32_t* threadCount)
{
    if (threadCount == nullptr)
    {
        return E_POINTER;
    }
    *threadCount = m_core->threadCount();
    return S_OK;
}

HRESULT Codec::GetMaxCPUThreadCount(uint32_t* threadCount)
{
    if (threadCount == nullptr)
    {
        return E_POINTER;
    }
    *threadCount = CodecCore::maxThreadCount();
    return S_OK;
}

HRESULT Codec::SetWriteMetadataPerFrame(bool writePerFrame)
{
    m_core->setWriteMetadataPerFrame(writePerFrame);
    return S_OK;
}

HRESULT Codec::GetWriteMetadataPerFrame(bool* writePerFrame)
{
    if (writePerFrame == nullptr)
    {
        return E_POINTER;
    }
    *writePerFrame = m_core->writeMetadataPerFrame();
    return S_OK;
}

HRESULT Codec::SetFromDevice(IBlackmagicRawPipelineDevice* pipelineDevice)
{
    auto* device = dynamic_cast<PipelineDevice*>(pipelineDevice);
    if (device == nullptr)
    {
        return E_INVALIDARG;
    }
    BlackmagicRawPipeline pipeline = 0;
    void* context = nullptr;
    void* queue = nullptr;
    const HRESULT result = device->GetPipeline(&pipeline, &context, &queue);
    // The device's pipeline goes through SetPipeline's checks, so an unavailable pipeline or a
    // mismatched OpenCL queue still fails.
    return FAILED(result) ? result : SetPipeline(pipeline, context, queue);
}

HRESULT Codec::GetClipProcessingAttributeRange(BSTR cameraType,
                                               BlackmagicRawClipProcessingAttribute attribute,
                                               VARIANT* minValue, VARIANT* maxValue, bool* isReadOnly)
{
    const CameraConstants camera = cameraConstants(fromBstr(cameraType));
    AttributeRange usual{};
    // The per-attribute failure switch is checked before the attribute itself, so a switched-on
    // failure wins over an unknown attribute.
    if (cameraFails(camera, "GetClipProcessingAttributeRange:" + fourCCText(attribute)))
    {
        return E_FAIL;
    }
    // Attributes with no entry in the clip range table give E_INVALIDARG.
    if (!clipAttributeRange(attribute, usual))
    {
        return E_INVALIDARG;
    }
    return rangeToVariants(camera, attribute, usual, minValue, maxValue, isReadOnly);
}

HRESULT Codec::GetClipProcessingAttributeList(BSTR cameraType, BlackmagicRawClipProcessingAttribute attribute,
                                              VARIANT* array, uint32_t* arrayElementCount, bool* isReadOnly)
{
    const CameraConstants camera = cameraConstants(fromBstr(cameraType));
    if (cameraFails(camera, "GetClipProcessingAttributeList:" + fourCCText(attribute)))
    {
        return E_FAIL;
    }
    // Only colour science generation (as VT_UI2 numbers), gamut and gamma have lists, each taken
    // from the camera's own constants.
    switch (attribute)
    {
    case blackmagicRawClipProcessingAttributeColorScienceGen:
        return fillList(camera.colorScienceVersions.size(), arrayElementCount, isReadOnly,
                        readOnly(camera, attribute), array != nullptr,
                        [&](size_t i)
                        { numberToVariant(camera.colorScienceVersions[i], VT_UI2, &array[i]); });
    case blackmagicRawClipProcessingAttributeGamut:
        return fillTextList(camera.gamuts, array, arrayElementCount, isReadOnly, readOnly(camera, attribute));
    case blackmagicRawClipProcessingAttributeGamma:
        return fillTextList(camera.gammas, array, arrayElementCount, isReadOnly, readOnly(camera, attribute));
    default:
        return E_INVALIDARG;
    }
}

HRESULT Codec::GetFrameProcessingAttributeRange(BSTR cameraType,
                                                BlackmagicRawFrameProcessingAttribute attribute,
                                                VARIANT* minValue, VARIANT* maxValue, bool* isReadOnly)
{
    const CameraConstants camera = cameraConstants(fromBstr(cameraType));
    AttributeRange usual{};
    if (cameraFails(camera, "GetFrameProcessingAttributeRange:" + fourCCText(attribute)))
    {
        return E_FAIL;
    }
    if (!frameAttributeRange(attribute, usual))
    {
        return E_INVALIDARG;
    }
    return rangeToVariants(camera, attribute, usual, minValue, maxValue, isReadOnly);
}

HRESULT Codec::GetFrameProcessingAttributeList(BSTR cameraType,
                                               BlackmagicRawFrameProcessingAttribute attribute,
                                               VARIANT* array, uint32_t* arrayElementCount, bool* isReadOnly)
{
    const CameraConstants camera = cameraConstants(fromBstr(cameraType));
    if (cameraFails(camera, "GetFrameProcessingAttributeList:" + fourCCText(attribute)))
    {
        return E_FAIL;
    }
    // ISO is the only frame attribute with a list. It holds the camera's ISOs at unity analog gain
    // with the gain held constant, the same values GetISOListForAnalogGain returns for 1.0 and
    // true.
    if (attribute != blackmagicRawFrameProcessingAttributeISO)
    {
        return E_INVALIDARG;
    }
    const std::vector<uint32_t> isos = isoListForAnalogGain(camera, 1.0f, true);
    return fillList(isos.size(), arrayElementCount, isReadOnly, readOnly(camera, attribute), array != nullptr,
                    [&](size_t i) { numberToVariant(isos[i], VT_UI4, &array[i]); });
}

HRESULT Codec::GetISOListForAnalogGain(BSTR cameraType, float analogGain, bool analogGainIsConstant,
                                       uint32_t* array, uint32_t* arrayElementCount, bool* isReadOnly)
{
    const CameraConstants camera = cameraConstants(fromBstr(cameraType));
    if (cameraFails(camera, "GetISOListForAnalogGain"))
    {
        return E_FAIL;
    }
    const std::vector<uint32_t> isos = isoListForAnalogGain(camera, analogGain, analogGainIsConstant);
    // Fills a plain uint32_t array rather than VARIANTs; its read-only flag follows the ISO frame
    // attribute.
    return fillList(isos.size(), arrayElementCount, isReadOnly,
                    readOnly(camera, blackmagicRawFrameProcessingAttributeISO), array != nullptr,
                    [&](size_t i) { array[i] = isos[i]; });
}

HRESULT Codec::GetToneCurve(BSTR cameraType, BSTR gamma, uint16_t gen, float* contrast, float* saturation,
                            float* midpoint, float* highlights, float* shadows, float* blackLevel,
                            float* whiteLevel, uint16_t* videoBlackLevel)
{
    // Every output is required and checked before any lookup. On any failure none of them is
    // written.
    if (contrast == nullptr || saturation == nullptr || midpoint == nullptr || highlights == nullptr ||
        shadows == nullptr || blackLevel == nullptr || whiteLevel == nullptr || videoBlackLevel == nullptr)
    {
        return E_POINTER;
    }
    const CameraConstants camera = cameraConstants(fromBstr(cameraType));
    const std::string gammaName = fromBstr(gamma);
    ToneCurve curve;
    // The switch key names the gamma, so one gamma can be failed on its own.
    if (cameraFails(camera, "GetToneCurve:" + gammaName))
    {
        return E_FAIL;
    }
    // When defaultToneCurve finds no curve for this camera, gamma and generation, the call gives
    // E_INVALIDARG.
    if (!defaultToneCurve(camera, gammaName, gen, curve))
    {
        return E_INVALIDARG;
    }
    *contrast = curve.contrast;
    *saturation = curve.saturation;
    *midpoint = curve.midpoint;
    *highlights = curve.highlights;
    *shadows = curve.shadows;
    *blackLevel = curve.blackLevel;
    *whiteLevel = curve.whiteLevel;
    *videoBlackLevel = curve.videoBlackLevel;
    return S_OK;
}

void* Factory::findInterface(REFIID iid)
{
    return iid == IID_IUnknown || iid == IID_IBlackmagicRawFactory ? static_cast<IBlackmagicRawFactory*>(this)
                                                                   : nullptr;
}

HRESULT Factory::CreateCodec(IBlackmagicRaw** codec)
{
    if (codec == nullptr)
    {
        return E_POINTER;
    }
    *codec = new Codec();
    return S_OK;
}

HRESULT Factory::CreatePipelineIterator(BlackmagicRawInterop interop,
                                        IBlackmagicRawPipelineIterator** iterator)
{
    if (iterator == nullptr)
    {
        return E_POINTER;
    }
    *iterator = nullptr;
    // Interop other than none or OpenGL is rejected, while OpenGL succeeds with an empty iterator.
    if (interop != blackmagicRawInteropNone && interop != blackmagicRawInteropOpenGL)
    {
        return E_INVALIDARG;
    }
    // No pipeline of the stand-in shares memory with OpenGL.
    *iterator = new PipelineIterator(
        interop == blackmagicRawInteropNone ? availablePipelines() : std::vector<BlackmagicRawPipeline>{});
    return S_OK;
}

HRESULT Factory::CreatePipelineDeviceIterator(BlackmagicRawPipeline pipeline, BlackmagicRawInterop interop,
                                              IBlackmagicRawPipelineDeviceIterator** iterator)
{
    if (iterator == nullptr)
    {
        return E_POINTER;
    }
    *iterator = nullptr;
    // Unlike CreatePipelineIterator, this gives E_FAIL rather than E_INVALIDARG for any interop,
    // OpenGL included, and for any unavailable pipeline.
    if (interop != blackmagicRawInteropNone || !pipelineAvailable(pipeline))
    {
        return E_FAIL;
    }
    *iterator = new PipelineDeviceIterator(pipeline);
    return S_OK;
}
} // namespace corvanta::braw
