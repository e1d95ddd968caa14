#pragma once
// The CUDA side of the stand-in: like the real SDK it keeps CUDA images in device memory through the CUDA
// runtime (cudart64_102.dll beside the library), so only the runtime's copy can read them.
#include <cstddef>
#include <string>

namespace corvanta::braw
{
// Returns device memory holding a copy of the bytes, or null with the reason in error.
void* uploadCudaBuffer(const void* bytes, size_t size, std::string& error);
void releaseCudaBuffer(void* buffer);
} // namespace corvanta::braw
