# lv2_add_bundle(TARGET
#                BINDING name            object library of the product's binding
#                SOURCES files...        the binding: defines lv2::pluginDescription()
#                LIBRARIES libs...       what the binding links
#                TTL_GENERATOR target    a program: GENERATOR OUTDIR DSP_BINARY UI_BINARY writes
#                                        manifest.ttl, TARGET.ttl and presets.ttl
#                [INSTALL_TARGET name])  copies the bundle to the user's ~/.lv2
#
# Builds TARGET.lv2 in the build tree: the DSP module TARGET.so, the X11 UI module
# TARGET_ui.so and the Turtle written at build time. Sets TARGET_LV2_BUNDLE_DIR in the
# caller's scope.
set(LV2_FRAMEWORK_DIR ${CMAKE_CURRENT_LIST_DIR})

function(lv2_add_bundle target)
  cmake_parse_arguments(arg "" "BINDING;TTL_GENERATOR;INSTALL_TARGET" "SOURCES;LIBRARIES" ${ARGN})
  foreach(required BINDING SOURCES TTL_GENERATOR)
    if(NOT arg_${required})
      message(FATAL_ERROR "lv2_add_bundle(${target}): ${required} is required")
    endif()
  endforeach()
  set(bundle_dir ${CMAKE_BINARY_DIR}/${target}.lv2)

  plugin_entry_objects(${arg_BINDING} corvane_lv2 SOURCES ${arg_SOURCES} LIBRARIES ${arg_LIBRARIES})

  foreach(part dsp ui)
    if(part STREQUAL dsp)
      set(module ${target}_lv2)
      set(file_name ${target})
      set(source ${LV2_FRAMEWORK_DIR}/Lv2Plugin.cpp)
    else()
      set(module ${target}_lv2_ui)
      set(file_name ${target}_ui)
      set(source ${LV2_FRAMEWORK_DIR}/Lv2Ui.cpp)
    endif()
    add_library(${module} MODULE ${source} $<TARGET_OBJECTS:${arg_BINDING}>)
    target_link_libraries(${module} PRIVATE corvane_lv2 ${arg_LIBRARIES})
    if(part STREQUAL ui)
      target_link_libraries(${module} PRIVATE corvane_graphics_x11)
    endif()
    set_target_properties(${module} PROPERTIES
      PREFIX "" OUTPUT_NAME ${file_name} SUFFIX ".so"
      LIBRARY_OUTPUT_DIRECTORY ${bundle_dir}
      CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    # Only the descriptor function leaves the module.
    target_link_options(${module} PRIVATE -Wl,--version-script=${LV2_FRAMEWORK_DIR}/exports-${part}.map)
    set_property(TARGET ${module} APPEND PROPERTY LINK_DEPENDS ${LV2_FRAMEWORK_DIR}/exports-${part}.map)
    if(NOT CORVANE_SANITIZE)
      target_link_options(${module} PRIVATE -Wl,-z,defs)
    endif()
  endforeach()

  set(ttl ${bundle_dir}/manifest.ttl ${bundle_dir}/${target}.ttl ${bundle_dir}/presets.ttl)
  add_custom_command(OUTPUT ${ttl}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${bundle_dir}
    COMMAND ${arg_TTL_GENERATOR} ${bundle_dir} ${target}.so ${target}_ui.so
    DEPENDS ${arg_TTL_GENERATOR}
    COMMENT "Writing the Turtle of ${target}.lv2"
    VERBATIM)
  add_custom_target(${target}_lv2_ttl ALL DEPENDS ${ttl})
  add_dependencies(${target}_lv2 ${target}_lv2_ttl)

  if(arg_INSTALL_TARGET)
    plugin_user_install(${arg_INSTALL_TARGET} .lv2 ${target}.lv2 ${bundle_dir}
                        DEPENDS ${target}_lv2 ${target}_lv2_ui ${target}_lv2_ttl)
  endif()
  set(${target}_LV2_BUNDLE_DIR ${bundle_dir} PARENT_SCOPE)
endfunction()
