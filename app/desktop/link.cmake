# Run by `cmake --install` for each executable of the program: a link of its name in the
# bin folder, pointing at it in the program folder by a relative path, so that the link
# holds inside a staged install (DESTDIR) and a moved prefix alike. A file there that is
# not a link is somebody else's and stays.
#
# In: PHONEBOOK_PROGRAM_DIR and PHONEBOOK_BIN_DIR (each relative to the prefix, or
#     absolute), PHONEBOOK_PROGRAM (the executable's file name).

include("${CMAKE_CURRENT_LIST_DIR}/install_dirs.cmake")
phonebook_install_dirs(PROGRAM_DIR BIN_DIR)
file(RELATIVE_PATH _target "${_BIN_DIR}" "${_PROGRAM_DIR}/${PHONEBOOK_PROGRAM}")
set(_link "$ENV{DESTDIR}${_BIN_DIR}/${PHONEBOOK_PROGRAM}")

if(EXISTS "${_link}" AND NOT IS_SYMLINK "${_link}")
  message(WARNING "Not replacing ${_link}: it is not a link; run ${_PROGRAM_DIR}/${PHONEBOOK_PROGRAM}")
else()
  message(STATUS "Linking: ${_link} -> ${_target}")
  file(MAKE_DIRECTORY "$ENV{DESTDIR}${_BIN_DIR}")
  file(CREATE_LINK "${_target}" "${_link}" SYMBOLIC)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_link}")
endif()
