# Included by the install steps that `cmake --install` runs: for each NAME given, the folder
# PHONEBOOK_<NAME> (relative to the install prefix, or absolute) as an absolute path in
# _<NAME>. The prefix is known only now, since --prefix may give it at install time.
macro(phonebook_install_dirs)
  foreach(_var ${ARGN})
    if(IS_ABSOLUTE "${PHONEBOOK_${_var}}")
      set(_${_var} "${PHONEBOOK_${_var}}")
    else()
      set(_${_var} "${CMAKE_INSTALL_PREFIX}/${PHONEBOOK_${_var}}")
    endif()
  endforeach()
endmacro()
