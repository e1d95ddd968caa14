#pragma once
// The few CUDA runtime 10.2 calls the product makes, declared by us with the runtime's numeric values.
// The stand-in behaves as a machine without a usable GPU unless CORVANTA_CUDA_SIMULATED_DEVICE=1,
// in which case one device exists whose memory is host memory.
#include <cstddef>

extern "C"
{
    typedef int cudaError_t;
    enum : int
    {
        cudaSuccess = 0,
        cudaErrorInvalidValue = 1,
        cudaErrorInsufficientDriver = 35,
        cudaErrorNoDevice = 100,
    };

    typedef int cudaMemcpyKind;
    enum : int
    {
        cudaMemcpyHostToHost = 0,
        cudaMemcpyHostToDevice = 1,
        cudaMemcpyDeviceToHost = 2,
        cudaMemcpyDeviceToDevice = 3,
        cudaMemcpyDefault = 4,
    };

    typedef cudaError_t (*cudaDriverGetVersionFn)(int* driverVersion);
    typedef cudaError_t (*cudaMemcpyFn)(void* dst, const void* src, size_t count, cudaMemcpyKind kind);
}

constexpr const char* kCudaRuntimeLibraryName = "cudart64_102.dll";
constexpr int kSimulatedCudaDriverVersion = 10020;
