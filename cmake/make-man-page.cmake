# Makes the man page nitrate.1.gz from the tool's own help: help2man for the
# top level, each command's help as a section of its own, its options as a
# list, so that the page fits any width man renders it at.
#   cmake -DTOOL=... -DHELP2MAN=... -DGZIP=... -DOUT=.../nitrate.1.gz -DDATE_EPOCH=... [-DDOCS=folder]
#         -P make-man-page.cmake
# DOCS: where the package's documentation pages are installed.
get_filename_component(folder "${OUT}" DIRECTORY)
set(include "${folder}/nitrate.h2m")
set(page "${folder}/nitrate.1")

# One command's help as roff: its description and usage as text, and each
# option with its explanation as an item of a list, which man fills to the
# reader's width.
function(help_as_roff help out)
  # Marks for what would split or join CMake's list items.
  string(REPLACE ";" "<semicolon>" help "${help}")
  string(REPLACE "[" "<open>" help "${help}")
  string(REPLACE "]" "<close>" help "${help}")
  string(REPLACE "\\" "\\e" help "${help}")
  string(REPLACE "\n" ";" lines "${help}")
  set(roff "")
  foreach(line IN LISTS lines)
    # An option and, after two spaces or on the next lines, its explanation.
    set(term "")
    if(line MATCHES "^  ([^ ].*[^ ])   *([^ ].*)$")
      set(term "${CMAKE_MATCH_1}")
      set(explanation "${CMAKE_MATCH_2}\n")
    elseif(line MATCHES "^  ([^ ].*)$")
      set(term "${CMAKE_MATCH_1}")
      set(explanation "")
    endif()
    if(NOT term STREQUAL "")
      string(REPLACE "-" "\\-" term "${term}")
      string(APPEND roff ".TP\n\\fB${term}\\fR\n${explanation}")
    elseif(line MATCHES "^    *([^ ].*)$")
      string(APPEND roff "${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^Usage: (.*)$")
      string(APPEND roff ".PP\nUsage: \\fB${CMAKE_MATCH_1}\\fR\n")
    elseif(line MATCHES "^[^ ].*:$")
      string(APPEND roff ".PP\n${line}\n")
    elseif(line STREQUAL "")
    else()
      string(APPEND roff ".PP\n${line}\n")
    endif()
  endforeach()
  # No line may start a request by chance.
  string(REGEX REPLACE "(^|\n)([.'])([^A-Z])" "\\1\\\\&\\2\\3" roff "${roff}")
  string(REPLACE "<semicolon>" ";" roff "${roff}")
  string(REPLACE "<open>" "[" roff "${roff}")
  string(REPLACE "<close>" "]" roff "${roff}")
  set(${out} "${roff}" PARENT_SCOPE)
endfunction()

# The commands as the tool's help lists them, but for help itself.
execute_process(COMMAND "${TOOL}" --help OUTPUT_VARIABLE top RESULT_VARIABLE failed)
if(failed OR NOT top MATCHES "\nSubcommands:\n(.*)$")
  message(FATAL_ERROR "nitrate --help lists no commands")
endif()
string(REGEX MATCHALL "(^|\n)  [a-z]+ " listed "${CMAKE_MATCH_1}")
set(commands "")
foreach(entry IN LISTS listed)
  string(STRIP "${entry}" command)
  if(NOT command STREQUAL "help")
    list(APPEND commands ${command})
  endif()
endforeach()

set(text "[COMMANDS]\n")
foreach(command IN LISTS commands)
  execute_process(COMMAND "${TOOL}" help ${command} OUTPUT_VARIABLE help RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "nitrate help ${command} failed")
  endif()
  help_as_roff("${help}" roff)
  string(APPEND text ".SS \"nitrate ${command}\"\n${roff}")
endforeach()
string(APPEND text "[SEE ALSO]\n.BR ffmpeg (1),\n.BR melt (1),\n.BR gst-launch-1.0 (1)\n")
if(DOCS)
  string(APPEND text ".PP\nThe tool, the settings and the looks, the frei0r filter and the plug-in are described in\n"
                     ".IR ${DOCS}/index.html .\n")
endif()
file(WRITE "${include}" "${text}")

# help2man runs the program it is given through the shell and opens its
# files by name as Perl reads them, so it only gets plain names: the tool
# by a link beside the page, run from that folder, whatever the build
# folder's path holds.
file(CREATE_LINK "${TOOL}" "${folder}/nitrate" SYMBOLIC)
# help2man takes the date of the page from SOURCE_DATE_EPOCH.
execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${DATE_EPOCH}
                        "${HELP2MAN}" --no-info --section=1 "--name=old, worn motion-picture film for pictures and video"
                        --include=nitrate.h2m --output=nitrate.1 ./nitrate
                WORKING_DIRECTORY "${folder}" RESULT_VARIABLE failed)
file(REMOVE "${folder}/nitrate")
if(failed)
  message(FATAL_ERROR "help2man failed")
endif()
# No name or time in the gzip header, so the page is the same every time.
execute_process(COMMAND "${GZIP}" -9 -n -f "${page}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip failed")
endif()
