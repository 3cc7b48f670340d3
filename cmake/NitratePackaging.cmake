# The release packages, made by CPack: nitrate-VERSION-windows-x86.zip from
# the Windows build (the DLL, the tuner page and the nitrate-webgl package for game
# makers) and nitrate_VERSION_amd64.deb from the native one (the tool, the
# library, the frei0r filter, the Kdenlive and Shotcut descriptions, the man
# page and the nitrate-webgl package). Both come out
# the same byte for byte from the same sources: file times are the release
# date (SOURCE_DATE_EPOCH, set by the presets), archive members are sorted
# and without owners, and no build folder or time goes into the binaries
# (see NITRATE_REPRODUCIBLE), and every folder and file has the same
# permissions whatever the builder's umask (normalise-permissions.cmake).
set(NITRATE_MAINTAINER "nitrate developers <nitrate@users.noreply.github.com>"
    CACHE STRING "The packages' maintainer, as a name and address")

set(CPACK_PACKAGE_NAME nitrate)
set(CPACK_PACKAGE_VENDOR "the nitrate developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "old, worn motion-picture film for games, pictures and video")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/normalise-permissions.cmake)

if(WIN32)
  # Everything at the top of one folder, as a game maker unpacks it.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME nitrate-${PROJECT_VERSION}-windows-x86)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  # The texts in Windows' line endings, and the sums of what the zip holds.
  set(NITRATE_README_TITLE "nitrate ${PROJECT_VERSION} for game makers")
  string(LENGTH "${NITRATE_README_TITLE}" title_length)
  string(REPEAT "=" ${title_length} NITRATE_README_UNDERLINE)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/README-windows.txt.in ${PROJECT_BINARY_DIR}/README.txt @ONLY
                 NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  # The DLL carries mingw-w64's runtime: its notices go with it, as
  # Debian's copyright file for it gives them.
  find_file(NITRATE_MINGW_COPYRIGHT copyright PATHS /usr/share/doc/mingw-w64-common
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT NITRATE_MINGW_COPYRIGHT)
    message(FATAL_ERROR "The zip's notices come from mingw-w64's copyright file (Debian: mingw-w64-common)")
  endif()
  set(notices ${PROJECT_BINARY_DIR}/THIRD-PARTY.txt)
  add_custom_command(OUTPUT ${notices}
    COMMAND ${CMAKE_COMMAND} -DCOPYRIGHT=${NITRATE_MINGW_COPYRIGHT}
            -DINTRODUCTION=${PROJECT_SOURCE_DIR}/packaging/THIRD-PARTY.txt.in -DOUT=${notices}
            -P ${PROJECT_SOURCE_DIR}/cmake/make-third-party.cmake
    DEPENDS ${NITRATE_MINGW_COPYRIGHT} ${PROJECT_SOURCE_DIR}/packaging/THIRD-PARTY.txt.in
            ${PROJECT_SOURCE_DIR}/cmake/make-third-party.cmake)
  add_custom_target(nitrate_third_party_notices ALL DEPENDS ${notices})
  set(CPACK_NITRATE_DATE_EPOCH ${NITRATE_SOURCE_DATE_EPOCH})
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/write-sha256sums.cmake ${CPACK_PRE_BUILD_SCRIPTS})
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/normalise-zip.cmake)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt ${notices}
          DESTINATION . COMPONENT docs)
else()
  # Every part the package says it has, or no package.
  foreach(part IN ITEMS nitrate nitrate_tool nitrate_frei0r)
    if(NOT TARGET ${part})
      message(FATAL_ERROR "The Debian package needs ${part}, which this configuration does not build "
                          "(NITRATE_BUILD_TOOLS and NITRATE_BUILD_FREI0R must be on)")
    endif()
  endforeach()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${NITRATE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION video)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # What the parts work with when it is there: the GStreamer element needs
  # the frei0r bridge of plugins-bad, the filter a video host.
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gstreamer1.0-plugins-bad, ffmpeg, melt, kdenlive, shotcut")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/normalise-deb.cmake)
  set(CPACK_PACKAGE_DESCRIPTION
      "Makes a picture look like old, worn motion-picture film: weave, grain,\n"
      "flicker, dust specks and drifting scratches, exact in every frame.\n"
      "This package has the nitrate tool (the effect on PNG, JPEG and WebP\n"
      "pictures, raw frame streams and video files), the frei0r filter for\n"
      "ffmpeg, MLT (Kdenlive, Shotcut, melt) and GStreamer, with Kdenlive's\n"
      "and Shotcut's descriptions of it, the plug-in as a native library\n"
      "for game hosts, and nitrate-webgl, the effect for WebGL2 web games as a\n"
      "package to install with npm, with an example page, in /usr/share/nitrate.")
  string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
  # The library cache is updated by dpkg's ldconfig trigger, so the
  # maintainer scripts have nothing to do.
  # The library's shlibs and symbols files are our own: CPack would make
  # the shlibs file only, and warn about the frei0r module, which as a
  # module has no soname.
  configure_file(${PROJECT_SOURCE_DIR}/packaging/shlibs.in ${PROJECT_BINARY_DIR}/packaging/shlibs @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/symbols.in ${PROJECT_BINARY_DIR}/packaging/symbols @ONLY)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/triggers
      ${PROJECT_SOURCE_DIR}/packaging/postinst ${PROJECT_SOURCE_DIR}/packaging/postrm
      ${PROJECT_BINARY_DIR}/packaging/shlibs ${PROJECT_BINARY_DIR}/packaging/symbols)
  set(CPACK_NITRATE_OBJCOPY ${CMAKE_OBJCOPY})
  list(PREPEND CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/remove-comments.cmake)

  # What Debian puts beside every package: the copyright file, the change
  # log and the man page, gzipped without names or times.
  find_program(NITRATE_GZIP gzip REQUIRED)
  find_program(NITRATE_HELP2MAN help2man)
  set(doc ${CMAKE_INSTALL_DATADIR}/doc/nitrate)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${doc} COMPONENT docs)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME nitrate COMPONENT docs)
  set(ENV{SOURCE_DATE_EPOCH} ${NITRATE_SOURCE_DATE_EPOCH})  # the date string(TIMESTAMP) gives
  string(TIMESTAMP NITRATE_RELEASE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
  include(${PROJECT_SOURCE_DIR}/cmake/changelog-entry.cmake)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
    COMMAND ${NITRATE_GZIP} -9 -n -k -f ${PROJECT_BINARY_DIR}/packaging/changelog
    DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog)
  set(packaged_docs ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz DESTINATION ${doc} COMPONENT docs)
  if(NOT NITRATE_HELP2MAN)
    message(FATAL_ERROR "the man page needs help2man (Debian: help2man)")
  endif()
  set(page ${PROJECT_BINARY_DIR}/man/nitrate.1.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:nitrate_tool> -DHELP2MAN=${NITRATE_HELP2MAN}
            -DGZIP=${NITRATE_GZIP} -DOUT=${page} -DDATE_EPOCH=${NITRATE_SOURCE_DATE_EPOCH}
            -P ${PROJECT_SOURCE_DIR}/cmake/make-man-page.cmake
    DEPENDS nitrate_tool ${PROJECT_SOURCE_DIR}/cmake/make-man-page.cmake
    COMMENT "Making the man page")
  list(APPEND packaged_docs ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT docs)
  add_custom_target(nitrate_package_docs ALL DEPENDS ${packaged_docs})
endif()

include(CPack)
