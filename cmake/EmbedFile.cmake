# Writes a C++ source holding the bytes of INPUT as `extern const unsigned char NAME[]` (followed by a NUL
# byte, so a text can be read as a C string) and `extern const size_t NAME_size` (without that byte). With
# INLINE_INCLUDES, each `#include "file"` line of INPUT naming a file beside it is replaced by that file's
# text between #line directives, so a text that compiles elsewhere needs no include path there. A missing
# INPUT gives an empty array, so a build without an optional generator still links.
# Usage: cmake -DINPUT=file -DOUTPUT=file.cpp -DNAME=symbol [-DINLINE_INCLUDES=ON] -P EmbedFile.cmake
set(content "")
if(EXISTS "${INPUT}")
    if(INLINE_INCLUDES)
        get_filename_component(input_dir "${INPUT}" DIRECTORY)
        get_filename_component(input_name "${INPUT}" NAME)
        file(READ "${INPUT}" content)
        while(content MATCHES "\n#include \"([^\"\n]+)\"\n" AND EXISTS "${input_dir}/${CMAKE_MATCH_1}")
            set(included_name "${CMAKE_MATCH_1}")
            set(include_line "\n#include \"${included_name}\"\n")
            string(FIND "${content}" "${include_line}" at)
            string(SUBSTRING "${content}" 0 ${at} before)
            string(REGEX MATCHALL "\n" breaks "${before}\n\n\n")
            list(LENGTH breaks next_line)
            file(READ "${input_dir}/${included_name}" included)
            string(REPLACE "${include_line}"
                "\n#line 1 \"${included_name}\"\n${included}#line ${next_line} \"${input_name}\"\n"
                content "${content}")
        endwhile()
        file(WRITE "${OUTPUT}.txt" "${content}")
        set(INPUT "${OUTPUT}.txt")
    endif()
    file(SIZE "${INPUT}" size)
    file(READ "${INPUT}" hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
else()
    set(size 0)
    set(bytes "")
endif()
# The fat binary is read in place by the CUDA runtime, which expects it aligned like its header.
file(WRITE "${OUTPUT}.tmp" "#include <cstddef>\n\nalignas(16) extern const unsigned char ${NAME}[] = {\n    ${bytes}0x00};\nextern const size_t ${NAME}_size = ${size};\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
