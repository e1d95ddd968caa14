include(GoogleTest)
find_package(GTest REQUIRED)

# corvanta_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [ENV ...])
# Each test case runs in its own process, so plug-in and logger globals never leak between cases.
function(corvanta_add_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE corvanta_test_support ${T_LIBS} GTest::gtest GTest::gmock corvanta_warnings)
    target_compile_definitions(${name} PRIVATE CORVANTA_PLUGIN_DIR="${CORVANTA_PLUGIN_DIR}")
    # std::regex and gmock trip false positives of this warning inside libstdc++ at -O2.
    target_compile_options(${name} PRIVATE -Wno-maybe-uninitialized)
    if(NOT T_LABELS)
        set(T_LABELS unit)
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT "${T_ENV}" TIMEOUT 300)
endfunction()
