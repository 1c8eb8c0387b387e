# Packs the program for a browser, a zip of the static site and the licence
# in one folder: run by the web build's `packages` target as
#   cmake -DSITE=... -DOUTPUT=... -DVERSION=... -DSOURCE_DATE_EPOCH=... -DZIP=... -DLICENSE=... -P WebPackages.cmake
# As for the Windows zip: every file dated SOURCE_DATE_EPOCH and zipped in a
# fixed order without extra attributes (-X) or directory entries (-D), so
# two builds of the same source give the same bytes.
if(NOT ZIP)
  message(FATAL_ERROR "zip is not installed: scripts/package installs it")
endif()
set(name newton-fractal-${VERSION}-web)
set(stage ${OUTPUT}/stage)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage}/${name})
set(files index.html newton-fractal.js newton-fractal.wasm newton-fractal.png)
foreach(file IN LISTS files)
  file(COPY_FILE ${SITE}/${file} ${stage}/${name}/${file})
endforeach()
file(COPY_FILE ${LICENSE} ${stage}/${name}/LICENSE)
list(APPEND files LICENSE)
list(TRANSFORM files PREPEND ${name}/)
# Plain files, whatever the build's umask made of them (the linker marks
# the .wasm executable).
execute_process(COMMAND chmod 0644 ${files} WORKING_DIRECTORY ${stage} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND touch -d @${SOURCE_DATE_EPOCH} ${files} WORKING_DIRECTORY ${stage} COMMAND_ERROR_IS_FATAL ANY)

set(zip ${OUTPUT}/${name}.zip)
file(REMOVE ${zip})
# A zip's times are local times: UTC, whatever the machine's zone.
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP} -X -D -q -9 ${zip} ${files}
                WORKING_DIRECTORY ${stage} COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "packed ${zip}")
