# cmake -DSOURCE_DIR=... -DFOLDERS=a|b|... -P relative_includes.cmake
#
# The compiler looks for a quoted include beside the file that names it before
# it looks on the include path, so "../upgrade/upgrade.h" would reach round a
# layer's include tree. No source of the product names a header that way.
string(REPLACE "|" ";" folders "${FOLDERS}")
set(found "")
foreach(folder ${folders})
  file(GLOB sources ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(source ${sources})
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*\\.\\./")
    foreach(line ${lines})
      file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
      string(APPEND found "  ${name}: ${line}\n")
    endforeach()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "headers named through \"..\", round the layers' include trees:\n${found}")
endif()
