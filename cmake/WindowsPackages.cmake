# Packs the Windows program, a zip and an installer: run by the `packages` target as
#   cmake -DBUILD_DIR=... -DOUTPUT=... -DVERSION=... -DSOURCE_DATE_EPOCH=... -DZIP=... -P WindowsPackages.cmake
# The files are staged by `cmake --install`, dated SOURCE_DATE_EPOCH and
# zipped in a fixed order without extra attributes (-X: no owner, no change
# time), so two builds of the same source give the same bytes.
if(NOT ZIP)
  message(FATAL_ERROR "zip is not installed: scripts/package installs it")
endif()
set(stage ${BUILD_DIR}/packages/stage)
file(REMOVE_RECURSE ${stage})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${stage} COMMAND_ERROR_IS_FATAL ANY
                OUTPUT_QUIET)
set(files LICENSE.txt README.txt newton-fractal.exe)
execute_process(COMMAND touch -d @${SOURCE_DATE_EPOCH} ${files} WORKING_DIRECTORY ${stage} COMMAND_ERROR_IS_FATAL ANY)

set(zip ${OUTPUT}/newton-fractal-${VERSION}-win32.zip)
file(REMOVE ${zip})
# A zip's times are local times: UTC, whatever the machine's zone.
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP} -X -D -q -9 ${zip} ${files}
                WORKING_DIRECTORY ${stage} COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "packed ${zip}")

# The installer, from the same staged files. makensis stamps nothing of its
# own: the files keep the times set above, the stub is fixed bytes.
if(NOT MAKENSIS)
  message(FATAL_ERROR "makensis is not installed: scripts/package installs nsis")
endif()
set(setup ${OUTPUT}/newton-fractal-${VERSION}-setup.exe)
execute_process(COMMAND ${MAKENSIS} -V2 -NOCD -DVERSION=${VERSION} -DSTAGE=${stage} -DICON=${ICON}
                        -DOUTFILE=${setup} ${INSTALLER_SCRIPT}
                COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "packed ${setup}")
