#pragma once
// Pipelines, their iterators and devices. The CPU pipeline is always there, OpenCL when a platform
// answers, CUDA only when a test switches the simulated device on (CORVANTA_CUDA_SIMULATED_DEVICE=1), Metal
// only for enumeration when a test switches it on (CORVANTA_METAL_SIMULATED_DEVICE=1).
#include "braw/BlackmagicRawAPI.h"
#include "braw/standin/ComObject.h"
#include "braw/standin/LiveObjects.h"
#include "braw/standin/OpenClBridge.h"

#include <mutex>
#include <vector>

namespace corvanta::braw
{
// Both read their environment variable anew on each call, so a test can switch a device on or off
// between calls.
bool cudaDeviceSimulated();
bool metalDeviceSimulated();
bool pipelineAvailable(BlackmagicRawPipeline pipeline);
std::vector<BlackmagicRawPipeline> availablePipelines();

// Holds its own copy of the list, so later changes in availability do not affect a walk already
// under way.
class PipelineIterator final : public ComObject<PipelineIterator, IBlackmagicRawPipelineIterator>
{
public:
    explicit PipelineIterator(std::vector<BlackmagicRawPipeline> pipelines);

    HRESULT Next() override;
    HRESULT GetName(BSTR* name) override;
    HRESULT GetInterop(BlackmagicRawInterop* interop) override;
    HRESULT GetPipeline(BlackmagicRawPipeline* pipeline) override;
    void* findInterface(REFIID iid);

private:
    const std::vector<BlackmagicRawPipeline> m_pipelines;
    // Index of the current pipeline; it equals the list size once the walk is over.
    std::atomic<size_t> m_position{0};
    LiveObject<ObjectKind::Iterator> m_live;
};

class PipelineDeviceIterator final
    : public ComObject<PipelineDeviceIterator, IBlackmagicRawPipelineDeviceIterator>
{
public:
    explicit PipelineDeviceIterator(BlackmagicRawPipeline pipeline);

    HRESULT Next() override;
    HRESULT GetPipeline(BlackmagicRawPipeline* pipeline) override;
    HRESULT GetInterop(BlackmagicRawInterop* interop) override;
    HRESULT CreateDevice(IBlackmagicRawPipelineDevice** device) override;
    void* findInterface(REFIID iid);

private:
    const BlackmagicRawPipeline m_pipeline;
    // Becomes true on the first Next and never goes back, so one iterator offers its device at
    // most once.
    std::atomic<bool> m_past{false};
    LiveObject<ObjectKind::Iterator> m_live;
};

class PipelineDevice final : public ComObject<PipelineDevice, IBlackmagicRawPipelineDevice>
{
public:
    explicit PipelineDevice(BlackmagicRawPipeline pipeline);
    ~PipelineDevice();

    HRESULT SetBestInstructionSet() override;
    HRESULT SetInstructionSet(BlackmagicRawInstructionSet instructionSet) override;
    HRESULT GetInstructionSet(BlackmagicRawInstructionSet* instructionSet) override;
    HRESULT GetIndex(uint32_t* deviceIndex) override;
    HRESULT GetName(BSTR* name) override;
    HRESULT GetInterop(BlackmagicRawInterop* interop) override;
    HRESULT GetPipeline(BlackmagicRawPipeline* pipeline, void** context, void** commandQueue) override;
    HRESULT GetPipelineName(BSTR* pipelineName) override;
    void* findInterface(REFIID iid);

private:
    const BlackmagicRawPipeline m_pipeline;
    std::mutex m_mutex;
    // Set from the processor in the constructor and changed only under m_mutex.
    BlackmagicRawInstructionSet m_instructionSet;
    // The OpenCL device's own context and queue, opened on first request.
    OpenClDevice m_openCl;
    LiveObject<ObjectKind::Device> m_live;
};
} // namespace corvanta::braw
