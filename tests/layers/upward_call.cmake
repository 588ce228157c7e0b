# cmake -DBUILD_DIR=... -DPROGRAM=target -DCONTROL=target -DFUNCTION=name
#       -P upward_call.cmake
#
# Builds CONTROL, which must link, then PROGRAM, whose link must fail on an
# undefined reference to FUNCTION.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${CONTROL}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${CONTROL} does not build, so ${FUNCTION} is not where the row says:\n${output}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${PROGRAM}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} links although it calls ${FUNCTION} of a higher layer")
endif()
string(REGEX MATCH "undefined (reference to `|symbol: )${FUNCTION}" refused "${output}")
if(NOT refused)
  message(FATAL_ERROR "${PROGRAM} failed to build, but not for want of ${FUNCTION}:\n${output}")
endif()
message(STATUS "refused as it should be:\n${output}")
