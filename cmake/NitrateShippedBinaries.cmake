# nitrate_shipped_binary(TARGET AS PATH): TARGET goes into a release package
# as PATH (its place in the package, or the file that carries it, such as
# the page a WebAssembly engine is inside). Where links are recorded (the
# package builds), its link writes a map of what went into it, and the
# binary is listed for the packages' notices of the code of others
# (third-party-notices.mjs): every shipped binary calls this.
option(NITRATE_RECORD_LINKS "Record what each shipped binary links, for the packages' notices" ${NITRATE_PACKAGE})
function(nitrate_shipped_binary target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "AS" "")
  if(NOT NITRATE_RECORD_LINKS)
    return()
  endif()
  if(NOT arg_AS)
    message(FATAL_ERROR "nitrate_shipped_binary(${target}) needs AS, the path it is shipped as")
  endif()
  set_property(TARGET ${target} PROPERTY CXX_LINKER_LAUNCHER
               ${CMAKE_COMMAND} -P ${PROJECT_SOURCE_DIR}/cmake/link-with-map.cmake --)
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/shipped-binaries/${target}.txt
       CONTENT "$<TARGET_FILE:${target}>\n${arg_AS}\n")
  set_property(GLOBAL APPEND PROPERTY NITRATE_SHIPPED_TARGETS ${target})
endfunction()
