// The OpenCL form of the layer-settings kernels. The build embeds this text, with the shared per-pixel work
// put in place of its include, as the program each OpenCL device compiles at set-up behind the half-float
// prefix that defines GF_OPENCL_SUPPORTS_16F.
#define KERNEL_DEVICE static
#define KERNEL_IN __global const float4*
#define KERNEL_OUT __global float4*
#define MakeFloat4(x, y, z, w) ((float4)((x), (y), (z), (w)))
#define FloorToInt(value) ((int)floor(value))

static float4 ReadFloat4(__global const float4* img, unsigned int index, int is16f)
{
#if GF_OPENCL_SUPPORTS_16F
    if (is16f)
        return vload_half4(index, (__global const half*)img);
#endif
    return img[index];
}

// Half floats are stored rounding toward zero.
static void WriteFloat4(float4 value, __global float4* img, unsigned int index, int is16f)
{
#if GF_OPENCL_SUPPORTS_16F
    if (is16f)
    {
        vstore_half4_rtz(value, index, (__global half*)img);
        return;
    }
#endif
    img[index] = value;
}

#include "LayerSettingsKernelBody.h"

__kernel void kLayerSettings_Process_CUDA(__global const float4* inImg, __global float4* destImg,
    unsigned int inPitch, unsigned int destPitch, int inIs16f, int destIs16f, unsigned int inWidth,
    unsigned int inHeight, unsigned int inFirstPixelX, unsigned int inFirstPixelY, float inRatioWidth,
    float inRatioHeight)
{
    kLayerSettings_Process_CUDA_Delegate(inImg, destImg, inPitch, destPitch, inIs16f, destIs16f, inWidth, inHeight,
        inFirstPixelX, inFirstPixelY, inRatioWidth, inRatioHeight, get_global_id(0), get_global_id(1));
}

__kernel void kDisplayOneColorImage_GPU(__global float4* destImg, unsigned int destPitch, int destIs16f,
    unsigned int inWidth, unsigned int inHeight, float xColor, float yColor, float zColor)
{
    kDisplayOneColorImage_GPU_Delegate(destImg, destPitch, destIs16f, inWidth, inHeight, xColor, yColor, zColor,
        get_global_id(0), get_global_id(1));
}
