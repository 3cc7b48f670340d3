# Makes the man page nitrate.1.gz from the tool's own help: help2man for the
# top level, each command's help as a section of its own.
#   cmake -DTOOL=... -DHELP2MAN=... -DGZIP=... -DOUT=.../nitrate.1.gz -DDATE_EPOCH=... -P make-man-page.cmake
get_filename_component(folder "${OUT}" DIRECTORY)
set(include "${folder}/nitrate.h2m")
set(page "${folder}/nitrate.1")

set(text "[COMMANDS]\n")
foreach(command preview filter video looks)
  execute_process(COMMAND "${TOOL}" help ${command} OUTPUT_VARIABLE help RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "nitrate help ${command} failed")
  endif()
  # Plain text for roff: backslashes doubled, no line starting a request.
  string(REPLACE "\\" "\\e" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  string(APPEND text ".SS \"nitrate ${command}\"\n.nf\n${help}.fi\n")
endforeach()
string(APPEND text "[SEE ALSO]\n.BR ffmpeg (1),\n.BR melt (1),\n.BR gst-launch-1.0 (1)\n")
file(WRITE "${include}" "${text}")

# help2man takes the date of the page from SOURCE_DATE_EPOCH.
execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${DATE_EPOCH}
                        "${HELP2MAN}" --no-info --section=1 "--name=old, worn motion-picture film for pictures and video"
                        --include=${include} --output=${page} "${TOOL}"
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "help2man failed")
endif()
# No name or time in the gzip header, so the page is the same every time.
execute_process(COMMAND "${GZIP}" -9 -n -f "${page}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip failed")
endif()
