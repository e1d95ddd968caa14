// The OpenCL calls through which a plug-in builds and starts its kernels, taken over by the simulator so that
// a fault can fail them. An executable that exports these names comes before the OpenCL loader for every
// plug-in it loads (link it with hostsim_export_to_plugins); without a fault each call goes on to the loader.
// Faults (each answers its `code`, or the error named here):
//   opencl.build                          clBuildProgram: CL_BUILD_PROGRAM_FAILURE
//   opencl.create_kernel[,name=KERNEL]    clCreateKernel: CL_INVALID_KERNEL_NAME, no kernel
//   opencl.enqueue                        clEnqueueNDRangeKernel: CL_OUT_OF_RESOURCES, nothing enqueued
#define CL_TARGET_OPENCL_VERSION 120
#include "OpenCLFaults.h"

#include "core/Faults.h"
#include "core/Journal.h"

#include <CL/cl.h>
#include <dlfcn.h>
#include <optional>

namespace
{
hostsim::Faults* s_faults = nullptr;
hostsim::Journal* s_journal = nullptr;

template <typename Function> Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The error a fault of the running command answers, if one fires.
std::optional<cl_int> injected(const char* target, cl_int error,
                               const std::map<std::string, std::string>& match = {})
{
    if (s_faults == nullptr)
        return std::nullopt;
    const std::optional<hostsim::FaultRule> rule = s_faults->fire(target, match);
    if (!rule)
        return std::nullopt;
    s_journal->note("fault." + std::string(target), "injected");
    return rule->code != 0 ? cl_int(rule->code) : error;
}
} // namespace

void hostsim::setOpenCLFaultSource(Faults* faults, Journal* journal)
{
    s_faults = faults;
    s_journal = journal;
}

extern "C" __attribute__((visibility("default"))) cl_int
clBuildProgram(cl_program program, cl_uint deviceCount, const cl_device_id* devices, const char* options,
               void(CL_CALLBACK* notify)(cl_program, void*), void* userData)
{
    if (const std::optional<cl_int> error = injected("opencl.build", CL_BUILD_PROGRAM_FAILURE))
        return *error;
    static const auto real = next<decltype(&clBuildProgram)>("clBuildProgram");
    return real(program, deviceCount, devices, options, notify, userData);
}

extern "C" __attribute__((visibility("default"))) cl_kernel clCreateKernel(cl_program program,
                                                                           const char* name, cl_int* status)
{
    if (const std::optional<cl_int> error =
            injected("opencl.create_kernel", CL_INVALID_KERNEL_NAME, {{"name", name != nullptr ? name : ""}}))
    {
        if (status != nullptr)
            *status = *error;
        return nullptr;
    }
    static const auto real = next<decltype(&clCreateKernel)>("clCreateKernel");
    return real(program, name, status);
}

extern "C" __attribute__((visibility("default"))) cl_int
clEnqueueNDRangeKernel(cl_command_queue queue, cl_kernel kernel, cl_uint dimensions, const size_t* offset,
                       const size_t* global, const size_t* local, cl_uint waitCount, const cl_event* waitList,
                       cl_event* event)
{
    if (const std::optional<cl_int> error = injected("opencl.enqueue", CL_OUT_OF_RESOURCES))
        return *error;
    static const auto real = next<decltype(&clEnqueueNDRangeKernel)>("clEnqueueNDRangeKernel");
    return real(queue, kernel, dimensions, offset, global, local, waitCount, waitList, event);
}
