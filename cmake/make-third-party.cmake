# Writes THIRD-PARTY.txt for the Windows package: the introduction, then the
# paragraphs of Debian's copyright file for the mingw-w64 runtime parts
# that nitrate.dll links in, with the licence texts they refer to, in CRLF.
#   cmake -DCOPYRIGHT=... -DINTRODUCTION=... -DOUT=... -P make-third-party.cmake
file(READ "${COPYRIGHT}" text)
file(READ "${INTRODUCTION}" notices)
# The file's paragraphs, one list item each (";" would split them too).
string(REPLACE ";" "\\;" text "${text}")
string(REGEX REPLACE "\n[ \t]*\n" "\n;" paragraphs "${text}")
set(linked_in "^Files: \\*\n" "Files:[^\n]*mingw-w64-crt/crt/\\*" "mingw-w64-crt/gdtoa/"
              "mingw-w64-libraries/winpthreads/(\\*|include|src)")
set(licences "")
set(count 0)
foreach(paragraph IN LISTS paragraphs)
  foreach(pattern IN LISTS linked_in)
    if(paragraph MATCHES "${pattern}")
      string(APPEND notices "${paragraph}\n")
      math(EXPR count "${count} + 1")
      # A paragraph with only the licence's name has its text further on.
      if(paragraph MATCHES "\nLicense: ([^\n]+)\n?$")
        list(APPEND licences "${CMAKE_MATCH_1}")
      endif()
      break()
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES licences)
foreach(licence IN LISTS licences)
  foreach(paragraph IN LISTS paragraphs)
    # The text, on its own or in the first paragraph that gives it.
    if(paragraph MATCHES "(^|\n)(License: ${licence}\n .*)")
      string(APPEND notices "${CMAKE_MATCH_2}\n")
      break()
    endif()
  endforeach()
endforeach()
if(count LESS 4)
  message(FATAL_ERROR "${COPYRIGHT} does not have the runtime's notices where they were")
endif()
string(REPLACE "\n" "\r\n" notices "${notices}")
file(WRITE "${OUT}" "${notices}")
