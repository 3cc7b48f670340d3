# Read by CPack as it runs each generator: the .deb's library dependencies
# come from our dpkg-shlibdeps call (packaging/shlibdeps.sh).
if(CPACK_GENERATOR STREQUAL "DEB")
  set(SHLIBDEPS_EXECUTABLE "${CPACK_NITRATE_SHLIBDEPS}")
endif()
