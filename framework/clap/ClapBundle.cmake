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

  plugin_entry_objects(${arg_ENTRY} corvane_clap
    SOURCES ${CLAP_FRAMEWORK_DIR}/ClapEntry.cpp ${arg_SOURCES} LIBRARIES ${arg_LIBRARIES})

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

  if(arg_INSTALL_TARGET)
    plugin_user_install(${arg_INSTALL_TARGET} .clap ${target}.clap ${file} FILE
                        DEPENDS ${module_target})
  endif()
  set(${target}_CLAP_FILE ${file} PARENT_SCOPE)
  set(${target}_CLAP_TARGET ${module_target} PARENT_SCOPE)
endfunction()
