# Fails where a source includes a folder its layer may not use, or where a
# layer's build or page scripts read a file of such a folder. Each layer
# uses only those before it: the effect; the plug-in's per-frame core
# (shell); beside each other, the module's boundary with the game's host
# (module) and the folders our own hosts share (frontend/: its settings,
# then the painting, our host of the effect and the frames in time); our
# hosts, the tuner page last, as it is made with the WebGL module's painter
# and WASI calls; then the benchmark, fuzz targets and tests. Only the
# tests, which load the built module, may name the boundary's entry points.
#   cmake -DSOURCE_DIR=TREE -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)
set(frontend frontend/settings frontend/painting frontend/host frontend/time)
set(uses_effect effect)
set(uses_shell effect shell)
set(uses_module effect shell module)
set(uses_frontend/settings effect shell frontend/settings)
set(uses_frontend/painting ${uses_frontend/settings} frontend/painting)
set(uses_frontend/host ${uses_frontend/painting} frontend/host)
set(uses_frontend/time ${uses_frontend/host} frontend/time)
set(hosts tools frei0r gstreamer webgl tuner)
foreach(host tools frei0r gstreamer webgl)
  set(uses_${host} effect shell ${frontend} ${host})
endforeach()
set(uses_tuner ${uses_webgl} tuner)
set(uses_bench effect shell ${frontend} ${hosts} bench tests)
set(uses_fuzz ${uses_bench} fuzz)
set(uses_tests ${uses_fuzz} module)
set(layers effect shell module ${frontend} ${hosts} bench fuzz tests)

# The layer a path from the top of the tree lies in: frontend/painting for
# frontend/painting/picture.h; "frontend" for a file of frontend/ outside
# its folders; nothing for a path outside our folders (cmake/, docs/, a
# library's header).
function(layer_of path out)
  string(REGEX MATCH "^[a-z0-9_]+" top "${path}")
  string(REGEX MATCH "^[a-z0-9_]+/[a-z0-9_]+/" folder "${path}")
  string(REGEX REPLACE "/$" "" folder "${folder}")
  if(folder IN_LIST layers)
    set(${out} ${folder} PARENT_SCOPE)
  elseif(top IN_LIST layers OR top STREQUAL "frontend")
    set(${out} ${top} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

set(faults "")
# A folder of frontend/ says what its files hold: none lies beside them.
file(GLOB loose RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/frontend/*.cpp ${SOURCE_DIR}/frontend/*.h)
foreach(source IN LISTS loose)
  string(APPEND faults "\n  ${source}: in none of frontend's folders (${frontend})")
endforeach()

foreach(layer IN LISTS layers)
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${layer}/*.cpp ${SOURCE_DIR}/${layer}/*.h)
  file(GLOB_RECURSE scripts RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${layer}/CMakeLists.txt
       ${SOURCE_DIR}/${layer}/*.cmake ${SOURCE_DIR}/${layer}/*.mjs ${SOURCE_DIR}/${layer}/*.js)
  list(FILTER scripts EXCLUDE REGEX "/node_modules/")
  foreach(file IN LISTS sources scripts)
    set(used "")  # what the file names, as paths from the top of the tree
    if(file IN_LIST sources)
      file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z0-9_]+/")
      foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*" "\\1" path "${line}")
        list(APPEND used "${path}")
      endforeach()
    else()
      # The build's paths from the top (${PROJECT_SOURCE_DIR}/webgl/...), and
      # a script's paths from its own folder ('../webgl/...').
      get_filename_component(folder ${SOURCE_DIR}/${file} DIRECTORY)
      file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "_SOURCE_DIR}/[a-z0-9_]+/|\\.\\./[a-z0-9_]+")
      foreach(line IN LISTS lines)
        string(REGEX MATCHALL "\\\${(PROJECT|CMAKE)_SOURCE_DIR}/[a-z0-9_./-]+" absolute "${line}")
        foreach(path IN LISTS absolute)
          string(REGEX REPLACE "^[^}]*}/" "" path "${path}")
          list(APPEND used "${path}")
        endforeach()
        string(REGEX MATCHALL "(\\.\\./)+[a-z0-9_./-]+" relative "${line}")
        foreach(path IN LISTS relative)
          get_filename_component(path ${folder}/${path} ABSOLUTE)
          file(RELATIVE_PATH path ${SOURCE_DIR} ${path})
          list(APPEND used "${path}")
        endforeach()
      endforeach()
    endif()
    foreach(path IN LISTS used)
      layer_of("${path}" target)
      if(target AND NOT target IN_LIST uses_${layer})
        string(APPEND faults "\n  ${file} (${layer}) uses ${target}: ${path}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "Includes across the layers:${faults}")
endif()
