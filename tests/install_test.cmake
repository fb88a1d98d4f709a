# Installs the build in BUILD_DIR under PREFIX, then checks the program and the man page there,
# and builds and runs a small program against the installed libraries: through the CMake package
# and through pkg-config. CXX, CXX_FLAGS, GENERATOR, MAKE_PROGRAM and LINK_FLAGS (the
# sanitizers', a static link, another standard library) are the build's own, SOURCE_DIR the tests' folder. A cross build's programs run
# through EMULATOR, have EXE_SUFFIX, and the consumer is built with its TOOLCHAIN file.
file(REMOVE_RECURSE ${PREFIX} ${PREFIX}-consumer)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

execute_process(COMMAND ${EMULATOR} ${PREFIX}/bin/facetor${EXE_SUFFIX} --version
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

# Runs `program` and checks what it prints.
set(consumer_output "1,234,567\n3 11 1 2 3 4 5 6 7 8 9.5\n")
function(check_consumer how program)
  execute_process(COMMAND ${EMULATOR} ${program}${EXE_SUFFIX} RESULT_VARIABLE status
    OUTPUT_VARIABLE output)
  if(NOT status EQUAL 0 OR NOT output STREQUAL consumer_output)
    message(FATAL_ERROR "the consumer built ${how}: status ${status}, output '${output}'")
  endif()
endfunction()

# Steps that print nothing unless they fail.
function(run_quietly what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed: ${status}\n${out}")
  endif()
endfunction()

set(consumer ${PREFIX}-consumer)
# A cross toolchain looks for packages under its own root only: name the package's folder.
set(cross_options "")
if(TOOLCHAIN)
  set(cross_options -D CMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -D facetor_DIR=${PREFIX}/${LIBDIR}/cmake/facetor)
endif()
run_quietly("configuring the consumer with find_package(facetor)"
  ${CMAKE_COMMAND} -S ${SOURCE_DIR}/install_consumer -B ${consumer}/cmake -G "${GENERATOR}"
  -D CMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -D CMAKE_CXX_COMPILER=${CXX}
  -D CMAKE_PREFIX_PATH=${PREFIX} "-D CMAKE_CXX_FLAGS=${CXX_FLAGS}"
  "-D CMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}" ${cross_options})
run_quietly("building the consumer with find_package(facetor)"
  ${CMAKE_COMMAND} --build ${consumer}/cmake)
check_consumer("with find_package(facetor)" ${consumer}/cmake/consumer)

find_program(pkg_config NAMES pkg-config pkgconf REQUIRED)
set(ENV{PKG_CONFIG_PATH} ${PREFIX}/${LIBDIR}/pkgconfig)
execute_process(COMMAND ${pkg_config} --cflags --libs facetor
  RESULT_VARIABLE status OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know the installed facetor: ${status}")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
separate_arguments(cxx_flags UNIX_COMMAND "${CXX_FLAGS}")
separate_arguments(link_flags UNIX_COMMAND "${LINK_FLAGS}")
run_quietly("building the consumer with pkg-config"
  ${CXX} -std=c++20 ${cxx_flags} ${SOURCE_DIR}/install_consumer/consumer.cpp ${flags} ${link_flags}
  -o ${consumer}/consumer${EXE_SUFFIX})
check_consumer("with pkg-config" ${consumer}/consumer)

file(REMOVE_RECURSE ${PREFIX} ${consumer})
