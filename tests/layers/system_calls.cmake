# cmake -DSOURCE_DIR=... -DFOLDERS=a|b|... -DPLATFORM=platform -P system_calls.cmake
#
# The machine is reached through platform/ alone: no source of the other
# folders of the product calls open, pread, pwrite, lseek, mkstemp, unlink,
# poll, fork, pipe, waitpid or execv(p) itself (comments aside). So that the
# check cannot pass by matching nothing, it must find such calls in platform/.
set(call_pattern "(^|[^A-Za-z0-9_.>])(::)?(open|pread|pwrite|lseek|mkstemp|unlink|poll|fork|pipe|waitpid|execvp?)[ \t]*\\(")

function(calls_in folder out)
  set(found "")
  file(GLOB sources ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(source ${sources})
    file(STRINGS ${source} lines)
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      string(REGEX REPLACE "//.*$" "" code "${line}")
      if(code MATCHES "${call_pattern}")
        file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
        string(APPEND found "  ${name}:${number}: ${line}\n")
      endif()
    endforeach()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

calls_in(${PLATFORM} control)
if(NOT control)
  message(FATAL_ERROR "no system call found in ${PLATFORM}/: the check would find none anywhere")
endif()

string(REPLACE "|" ";" folders "${FOLDERS}")
set(found "")
foreach(folder ${folders})
  calls_in(${folder} calls)
  string(APPEND found "${calls}")
endforeach()
if(found)
  message(FATAL_ERROR "system calls outside platform/ (give platform/ a function for each):\n${found}")
endif()
