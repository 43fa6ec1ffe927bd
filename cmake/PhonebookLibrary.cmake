# phonebook_headers(<target> [PUBLIC <header>...] [PRIVATE <header>...])
#
# Gives a target the only include folders through which its headers are reached. Each
# header is linked, at configure time, into a tree of the target's own under the build
# folder, at the same path it has under the source root:
#   PUBLIC   ${CMAKE_BINARY_DIR}/include/<target>/<folder>/<header>.h, the target's PUBLIC
#            (for an INTERFACE library, INTERFACE) include folder, so a folder reaches the
#            header only by linking the target;
#   PRIVATE  ${CMAKE_BINARY_DIR}/private-include/<target>/<folder>/<header>.h, seen by the
#            target's own sources alone.
# Headers are named relative to the calling CMakeLists.txt. No folder exports the source
# root, and a quoted "folder/header.h" is never found beside the including file (that would
# be <folder>/folder/header.h), so an include that no link allows fails to build.
function(phonebook_headers target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PUBLIC;PRIVATE")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "phonebook_headers(${target}): unexpected ${arg_UNPARSED_ARGUMENTS}")
  endif()
  get_target_property(type ${target} TYPE)
  foreach(scope PUBLIC PRIVATE)
    if(NOT arg_${scope})
      continue()
    endif()
    if(scope STREQUAL "PUBLIC")
      set(tree ${CMAKE_BINARY_DIR}/include/${target})
      set(visibility PUBLIC)
      if(type STREQUAL "INTERFACE_LIBRARY")
        set(visibility INTERFACE)
      endif()
    else()
      set(tree ${CMAKE_BINARY_DIR}/private-include/${target})
      set(visibility PRIVATE)
    endif()
    # Built afresh each configure, so a header dropped from the list is no longer reachable.
    file(REMOVE_RECURSE ${tree})
    foreach(header IN LISTS arg_${scope})
      cmake_path(ABSOLUTE_PATH header BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE
                 OUTPUT_VARIABLE source)
      if(NOT EXISTS ${source})
        message(FATAL_ERROR "phonebook_headers(${target}): no header ${source}")
      endif()
      file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
      cmake_path(GET relative PARENT_PATH folder)
      file(MAKE_DIRECTORY ${tree}/${folder})
      file(CREATE_LINK ${source} ${tree}/${relative} SYMBOLIC)
    endforeach()
    target_include_directories(${target} ${visibility} ${tree})
  endforeach()
endfunction()
