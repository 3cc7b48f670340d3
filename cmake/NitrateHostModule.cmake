# A module that a video host loads (the frei0r filter, the GStreamer
# plug-in): only what its version script exports, the C++ runtime inside
# kept private, every symbol resolved at link time (but under sanitizers,
# whose runtime the host program brings), and never unloaded: the threads
# that paint a frame's bands outlive any one filter, and a host that unloads
# the module (ffmpeg does at its end) keeps its code and the thread
# library's mapped, so no worker is left running in unmapped code.
function(nitrate_host_module target version_script)
  nitrate_export_list(${target} ${version_script})
  target_link_options(${target} PRIVATE -Wl,-z,nodelete)
  if(NOT NITRATE_SANITIZE)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  nitrate_version_definitions(${target})
  nitrate_warnings(${target})
endfunction()
