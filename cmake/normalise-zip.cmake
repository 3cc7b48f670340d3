# Run by CPack after it made the zip: members sorted, and no owner or time of
# the build in them, so that anyone's build of the same sources gives the
# same bytes. strip-nondeterminism is Debian's tool for this.
find_program(STRIP_NONDETERMINISM strip-nondeterminism)
if(NOT STRIP_NONDETERMINISM)
  message(FATAL_ERROR "the zip is made the same every time with strip-nondeterminism (Debian: strip-nondeterminism)")
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.zip$")
    execute_process(COMMAND ${STRIP_NONDETERMINISM} --type zip --timestamp ${CPACK_NITRATE_DATE_EPOCH} ${package}
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "strip-nondeterminism failed on ${package}")
    endif()
  endif()
endforeach()
