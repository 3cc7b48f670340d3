# Fails where a source includes a folder its layer may not use. Each layer
# uses only those before it: the effect; the plug-in's per-frame core
# (shell); beside each other, the module's boundary with the game's host
# (module) and the layer our own hosts share (frontend); our hosts; then
# the benchmark, fuzz targets and tests. Only the tests, which load the
# built module, may name the boundary's entry points.
cmake_minimum_required(VERSION 3.25)
set(below_effect effect)
set(below_shell effect shell)
set(below_module effect shell module)
set(below_frontend effect shell frontend)
set(hosts tools frei0r tuner webgl obs)
foreach(host IN LISTS hosts)
  set(below_${host} effect shell frontend ${host})
endforeach()
set(below_bench effect shell frontend ${hosts} bench tests)
set(below_fuzz ${below_bench} fuzz)
set(below_tests ${below_fuzz} module)

set(faults "")
foreach(layer effect shell module frontend ${hosts} bench fuzz tests)
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${layer}/*.cpp ${SOURCE_DIR}/${layer}/*.h)
  foreach(source IN LISTS sources)
    file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z0-9_]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([a-z0-9_]+)/.*" "\\1" folder "${line}")
      if(IS_DIRECTORY ${SOURCE_DIR}/${folder} AND NOT folder IN_LIST below_${layer})
        string(APPEND faults "\n  ${source}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "Includes across the layers:${faults}")
endif()
