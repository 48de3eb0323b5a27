# Pieces every format's bundle function shares.

# plugin_entry_objects(NAME WRAPPER_LIBRARY SOURCES... [LIBRARIES libs...])
# The entry points and the product's binding as objects: the module is built from them, and
# in-process tests link the very same code.
function(plugin_entry_objects name wrapper)
  cmake_parse_arguments(arg "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_library(${name} OBJECT ${arg_SOURCES})
  target_link_libraries(${name} PUBLIC ${wrapper} ${arg_LIBRARIES})
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# plugin_user_install(TARGET FOLDER DEST_NAME SOURCE [FILE] [DEPENDS targets...])
# A target that copies a bundle folder (FILE: a single-file module) to ~/FOLDER/DEST_NAME,
# replacing what an earlier install put there. Not for cross builds.
function(plugin_user_install target folder dest_name source)
  cmake_parse_arguments(arg "FILE" "" "DEPENDS" ${ARGN})
  if(CMAKE_CROSSCOMPILING)
    return()
  endif()
  set(dest $ENV{HOME}/${folder}/${dest_name})
  set(copy copy_directory)
  if(arg_FILE)
    set(copy copy)
  endif()
  add_custom_target(${target}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${dest}
    COMMAND ${CMAKE_COMMAND} -E make_directory $ENV{HOME}/${folder}
    COMMAND ${CMAKE_COMMAND} -E ${copy} ${source} ${dest}
    COMMAND ${CMAKE_COMMAND} -E echo "installed ${dest}"
    DEPENDS ${arg_DEPENDS}
    VERBATIM)
endfunction()
