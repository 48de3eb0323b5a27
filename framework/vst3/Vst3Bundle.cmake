# vst3_add_bundle(TARGET
#                 INFO_HEADER header      the product's factory facts (quoted texts, one per line)
#                 ENTRY name              object library of the entry points and the binding
#                 SOURCES files...        the product's binding: defines vst3::moduleDescription()
#                 LIBRARIES libs...       what the binding links
#                 VERSION x.y.z           the module's and the class's version
#                 [INSTALL_TARGET name])  copies the bundle to the user's VST 3 folder
#
# Builds the module <TARGET>.vst3 as a bundle in the build tree. The factory facts are read
# from INFO_HEADER, so the factory, the Windows version resource and moduleinfo.json have one
# source; the version comes from VERSION (the header takes it from the same place). Sets
# <TARGET>_BUNDLE_DIR in the caller's scope.
set(VST3_FRAMEWORK_DIR ${CMAKE_CURRENT_LIST_DIR})

function(vst3_add_bundle target)
  cmake_parse_arguments(arg "" "INFO_HEADER;ENTRY;INSTALL_TARGET;VERSION" "SOURCES;LIBRARIES" ${ARGN})
  foreach(required INFO_HEADER ENTRY SOURCES VERSION)
    if(NOT arg_${required})
      message(FATAL_ERROR "vst3_add_bundle(${target}): ${required} is required")
    endif()
  endforeach()

  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${arg_INFO_HEADER})
  file(READ ${arg_INFO_HEADER} info_text)
  if(NOT arg_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
    message(FATAL_ERROR "vst3_add_bundle(${target}): VERSION must be x.y.z, not '${arg_VERSION}'")
  endif()
  set(CV_kModuleVersion ${arg_VERSION})
  set(CV_kClassVersion ${arg_VERSION})
  foreach(name kModuleName kFactoryVendor kFactoryUrl kFactoryEmail kClassIdText
               kClassCategory kClassName kClassVendor kSdkVersion kClassSubCategories
               kModuleCompanyName kModuleFileDescription kModuleLegalCopyright kProductName)
    if(NOT info_text MATCHES "${name}\\[\\] = \"([^\"]*)\";")
      message(FATAL_ERROR "${arg_INFO_HEADER}: no text constant ${name}")
    endif()
    set(CV_${name} "${CMAKE_MATCH_1}")
  endforeach()
  foreach(name kFactoryFlags kClassFlags kClassCardinality)
    if(NOT info_text MATCHES "${name} = (0x[0-9A-Fa-f]+|[0-9]+);")
      message(FATAL_ERROR "${arg_INFO_HEADER}: no number constant ${name}")
    endif()
    math(EXPR CV_${name} "${CMAKE_MATCH_1}" OUTPUT_FORMAT DECIMAL)
  endforeach()
  foreach(flag UNICODE:16 DISCARDABLE:1 NON_DISCARDABLE:8)
    string(REPLACE ":" ";" flag "${flag}")
    list(GET flag 0 flag_name)
    list(GET flag 1 flag_bit)
    math(EXPR flag_set "${CV_kFactoryFlags} & ${flag_bit}")
    if(flag_set)
      set(CV_FACTORY_${flag_name} true)
    else()
      set(CV_FACTORY_${flag_name} false)
    endif()
  endforeach()
  string(REPLACE "|" "\", \"" CV_SUBCATEGORY_LIST "\"${CV_kClassSubCategories}\"")
  string(REPLACE "." "," CV_VERSION_COMMAS "${CV_kModuleVersion},0")

  set(bundle_dir ${CMAKE_BINARY_DIR}/${CV_kModuleName}.vst3)
  if(WIN32)
    set(arch_dir x86_64-win)
  else()
    set(arch_dir ${CMAKE_SYSTEM_PROCESSOR}-linux)
  endif()

  plugin_entry_objects(${arg_ENTRY} corvane_vst3
    SOURCES ${VST3_FRAMEWORK_DIR}/Vst3Module.cpp ${arg_SOURCES} LIBRARIES ${arg_LIBRARIES})

  add_library(${target} MODULE $<TARGET_OBJECTS:${arg_ENTRY}>)
  target_link_libraries(${target} PRIVATE corvane_vst3 ${arg_LIBRARIES})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${CV_kModuleName}
    LIBRARY_OUTPUT_DIRECTORY ${bundle_dir}/Contents/${arch_dir}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  set(res ${VST3_FRAMEWORK_DIR}/resources)
  if(WIN32)
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
    configure_file(${res}/version.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc} ${res}/exports.def)
    set_target_properties(${target} PROPERTIES SUFFIX ".vst3")
  else()
    set_target_properties(${target} PROPERTIES SUFFIX ".so")
    # Only the entry points leave the module, whatever the static libraries inside export.
    target_link_options(${target} PRIVATE -Wl,--version-script=${res}/exports.map)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${res}/exports.map)
    if(NOT CORVANE_SANITIZE)
      target_link_options(${target} PRIVATE -Wl,-z,defs)
    endif()
  endif()
  configure_file(${res}/moduleinfo.json.in ${bundle_dir}/Contents/Resources/moduleinfo.json @ONLY)

  if(arg_INSTALL_TARGET)
    plugin_user_install(${arg_INSTALL_TARGET} .vst3 ${CV_kModuleName}.vst3 ${bundle_dir}
                        DEPENDS ${target})
  endif()
  set(${target}_BUNDLE_DIR ${bundle_dir} PARENT_SCOPE)
endfunction()
