// The CUDA form of the layer-settings kernels, compiled ahead of time into the fat binary the plug-in
// registers with the CUDA runtime. Kernel names are unmangled, as the launch registers them by name.
#include <cuda_fp16.h>

namespace
{
__device__ float4 ReadFloat4(const float4* img, unsigned int index, int is16f)
{
    if (is16f)
    {
        const __half* p = reinterpret_cast<const __half*>(img) + 4 * index;
        return make_float4(__half2float(p[0]), __half2float(p[1]), __half2float(p[2]), __half2float(p[3]));
    }
    return img[index];
}

// Half floats are stored rounding toward zero, as the OpenCL form does.
__device__ void WriteFloat4(float4 value, float4* img, unsigned int index, int is16f)
{
    if (is16f)
    {
        __half* p = reinterpret_cast<__half*>(img) + 4 * index;
        p[0] = __float2half_rz(value.x);
        p[1] = __float2half_rz(value.y);
        p[2] = __float2half_rz(value.z);
        p[3] = __float2half_rz(value.w);
        return;
    }
    img[index] = value;
}

#define KERNEL_DEVICE __device__
#define KERNEL_IN const float4*
#define KERNEL_OUT float4*
#define MakeFloat4 make_float4
#define FloorToInt(value) static_cast<int>(floorf(value))
#include "LayerSettingsKernelBody.h"
} // namespace

extern "C" __global__ void kLayerSettings_Process_CUDA(const float4* inImg, float4* destImg,
                                                       unsigned int inPitch, unsigned int destPitch,
                                                       int inIs16f, int destIs16f, unsigned int inWidth,
                                                       unsigned int inHeight, unsigned int inFirstPixelX,
                                                       unsigned int inFirstPixelY, float inRatioWidth,
                                                       float inRatioHeight)
{
    kLayerSettings_Process_CUDA_Delegate(inImg, destImg, inPitch, destPitch, inIs16f, destIs16f, inWidth,
                                         inHeight, inFirstPixelX, inFirstPixelY, inRatioWidth, inRatioHeight,
                                         blockIdx.x * blockDim.x + threadIdx.x,
                                         blockIdx.y * blockDim.y + threadIdx.y);
}

extern "C" __global__ void kDisplayOneColorImage_GPU(float4* destImg, unsigned int destPitch, int destIs16f,
                                                     unsigned int inWidth, unsigned int inHeight,
                                                     float xColor, float yColor, float zColor)
{
    kDisplayOneColorImage_GPU_Delegate(destImg, destPitch, destIs16f, inWidth, inHeight, xColor, yColor,
                                       zColor, blockIdx.x * blockDim.x + threadIdx.x,
                                       blockIdx.y * blockDim.y + threadIdx.y);
}
