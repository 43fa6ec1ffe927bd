# Run first by `cmake --install`, before anything is put in place: which of the folders the
# install puts files in, and of their parents up to the prefix, are not there yet. The
# install makes them; the list of what was installed (manifest.cmake) names those it made,
# so that scripts/uninstall.sh takes each away once it is empty, and never a folder that
# was there before. A folder an earlier install made, as its list says, counts as made by
# this one too. A staged install (DESTDIR, as a package is built) notes nothing.
#
# In: PHONEBOOK_FOLDERS (each relative to the prefix, or absolute), PHONEBOOK_PROGRAM_DIR.
# Out: PHONEBOOK_MADE_FOLDERS, for manifest.cmake.

set(PHONEBOOK_MADE_FOLDERS "")
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
include("${CMAKE_CURRENT_LIST_DIR}/install_dirs.cmake")
phonebook_install_dirs(PROGRAM_DIR)
get_filename_component(_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
foreach(_folder IN LISTS PHONEBOOK_FOLDERS)
  if(NOT IS_ABSOLUTE "${_folder}")
    set(_folder "${_prefix}/${_folder}")
  endif()
  get_filename_component(_folder "${_folder}" ABSOLUTE)
  # Up from the folder to the prefix, or to the root for a folder outside it.
  while(NOT IS_DIRECTORY "${_folder}")
    list(APPEND PHONEBOOK_MADE_FOLDERS "${_folder}")
    if(_folder STREQUAL _prefix)
      break()
    endif()
    get_filename_component(_up "${_folder}" DIRECTORY)
    if(_up STREQUAL _folder)
      break()
    endif()
    set(_folder "${_up}")
  endwhile()
endforeach()

set(_list "${_PROGRAM_DIR}/install_manifest.txt")
if(EXISTS "${_list}")
  file(STRINGS "${_list}" _lines REGEX "^dir\t")
  foreach(_line IN LISTS _lines)
    string(REGEX REPLACE "^dir\t[^\t]*\t" "" _folder "${_line}")
    list(APPEND PHONEBOOK_MADE_FOLDERS "${_folder}")
  endforeach()
endif()
list(REMOVE_DUPLICATES PHONEBOOK_MADE_FOLDERS)
