# The packages carry what runs in a browser, which is built for WebAssembly
# with another toolchain: as a build of its own inside this one. The Windows
# zip has the tuner page, nitrate-webgl.js and its example at its top; the
# Debian package has nitrate-webgl.js and its example in /usr/share/nitrate.
include(ExternalProject)
set(web_build ${PROJECT_BINARY_DIR}/web-parts)
set(webgl_parts ${web_build}/webgl/nitrate-webgl.js ${web_build}/webgl/webgl-example.html)
set(tuner_page ${web_build}/tuner/nitrate-tuner.html)
set(web_targets --target nitrate_webgl)
if(WIN32)
  list(APPEND web_targets --target nitrate_tuner)
endif()
ExternalProject_Add(nitrate_web_parts
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  # Nothing to fetch; named, so that the source folder is not searched with
  # a pattern, which brackets in its path would upset.
  DOWNLOAD_COMMAND ""
  BINARY_DIR ${web_build}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/wasm32-wasi.cmake -DCMAKE_BUILD_TYPE=Release
             -DNITRATE_WERROR=${NITRATE_WERROR} -DNITRATE_BUILD_TESTS=OFF -DNITRATE_BUILD_TOOLS=OFF
             -DNITRATE_BUILD_BENCH=OFF -DNITRATE_REPRODUCIBLE=${NITRATE_REPRODUCIBLE}
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${web_build} ${web_targets}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${webgl_parts} ${tuner_page})
if(WIN32)
  install(FILES ${tuner_page} ${webgl_parts} DESTINATION . COMPONENT web)
else()
  install(FILES ${webgl_parts} DESTINATION ${CMAKE_INSTALL_DATADIR}/nitrate COMPONENT web)
endif()
