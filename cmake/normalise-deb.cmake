# Run by CPack after it made the .deb: each member of the outer ar archive
# gets mode 0644. CPack takes the modes from the files it wrote, so they
# follow the builder's umask (0600 under 077), and the same sources would
# give other bytes on another machine.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(mode_file "${CPACK_TEMPORARY_DIRECTORY}/ar-member-mode")
  file(WRITE "${mode_file}" "100644  ")  # the header's 8-character mode field
  file(SIZE "${package}" package_size)
  set(header 8)  # after the "!<arch>\n" magic
  while(header LESS package_size)
    # A 60-byte header: name 16, time 12, owner 6, group 6, mode 8, size 10, "`\n".
    math(EXPR mode_at "${header} + 40")
    math(EXPR size_at "${header} + 48")
    file(READ "${package}" size OFFSET ${size_at} LIMIT 10)
    string(STRIP "${size}" size)
    if(NOT size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${package} is not an ar archive CPack would write")
    endif()
    execute_process(COMMAND dd of=${package} bs=1 seek=${mode_at} conv=notrunc status=none
                    INPUT_FILE "${mode_file}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "could not set the members' mode in ${package}")
    endif()
    math(EXPR header "${header} + 60 + ${size} + ${size} % 2")  # members start on even offsets
  endwhile()
  file(REMOVE "${mode_file}")
endforeach()
