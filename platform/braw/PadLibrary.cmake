# Pads a linked library with zero bytes to exactly SIZE bytes; the loader ignores what follows the
# last segment. Fails the build when the library outgrew SIZE.
file(SIZE "${FILE}" actual)
if(actual GREATER SIZE)
    message(FATAL_ERROR "${FILE} is ${actual} bytes, more than the ${SIZE} it must be padded to")
endif()
execute_process(COMMAND truncate -s ${SIZE} "${FILE}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "Padding ${FILE} to ${SIZE} bytes failed")
endif()
