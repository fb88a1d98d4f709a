# Compiles for WebAssembly with Debian's emscripten (preset "wasm"): the libraries, and the
# program as JavaScript and WebAssembly that node runs on the host's files. emscripten's own
# toolchain file does the work; its compilers need NODE_PATH=/usr/share/nodejs, which the
# preset sets. WebAssembly is 32-bit: size_t has 32 bits.
find_program(FACETOR_EMCC emcc REQUIRED)
get_filename_component(facetor_emcc "${FACETOR_EMCC}" REALPATH)
get_filename_component(facetor_emscripten_root "${facetor_emcc}" DIRECTORY)
include(${facetor_emscripten_root}/cmake/Modules/Platform/Emscripten.cmake)
# Exceptions are caught (emscripten only throws them by default): running out of memory is
# reported, and a batch without threads runs on the one it has.
set(CMAKE_CXX_FLAGS_INIT -fexceptions)
# The program reads and writes the host's files through node (NODERAWFS), its memory grows with
# the mesh, and its exit status is that of main, once the standard streams are flushed.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-fexceptions -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1")
# node 20 would fetch the .wasm file by URL, which the generated JavaScript cannot; without
# fetch it reads the file.
find_program(FACETOR_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${FACETOR_NODE};--no-experimental-fetch)
