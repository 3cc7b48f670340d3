# Run by CPack on the files it is about to pack: folders 0755, programs and
# libraries 0755, every other file 0644, whatever umask the builder has (a
# folder made under umask 077 is drwx------, which no other user can enter).
foreach(tree IN ITEMS "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" "${CPACK_TEMPORARY_DIRECTORY}")
  if(NOT tree OR NOT IS_DIRECTORY "${tree}")
    continue()
  endif()
  foreach(rule IN ITEMS "-type;d;-exec;chmod;0755" "-type;f;-perm;/u+x;-exec;chmod;0755"
                        "-type;f;!;-perm;/u+x;-exec;chmod;0644")
    execute_process(COMMAND find "${tree}" ${rule} {} + RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "could not set the permissions of the files in ${tree}")
    endif()
  endforeach()
endforeach()
