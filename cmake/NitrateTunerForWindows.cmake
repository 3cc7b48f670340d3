# The Windows package carries the tuner page, which is built for WebAssembly
# with another toolchain: as a build of its own inside this one.
include(ExternalProject)
set(tuner_build ${PROJECT_BINARY_DIR}/tuner-page)
ExternalProject_Add(nitrate_tuner_page
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${tuner_build}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/wasm32-wasi.cmake -DCMAKE_BUILD_TYPE=Release
             -DNITRATE_WERROR=${NITRATE_WERROR} -DNITRATE_BUILD_TESTS=OFF -DNITRATE_BUILD_TOOLS=OFF
             -DNITRATE_BUILD_BENCH=OFF -DNITRATE_REPRODUCIBLE=${NITRATE_REPRODUCIBLE}
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${tuner_build} --target nitrate_tuner
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${tuner_build}/tuner/nitrate-tuner.html)
install(FILES ${tuner_build}/tuner/nitrate-tuner.html DESTINATION . COMPONENT tuner)
