# What an executable that drives effects exports to the plug-ins it loads: the hooks record, and the OpenCL
# calls the simulator takes over to inject kernel faults (kept in the link although nothing calls them).
function(hostsim_export_to_plugins target)
    target_link_options(${target} PRIVATE -Wl,--export-dynamic-symbol=hostsim_hooks)
    foreach(symbol clBuildProgram clCreateKernel clEnqueueNDRangeKernel)
        target_link_options(${target} PRIVATE -Wl,--undefined=${symbol} -Wl,--export-dynamic-symbol=${symbol})
    endforeach()
endfunction()
