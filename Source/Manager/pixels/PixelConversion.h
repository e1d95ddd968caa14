#pragma once
// Moves a processed image of the decoder into a host buffer: the choice of decoder output for a host layout,
// the conversions (copies, alpha insertion, 16-bit range mapping, row reversal, point-sampled downscale) and
// the copy out of GPU memory. It knows nothing of requests or queues, so the request and the benchmarks call
// the same code. Byte orders of every layout: PixelConversion.md beside this file.
#include "TargetPixelFormat.h"
#include "braw/BlackmagicRawAPI.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The SDK's own codes under the names the conversions use: one definition, the SDK header's.
// Decoder resource formats.
constexpr uint32_t kResourceFormatBGRAU8 = blackmagicRawResourceFormatBGRAU8;
constexpr uint32_t kResourceFormatRGBAU8 = blackmagicRawResourceFormatRGBAU8;
constexpr uint32_t kResourceFormatBGRAU16 = blackmagicRawResourceFormatBGRAU16;
constexpr uint32_t kResourceFormatRGBAU16 = blackmagicRawResourceFormatRGBAU16;
constexpr uint32_t kResourceFormatRGBU16Planar = blackmagicRawResourceFormatRGBU16Planar;
constexpr uint32_t kResourceFormatRGBU16 = blackmagicRawResourceFormatRGBU16;
constexpr uint32_t kResourceFormatRGBF32 = blackmagicRawResourceFormatRGBF32;
constexpr uint32_t kResourceFormatRGBF32Planar = blackmagicRawResourceFormatRGBF32Planar;
constexpr uint32_t kResourceFormatBGRAF32 = blackmagicRawResourceFormatBGRAF32;

// Where the processed pixels live.
constexpr uint32_t kResourceTypeBufferCPU = blackmagicRawResourceTypeBufferCPU;
constexpr uint32_t kResourceTypeBufferCUDA = blackmagicRawResourceTypeBufferCUDA;

constexpr uint32_t kResolutionScaleFull = blackmagicRawResolutionScaleFull;
constexpr uint32_t kResolutionScaleHalf = blackmagicRawResolutionScaleHalf;
constexpr uint32_t kResolutionScaleQuarter = blackmagicRawResolutionScaleQuarter;
constexpr uint32_t kResolutionScaleEighth = blackmagicRawResolutionScaleEighth;

// Bytes per pixel of a decoder resource format, 0 for a format no conversion reads.
uint8_t resourceFormatBytesPerPixel(uint32_t resourceFormat);

// The decoder's name for a resolution scale delivered bottom row first; unknown scales are kept.
uint32_t upsideDownScale(uint32_t resolutionScale);

struct ConversionChoice
{
    uint32_t pxlConvAlgo = 0;
    uint32_t resourceFormat = 0;
    uint8_t bytesPerPixel = 0;
    bool decodeUpsideDown = false;
    uint32_t decodeScale = kResolutionScaleFull;
};

// What a request asks of the decoder for a host layout. Throws std::runtime_error with the text shown to
// the user for a layout the request's host cannot get.
ConversionChoice chooseConversion(bool isPProRequest, uint8_t targetPixelFormat, bool downscale,
                                  uint32_t resolutionScale);

struct ProcessedImage
{
    const void* resource = nullptr;
    uint32_t resourceSizeBytes = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t bytesPerPixel = 0;
    uint32_t resourceFormat = 0;
    uint32_t resourceType = kResourceTypeBufferCPU;
    bool onGPU = false;
};

struct HostRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// A negative row distance means `buffer` is the top row of rows that run towards lower addresses.
struct HostBuffer
{
    void* buffer = nullptr;
    int32_t rowBytes = 0;
    HostRect rect;
    uint32_t width = 0;
    uint32_t height = 0;
    float downscaleX = 1.0f;
    float downscaleY = 1.0f;
};

// The CUDA runtime's cudaMemcpy as the engine resolved it; null when the runtime could not be loaded.
using CudaMemcpyFunction = int (*)(void* destination, const void* source, size_t count, int kind);
constexpr int kCudaMemcpyDeviceToHost = 2;

// Conversions whose host frame and processed image together take this many bytes and more write the frame
// with streaming stores: a fifth of the machine's last-level cache, read once per process, or 8 MiB where the
// machine does not tell its cache size.
uint64_t streamingThreshold();

// Whether a conversion of `image` writes its host frame of `frameBytes` with streaming stores.
bool streamsFrame(const ProcessedImage& image, uint64_t frameBytes);

// Test hook: later conversions stream from `bytes` on; 0 restores the machine's threshold.
void setStreamingThreshold(uint64_t bytes);

// Copies bytes of the processed image, out of CUDA memory when it lives there. False when nothing could be
// copied. With `first` set and INFO logging on, the throughput of the copy is logged.
bool CopyMemoryCPUorGPU(const ProcessedImage& image, CudaMemcpyFunction cudaMemcpy, void* destination,
                        const void* source, size_t count, bool first);

// Writes the processed image into the host buffer with the conversion `pxlConvAlgo` of the request's family.
// Returns 0 when the host buffer holds the frame, 1 when it was refused (logged at ERR): a conversion that
// does not exist or belongs to the GPU path, an image or buffer that does not fit it, a GPU image that
// cannot be copied. The importer's conversions that read pixels convert a CUDA image from a copy of it in CPU
// memory; the effects' refuse it. Nothing is written before every check has passed.
uint32_t convertProcessedImage(uint32_t pxlConvAlgo, bool isPProRequest, const ProcessedImage& image,
                               const HostBuffer& host, CudaMemcpyFunction cudaMemcpy);
