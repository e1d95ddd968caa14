#pragma once
// The few CUDA runtime 10.2 calls the product and the SDK stand-in make, declared by us with the runtime's
// numeric values. The stand-in behaves as a machine without a usable GPU unless
// CORVANTA_CUDA_SIMULATED_DEVICE=1, in which case one device exists. Its memory is an address range the
// host cannot read or write (a read faults, as it would on a real device); only cudaMemcpy reaches it.
#include <cstddef>

extern "C"
{
    typedef int cudaError_t;
    enum : int
    {
        cudaSuccess = 0,
        cudaErrorInvalidValue = 1,
        cudaErrorMemoryAllocation = 2,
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
    typedef cudaError_t (*cudaMallocFn)(void** devPtr, size_t size);
    typedef cudaError_t (*cudaFreeFn)(void* devPtr);
}

constexpr const char* kCudaRuntimeLibraryName = "cudart64_102.dll";
constexpr int kSimulatedCudaDriverVersion = 10020;
