/*
 * Holds one processed image in one of three places: a host byte vector, an OpenCL buffer with the
 * context and queue it was written through, or CUDA device memory. Each constructor fills exactly
 * one of these, and the others stay null or empty. The destructor passes both device handles to
 * their release functions. GetResource hands out whichever storage is set. The failure switches
 * and frame index let a test fail GetResourceType on a chosen frame.
 */
#include "braw/standin/ProcessedImage.h"

#include "braw/standin/CudaBridge.h"
#include "braw/standin/OpenClBridge.h"

namespace corvanta::braw
{
// The size is taken from the host vector after the move, so it always matches the bytes held.
ProcessedImage::ProcessedImage(const ImageLayout& layout, std::vector<uint8_t> hostBytes,
                               std::shared_ptr<const FailureSwitches> failures, int64_t frameIndex)
    : m_layout(layout), m_host(std::move(hostBytes)), m_sizeBytes(m_host.size()),
      m_failures(std::move(failures)), m_frameIndex(frameIndex)
{
}

// Takes ownership of the OpenCL buffer; the context and queue are only stored, for
// GetResourceContextAndCommandQueue.
ProcessedImage::ProcessedImage(const ImageLayout& layout, size_t sizeBytes, void* openClBuffer, void* context,
                               void* commandQueue, std::shared_ptr<const FailureSwitches> failures,
                               int64_t frameIndex)
    : m_layout(layout), m_sizeBytes(sizeBytes), m_openClBuffer(openClBuffer), m_context(context),
      m_commandQueue(commandQueue), m_failures(std::move(failures)), m_frameIndex(frameIndex)
{
}

ProcessedImage::ProcessedImage(const ImageLayout& layout, size_t sizeBytes, void* cudaBuffer,
                               std::shared_ptr<const FailureSwitches> failures, int64_t frameIndex)
    : m_layout(layout), m_sizeBytes(sizeBytes), m_cudaBuffer(cudaBuffer), m_failures(std::move(failures)),
      m_frameIndex(frameIndex)
{
}

// releaseOpenClBuffer ignores null, so images without an OpenCL buffer pass through safely.
ProcessedImage::~ProcessedImage()
{
    releaseOpenClBuffer(m_openClBuffer);
    releaseCudaBuffer(m_cudaBuffer);
}

void* ProcessedImage::findInterface(REFIID iid)
{
    if (iid == IID_IUnknown || iid == IID_IBlackmagicRawProcessedImage)
    {
        return static_cast<IBlackmagicRawProcessedImage*>(this);
    }
    return nullptr;
}

HRESULT ProcessedImage::GetWidth(uint32_t* width)
{
    if (width == nullptr)
    {
        return E_POINTER;
    }
    *width = m_layout.width;
    return S_OK;
}

HRESULT ProcessedImage::GetHeight(uint32_t* height)
{
    if (height == nullptr)
    {
        return E_POINTER;
    }
    *height = m_layout.height;
    return S_OK;
}

// Picks the storage in a fixed order: OpenCL buffer, then CUDA memory, then the host vector's
// data.
HRESULT ProcessedImage::GetResource(void** resource)
{
    if (resource == nullptr)
    {
        return E_POINTER;
    }
    *resource = m_openClBuffer != nullptr ? m_openClBuffer
                : m_cudaBuffer != nullptr ? m_cudaBuffer
                                          : static_cast<void*>(m_host.data());
    return S_OK;
}

HRESULT ProcessedImage::GetResourceType(BlackmagicRawResourceType* type)
{
    if (type == nullptr)
    {
        return E_POINTER;
    }
    // The check comes after the pointer test, so a null argument reports E_POINTER even when the
    // switch is set.
    if (m_failures->fails("GetResourceType", m_frameIndex))
    {
        return E_FAIL;
    }
    *type = m_layout.type;
    return S_OK;
}

HRESULT ProcessedImage::GetResourceFormat(BlackmagicRawResourceFormat* format)
{
    if (format == nullptr)
    {
        return E_POINTER;
    }
    *format = m_layout.format;
    return S_OK;
}

// The size is narrowed to 32 bits for the interface.
HRESULT ProcessedImage::GetResourceSizeBytes(uint32_t* sizeBytes)
{
    if (sizeBytes == nullptr)
    {
        return E_POINTER;
    }
    *sizeBytes = static_cast<uint32_t>(m_sizeBytes);
    return S_OK;
}

// Both pointers are required; images without OpenCL storage give null for both.
HRESULT ProcessedImage::GetResourceContextAndCommandQueue(void** context, void** commandQueue)
{
    if (context == nullptr || commandQueue == nullptr)
    {
        return E_POINTER;
    }
    *context = m_context;
    *commandQueue = m_commandQueue;
    return S_OK;
}
} // namespace corvanta::braw
