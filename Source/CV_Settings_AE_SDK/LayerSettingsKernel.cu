// The CUDA form of the layer-settings kernels: the same per-pixel work as the OpenCL text of LayerGPU.cpp.
// Pitches are in pixels; a 16-bit image holds half floats.
#include <cuda_fp16.h>

namespace
{
__device__ float4 readPixel(const void* img, unsigned int index, int is16f)
{
    if (is16f)
    {
        const __half* p = static_cast<const __half*>(img) + 4 * index;
        return make_float4(__half2float(p[0]), __half2float(p[1]), __half2float(p[2]), __half2float(p[3]));
    }
    return static_cast<const float4*>(img)[index];
}

__device__ void writePixel(void* img, unsigned int index, int is16f, float4 value)
{
    if (is16f)
    {
        __half* p = static_cast<__half*>(img) + 4 * index;
        p[0] = __float2half_rz(value.x);
        p[1] = __float2half_rz(value.y);
        p[2] = __float2half_rz(value.z);
        p[3] = __float2half_rz(value.w);
        return;
    }
    static_cast<float4*>(img)[index] = value;
}
} // namespace

__global__ void kLayerSettings_Process_CUDA(const void* inImg, void* destImg, unsigned int inPitch,
                                            unsigned int destPitch, int inIs16f, int destIs16f,
                                            unsigned int inWidth, unsigned int inHeight,
                                            unsigned int inFirstPixelX, unsigned int inFirstPixelY,
                                            float inRatioWidth, float inRatioHeight)
{
    const unsigned int X = blockIdx.x * blockDim.x + threadIdx.x;
    const unsigned int Y = blockIdx.y * blockDim.y + threadIdx.y;
    if (X >= inWidth || Y >= inHeight)
        return;
    const int x = static_cast<int>(floorf(static_cast<float>(X + inFirstPixelX) * inRatioWidth));
    const int y = static_cast<int>(floorf(static_cast<float>(Y + inFirstPixelY) * inRatioHeight));
    writePixel(
        destImg, Y * destPitch + X, destIs16f,
        readPixel(inImg, static_cast<unsigned int>(y) * inPitch + static_cast<unsigned int>(x), inIs16f));
}

__global__ void kDisplayOneColorImage_GPU(void* destImg, unsigned int destPitch, int destIs16f,
                                          unsigned int inWidth, unsigned int inHeight, float x, float y,
                                          float z)
{
    const unsigned int X = blockIdx.x * blockDim.x + threadIdx.x;
    const unsigned int Y = blockIdx.y * blockDim.y + threadIdx.y;
    if (X >= inWidth || Y >= inHeight)
        return;
    writePixel(destImg, Y * destPitch + X, destIs16f, make_float4(x, y, z, 1.0f));
}
