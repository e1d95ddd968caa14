#pragma once
// A processed image: host memory for the CPU pipeline, device memory of the CUDA runtime for the simulated
// CUDA pipeline, an OpenCL buffer in the host's context for the OpenCL pipeline. It outlives its job; the
// last Release frees it.
#include "braw/BlackmagicRawAPI.h"
#include "braw/standin/ComObject.h"
#include "braw/standin/FailureSwitches.h"
#include "braw/standin/LiveObjects.h"

#include <memory>
#include <vector>

namespace corvanta::braw
{
struct ImageLayout
{
    uint32_t width = 0;
    uint32_t height = 0;
    BlackmagicRawResourceFormat format = 0;
    BlackmagicRawResourceType type = blackmagicRawResourceTypeBufferCPU;
};

class ProcessedImage final : public ComObject<ProcessedImage, IBlackmagicRawProcessedImage>
{
public:
    ProcessedImage(const ImageLayout& layout, std::vector<uint8_t> hostBytes,
                   std::shared_ptr<const FailureSwitches> failures, int64_t frameIndex);
    ProcessedImage(const ImageLayout& layout, size_t sizeBytes, void* openClBuffer, void* context,
                   void* commandQueue, std::shared_ptr<const FailureSwitches> failures, int64_t frameIndex);
    // Takes device memory from uploadCudaBuffer.
    ProcessedImage(const ImageLayout& layout, size_t sizeBytes, void* cudaBuffer,
                   std::shared_ptr<const FailureSwitches> failures, int64_t frameIndex);
    ~ProcessedImage();

    HRESULT GetWidth(uint32_t* width) override;
    HRESULT GetHeight(uint32_t* height) override;
    HRESULT GetResource(void** resource) override;
    HRESULT GetResourceType(BlackmagicRawResourceType* type) override;
    HRESULT GetResourceFormat(BlackmagicRawResourceFormat* format) override;
    HRESULT GetResourceSizeBytes(uint32_t* sizeBytes) override;
    HRESULT GetResourceContextAndCommandQueue(void** context, void** commandQueue) override;

    void* findInterface(REFIID iid);

private:
    const ImageLayout m_layout;
    std::vector<uint8_t> m_host;
    const size_t m_sizeBytes;
    void* const m_openClBuffer = nullptr;
    void* const m_cudaBuffer = nullptr;
    void* const m_context = nullptr;
    void* const m_commandQueue = nullptr;
    const std::shared_ptr<const FailureSwitches> m_failures;
    const int64_t m_frameIndex;
    LiveObject<ObjectKind::Image> m_live;
};
} // namespace corvanta::braw
