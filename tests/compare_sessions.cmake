# Records sessions with one build's module and replays them on another
# build's library; fails unless every session is byte for byte the same.
if(NOT EXISTS "${CHECKER}")
  message(FATAL_ERROR "${CHECKER} is missing: build the native preset first")
endif()
execute_process(COMMAND ${EMULATOR} ${RECORDER} --module ${MODULE}
                OUTPUT_FILE ${LISTING} RESULT_VARIABLE recorded)
if(NOT recorded EQUAL 0)
  message(FATAL_ERROR "recording the module's sessions failed (${recorded})")
endif()
execute_process(COMMAND ${CHECKER} --check ${LISTING} RESULT_VARIABLE checked)
if(NOT checked EQUAL 0)
  message(FATAL_ERROR "the sessions differ between the builds")
endif()
