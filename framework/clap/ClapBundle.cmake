# clap_add_bundle(TARGET
#                 ENTRY name              object library of the entry and the binding
#                 SOURCES files...        the product's binding: defines clap::moduleDescription()
#                 LIBRARIES libs...       what the binding links
#                 [INSTALL_TARGET name])  copies the module to the user's CLAP folder
#
# Builds <TARGET>.clap in the build tree: one shared object (Linux) or DLL (Windows) that
# exports clap_entry and nothing else. Sets <TARGET>_CLAP_FILE in the caller's scope.
set(CLAP_FRAMEWORK_DIR ${CMAKE_CURRENT_LIST_DIR})

function(clap_add_bundle target)
  cmake_parse_arguments(arg "" "ENTRY;INSTALL_TARGET" "SOURCES;LIBRARIES" ${ARGN})
  foreach(required ENTRY SOURCES)
    if(NOT arg_${required})
      message(FATAL_ERROR "clap_add_bundle(${target}): ${required} is required")
    endif()
  endforeach()

  # The entry and the binding as objects: the module is built from them, and in-process
  # tests link the very same code.
  add_library(${arg_ENTRY} OBJECT ${CLAP_FRAMEWORK_DIR}/ClapEntry.cpp ${arg_SOURCES})
  target_link_libraries(${arg_ENTRY} PUBLIC corvane_clap ${arg_LIBRARIES})
  set_target_properties(${arg_ENTRY} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

  set(module_target ${target}_clap)
  add_library(${module_target} MODULE $<TARGET_OBJECTS:${arg_ENTRY}>)
  target_link_libraries(${module_target} PRIVATE corvane_clap ${arg_LIBRARIES})
  set_target_properties(${module_target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${target}
    SUFFIX ".clap"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  set(res ${CLAP_FRAMEWORK_DIR}/resources)
  if(WIN32)
    target_sources(${module_target} PRIVATE ${res}/exports.def)
  else()
    # Only the entry leaves the module, whatever the static libraries inside export.
    target_link_options(${module_target} PRIVATE -Wl,--version-script=${res}/exports.map)
    set_property(TARGET ${module_target} APPEND PROPERTY LINK_DEPENDS ${res}/exports.map)
    if(NOT CORVANE_SANITIZE)
      target_link_options(${module_target} PRIVATE -Wl,-z,defs)
    endif()
  endif()
  set(file ${CMAKE_BINARY_DIR}/${target}.clap)

  if(arg_INSTALL_TARGET AND NOT CMAKE_CROSSCOMPILING)
    set(dest $ENV{HOME}/.clap/${target}.clap)
    add_custom_target(${arg_INSTALL_TARGET}
      COMMAND ${CMAKE_COMMAND} -E make_directory $ENV{HOME}/.clap
      COMMAND ${CMAKE_COMMAND} -E copy ${file} ${dest}
      COMMAND ${CMAKE_COMMAND} -E echo "installed ${dest}"
      DEPENDS ${module_target}
      VERBATIM)
  endif()
  set(${target}_CLAP_FILE ${file} PARENT_SCOPE)
  set(${target}_CLAP_TARGET ${module_target} PARENT_SCOPE)
endfunction()
