# The Debian package, built by CPack from the install rules (scripts/package.sh): the
# program under /usr with its link in /usr/bin, the desktop files in their system places,
# and the package's own documentation. The dependencies are read from the executables'
# shared libraries by dpkg-shlibdeps.

# The project has no mail domain of its own; like the application id, the default address
# lies under the "invalid" name, and a packager gives their own (scripts/package.sh takes
# DEBFULLNAME and DEBEMAIL, as Debian's tools do).
set(PHONEBOOK_MAINTAINER "" CACHE STRING "The package's maintainer, as name <e-mail>")
set(_maintainer "${PHONEBOOK_MAINTAINER}")
if(_maintainer STREQUAL "")
  set(_maintainer "Phone Book developers <phonebook@phonebook.invalid>")
endif()
# The changelog's date is the release's, so that the package is the same from build to build.
execute_process(COMMAND date -u -R -d "${PHONEBOOK_RELEASE_DATE}"
                OUTPUT_VARIABLE PHONEBOOK_RELEASE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)

set(_doc ${CMAKE_BINARY_DIR}/deb-doc)
configure_file(${CMAKE_CURRENT_LIST_DIR}/deb/changelog.in ${_doc}/changelog @ONLY)
add_custom_command(OUTPUT ${_doc}/changelog.gz
  COMMAND gzip -9nf -k ${_doc}/changelog
  DEPENDS ${_doc}/changelog
  VERBATIM)
set(_manuals)
foreach(_page phonebook phonebook-exchange)
  add_custom_command(OUTPUT ${_doc}/${_page}.1.gz
    COMMAND gzip -9n -c ${CMAKE_CURRENT_LIST_DIR}/deb/${_page}.1 > ${_doc}/${_page}.1.gz
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/deb/${_page}.1)
  list(APPEND _manuals ${_doc}/${_page}.1.gz)
endforeach()
add_custom_target(phonebook-deb-doc ALL DEPENDS ${_doc}/changelog.gz ${_manuals})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/deb/copyright ${_doc}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${_manuals} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME phonebook)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${_maintainer}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "single-user phone book in one window")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Keep contacts with their group, nick, full name, sex, birthday, ICQ number,
postal address, e-mail addresses and phone numbers, each number with a short
description; look them up by group and nick, and create, edit and delete them.

The records live in one XML file, saved after every applied edit and every
deletion; a save writes only the records that changed. Each user's settings
and books live in their own data folder, ~/.local/share/phonebook; removing
the package leaves them there. phonebook-exchange moves the contacts of a
book to and from vCard and CSV files.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's fixed layout is measured for Liberation Sans. Without it the program draws
# in DejaVu Sans (fontconfig-config's first choice of the faces it depends on), narrowing
# the few texts that would not fit, and stays whole: so the face is recommended, which apt
# installs by default, rather than a dependency that nobody could leave out.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-liberation2)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_SET_DESTDIR OFF)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
include(CPack)
