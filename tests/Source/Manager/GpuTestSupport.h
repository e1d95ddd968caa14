#pragma once
// The GPU side of the engine tests: a host OpenCL context and queue on the first platform (PoCL here), and
// an engine brought up as the layer-settings effect with GPU rendering on and the simulated CUDA device.
#include "EngineTestSupport.h"

namespace corvanta::test
{
// A context and an in-order queue on the first OpenCL device; both null when no platform answers.
struct OpenClQueue
{
    OpenClQueue();
    ~OpenClQueue();
    OpenClQueue(const OpenClQueue&) = delete;
    OpenClQueue& operator=(const OpenClQueue&) = delete;

    bool ok() const { return context != nullptr && queue != nullptr; }

    // Untyped, as the host hands them to the engine.
    void* context = nullptr;
    void* queue = nullptr;
};

class GpuEngineTest : public EngineTest
{
protected:
    // The layer-settings effect with GPU rendering on: CUDA (simulated) and OpenCL device records.
    dnBRAW_Manager& bringUpWithGpu();
    IBlackmagicRawClip* gpuClipOf(uint64_t clipID);
    GPUFramework gpuFramework();
};
} // namespace corvanta::test
