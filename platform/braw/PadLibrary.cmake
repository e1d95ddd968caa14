# Pads a linked library with zero bytes to exactly SIZE bytes; the loader ignores what follows the
# last segment. Debug sections go first, so builds with debug information fit too.
# Fails the build when the library outgrew SIZE.
if(STRIP)
    execute_process(COMMAND "${STRIP}" --strip-debug "${FILE}" RESULT_VARIABLE stripped)
    if(NOT stripped EQUAL 0)
        message(FATAL_ERROR "Stripping the debug sections of ${FILE} failed")
    endif()
endif()
file(SIZE "${FILE}" actual)
if(actual GREATER SIZE)
    message(FATAL_ERROR "${FILE} is ${actual} bytes, more than the ${SIZE} it must be padded to")
endif()
execute_process(COMMAND truncate -s ${SIZE} "${FILE}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "Padding ${FILE} to ${SIZE} bytes failed")
endif()
