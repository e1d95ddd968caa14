#pragma once
// The OpenCL side of the stand-in: whether a platform exists, a context of its own for device
// enumeration, and processed images as buffers in the host's context, written through the host's queue.
#include <cstddef>
#include <string>

namespace corvanta::braw
{
bool openClPlatformPresent();

struct OpenClDevice
{
    void* context = nullptr;
    void* commandQueue = nullptr;
    std::string name;
};
// Opens the first device of the first platform; false with the reason in error when none answers.
bool openOpenClDevice(OpenClDevice& device, std::string& error);
void closeOpenClDevice(OpenClDevice& device);

bool openClQueueBelongsTo(void* context, void* commandQueue);
// Returns a cl_mem holding a copy of the bytes, or null with the reason in error.
void* uploadOpenClBuffer(void* context, void* commandQueue, const void* bytes, size_t size,
                         std::string& error);
void releaseOpenClBuffer(void* buffer);
} // namespace corvanta::braw
