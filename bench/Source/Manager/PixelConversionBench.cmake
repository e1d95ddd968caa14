# Benchmark of the pixel conversions beside memcpy and libyuv, its peer. Included from bench/CMakeLists.txt.
# libyuv is linked into the benchmark only; the product never uses it.
find_path(LIBYUV_INCLUDE_DIR libyuv.h REQUIRED)
find_library(LIBYUV_LIBRARY yuv REQUIRED)
corvanta_add_bench(bench_pixel_conversion SOURCES ${CMAKE_CURRENT_LIST_DIR}/PixelConversionBench.cpp
    LIBS corvanta_pixels ${LIBYUV_LIBRARY})
target_include_directories(bench_pixel_conversion SYSTEM PRIVATE ${LIBYUV_INCLUDE_DIR})
# The CSV reporter refuses runs whose counters differ from the first run's: its dry run joins the tests too.
if(CORVANTA_BUILD_TESTS)
    add_test(NAME bench_pixel_conversion_csv COMMAND bench_pixel_conversion --benchmark_format=csv)
    set_tests_properties(bench_pixel_conversion_csv PROPERTIES LABELS bench ENVIRONMENT CORVANTA_BENCH_DRY_RUN=1)
endif()
