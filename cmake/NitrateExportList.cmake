# nitrate_export_list(TARGET LIST): a module exports only what LIST (a
# version script, as in module/nitrate.map) names global. The list goes to
# the linker as a linker script holding it, given as an input file rather
# than as an option: the build passes file names through unchanged, where a
# path in -Wl,--version-script=... loses its commas to -Wl and its dollar
# signs to the shell, so a source folder named with either would break it.
function(nitrate_export_list target list)
  get_filename_component(name "${list}" NAME_WE)
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${name}-exports.ld")
  file(READ "${list}" versions)
  file(CONFIGURE OUTPUT "${script}" CONTENT "VERSION {\n${versions}}\n" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${list}")
  target_link_libraries(${target} PRIVATE "${script}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${script}")
endfunction()
