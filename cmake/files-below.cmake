# nitrate_files_below(OUT FOLDER [RELATIVE]): every file below FOLDER (full
# paths, or relative to it with RELATIVE). The folder's own path goes into
# a pattern, in which brackets would start a set of characters: they are
# matched as themselves.
function(nitrate_files_below out folder)
  string(REPLACE "[" "[[]" pattern "${folder}")
  if(ARGV2 STREQUAL "RELATIVE")
    file(GLOB_RECURSE files RELATIVE "${folder}" "${pattern}/*")
  else()
    file(GLOB_RECURSE files "${pattern}/*")
  endif()
  set(${out} "${files}" PARENT_SCOPE)
endfunction()
