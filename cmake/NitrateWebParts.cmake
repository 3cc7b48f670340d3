# The packages carry what runs in a browser, which is built for WebAssembly
# with another toolchain: as a build of its own inside this one. The Windows
# zip has the tuner page and the WebGL module's example at its top, and the
# nitrate-webgl package (what npm installs) in nitrate-webgl/; the Debian
# package has the example and the package in /usr/share/nitrate.
include(ExternalProject)
set(web_build ${PROJECT_BINARY_DIR}/web-parts)
set(webgl_package ${web_build}/webgl/nitrate-webgl)
set(webgl_package_files ${webgl_package}/nitrate-webgl.js ${webgl_package}/nitrate-webgl.mjs
                        ${webgl_package}/nitrate-webgl.d.ts ${webgl_package}/package.json)
set(webgl_example ${web_build}/webgl/webgl-example.html)
set(tuner_page ${web_build}/tuner/nitrate-tuner.html)
set(web_targets --target nitrate_webgl)
if(WIN32)
  list(APPEND web_targets --target nitrate_tuner)
endif()
ExternalProject_Add(nitrate_web_parts
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${web_build}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/wasm32-wasi.cmake -DCMAKE_BUILD_TYPE=Release
             -DNITRATE_WERROR=${NITRATE_WERROR} -DNITRATE_BUILD_TESTS=OFF -DNITRATE_BUILD_TOOLS=OFF
             -DNITRATE_BUILD_BENCH=OFF -DNITRATE_REPRODUCIBLE=${NITRATE_REPRODUCIBLE}
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${web_build} ${web_targets}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${webgl_package_files} ${webgl_example} ${tuner_page})
if(WIN32)
  install(FILES ${tuner_page} ${webgl_example} DESTINATION . COMPONENT web)
  install(FILES ${webgl_package_files} DESTINATION nitrate-webgl COMPONENT web)
else()
  install(FILES ${webgl_example} DESTINATION ${CMAKE_INSTALL_DATADIR}/nitrate COMPONENT web)
  install(FILES ${webgl_package_files} DESTINATION ${CMAKE_INSTALL_DATADIR}/nitrate/nitrate-webgl COMPONENT web)
endif()
