# The packages carry what runs in a browser, which is built for WebAssembly
# with another toolchain: as a build of its own inside this one. Both have
# the tuner page, the WebGL module's example, the nitrate-webgl package
# (what npm installs: the module as a script and an ES module, its types and
# its package.json) in nitrate-webgl/, and the built-in speck sheet as a
# PNG: the Windows zip at its top, the Debian package in /usr/share/nitrate.
# Both release presets build them in one folder (NITRATE_WEB_PARTS_DIR),
# so the second package takes them as the first one built them: the same
# sources, toolchain and options give the same bytes.
include(ExternalProject)
set(NITRATE_WEB_PARTS_DIR ${PROJECT_BINARY_DIR}/web-parts CACHE PATH
    "Where the web parts are built (a folder the release builds may share)")
set(web_build ${NITRATE_WEB_PARTS_DIR})
set(NITRATE_WEB_BUILD ${web_build})
set(webgl_package ${web_build}/webgl/nitrate-webgl)
set(NITRATE_WEBGL_PACKAGE ${webgl_package}/nitrate-webgl.js ${webgl_package}/nitrate-webgl.mjs
    ${webgl_package}/nitrate-webgl.d.ts ${webgl_package}/package.json)
set(NITRATE_WEB_PARTS ${web_build}/tuner/nitrate-tuner.html ${web_build}/tuner/nitrate-speck-sheet.png
    ${web_build}/webgl/webgl-example.html ${NITRATE_WEBGL_PACKAGE})
ExternalProject_Add(nitrate_web_parts
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  # Nothing to fetch; named, so that the source folder is not searched with
  # a pattern, which brackets in its path would upset.
  DOWNLOAD_COMMAND ""
  BINARY_DIR ${web_build}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/wasm32-wasi.cmake -DCMAKE_BUILD_TYPE=Release
             -DNITRATE_WERROR=${NITRATE_WERROR} -DNITRATE_BUILD_TESTS=OFF -DNITRATE_BUILD_TOOLS=OFF
             -DNITRATE_BUILD_BENCH=OFF -DNITRATE_REPRODUCIBLE=${NITRATE_REPRODUCIBLE}
             -DNITRATE_RECORD_LINKS=${NITRATE_RECORD_LINKS}
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${web_build} --target nitrate_webgl --target nitrate_tuner
                --target nitrate_speck_sheet
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${NITRATE_WEB_PARTS})
if(WIN32)
  set(NITRATE_WEB_DESTINATION .)
else()
  set(NITRATE_WEB_DESTINATION ${CMAKE_INSTALL_DATADIR}/nitrate)
endif()
install(FILES ${web_build}/tuner/nitrate-tuner.html ${web_build}/tuner/nitrate-speck-sheet.png
              ${web_build}/webgl/webgl-example.html DESTINATION ${NITRATE_WEB_DESTINATION} COMPONENT web)
install(FILES ${NITRATE_WEBGL_PACKAGE} DESTINATION ${NITRATE_WEB_DESTINATION}/nitrate-webgl COMPONENT web)
