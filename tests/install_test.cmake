# Installs the build in BUILD_DIR under PREFIX, then checks the program and the man page there.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

execute_process(COMMAND ${PREFIX}/bin/facetor --version
  RESULT_VARIABLE status OUTPUT_VARIABLE version)
if(NOT status EQUAL 0 OR NOT version MATCHES "^facetor [0-9]+\\.[0-9]+\\.[0-9]+\n$")
  message(FATAL_ERROR "installed facetor --version: status ${status}, output '${version}'")
endif()

set(page ${PREFIX}/share/man/man1/facetor.1)
if(NOT EXISTS ${page})
  message(FATAL_ERROR "no man page at ${page}")
endif()
# -ww turns on every warning; -z renders without writing the result.
execute_process(COMMAND groff -man -Tutf8 -ww -z ${page}
  RESULT_VARIABLE status ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "the man page does not render cleanly: ${status} ${warnings}")
endif()
file(REMOVE_RECURSE ${PREFIX})
