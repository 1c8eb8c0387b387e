# Every browser test program is registered once for each of the three
# engines that make the web (Blink's Chromium, Gecko's Firefox ESR and
# WebKitGTK): an engine whose tests were left out of the list would
# otherwise go untested without a word. An engine that cannot be had skips
# its tests with the reason; it is never dropped from the list.
#   cmake -DCTEST=ctest -DBUILD=build-folder -P browser_engines_check.cmake
execute_process(COMMAND ${CTEST} -N -L browser WORKING_DIRECTORY ${BUILD} OUTPUT_VARIABLE listed RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ctest -N failed (${status})")
endif()
set(missing)
foreach(engine IN ITEMS chromium firefox webkit)
  foreach(program IN ITEMS page start_up)
    if(NOT listed MATCHES "Test +#[0-9]+: web\\.${engine}\\.${program}\n")
      list(APPEND missing web.${engine}.${program})
    endif()
  endforeach()
endforeach()
if(missing)
  string(JOIN ", " missing ${missing})
  message(FATAL_ERROR "no browser test registered as ${missing}")
endif()
message(STATUS "the browser tests are registered in Chromium, Firefox ESR and WebKitGTK")
