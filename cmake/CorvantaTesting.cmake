include(GoogleTest)
find_package(GTest REQUIRED)

# Everything the ThreadSanitizer run needs, so that tree builds only the concurrency tests.
add_custom_target(corvanta_tsan_tests)

# corvanta_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [ENV ...] [SERIAL])
# Each test case runs in its own process, so plug-in and logger globals never leak between cases. SERIAL
# cases run alone, for tests that share a device whose driver serialises its users.
function(corvanta_add_test name)
    cmake_parse_arguments(T "SERIAL" "LAUNCHER" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE corvanta_test_support ${T_LIBS} GTest::gtest GTest::gmock corvanta_warnings)
    target_compile_definitions(${name} PRIVATE CORVANTA_PLUGIN_DIR="${CORVANTA_PLUGIN_DIR}")
    # std::regex and gmock trip false positives of this warning inside libstdc++ at -O2.
    target_compile_options(${name} PRIVATE -Wno-maybe-uninitialized)
    if(NOT T_LABELS)
        set(T_LABELS unit)
    endif()
    if("tsan" IN_LIST T_LABELS)
        add_dependencies(corvanta_tsan_tests ${name})
    endif()
    list(LENGTH T_LABELS label_count)
    list(LENGTH T_ENV env_count)
    if(label_count GREATER 1 OR env_count GREATER 1)
        message(FATAL_ERROR "${name}: one label and one environment entry at most survive test discovery")
    endif()
    if("gui" IN_LIST T_LABELS)
        # Each window test process gets a display of its own; CTest runs discovery and tests through it. A
        # test of another screen size names the launcher that makes it.
        if(NOT T_LAUNCHER)
            set(T_LAUNCHER "${PROJECT_SOURCE_DIR}/tests/support/own-display.sh")
        endif()
        set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${T_LAUNCHER}")
    endif()
    # An empty ENVIRONMENT would swallow the property after it.
    set(properties LABELS "${T_LABELS}" TIMEOUT 300)
    if(T_ENV)
        list(APPEND properties ENVIRONMENT "${T_ENV}")
    endif()
    if(T_SERIAL)
        list(APPEND properties RUN_SERIAL TRUE)
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()
