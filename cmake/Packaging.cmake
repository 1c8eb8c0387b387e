# What a Linux install lays out beyond the program, its desktop entry and its
# icons (app/CMakeLists.txt): the man page and the AppStream metainfo. The
# Debian package is built from debian/ by dpkg-buildpackage, which adds the
# copyright file and the changelog.
if(NOT WIN32)
  include(GNUInstallDirs)
  configure_file(${PROJECT_SOURCE_DIR}/resources/newton-fractal.metainfo.xml.in
                 ${PROJECT_BINARY_DIR}/resources/newton-fractal.metainfo.xml @ONLY)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/newton-fractal.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_BINARY_DIR}/resources/newton-fractal.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
  return()
endif()

# On Windows `cpack` makes the zip: the executable, a short README and the
# licence, every file dated SOURCE_DATE_EPOCH.
set(CPACK_PACKAGE_NAME newton-fractal)
set(CPACK_PACKAGE_VENDOR "The newton-fractal developers")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME newton-fractal-${PROJECT_VERSION}-win32)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
install(TARGETS newton-fractal RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/README-windows.txt DESTINATION . RENAME README.txt)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
# The staged files keep their checkout's times; they are dated anew after
# staging, before the archive is written.
configure_file(${PROJECT_SOURCE_DIR}/cmake/DateStagedFiles.cmake.in ${PROJECT_BINARY_DIR}/DateStagedFiles.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/DateStagedFiles.cmake)
include(CPack)
