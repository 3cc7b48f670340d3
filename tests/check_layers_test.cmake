# check_layers.cmake on small trees: one that keeps the layers passes, and
# each crossing added to it alone fails, naming the file and what it uses.
#   cmake -DCHECK=check_layers.cmake -DWORK=FOLDER -P check_layers_test.cmake
cmake_minimum_required(VERSION 3.25)

# A tree in which every layer uses only those before it: each frontend
# folder the one below, the page's build and script webgl's files.
function(write_tree root)
  file(REMOVE_RECURSE ${root})
  file(WRITE ${root}/effect/weave.h "#pragma once\n")
  file(WRITE ${root}/shell/plugin.h "#include \"effect/weave.h\"\n")
  file(WRITE ${root}/frontend/settings/tone.h "#include \"shell/plugin.h\"\n")
  file(WRITE ${root}/frontend/painting/passes.h "#include \"frontend/settings/tone.h\"\n")
  file(WRITE ${root}/frontend/host/host.h "#include \"frontend/painting/passes.h\"\n")
  file(WRITE ${root}/frontend/time/timeline.cpp "#include \"frontend/host/host.h\"\n#include <vector>\n")
  file(WRITE ${root}/webgl/painter.js "const painter = 1;\n")
  file(WRITE ${root}/tuner/make-page.mjs "const parts = ['../webgl/painter.js', 'tuner.js'];\n")
  file(WRITE ${root}/tuner/CMakeLists.txt "add_custom_command(DEPENDS \${PROJECT_SOURCE_DIR}/webgl/painter.js)\n")
  file(WRITE ${root}/tests/layers_test.cpp "#include \"tuner/tuner_api.h\"\n#include \"frontend/time/x.h\"\n")
endfunction()

function(run_check root out_failed out_output)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${root} -P ${CHECK}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(result EQUAL 0)
    set(${out_failed} FALSE PARENT_SCOPE)
  else()
    set(${out_failed} TRUE PARENT_SCOPE)
  endif()
  set(${out_output} "${output}" PARENT_SCOPE)
endfunction()

set(problems "")
set(root ${WORK}/tree)
write_tree(${root})
run_check(${root} failed output)
if(failed)
  string(APPEND problems "\n  the tree that keeps the layers fails:\n${output}")
endif()

# Each case: the file added to the good tree, its text, and what the
# message must say.
set(cases
  "frontend/settings/looks.cpp|#include \"frontend/painting/passes.h\"|frontend/settings/looks.cpp (frontend/settings) uses frontend/painting"
  "frontend/painting/band.h|  #  include \"frontend/time/timeline.h\"|frontend/painting/band.h (frontend/painting) uses frontend/time"
  "frontend/host/host.cpp|#include \"frontend/time/timeline.h\"|frontend/host/host.cpp (frontend/host) uses frontend/time"
  "frontend/settings/kinds.cpp|#include \"frontend/host/host.h\"|frontend/settings/kinds.cpp (frontend/settings) uses frontend/host"
  "frontend/checks.h|#pragma once|frontend/checks.h: in none of frontend's folders"
  "frontend/time/step.h|#include \"frontend/film_step.h\"|frontend/time/step.h (frontend/time) uses frontend: frontend/film_step.h"
  "shell/clock.h|#include \"frontend/settings/tone.h\"|shell/clock.h (shell) uses frontend/settings"
  "effect/grain.h|#include \"shell/plugin.h\"|effect/grain.h (effect) uses shell"
  "webgl/make-module.mjs|const wasi = read('../tuner/wasi.js')|webgl/make-module.mjs (webgl) uses tuner: tuner/wasi.js"
  "webgl/CMakeLists.txt|set(wasi \${PROJECT_SOURCE_DIR}/tuner/wasi.js)|webgl/CMakeLists.txt (webgl) uses tuner: tuner/wasi.js"
  "tuner/CMakeLists.txt|add_test(NAME t COMMAND \${CMAKE_SOURCE_DIR}/tests/tuner/page.test.mjs)|tuner/CMakeLists.txt (tuner) uses tests"
  "tools/main.cpp|#include \"tuner/tuner_api.h\"|tools/main.cpp (tools) uses tuner"
  "bench/module_cases.cpp|#include \"module/exports.h\"|bench/module_cases.cpp (bench) uses module")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 file)
  list(GET parts 1 text)
  list(GET parts 2 expected)
  write_tree(${root})
  file(WRITE ${root}/${file} "${text}\n")
  run_check(${root} failed output)
  string(FIND "${output}" "${expected}" at)
  if(NOT failed)
    string(APPEND problems "\n  ${file} with \"${text}\" passes")
  elseif(at EQUAL -1)
    string(APPEND problems "\n  ${file} with \"${text}\" fails without \"${expected}\":\n${output}")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK})
if(problems)
  message(FATAL_ERROR "The layer check:${problems}")
endif()
