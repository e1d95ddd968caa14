# What logging off costs on the decode path. Included from bench/CMakeLists.txt.
# The engine's sources again, with every log call compiled away: the reference the shipped engine is read
# against. Its libraries below (records, pixels, common) keep their log calls; none is on the decode path.
get_target_property(engine_sources corvanta_engine SOURCES)
get_target_property(engine_folder corvanta_engine SOURCE_DIR)
list(TRANSFORM engine_sources PREPEND ${engine_folder}/)
add_library(corvanta_engine_unlogged STATIC ${engine_sources})
target_include_directories(corvanta_engine_unlogged PUBLIC ${engine_folder})
target_compile_definitions(corvanta_engine_unlogged PRIVATE CORVANTA_LOG_CALLS_REMOVED)
target_link_libraries(corvanta_engine_unlogged PUBLIC corvanta_records corvanta_pixels corvanta_frame_overlay corvanta_common corvanta_braw_api
    corvanta_cuda_api
    ${CMAKE_DL_LIBS} PRIVATE corvanta_warnings)

# One decode round, built once on each engine. Each module keeps the engine's symbols to itself, so both
# live side by side in the benchmark's process.
foreach(variant logged unlogged)
    if(variant STREQUAL logged)
        set(engine corvanta_engine)
    else()
        set(engine corvanta_engine_unlogged)
    endif()
    add_library(bench_manager_${variant} MODULE ${CMAKE_CURRENT_LIST_DIR}/ManagerDecodeRun.cpp)
    target_link_libraries(bench_manager_${variant} PRIVATE ${engine} corvanta_warnings)
    target_link_options(bench_manager_${variant} PRIVATE -Wl,--exclude-libs,ALL -Wl,-Bsymbolic)
    set_target_properties(bench_manager_${variant} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
endforeach()

corvanta_add_bench(bench_manager_logging_off SOURCES ${CMAKE_CURRENT_LIST_DIR}/ManagerLoggingOffBench.cpp
    LIBS corvanta_bench_decoder_alone ${CMAKE_DL_LIBS} PLUGIN_DIR
    DEPENDS corvanta_braw_runtime bench_manager_logged bench_manager_unlogged)
target_compile_definitions(bench_manager_logging_off PRIVATE CORVANTA_BENCH_MODULE_DIR="${CMAKE_CURRENT_BINARY_DIR}")
