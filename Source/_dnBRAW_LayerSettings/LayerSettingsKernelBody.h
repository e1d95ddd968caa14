// The per-pixel work of the two layer-settings kernels, written once for the three forms that run it: the
// OpenCL program, the CUDA kernels and the host form the simulated CUDA device runs. No include guard: each
// form includes it once, after defining
//   KERNEL_DEVICE             the qualifier of a function the kernels call,
//   KERNEL_IN, KERNEL_OUT     the types of the read-only and of the written pixel buffer,
//   ReadFloat4(buffer, index, is16f) and WriteFloat4(value, buffer, index, is16f), which address pixel
//                             `index` of a buffer of float4 (is16f 0) or half4 (is16f non-zero) pixels,
//   MakeFloat4(x, y, z, w) and FloorToInt(value).
// Each work item (X, Y) writes one pixel of the area and reads at most one; pitches count pixels.

// Nearest neighbour, sampled at the output pixel's upper-left corner in single precision. The first pixel
// moves only the sample: the area is always written from the output's first pixel.
KERNEL_DEVICE void kLayerSettings_Process_CUDA_Delegate(KERNEL_IN inImg, KERNEL_OUT destImg,
                                                        unsigned int inPitch, unsigned int destPitch,
                                                        int inIs16f, int destIs16f, unsigned int inWidth,
                                                        unsigned int inHeight, unsigned int inFirstPixelX,
                                                        unsigned int inFirstPixelY, float inRatioWidth,
                                                        float inRatioHeight, unsigned int X, unsigned int Y)
{
    if (X >= inWidth || Y >= inHeight)
        return;
    const int x = FloorToInt((float)(X + inFirstPixelX) * inRatioWidth);
    const int y = FloorToInt((float)(Y + inFirstPixelY) * inRatioHeight);
    WriteFloat4(ReadFloat4(inImg, (unsigned int)y * inPitch + (unsigned int)x, inIs16f), destImg,
                Y * destPitch + X, destIs16f);
}

// One colour, alpha 1, over the area.
KERNEL_DEVICE void kDisplayOneColorImage_GPU_Delegate(KERNEL_OUT destImg, unsigned int destPitch,
                                                      int destIs16f, unsigned int inWidth,
                                                      unsigned int inHeight, float xColor, float yColor,
                                                      float zColor, unsigned int X, unsigned int Y)
{
    if (X >= inWidth || Y >= inHeight)
        return;
    WriteFloat4(MakeFloat4(xColor, yColor, zColor, 1.0f), destImg, Y * destPitch + X, destIs16f);
}
