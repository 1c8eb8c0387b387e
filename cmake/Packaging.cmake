# What `cpack` makes: a Debian package on Linux, a zip on Windows. The
# version is the project's (the project() call at the top).
set(CPACK_PACKAGE_NAME newton-fractal)
set(CPACK_PACKAGE_VENDOR "The newton-fractal developers")
set(CPACK_PACKAGE_CONTACT "The newton-fractal developers <newton-fractal@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "draws the basins of Newton's method for z^3 - 1")
set(CPACK_PACKAGE_DESCRIPTION "A small desktop program: one window, a drawing area and a button. Each
press draws, pixel by pixel, the basins of attraction of Newton's method
for z^3 - 1 = 0 in shades of magenta.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME newton-fractal-${PROJECT_VERSION}-win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  install(TARGETS newton-fractal RUNTIME DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/README-windows.txt DESTINATION . RENAME README.txt)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # newton-fractal_<version>_<arch>.deb
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # dependencies from the binary, not by hand
  if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    # Debian's name for the architecture; dpkg-shlibdeps then looks in its
    # multiarch libraries.
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  endif()
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")  # the button's Cyrillic caption

  # Debian wants its documentation compressed, reproducibly.
  foreach(file IN ITEMS newton-fractal.1 changelog)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/${file}.gz
                       COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/${file}
                               ${PROJECT_BINARY_DIR}/packaging/${file}
                       COMMAND gzip -9nf ${PROJECT_BINARY_DIR}/packaging/${file}
                       DEPENDS ${PROJECT_SOURCE_DIR}/packaging/${file} VERBATIM)
  endforeach()
  add_custom_target(packaging_documents ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/newton-fractal.1.gz
                                                    ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
  include(GNUInstallDirs)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/newton-fractal.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

include(CPack)
