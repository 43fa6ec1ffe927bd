# Run by `cmake --install`: the systemd user units of the sync timer, the service naming
# phonebook-exchange by its full path in the program folder (the prefix may be given only
# now, with --prefix). Enabling them is left to the user, for each book.
#
# In: PHONEBOOK_PROGRAM_DIR and PHONEBOOK_UNIT_DIR (each relative to the prefix, or
#     absolute), PHONEBOOK_SERVICE_IN (the service's template), PHONEBOOK_TIMER,
#     PHONEBOOK_UNIT_OUT (a build folder for the filled-in service).

include("${CMAKE_CURRENT_LIST_DIR}/../../app/desktop/install_dirs.cmake")
phonebook_install_dirs(PROGRAM_DIR UNIT_DIR)

# ExecStart takes a quoted word with C escapes: a backslash and a quote are escaped; a
# percent sign would start a specifier and a dollar sign a variable, so each is doubled.
string(REGEX REPLACE "([\\\\\"])" "\\\\\\1" _quoted "${_PROGRAM_DIR}/phonebook-exchange")
string(REPLACE "%" "%%" _quoted "${_quoted}")
string(REPLACE "$" "$$" _quoted "${_quoted}")
set(PHONEBOOK_SYNC_EXEC "\"${_quoted}\"")
# Filled in within a folder of its own for each destination, so that installs to other
# prefixes at the same time (the tests run several) never copy each other's service.
string(SHA1 _key "$ENV{DESTDIR}${_PROGRAM_DIR}")
set(_service "${PHONEBOOK_UNIT_OUT}/units-${_key}/phonebook-sync@.service")
file(READ "${PHONEBOOK_SERVICE_IN}" _template)
string(CONFIGURE "${_template}" _text @ONLY)
file(WRITE "${_service}" "${_text}")
file(INSTALL "${_service}" "${PHONEBOOK_TIMER}" DESTINATION "${_UNIT_DIR}")
