# Makes the documentation a package carries: each page of docs/ named in
# PAGES as HTML (by cmark-gfm, with GitHub's tables), the pictures they
# show beside them, and index.html listing the pages. A link between pages
# goes to the other page's HTML; a link to a page or picture the package
# does not carry stops the build, so that no shipped page points nowhere.
#   cmake -DCMARK=cmark-gfm -DSOURCE=docs -DOUT=... -DPAGES=tuner,webgl -DPICTURES=tuner.jpg
#         -DTITLE="nitrate 1.2.3" -P make-doc-pages.cmake
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" pages "${PAGES}")
string(REPLACE "," ";" pictures "${PICTURES}")
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")

function(page_html name out_html out_title)
  execute_process(COMMAND "${CMARK}" --extension table --extension autolink --to html "${SOURCE}/${name}.md"
                  OUTPUT_VARIABLE html RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cmark-gfm could not read ${SOURCE}/${name}.md")
  endif()
  if(NOT html MATCHES "<h1>([^<]*)</h1>")
    message(FATAL_ERROR "${name}.md has no title")
  endif()
  set(title "${CMAKE_MATCH_1}")
  # Every link and picture that stays inside the documentation.
  string(REGEX MATCHALL "(href|src)=\"[^\"#:]*[\"#]" targets "${html}")
  foreach(target IN LISTS targets)
    string(REGEX REPLACE "^(href|src)=\"([^\"#]*).$" "\\2" target "${target}")
    if(target STREQUAL "")
      continue()  # a place on the same page
    endif()
    if(target MATCHES "^([a-z0-9-]+)\\.md$")
      set(linked "${CMAKE_MATCH_1}")
      if(NOT linked IN_LIST pages)
        message(FATAL_ERROR "${name}.md links to ${target}, which the package does not carry")
      endif()
    elseif(NOT target IN_LIST pictures)
      message(FATAL_ERROR "${name}.md shows or links to ${target}, which the package does not carry")
    endif()
  endforeach()
  string(REGEX REPLACE "href=\"([a-z0-9-]+)\\.md([\"#])" "href=\"\\1.html\\2" html "${html}")
  set(${out_html} "${html}" PARENT_SCOPE)
  set(${out_title} "${title}" PARENT_SCOPE)
endfunction()

set(style "body { max-width: 50em; margin: 2em auto; padding: 0 1em; font: 16px/1.5 sans-serif; color: #222; }
pre, code { font-family: monospace; background: #f4f1ea; }
pre { padding: 0.6em; overflow-x: auto; }
table { border-collapse: collapse; display: block; overflow-x: auto; }
th, td { border: 1px solid #ccc; padding: 0.2em 0.5em; vertical-align: top; }
img { max-width: 100%; }
nav { font-size: 90%; color: #666; }")
function(write_page file title body)
  file(WRITE "${OUT}/${file}" "<!DOCTYPE html>
<html lang=\"en\">
<head>
<meta charset=\"utf-8\">
<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">
<title>${title}</title>
<style>
${style}
</style>
</head>
<body>
${body}</body>
</html>
")
endfunction()

set(contents "")
foreach(name IN LISTS pages)
  page_html("${name}" html title)
  write_page("${name}.html" "${title} (${TITLE})" "<nav>${TITLE}: <a href=\"index.html\">contents</a></nav>\n${html}")
  string(APPEND contents "<li><a href=\"${name}.html\">${title}</a></li>\n")
endforeach()
write_page("index.html" "${TITLE}" "<h1>${TITLE}</h1>\n<ul>\n${contents}</ul>\n")
foreach(picture IN LISTS pictures)
  file(COPY_FILE "${SOURCE}/${picture}" "${OUT}/${picture}")
endforeach()
