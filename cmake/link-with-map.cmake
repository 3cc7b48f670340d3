# The linker launcher of a shipped binary (see NitrateShippedBinaries.cmake):
# runs the link command it is given with a map of the link written beside
# the output, OUTPUT.map, which names every object and archive member that
# went into it.
#   cmake -P link-with-map.cmake -- LINK COMMAND...
# The map's path goes to the linker as an argument of its own, unchanged
# by any shell, so the build folder's path may hold any character.
set(command "")
set(output "")
set(after_separator OFF)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(index RANGE ${last})
  set(argument "${CMAKE_ARGV${index}}")
  if(after_separator)
    if(previous STREQUAL "-o")
      set(output "${argument}")
    endif()
    list(APPEND command "${argument}")
    set(previous "${argument}")
  elseif(argument STREQUAL "--")
    set(after_separator ON)
    set(previous "")
  endif()
endforeach()
if(NOT command OR output STREQUAL "")
  message(FATAL_ERROR "link-with-map.cmake: no link command with -o OUTPUT after --")
endif()
execute_process(COMMAND ${command} -Xlinker "-Map=${output}.map" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the link of ${output} failed")
endif()
