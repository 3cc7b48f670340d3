# nitrate_third_party_notices(zip|deb TEMPLATE OUT): the package's notices
# of the code of others in its shipped binaries (nitrate_shipped_binary),
# the WebAssembly engines of the web parts included: what each binary
# takes from which Debian package is listed from its link map, its
# objects' headers and the libraries it loads (linked-parts.tsv), and OUT
# is written from TEMPLATE with the notices packaging/third-party.mjs has
# for them. A package the table does not account for stops the build.
function(nitrate_third_party_notices mode template out)
  find_program(NITRATE_NODE node)
  find_program(NITRATE_OBJDUMP NAMES ${CMAKE_OBJDUMP} objdump)
  if(NOT NITRATE_NODE OR NOT NITRATE_OBJDUMP)
    message(FATAL_ERROR "The packages' notices are made with Node.js and objdump (Debian: nodejs, binutils)")
  endif()
  if(NOT CMAKE_GENERATOR STREQUAL "Ninja")
    message(FATAL_ERROR "The packages' notices read the headers of the binaries' objects from Ninja's log: "
                        "configure the package build with -G Ninja (as the presets do)")
  endif()
  if(mode STREQUAL "deb")
    string(REGEX REPLACE "^/" "" prefix "${CMAKE_INSTALL_PREFIX}/")
  else()
    set(prefix "")
  endif()
  if(NITRATE_WEB_DESTINATION STREQUAL ".")
    set(web_prefix "${prefix}")
  else()
    set(web_prefix "${prefix}${NITRATE_WEB_DESTINATION}/")
  endif()
  get_property(shipped GLOBAL PROPERTY NITRATE_SHIPPED_TARGETS)
  set(binaries "")
  foreach(target IN LISTS shipped)
    list(APPEND binaries $<TARGET_FILE:${target}>)
  endforeach()
  set(script ${PROJECT_SOURCE_DIR}/cmake/third-party-notices.mjs)
  set(table ${PROJECT_SOURCE_DIR}/packaging/third-party.mjs)
  set(listing ${PROJECT_BINARY_DIR}/linked-parts.tsv)
  add_custom_command(OUTPUT ${listing}
    COMMAND ${NITRATE_NODE} ${script} list ${listing} ${PROJECT_SOURCE_DIR} ${NITRATE_OBJDUMP} ${CMAKE_MAKE_PROGRAM}
            ${PROJECT_BINARY_DIR}/shipped-binaries=${prefix} ${NITRATE_WEB_BUILD}/shipped-binaries=${web_prefix}
    DEPENDS ${shipped} ${binaries} nitrate_web_parts ${NITRATE_WEB_PARTS} ${script}
    COMMENT "Listing what the shipped binaries take from others"
    VERBATIM)
  add_custom_command(OUTPUT ${out}
    COMMAND ${NITRATE_NODE} ${script} write ${mode} ${listing} ${template} ${out} ${table}
    DEPENDS ${listing} ${template} ${table} ${script}
    COMMENT "Writing the notices of the code of others"
    VERBATIM)
  add_custom_target(nitrate_third_party_notices ALL DEPENDS ${out})
endfunction()
