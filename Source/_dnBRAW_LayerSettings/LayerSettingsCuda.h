#pragma once
// The CUDA form of the layer-settings kernels on the CUDA runtime beside the plug-in: the fat binary the
// build made is registered once, the launches run on the default stream and wait for the device, and each
// caller reads its own launch's error.
#include "cuda/CudaRuntime.h"

#include <cstdint>

// Loads the runtime and registers the kernels (once per process); false, with the reason logged under
// `function`, when the runtime cannot be loaded or has no image of the kernels to run.
[[nodiscard]] bool prepareLayerSettingsCudaKernels(const char* function);

// The launches as the compiler's launch syntax makes them: block 16 x 16, the grid rounded up to whole
// blocks, no shared memory, stream 0; the configuration is pushed first and a failed push skips the launch.
// Both wait for the device and report nothing: the caller reads the error with takeCudaKernelError. Pitches
// count pixels.
void launch_kLayerSettings_Process_CUDA(const void* inImg, void* destImg, uint32_t inPitch,
                                        uint32_t destPitch, int32_t inIs16f, int32_t destIs16f,
                                        uint32_t inWidth, uint32_t inHeight, uint32_t inFirstPixelX,
                                        uint32_t inFirstPixelY, float inRatioWidth, float inRatioHeight);
void launch_kDisplayOneColorImage_GPU(void* destImg, uint32_t destPitch, int32_t destIs16f, uint32_t inWidth,
                                      uint32_t inHeight, float xColor, float yColor, float zColor);

// Reads and clears the runtime's last error, so each launch is judged by its own: 0 for none, else 1 with
// "ERROR in Cuda fct : " and the error's name and text logged under `function`.
[[nodiscard]] int takeCudaKernelError(const char* function);

// The host forms of the two kernels, which the simulated device runs work item by work item.
int kLayerSettings_Process_CUDA_OnHost(void** arguments, CorvantaWorkItem item,
                                       CorvantaDeviceMemoryFn memory);
int kDisplayOneColorImage_GPU_OnHost(void** arguments, CorvantaWorkItem item, CorvantaDeviceMemoryFn memory);
