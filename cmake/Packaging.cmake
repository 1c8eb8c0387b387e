# What a Linux install lays out beyond the program, its desktop entry and its
# icons (app/CMakeLists.txt): the man page and the AppStream metainfo. The
# Debian package is built from debian/ by dpkg-buildpackage, which adds the
# copyright file and the changelog.
# For a browser the `packages` target makes the zip of the static site and
# the licence in build-web/packages/ (cmake/WebPackages.cmake).
if(EMSCRIPTEN)
  find_program(ZIP zip)
  add_custom_target(packages
    COMMAND ${CMAKE_COMMAND} -DSITE=${PROJECT_BINARY_DIR}/web -DOUTPUT=${PROJECT_BINARY_DIR}/packages
            -DVERSION=${PROJECT_VERSION} -DSOURCE_DATE_EPOCH=${NEWTON_FRACTAL_SOURCE_DATE_EPOCH} -DZIP=${ZIP}
            -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE -P ${PROJECT_SOURCE_DIR}/cmake/WebPackages.cmake
    DEPENDS newton-fractal
    COMMENT "Packing the program for a browser"
    VERBATIM)
  return()
endif()

if(NOT WIN32)
  include(GNUInstallDirs)
  configure_file(${PROJECT_SOURCE_DIR}/resources/newton-fractal.metainfo.xml.in
                 ${PROJECT_BINARY_DIR}/resources/newton-fractal.metainfo.xml @ONLY)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/newton-fractal.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_BINARY_DIR}/resources/newton-fractal.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
  return()
endif()

# On Windows the `packages` target makes the zip (the executable, a short
# README and the licence) and the installer (packaging/newton-fractal.nsi)
# in build-windows/packages/, both from what `cmake
# --install` lays out, every file dated SOURCE_DATE_EPOCH. CPack's zip would
# carry each file's change time, which no build can set.
install(TARGETS newton-fractal RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/README-windows.txt DESTINATION . RENAME README.txt)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
find_program(ZIP zip)
find_program(MAKENSIS makensis)
add_custom_target(packages
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DOUTPUT=${PROJECT_BINARY_DIR}/packages
          -DVERSION=${PROJECT_VERSION} -DSOURCE_DATE_EPOCH=${NEWTON_FRACTAL_SOURCE_DATE_EPOCH} -DZIP=${ZIP}
          -DMAKENSIS=${MAKENSIS} -DINSTALLER_SCRIPT=${PROJECT_SOURCE_DIR}/packaging/newton-fractal.nsi
          -DICON=${PROJECT_SOURCE_DIR}/resources/icons/newton-fractal.ico
          -P ${PROJECT_SOURCE_DIR}/cmake/WindowsPackages.cmake
  DEPENDS newton-fractal
  COMMENT "Packing the Windows program"
  VERBATIM)
