# Warnings and sanitizers shared by every target of ours.
add_library(corvanta_warnings INTERFACE)
target_compile_options(corvanta_warnings INTERFACE -Wall -Wextra)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # The lock annotations (GUARDED_BY, REQUIRES, ...) are checked: a breach fails the build.
    target_compile_options(corvanta_warnings INTERFACE -Wthread-safety -Werror=thread-safety)
endif()

if(CORVANTA_SANITIZE AND CORVANTA_TSAN)
    message(FATAL_ERROR "CORVANTA_SANITIZE and CORVANTA_TSAN cannot be combined")
endif()
if(CORVANTA_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        add_compile_options(-fsanitize-ignorelist=${CMAKE_CURRENT_LIST_DIR}/sanitizer-ignorelist.txt)
    endif()
endif()
if(CORVANTA_FUZZ_COVERAGE)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "CORVANTA_FUZZ_COVERAGE needs clang")
    endif()
    # Every library reports its code coverage to libFuzzer, so the fuzzers steer by what the parsers run.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
if(CORVANTA_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

# A plug-in or stand-in library that hosts dlopen by its product file name.
function(corvanta_module target file_name)
    set_target_properties(${target} PROPERTIES
        PREFIX "" SUFFIX "" OUTPUT_NAME ${file_name}
        LIBRARY_OUTPUT_DIRECTORY ${CORVANTA_PLUGIN_DIR}
        CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# Makes `symbols` the only dynamic exports of a plug-in. A function-local static of a library template (for
# instance in std::to_string) would otherwise leave as a STB_GNU_UNIQUE symbol, which the loader shares
# between every module of the process and which keeps the plug-in from ever unloading.
function(corvanta_module_exports target)
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.exports)
    list(JOIN ARGN "; " globals)
    file(WRITE ${script} "{ global: ${globals}; local: *; };\n")
    # Clang emits no such symbols and knows no such switch.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)
    target_link_options(${target} PRIVATE -Wl,--version-script=${script})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
endfunction()
