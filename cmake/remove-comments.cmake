# Run by CPack on the files it is about to pack: the compilers' .comment
# section (their names and versions, of no use at run time) is taken out of
# every ELF file, as Debian's own packages have it.
include("${CMAKE_CURRENT_LIST_DIR}/files-below.cmake")
nitrate_files_below(files "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
foreach(path IN LISTS files)
  if(IS_SYMLINK "${path}")
    continue()
  endif()
  file(READ "${path}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(COMMAND "${CPACK_NITRATE_OBJCOPY}" --remove-section=.comment "${path}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "could not take the .comment section out of ${path}")
    endif()
  endif()
endforeach()
