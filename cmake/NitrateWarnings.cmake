# Warnings for every target of the project.
function(nitrate_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wcast-align
                                           -Wnon-virtual-dtor -Wold-style-cast)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 reports "literal" + std::string inside libstdc++ as an
    # overlapping memcpy at -O3 (GCC bug 105329); the code is fine.
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(NITRATE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# True where the SSE2 and AVX2 twins of the row functions can be compiled.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$")
  set(NITRATE_X86 ON)
else()
  set(NITRATE_X86 OFF)
endif()

# In the fuzzing build, sources whose loops run once per pixel keep their
# edge counters but do not trace every comparison: that tracing would cost
# more than the loops themselves and finds nothing in them.
function(nitrate_pixel_loops)
  if(NITRATE_BUILD_FUZZ)
    set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp)
  endif()
endfunction()

# The project's version, for a target's code: NITRATE_VERSION ("1.2.3") and
# its parts.
function(nitrate_version_definitions target)
  target_compile_definitions(${target} PRIVATE NITRATE_VERSION="${PROJECT_VERSION}"
                             NITRATE_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
                             NITRATE_VERSION_MINOR=${PROJECT_VERSION_MINOR}
                             NITRATE_VERSION_PATCH=${PROJECT_VERSION_PATCH})
endfunction()
