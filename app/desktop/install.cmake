# Run by `cmake --install`: the parts of the install that depend on where the program ends
# up (the prefix may be given only now, with --prefix) or on what the user already has.
#
# In: PHONEBOOK_PROGRAM_DIR and PHONEBOOK_DATA_DIR (each relative to the prefix, or
#     absolute), PHONEBOOK_ID, PHONEBOOK_DESKTOP_IN (the entry's template),
#     PHONEBOOK_ENTRY_OUT (a build folder for the filled-in entry), PHONEBOOK_LANG_INI (the
#     shipped lang.ini).

include("${CMAKE_CURRENT_LIST_DIR}/install_dirs.cmake")
phonebook_install_dirs(PROGRAM_DIR DATA_DIR)
set(_dir "${_PROGRAM_DIR}")
set(_dest "$ENV{DESTDIR}${_dir}")
# A staged install (DESTDIR) is a package being built: the package manager replaces its
# files whole on each update, and users who want other texts keep a lang.ini of their own
# in their data folder.
set(_staged FALSE)
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  set(_staged TRUE)
endif()

# The desktop entry names the program by its full path. Inside the quotes of Exec a
# backslash, quote, dollar and backtick are escaped, and the file's own escaping doubles
# every backslash.
set(_exe "${_dir}/phonebook")
string(REGEX REPLACE "([\\\\\"$`])" "\\\\\\1" _quoted "${_exe}")
string(REPLACE "\\" "\\\\" _quoted "${_quoted}")
string(REPLACE "%" "%%" _quoted "${_quoted}")
set(PHONEBOOK_EXEC "\"${_quoted}\"")
string(REPLACE "\\" "\\\\" PHONEBOOK_TRYEXEC "${_exe}")
# A per-user install (a prefix inside the home folder) starts the program in its own
# folder, where relative book paths then lead; a system-wide one leaves the working folder
# to the desktop (the user's home), since the program folder is no place for a book there.
set(PHONEBOOK_PATH_LINE "")
set(_home "$ENV{HOME}")
if(NOT _staged AND NOT _home STREQUAL "" AND NOT _home STREQUAL "/")
  string(REGEX REPLACE "/+$" "" _home "${_home}")
  string(FIND "${CMAKE_INSTALL_PREFIX}/" "${_home}/" _at)
  if(_at EQUAL 0)
    string(REPLACE "\\" "\\\\" _path "${_dir}")
    set(PHONEBOOK_PATH_LINE "Path=${_path}")
  endif()
endif()
# Filled in within a folder of its own for each install, so that installs to other
# prefixes at the same time (the tests run several) never copy each other's entry.
string(SHA1 _key "$ENV{DESTDIR}|${_dir}|$ENV{HOME}")
set(_entry "${PHONEBOOK_ENTRY_OUT}/entry-${_key}/${PHONEBOOK_ID}.desktop")
file(READ "${PHONEBOOK_DESKTOP_IN}" _template)
string(CONFIGURE "${_template}" _text @ONLY)
string(REPLACE "\n\n" "\n" _text "${_text}")
file(WRITE "${_entry}" "${_text}")
file(INSTALL "${_entry}" DESTINATION "${_DATA_DIR}/applications")

# lang.ini may have been changed by the user: it is replaced only when it is missing or
# still the copy an earlier install put there (kept as lang.ini.shipped). The new shipped
# copy always goes to lang.ini.shipped, so a kept file can be compared with it.
set(_lang "${_dest}/lang.ini")
set(_shipped "${_dest}/lang.ini.shipped")
file(MAKE_DIRECTORY "${_dest}")
if(_staged)
  message(STATUS "Installing: ${_lang}")
  file(COPY_FILE "${PHONEBOOK_LANG_INI}" "${_lang}")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_lang}")
  return()
endif()
set(_replace TRUE)
if(EXISTS "${_lang}")
  set(_replace FALSE)
  if(EXISTS "${_shipped}")
    file(SHA256 "${_lang}" _have)
    file(SHA256 "${_shipped}" _was)
    if(_have STREQUAL _was)
      set(_replace TRUE)
    endif()
  endif()
endif()
if(_replace)
  message(STATUS "Installing: ${_lang}")
  file(COPY_FILE "${PHONEBOOK_LANG_INI}" "${_lang}")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_lang}")
else()
  message(STATUS "Keeping: ${_lang} (changed since it was installed; the new one is lang.ini.shipped)")
endif()
file(COPY_FILE "${PHONEBOOK_LANG_INI}" "${_shipped}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_shipped}")
