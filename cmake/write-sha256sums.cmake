# Run by CPack on the files it is about to pack: SHA256SUMS beside them,
# for "sha256sum -c SHA256SUMS" in the unpacked folder.
include("${CMAKE_CURRENT_LIST_DIR}/files-below.cmake")
nitrate_files_below(files "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" RELATIVE)
list(REMOVE_ITEM files SHA256SUMS)
list(SORT files)
set(sums "")
foreach(name IN LISTS files)
  file(SHA256 "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${name}" sum)
  string(APPEND sums "${sum}  ${name}\n")
endforeach()
file(WRITE "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/SHA256SUMS" "${sums}")
