# Run by `cmake --install`: the parts of the install that depend on where the program ends
# up (the prefix may be given only now, with --prefix) or on what the user already has.
#
# In: PHONEBOOK_PROGRAM_DIR (relative to the prefix, or absolute), PHONEBOOK_ID,
#     PHONEBOOK_DESKTOP_IN (the entry's template), PHONEBOOK_ENTRY_OUT (a build folder for
#     the filled-in entry), PHONEBOOK_LANG_INI (the shipped lang.ini).

if(IS_ABSOLUTE "${PHONEBOOK_PROGRAM_DIR}")
  set(_dir "${PHONEBOOK_PROGRAM_DIR}")
else()
  set(_dir "${CMAKE_INSTALL_PREFIX}/${PHONEBOOK_PROGRAM_DIR}")
endif()
set(_dest "$ENV{DESTDIR}${_dir}")

# The desktop entry names the program by its full path. Inside the quotes of Exec a
# backslash, quote, dollar and backtick are escaped, and the file's own escaping doubles
# every backslash.
set(_exe "${_dir}/phonebook")
string(REGEX REPLACE "([\\\\\"$`])" "\\\\\\1" _quoted "${_exe}")
string(REPLACE "\\" "\\\\" _quoted "${_quoted}")
string(REPLACE "%" "%%" _quoted "${_quoted}")
set(PHONEBOOK_EXEC "\"${_quoted}\"")
string(REPLACE "\\" "\\\\" PHONEBOOK_TRYEXEC "${_exe}")
string(REPLACE "\\" "\\\\" PHONEBOOK_DIR "${_dir}")
set(_entry "${PHONEBOOK_ENTRY_OUT}/${PHONEBOOK_ID}.desktop")
configure_file("${PHONEBOOK_DESKTOP_IN}" "${_entry}" @ONLY)
file(INSTALL "${_entry}" DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications")

# lang.ini may have been changed by the user: it is replaced only when it is missing or
# still the copy an earlier install put there (kept as lang.ini.shipped). The new shipped
# copy always goes to lang.ini.shipped, so a kept file can be compared with it.
set(_lang "${_dest}/lang.ini")
set(_shipped "${_dest}/lang.ini.shipped")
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
file(MAKE_DIRECTORY "${_dest}")
if(_replace)
  message(STATUS "Installing: ${_lang}")
  file(COPY_FILE "${PHONEBOOK_LANG_INI}" "${_lang}")
else()
  message(STATUS "Keeping: ${_lang} (changed since it was installed; the new one is lang.ini.shipped)")
endif()
file(COPY_FILE "${PHONEBOOK_LANG_INI}" "${_shipped}")
