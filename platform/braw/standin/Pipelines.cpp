/*
 * Reports which pipelines exist and hands out iterators and devices for them. availablePipelines
 * checks each pipeline in a fixed order: CPU, CUDA, Metal, OpenCL. A PipelineIterator walks that
 * list. A PipelineDeviceIterator offers exactly one device for its pipeline, which CreateDevice
 * builds. A PipelineDevice holds its instruction set and, for OpenCL only, a context and queue
 * opened on the first GetPipeline call. Its mutex guards both, and its destructor closes them.
 */
#include "braw/standin/Pipelines.h"

#include "braw/standin/AttributeValues.h"
#include "braw/standin/LastError.h"

#include <cstdlib>
#include <cstring>

namespace corvanta::braw
{
namespace
{
// Any pipeline not named here, CPU included, is reported as "CPU".
const char* pipelineName(BlackmagicRawPipeline pipeline)
{
    switch (pipeline)
    {
    case blackmagicRawPipelineOpenCL:
        return "OpenCL";
    case blackmagicRawPipelineCUDA:
        return "CUDA";
    case blackmagicRawPipelineMetal:
        return "Metal";
    default:
        return "CPU";
    }
}

// Takes the widest set the running processor reports, with SSE4.1 as the floor; the builtins need
// the init call before they can answer.
BlackmagicRawInstructionSet bestInstructionSet()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
    {
        return blackmagicRawInstructionSetAVX2;
    }
    return __builtin_cpu_supports("avx") ? blackmagicRawInstructionSetAVX : blackmagicRawInstructionSetSSE41;
}
} // namespace

namespace
{
bool switchedOn(const char* variable)
{
    // Only the exact text "1" switches a device on, so "true" or "yes" leave it off; the variable
    // is read again on every call.
    const char* value = std::getenv(variable);
    return value != nullptr && std::strcmp(value, "1") == 0;
}
} // namespace

bool cudaDeviceSimulated()
{
    return switchedOn("CORVANTA_CUDA_SIMULATED_DEVICE");
}

bool metalDeviceSimulated()
{
    return switchedOn("CORVANTA_METAL_SIMULATED_DEVICE");
}

bool pipelineAvailable(BlackmagicRawPipeline pipeline)
{
    switch (pipeline)
    {
    case blackmagicRawPipelineCPU:
        return true;
    case blackmagicRawPipelineOpenCL:
        return openClPlatformPresent();
    case blackmagicRawPipelineCUDA:
        return cudaDeviceSimulated();
    case blackmagicRawPipelineMetal:
        return metalDeviceSimulated();
    default:
        return false;
    }
}

std::vector<BlackmagicRawPipeline> availablePipelines()
{
    std::vector<BlackmagicRawPipeline> pipelines;
    // The order fixes the order the host sees, so with no OpenCL platform and CUDA switched on the
    // list is CPU, CUDA.
    for (BlackmagicRawPipeline p : {blackmagicRawPipelineCPU, blackmagicRawPipelineCUDA,
                                    blackmagicRawPipelineMetal, blackmagicRawPipelineOpenCL})
    {
        if (pipelineAvailable(p))
        {
            pipelines.push_back(p);
        }
    }
    return pipelines;
}

PipelineIterator::PipelineIterator(std::vector<BlackmagicRawPipeline> pipelines)
    : m_pipelines(std::move(pipelines))
{
}

void* PipelineIterator::findInterface(REFIID iid)
{
    return iid == IID_IUnknown || iid == IID_IBlackmagicRawPipelineIterator
               ? static_cast<IBlackmagicRawPipelineIterator*>(this)
               : nullptr;
}

// Same walk as the metadata iterator: position 0 is the first pipeline, and after the last Next
// every getter reports E_FAIL.
HRESULT PipelineIterator::Next()
{
    size_t position = m_position.load();
    if (position >= m_pipelines.size())
    {
        return E_FAIL;
    }
    m_position.compare_exchange_strong(position, position + 1);
    return S_OK;
}

HRESULT PipelineIterator::GetName(BSTR* name)
{
    if (name == nullptr)
    {
        return E_POINTER;
    }
    const size_t position = m_position.load();
    if (position >= m_pipelines.size())
    {
        return E_FAIL;
    }
    *name = toBstr(pipelineName(m_pipelines[position]));
    return S_OK;
}

HRESULT PipelineIterator::GetInterop(BlackmagicRawInterop* interop)
{
    if (interop == nullptr)
    {
        return E_POINTER;
    }
    *interop = blackmagicRawInteropNone;
    // The interop is always none; only the result tells whether the position is still valid.
    return m_position.load() < m_pipelines.size() ? S_OK : E_FAIL;
}

HRESULT PipelineIterator::GetPipeline(BlackmagicRawPipeline* pipeline)
{
    if (pipeline == nullptr)
    {
        return E_POINTER;
    }
    const size_t position = m_position.load();
    if (position >= m_pipelines.size())
    {
        return E_FAIL;
    }
    *pipeline = m_pipelines[position];
    return S_OK;
}

PipelineDeviceIterator::PipelineDeviceIterator(BlackmagicRawPipeline pipeline) : m_pipeline(pipeline) {}

void* PipelineDeviceIterator::findInterface(REFIID iid)
{
    return iid == IID_IUnknown || iid == IID_IBlackmagicRawPipelineDeviceIterator
               ? static_cast<IBlackmagicRawPipelineDeviceIterator*>(this)
               : nullptr;
}

HRESULT PipelineDeviceIterator::Next()
{
    // The first Next returns S_OK and moves past the single device; every later call fails. The
    // getters and CreateDevice therefore work only before the first Next.
    return m_past.exchange(true) ? E_FAIL : S_OK;
}

HRESULT PipelineDeviceIterator::GetPipeline(BlackmagicRawPipeline* pipeline)
{
    if (pipeline == nullptr)
    {
        return E_POINTER;
    }
    *pipeline = m_pipeline;
    return m_past ? E_FAIL : S_OK;
}

HRESULT PipelineDeviceIterator::GetInterop(BlackmagicRawInterop* interop)
{
    if (interop == nullptr)
    {
        return E_POINTER;
    }
    *interop = blackmagicRawInteropNone;
    return m_past ? E_FAIL : S_OK;
}

HRESULT PipelineDeviceIterator::CreateDevice(IBlackmagicRawPipelineDevice** device)
{
    if (device == nullptr)
    {
        return E_POINTER;
    }
    *device = nullptr;
    // The output was nulled first, so a refused call leaves the caller with null.
    if (m_past)
    {
        return E_FAIL;
    }
    *device = new PipelineDevice(m_pipeline);
    return S_OK;
}

// The instruction set is chosen from the processor at creation, before any setter runs.
PipelineDevice::PipelineDevice(BlackmagicRawPipeline pipeline)
    : m_pipeline(pipeline), m_instructionSet(bestInstructionSet())
{
}

PipelineDevice::~PipelineDevice()
{
    // Does nothing when GetPipeline never opened an OpenCL device, since the fields are still
    // null.
    closeOpenClDevice(m_openCl);
}

void* PipelineDevice::findInterface(REFIID iid)
{
    return iid == IID_IUnknown || iid == IID_IBlackmagicRawPipelineDevice
               ? static_cast<IBlackmagicRawPipelineDevice*>(this)
               : nullptr;
}

HRESULT PipelineDevice::SetBestInstructionSet()
{
    std::lock_guard lock(m_mutex);
    m_instructionSet = bestInstructionSet();
    return S_OK;
}

HRESULT PipelineDevice::SetInstructionSet(BlackmagicRawInstructionSet instructionSet)
{
    // Only the three sets named here are accepted; the check does not ask whether the processor
    // supports the one chosen.
    if (instructionSet != blackmagicRawInstructionSetSSE41 &&
        instructionSet != blackmagicRawInstructionSetAVX && instructionSet != blackmagicRawInstructionSetAVX2)
    {
        return E_INVALIDARG;
    }
    std::lock_guard lock(m_mutex);
    m_instructionSet = instructionSet;
    return S_OK;
}

HRESULT PipelineDevice::GetInstructionSet(BlackmagicRawInstructionSet* instructionSet)
{
    if (instructionSet == nullptr)
    {
        return E_POINTER;
    }
    std::lock_guard lock(m_mutex);
    *instructionSet = m_instructionSet;
    return S_OK;
}

// Always index 0, as each device iterator offers only one device.
HRESULT PipelineDevice::GetIndex(uint32_t* deviceIndex)
{
    if (deviceIndex == nullptr)
    {
        return E_POINTER;
    }
    *deviceIndex = 0;
    return S_OK;
}

HRESULT PipelineDevice::GetName(BSTR* name)
{
    if (name == nullptr)
    {
        return E_POINTER;
    }
    // CUDA gets a fixed name; OpenCL uses the device's own name once GetPipeline has opened it;
    // anything else, including OpenCL before opening, gets the pipeline name plus " Device", such
    // as "Metal Device".
    std::lock_guard lock(m_mutex);
    *name = toBstr(m_pipeline == blackmagicRawPipelineCUDA ? std::string("Simulated CUDA Device")
                   : m_pipeline == blackmagicRawPipelineOpenCL && !m_openCl.name.empty()
                       ? m_openCl.name
                       : std::string(pipelineName(m_pipeline)) + " Device");
    return S_OK;
}

HRESULT PipelineDevice::GetInterop(BlackmagicRawInterop* interop)
{
    if (interop == nullptr)
    {
        return E_POINTER;
    }
    *interop = blackmagicRawInteropNone;
    return S_OK;
}

HRESULT PipelineDevice::GetPipeline(BlackmagicRawPipeline* pipeline, void** context, void** commandQueue)
{
    if (pipeline == nullptr)
    {
        return E_POINTER;
    }
    *pipeline = m_pipeline;
    void* ctx = nullptr;
    void* queue = nullptr;
    // The OpenCL device is opened on the first request and kept for later calls; a failed open
    // stores its reason with setLastError and refuses the call. Other pipelines give null context
    // and queue.
    if (m_pipeline == blackmagicRawPipelineOpenCL)
    {
        std::lock_guard lock(m_mutex);
        std::string error;
        if (m_openCl.context == nullptr && !openOpenClDevice(m_openCl, error))
        {
            setLastError(error);
            return E_FAIL;
        }
        ctx = m_openCl.context;
        queue = m_openCl.commandQueue;
    }
    // Both outputs are optional; a null pointer simply skips that value.
    if (context != nullptr)
    {
        *context = ctx;
    }
    if (commandQueue != nullptr)
    {
        *commandQueue = queue;
    }
    return S_OK;
}

HRESULT PipelineDevice::GetPipelineName(BSTR* name)
{
    if (name == nullptr)
    {
        return E_POINTER;
    }
    *name = toBstr(pipelineName(m_pipeline));
    return S_OK;
}
} // namespace corvanta::braw
