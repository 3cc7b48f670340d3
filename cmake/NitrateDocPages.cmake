# nitrate_doc_pages(PAGES name... PICTURES file... DESTINATION folder): the
# pages of docs/ that a package carries, as HTML with the pictures they
# show and an index (see make-doc-pages.cmake), installed into the folder.
# The pages a shipped file points its reader to must be among them.
function(nitrate_doc_pages)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "DESTINATION" "PAGES;PICTURES")
  find_program(NITRATE_CMARK cmark-gfm)
  if(NOT NITRATE_CMARK)
    message(FATAL_ERROR "The packages' documentation is made with cmark-gfm (Debian: cmark-gfm)")
  endif()
  set(out ${PROJECT_BINARY_DIR}/doc-pages)
  set(sources "")
  set(made ${out}/index.html)
  foreach(page IN LISTS arg_PAGES)
    list(APPEND sources ${PROJECT_SOURCE_DIR}/docs/${page}.md)
    list(APPEND made ${out}/${page}.html)
  endforeach()
  foreach(picture IN LISTS arg_PICTURES)
    list(APPEND sources ${PROJECT_SOURCE_DIR}/docs/${picture})
    list(APPEND made ${out}/${picture})
  endforeach()
  string(REPLACE ";" "," pages "${arg_PAGES}")
  string(REPLACE ";" "," pictures "${arg_PICTURES}")
  add_custom_command(OUTPUT ${made}
    COMMAND ${CMAKE_COMMAND} -DCMARK=${NITRATE_CMARK} -DSOURCE=${PROJECT_SOURCE_DIR}/docs -DOUT=${out}
            -DPAGES=${pages} -DPICTURES=${pictures} "-DTITLE=nitrate ${PROJECT_VERSION}"
            -P ${PROJECT_SOURCE_DIR}/cmake/make-doc-pages.cmake
    DEPENDS ${sources} ${PROJECT_SOURCE_DIR}/cmake/make-doc-pages.cmake
    COMMENT "Making the documentation's pages"
    VERBATIM)
  add_custom_target(nitrate_doc_pages ALL DEPENDS ${made})
  install(FILES ${made} DESTINATION ${arg_DESTINATION} COMPONENT docs)
endfunction()
