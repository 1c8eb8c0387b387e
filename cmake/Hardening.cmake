# The hardening every build of the program gets, and the flags that make two
# builds of the same source the same bytes.

# The browser's build: WebAssembly is checked and bounded by the engine that
# runs it, and emscripten knows none of these flags (they would be unused
# options, errors under -Werror). Release builds carry no source paths.
if(EMSCRIPTEN)
  return()
endif()

if(WIN32)
  # mingw-w64: a stack protector and _FORTIFY_SOURCE (both from its libssp,
  # linked statically), ASLR and DEP in the PE header; a 32-bit image has no
  # high-entropy ASLR. No link time stamp, and the source path mapped away.
  add_compile_options(-fstack-protector-strong -D_FORTIFY_SOURCE=2 -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
  add_link_options(-fstack-protector-strong LINKER:--dynamicbase,--nxcompat,--no-insert-timestamp)
  return()
endif()

# Linux: what Debian 12's dpkg-buildflags leaves out of hardening=+all, and
# its hardening-check asks for: stack clash protection, and control-flow
# protection (CET on x86-64, PAC and BTI on 64-bit ARM). A package build
# gets them here too.
add_compile_options(-fstack-clash-protection)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|i.86)$")
  add_compile_options(-fcf-protection)
elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  add_compile_options(-mbranch-protection=standard)
endif()

# Outside dpkg-buildpackage the build takes the compiler and linker flags a
# Debian package build gets: dpkg-buildflags with hardening=+all (here: stack
# protector, _FORTIFY_SOURCE, full RELRO with immediate binding, PIE) and the
# reproducible builds' file prefix map. They go first, where dpkg-buildpackage
# puts them (CXXFLAGS, CPPFLAGS, LDFLAGS), so the build type's optimisation
# still has the last word. Under dpkg-buildpackage debhelper passes the same
# flags itself, and the option stays off.
option(NEWTON_FRACTAL_DPKG_BUILDFLAGS "Take the compiler and linker flags from dpkg-buildflags (hardening=+all)" OFF)
if(NOT NEWTON_FRACTAL_DPKG_BUILDFLAGS)
  return()
endif()
find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
set(buildflags_environment DEB_BUILD_MAINT_OPTIONS=hardening=+all)
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  list(APPEND buildflags_environment DEB_HOST_ARCH=arm64)
endif()
foreach(kind IN ITEMS CPPFLAGS CXXFLAGS LDFLAGS)
  # From the source tree: the prefix map it gives names the current directory.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${buildflags_environment} ${DPKG_BUILDFLAGS} --get ${kind}
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE dpkg_${kind}
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endforeach()
string(PREPEND CMAKE_CXX_FLAGS "${dpkg_CPPFLAGS} ${dpkg_CXXFLAGS} ")
string(PREPEND CMAKE_EXE_LINKER_FLAGS "${dpkg_LDFLAGS} ")
string(PREPEND CMAKE_SHARED_LINKER_FLAGS "${dpkg_LDFLAGS} ")
message(STATUS "dpkg-buildflags: ${dpkg_CPPFLAGS} ${dpkg_CXXFLAGS} | ${dpkg_LDFLAGS}")
