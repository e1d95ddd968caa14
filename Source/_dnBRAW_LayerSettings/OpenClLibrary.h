#pragma once
// OpenCL, loaded at run time from the system's own library folder, as the host's GPU context needs it: an
// effect that linked the loader at load time would be refused by the system on a machine without one, and
// the render only needs OpenCL once the host offers an OpenCL device.
#define CL_TARGET_OPENCL_VERSION 120
#include <CL/cl.h>
#include <string>

// The system's OpenCL loader ("OpenCL.dll" in the Windows system folder).
constexpr const wchar_t* kOpenClLibraryFileName = L"libOpenCL.so.1";

// The entry points the layer-settings render calls.
struct OpenClApi
{
    decltype(&::clGetDeviceInfo) getDeviceInfo = nullptr;
    decltype(&::clCreateProgramWithSource) createProgramWithSource = nullptr;
    decltype(&::clBuildProgram) buildProgram = nullptr;
    decltype(&::clCreateKernel) createKernel = nullptr;
    decltype(&::clSetKernelArg) setKernelArg = nullptr;
    decltype(&::clEnqueueNDRangeKernel) enqueueNDRangeKernel = nullptr;
    decltype(&::clReleaseKernel) releaseKernel = nullptr;
    decltype(&::clReleaseProgram) releaseProgram = nullptr;
};

// The entry points, loaded and looked up on the first call only; null when OpenCL cannot be loaded, with the
// reason in `reason` (the same reason on every later call). The library stays loaded for the process: the
// OpenCL platforms it starts keep threads of their own.
const OpenClApi* openClApi(std::wstring& reason);
