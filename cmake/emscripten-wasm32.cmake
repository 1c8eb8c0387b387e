# Build for the browser with Debian's emscripten (clang 14): wasm32, the
# program's JavaScript and WebAssembly run by node for the tests.
#
# Emscripten's own file would call the processor x86, which the build reads
# as a CPU with x87 and control-flow protection; it is wasm32.
set(EMSCRIPTEN_SYSTEM_PROCESSOR wasm32)
# The tests' programs under node. The generated loader fetches the .wasm
# with fetch() where there is one; node's would take a file name for an URL,
# so the tests read it from the file system as older node did.
find_program(NODE_EXECUTABLE NAMES nodejs node REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${NODE_EXECUTABLE} --no-experimental-fetch)
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
# emcc's JavaScript optimiser needs Debian's acorn, which only Debian's node
# finds by itself: any other node on PATH is told where it is.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
