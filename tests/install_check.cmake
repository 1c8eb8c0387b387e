# Installs the build into a scratch prefix and checks what lands there.
#   cmake -DBUILD_DIR=... -DPREFIX=... "-DICON_SIZES=256;128;..." -P install_check.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}" RESULT_VARIABLE failed
                OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "cmake --install failed")
endif()
set(expected bin/newton-fractal share/applications/newton-fractal.desktop share/man/man1/newton-fractal.1
    share/metainfo/newton-fractal.metainfo.xml)
foreach(size IN LISTS ICON_SIZES)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/newton-fractal.png)
endforeach()
foreach(file IN LISTS expected)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
execute_process(COMMAND desktop-file-validate "${PREFIX}/share/applications/newton-fractal.desktop"
                RESULT_VARIABLE invalid OUTPUT_VARIABLE report ERROR_VARIABLE report)
if(invalid OR report MATCHES "error")
  message(FATAL_ERROR "desktop-file-validate: ${report}")
endif()
message(STATUS "installed: ${expected}")
