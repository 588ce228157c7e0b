# cmake -DCOMPILER=... -DINCLUDES=dir|dir... -DSOURCE_DIR=... -DWORK_DIR=...
#       -DOWN=folder/own.h -DUPWARD=folder/higher.h -P upward_include.cmake
#
# Compiles a file with a layer's include path: with a header of the layer's
# own it must compile; with a header of a higher layer as well, the compiler
# must say that it cannot find that header.
foreach(header ${OWN} ${UPWARD})
  if(NOT EXISTS ${SOURCE_DIR}/${header})
    message(FATAL_ERROR "${header} is not in the checkout: name a header that is")
  endif()
endforeach()

string(REPLACE "|" ";" directories "${INCLUDES}")
set(flags -std=c++17 -fsyntax-only)
foreach(directory ${directories})
  list(APPEND flags -I${directory})
endforeach()

file(MAKE_DIRECTORY ${WORK_DIR})
file(WRITE ${WORK_DIR}/own.cpp "#include \"${OWN}\"\n")
file(WRITE ${WORK_DIR}/upward.cpp "#include \"${OWN}\"\n#include \"${UPWARD}\"\n")

execute_process(COMMAND ${COMPILER} ${flags} own.cpp WORKING_DIRECTORY ${WORK_DIR}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the layer's own header ${OWN} does not compile with its include path:\n${output}")
endif()

execute_process(COMMAND ${COMPILER} ${flags} upward.cpp WORKING_DIRECTORY ${WORK_DIR}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "${UPWARD} compiles where only ${OWN} and the layers below may be seen")
endif()
string(REGEX MATCH "${UPWARD}[^\n]*(No such file|not found)" refused "${output}")
if(NOT refused)
  message(FATAL_ERROR "${UPWARD} failed to compile, but not because it was not found:\n${output}")
endif()
message(STATUS "refused as it should be: ${output}")
