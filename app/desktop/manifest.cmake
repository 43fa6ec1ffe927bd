# Run last by `cmake --install`: install_manifest.txt in the program folder lists what this
# install put in place, a line per file, link or folder it made,
#   file<TAB>sha256 of its content<TAB>path
#   link<TAB>where it points<TAB>path
#   dir<TAB>-<TAB>path                      (the deepest first)
# so that scripts/uninstall.sh removes exactly these, each file only while it is as
# installed and each folder once it is empty, and never a file the install did not make
# (config.ini, a book). A staged install (DESTDIR, as a package is built) writes none: the
# package manager keeps its own list.
#
# In: PHONEBOOK_PROGRAM_DIR (relative to the prefix, or absolute), PHONEBOOK_MADE_FOLDERS
#     (folders.cmake: those that were not there before the install).

if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
if(IS_ABSOLUTE "${PHONEBOOK_PROGRAM_DIR}")
  set(_dir "${PHONEBOOK_PROGRAM_DIR}")
else()
  set(_dir "${CMAKE_INSTALL_PREFIX}/${PHONEBOOK_PROGRAM_DIR}")
endif()

set(_lines "")
set(_files ${CMAKE_INSTALL_MANIFEST_FILES})
list(REMOVE_DUPLICATES _files)
foreach(_f IN LISTS _files)
  if(IS_SYMLINK "${_f}")
    file(READ_SYMLINK "${_f}" _to)
    string(APPEND _lines "link\t${_to}\t${_f}\n")
  elseif(EXISTS "${_f}" AND NOT IS_DIRECTORY "${_f}")
    file(SHA256 "${_f}" _sum)
    string(APPEND _lines "file\t${_sum}\t${_f}\n")
  endif()
endforeach()
# A folder sorts before everything inside it, so the reversed order has each folder after
# its contents.
set(_folders ${PHONEBOOK_MADE_FOLDERS})
list(SORT _folders)
list(REVERSE _folders)
foreach(_f IN LISTS _folders)
  if(IS_DIRECTORY "${_f}" AND NOT IS_SYMLINK "${_f}")
    string(APPEND _lines "dir\t-\t${_f}\n")
  endif()
endforeach()
message(STATUS "Listing what was installed: ${_dir}/install_manifest.txt")
file(WRITE "${_dir}/install_manifest.txt" "${_lines}")
