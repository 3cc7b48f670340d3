# Cross-build for the 32-bit Windows host with Debian's mingw-w64 toolchain.
# The posix flavour brings the thread support that the test framework needs;
# the plug-in links its runtime statically either way.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(NITRATE_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${NITRATE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NITRATE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${NITRATE_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${NITRATE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and tools run under Wine, retried only when Wine fails to start.
find_program(NITRATE_WINE wine)
if(NITRATE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)
endif()

# Every program and module carries the compiler's runtime, so nothing but
# system DLLs has to sit beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
