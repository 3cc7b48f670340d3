# The release packages, made by CPack: nitrate-VERSION-windows-x86.zip from
# the Windows build (the DLL, the speck sheet, the tuner page and the
# nitrate-webgl package for game makers, with their documentation) and
# nitrate_VERSION_amd64.deb from the native one (the tool, the plug-in
# module, the frei0r filter with the Kdenlive and Shotcut descriptions and
# its AppStream metadata, the OBS Studio filter with its own, the man page,
# the web parts and the documentation). Both come out the same byte for byte from the same
# sources: file times are the release date (SOURCE_DATE_EPOCH, set by the
# presets), archive members are sorted and without owners, and no build
# folder or time goes into the binaries (see NITRATE_REPRODUCIBLE), and
# every folder and file has the same permissions whatever the builder's
# umask (normalise-permissions.cmake).
# CPack gathers the files it packs with a pattern that starts with the build
# folder's path, where brackets, "*" and "?" would be read as wildcards: it
# would pack nothing, or a .deb without its dependencies, and say it made it.
if(PROJECT_BINARY_DIR MATCHES "[][*?]")
  message(FATAL_ERROR "The packages cannot be made in ${PROJECT_BINARY_DIR}: CPack reads \"[\", \"]\", \"*\" "
                      "and \"?\" in the build folder's path as wildcards. Build them in a folder without these.")
endif()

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
include(NitrateDocPages)
include(NitrateThirdPartyNotices)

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
  # The notices of the code of others in the DLL and the pages' engines.
  nitrate_third_party_notices(zip ${PROJECT_SOURCE_DIR}/packaging/THIRD-PARTY.txt.in ${PROJECT_BINARY_DIR}/THIRD-PARTY.txt)
  set(notices ${PROJECT_BINARY_DIR}/THIRD-PARTY.txt)
  set(CPACK_NITRATE_DATE_EPOCH ${NITRATE_SOURCE_DATE_EPOCH})
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/write-sha256sums.cmake ${CPACK_PRE_BUILD_SCRIPTS})
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/normalise-zip.cmake)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt ${notices}
          DESTINATION . COMPONENT docs)
  # The pages README.txt and nitrate-webgl.js point to, in docs\.
  nitrate_doc_pages(PAGES settings tuner webgl plugin PICTURES tuner.jpg DESTINATION docs)
else()
  # Every part the package says it has, or no package.
  foreach(part IN ITEMS nitrate nitrate_tool nitrate_frei0r nitrate_gstreamer nitrate_obs)
    if(NOT TARGET ${part})
      message(FATAL_ERROR "The Debian package needs ${part}, which this configuration does not build "
                          "(NITRATE_BUILD_TOOLS, NITRATE_BUILD_FREI0R, NITRATE_BUILD_GSTREAMER and NITRATE_BUILD_OBS "
                          "must be on)")
    endif()
  endforeach()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${NITRATE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION video)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The libraries our modules' hosts bring are no dependency of the package.
  set(CPACK_NITRATE_SHLIBDEPS ${PROJECT_SOURCE_DIR}/packaging/shlibdeps.sh)
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack-project.cmake)
  # What the parts work with when it is there: the frei0r filter a video
  # host, in GStreamer through the frei0r bridge of plugins-bad (the
  # GStreamer element needs only GStreamer's libraries, which it depends on);
  # the OBS filter is for OBS Studio, which brings the libraries it loads.
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gstreamer1.0-plugins-bad, ffmpeg, melt, kdenlive, shotcut")
  set(CPACK_DEBIAN_PACKAGE_ENHANCES "obs-studio")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/normalise-deb.cmake)
  set(CPACK_PACKAGE_DESCRIPTION
      "Makes a picture look like old, worn motion-picture film: weave, grain,\n"
      "flicker, dust specks and drifting scratches, exact in every frame.\n"
      "This package has the nitrate tool (the effect on PNG, JPEG and WebP\n"
      "pictures, raw frame streams and video files), the GStreamer element\n"
      "nitrate, the frei0r filter for ffmpeg, MLT (Kdenlive, Shotcut, melt)\n"
      "and GStreamer, with Kdenlive's and Shotcut's descriptions of it, the\n"
      "Old Film filter for OBS Studio, the plug-in as a native module that\n"
      "game hosts load by its path, and in /usr/share/nitrate the tuner page\n"
      "(the look tuned on a screenshot), the speck sheet as a PNG, and the\n"
      "nitrate-webgl package, the effect for WebGL2 web games to install with\n"
      "npm, with an example.")
  string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
  # No library of the package is on the linker's path (the plug-in module
  # has a folder of its own), so there is no library cache to update; but
  # CPack writes ldconfig calls into the maintainer scripts of a package
  # with any shared object below /usr/lib (the frei0r module) unless they
  # are given: they are, and do nothing.
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/postinst ${PROJECT_SOURCE_DIR}/packaging/postrm)
  set(CPACK_NITRATE_OBJCOPY ${CMAKE_OBJCOPY})
  list(PREPEND CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/remove-comments.cmake)

  # What Debian puts beside every package: the copyright file, the change
  # log and the man page, gzipped without names or times.
  find_program(NITRATE_GZIP gzip REQUIRED)
  find_program(NITRATE_HELP2MAN help2man)
  set(doc ${CMAKE_INSTALL_DATADIR}/doc/nitrate)
  # The copyright file, with the notices of the code of others in the
  # programs, the modules and the pages' engines.
  nitrate_third_party_notices(deb ${PROJECT_SOURCE_DIR}/packaging/copyright.in ${PROJECT_BINARY_DIR}/packaging/copyright)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright DESTINATION ${doc} COMPONENT docs)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME nitrate COMPONENT docs)
  set(ENV{SOURCE_DATE_EPOCH} ${NITRATE_SOURCE_DATE_EPOCH})  # the date string(TIMESTAMP) gives
  string(TIMESTAMP NITRATE_RELEASE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
  include(${PROJECT_SOURCE_DIR}/cmake/changelog-entry.cmake)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
    COMMAND ${NITRATE_GZIP} -9 -n -k -f ${PROJECT_BINARY_DIR}/packaging/changelog
    DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog
    VERBATIM)
  set(packaged_docs ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz DESTINATION ${doc} COMPONENT docs)
  # AppStream metadata, so that software centres show the parts that
  # extend other programs (the filter in the video editors): each file of
  # packaging/metainfo/, with the release and its date.
  string(TIMESTAMP NITRATE_RELEASE_DATE "%Y-%m-%d" UTC)
  string(REGEX MATCH "<([^>]+)>" contact "${NITRATE_MAINTAINER}")
  set(NITRATE_CONTACT "${CMAKE_MATCH_1}")
  string(REPLACE "[" "[[]" metainfo_folder "${PROJECT_SOURCE_DIR}/packaging/metainfo")
  file(GLOB metainfo_templates CONFIGURE_DEPENDS "${metainfo_folder}/*.metainfo.xml.in")
  foreach(template IN LISTS metainfo_templates)
    get_filename_component(name "${template}" NAME)
    string(REGEX REPLACE "\\.in$" "" name "${name}")
    configure_file("${template}" "${PROJECT_BINARY_DIR}/metainfo/${name}" @ONLY)
    install(FILES "${PROJECT_BINARY_DIR}/metainfo/${name}" DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT docs)
  endforeach()
  # The pages for the package's parts, which the man page and
  # nitrate-webgl.js point to.
  nitrate_doc_pages(PAGES settings tool frei0r gstreamer obs tuner webgl plugin speed
                    PICTURES tuner.jpg hd-comparison.jpg obs.jpg DESTINATION ${doc})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/doc-base DESTINATION ${CMAKE_INSTALL_DATADIR}/doc-base RENAME nitrate
          COMPONENT docs)
  if(NOT NITRATE_HELP2MAN)
    message(FATAL_ERROR "the man page needs help2man (Debian: help2man)")
  endif()
  set(page ${PROJECT_BINARY_DIR}/man/nitrate.1.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:nitrate_tool> -DHELP2MAN=${NITRATE_HELP2MAN}
            -DGZIP=${NITRATE_GZIP} -DOUT=${page} -DDATE_EPOCH=${NITRATE_SOURCE_DATE_EPOCH}
            -DDOCS=${CMAKE_INSTALL_FULL_DOCDIR}
            -P ${PROJECT_SOURCE_DIR}/cmake/make-man-page.cmake
    DEPENDS nitrate_tool ${PROJECT_SOURCE_DIR}/cmake/make-man-page.cmake
    COMMENT "Making the man page"
    VERBATIM)
  list(APPEND packaged_docs ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT docs)
  add_custom_target(nitrate_package_docs ALL DEPENDS ${packaged_docs})
endif()

include(CPack)
