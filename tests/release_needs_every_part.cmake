# A release configuration stops when a part the package ships cannot be
# built, with a message naming what is missing, rather than making a
# package without it.
#   cmake -DSOURCE=... -DSCRATCH=... -DGENERATOR=... -P release_needs_every_part.cmake
set(cases
  "-DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON|libpng-dev"                     # no libpng: the tool
  "-DFREI0R_INCLUDE_DIR=${SCRATCH}/no-headers|frei0r-plugins-dev"     # no frei0r.h: the filter
  "-DNITRATE_BUILD_FREI0R=OFF|needs nitrate_frei0r"                    # the filter switched off
  "-DNITRATE_BUILD_GSTREAMER=OFF|needs nitrate_gstreamer")             # the element switched off
set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 hidden)
  list(GET case 1 expected)
  file(REMOVE_RECURSE "${SCRATCH}")
  execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE}" -B "${SCRATCH}/build" -G "${GENERATOR}"
                          -DCMAKE_BUILD_TYPE=Release -DNITRATE_PACKAGE=ON -DNITRATE_BUILD_TESTS=OFF
                          -DNITRATE_BUILD_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr ${hidden}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(status EQUAL 0)
    list(APPEND failures "with ${hidden} the release configuration went through")
  elseif(NOT err MATCHES "${expected}")
    list(APPEND failures "with ${hidden} the release configuration failed without naming ${expected}:\n${err}")
  else()
    message(STATUS "ok: ${hidden} stops the release configuration, naming ${expected}")
  endif()
endforeach()
file(REMOVE_RECURSE "${SCRATCH}")
if(failures)
  list(JOIN failures "\n" failures)
  message(FATAL_ERROR "${failures}")
endif()
