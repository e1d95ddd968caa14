#pragma once
// The few CUDA runtime 10.2 calls the product and the SDK stand-in make, declared by us with the runtime's
// numeric values. The stand-in behaves as a machine without a usable GPU unless
// CORVANTA_CUDA_SIMULATED_DEVICE=1, in which case one device exists. Its memory is an address range the
// host cannot read or write (a read faults, as it would on a real device); only cudaMemcpy and the kernels
// the device runs reach it.
#include <cstddef>
#include <cstdint>

extern "C"
{
    typedef int cudaError_t;
    enum : int
    {
        cudaSuccess = 0,
        cudaErrorInvalidValue = 1,
        cudaErrorMemoryAllocation = 2,
        cudaErrorInvalidConfiguration = 9,
        cudaErrorInsufficientDriver = 35,
        cudaErrorInvalidDeviceFunction = 98,
        cudaErrorNoDevice = 100,
        cudaErrorNoKernelImageForDevice = 209,
        cudaErrorIllegalAddress = 700,
    };

    // Grid and block sizes of a kernel launch, and a work item's place in them.
    struct dim3
    {
        unsigned int x = 1;
        unsigned int y = 1;
        unsigned int z = 1;
    };
    typedef void* cudaStream_t;

    // What the compiler's launch syntax turns into: the module's device code is registered once, each kernel
    // under the address of its host-side stub, and a launch pushes its configuration, pops it in the stub and
    // launches with the kernel's argument addresses.
    struct CudaFatBinaryWrapper
    {
        int magic;
        int version;
        const void* data;
        void* reserved;
    };
    constexpr int kCudaFatBinaryWrapperMagic = 0x466243b1;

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
    typedef cudaError_t (*cudaGetDeviceCountFn)(int* count);
    typedef cudaError_t (*cudaDeviceSynchronizeFn)();
    typedef cudaError_t (*cudaGetLastErrorFn)();
    typedef const char* (*cudaGetErrorTextFn)(cudaError_t error);
    typedef void** (*cudaRegisterFatBinaryFn)(void* fatBinaryWrapper);
    typedef void (*cudaRegisterFatBinaryEndFn)(void** module);
    typedef void (*cudaUnregisterFatBinaryFn)(void** module);
    typedef void (*cudaRegisterFunctionFn)(void** module, const char* hostFunction, char* deviceFunction,
                                           const char* deviceName, int threadLimit, void* threadId,
                                           void* blockId, dim3* blockDim, dim3* gridDim, int* warpSize);
    typedef unsigned int (*cudaPushCallConfigurationFn)(dim3 gridDim, dim3 blockDim, size_t sharedMem,
                                                        cudaStream_t stream);
    typedef cudaError_t (*cudaPopCallConfigurationFn)(dim3* gridDim, dim3* blockDim, size_t* sharedMem,
                                                      cudaStream_t* stream);
    typedef cudaError_t (*cudaLaunchKernelFn)(const void* function, dim3 gridDim, dim3 blockDim,
                                              void** arguments, size_t sharedMem, cudaStream_t stream);

    // The simulated device's own entries, which no real runtime has. The simulated device cannot run the
    // machine code of a fat binary; a module gives it a host form of each kernel instead, which it runs for
    // every work item of a launch. A host form reaches device memory only through `memory`, which gives the
    // bytes from a device address to the end of its allocation (none for an address outside device memory),
    // and returns 0, or non-zero for an access outside device memory, which fails the launch with
    // cudaErrorIllegalAddress.
    struct CorvantaDeviceBytes
    {
        uint8_t* bytes;
        size_t size;
    };
    typedef CorvantaDeviceBytes (*CorvantaDeviceMemoryFn)(const void* devicePointer);
    struct CorvantaWorkItem
    {
        dim3 blockIdx;
        dim3 threadIdx;
        dim3 blockDim;
        dim3 gridDim;
    };
    typedef int (*CorvantaHostKernelFn)(void** arguments, CorvantaWorkItem item,
                                        CorvantaDeviceMemoryFn memory);
    typedef void (*corvantaCudaRegisterHostKernelFn)(void** module, const void* hostFunction,
                                                     CorvantaHostKernelFn kernel);
}

constexpr const char* kCudaRuntimeLibraryName = "cudart64_102.dll";
constexpr int kSimulatedCudaDriverVersion = 10020;
