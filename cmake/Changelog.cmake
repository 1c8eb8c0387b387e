# debian/changelog is the one place the version and the release history are
# written. Read before project(), this sets:
#   NEWTON_FRACTAL_VERSION            the newest entry's version
#   NEWTON_FRACTAL_RELEASES           one AppStream <release/> line an entry, newest first
#   NEWTON_FRACTAL_SOURCE_DATE_EPOCH  $SOURCE_DATE_EPOCH where it is set, else the newest
#                                     entry's date, as dpkg-buildpackage takes it: every
#                                     time stamp a build writes, so two builds are the same
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../debian/changelog changelog_lines)
set(NEWTON_FRACTAL_VERSION "")
set(NEWTON_FRACTAL_RELEASES "")
set(newest_date "")
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^newton-fractal \\(([^)]+)\\)")
    set(entry_version ${CMAKE_MATCH_1})
    if(NOT NEWTON_FRACTAL_VERSION)
      set(NEWTON_FRACTAL_VERSION ${entry_version})
    endif()
  elseif(line MATCHES "^ -- .*>  (.+)$")
    set(entry_date "${CMAKE_MATCH_1}")
    if(NOT newest_date)
      set(newest_date "${entry_date}")
    endif()
    execute_process(COMMAND date -u -d "${entry_date}" +%F OUTPUT_VARIABLE day OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    string(APPEND NEWTON_FRACTAL_RELEASES "    <release version=\"${entry_version}\" date=\"${day}\"/>\n")
  endif()
endforeach()
if(NOT NEWTON_FRACTAL_VERSION OR NOT newest_date)
  message(FATAL_ERROR "debian/changelog has no entry with a version and a date")
endif()
string(STRIP "${NEWTON_FRACTAL_RELEASES}" NEWTON_FRACTAL_RELEASES)

if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(NEWTON_FRACTAL_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND date -u -d "${newest_date}" +%s OUTPUT_VARIABLE NEWTON_FRACTAL_SOURCE_DATE_EPOCH
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()
