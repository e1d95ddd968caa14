# Pixel conversion of processed images into host buffers, and the frame overlay. Included from
# Source/Manager/CMakeLists.txt. SIMD kernels build as their own object libraries with their own
# instruction-set flags; everything else builds for the baseline processor, as the plug-ins run on machines we
# have never seen.
add_library(corvanta_pixels_sse4 OBJECT ${CMAKE_CURRENT_LIST_DIR}/ConvertRow_SSE4.cpp)
target_compile_options(corvanta_pixels_sse4 PRIVATE -msse4.1)
target_link_libraries(corvanta_pixels_sse4 PRIVATE corvanta_warnings)

add_library(corvanta_pixels_avx2 OBJECT ${CMAKE_CURRENT_LIST_DIR}/ConvertRow_AVX2.cpp)
target_compile_options(corvanta_pixels_avx2 PRIVATE -mavx2)
target_link_libraries(corvanta_pixels_avx2 PRIVATE corvanta_warnings)

add_library(corvanta_pixels_avx512 OBJECT ${CMAKE_CURRENT_LIST_DIR}/ConvertRow_AVX512.cpp)
# GCC 12 takes the intrinsics' deliberately undefined pass-through operands for uninitialised reads.
target_compile_options(corvanta_pixels_avx512 PRIVATE -mavx512f -mavx512bw -mavx512vl
    $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
target_link_libraries(corvanta_pixels_avx512 PRIVATE corvanta_warnings)

add_library(corvanta_pixels STATIC
    ${CMAKE_CURRENT_LIST_DIR}/ConvertRow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ConvertRow_C.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CpuFlags.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PixelConversion.cpp
    $<TARGET_OBJECTS:corvanta_pixels_sse4>
    $<TARGET_OBJECTS:corvanta_pixels_avx2>
    $<TARGET_OBJECTS:corvanta_pixels_avx512>)
corvanta_library_headers(corvanta_pixels HEADERS TargetPixelFormat.h VectorRowCommon.h)
target_link_libraries(corvanta_pixels PUBLIC corvanta_common corvanta_braw_api PRIVATE corvanta_warnings)

# The frame overlay draws its text with the window toolkit: a library of its own, so that the conversion itself
# (and its benchmark) needs no toolkit.
add_library(corvanta_frame_overlay STATIC ${CMAKE_CURRENT_LIST_DIR}/FrameInfoOverlay.cpp)
corvanta_library_headers(corvanta_frame_overlay)
target_link_libraries(corvanta_frame_overlay PUBLIC corvanta_pixels PRIVATE corvanta_dncommon_wx corvanta_warnings)
