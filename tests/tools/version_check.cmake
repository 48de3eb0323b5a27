# Every place that shows the version shows the project's: cmake -DVERSION=x.y.z
# -DRENDER=<corvane-render> -DHOST=<corvane-host> -DBUNDLE=<Corvane.vst3> -P this file.
cmake_minimum_required(VERSION 3.25)

foreach(tool RENDER HOST)
  execute_process(COMMAND "${${tool}}" --version RESULT_VARIABLE code OUTPUT_VARIABLE out)
  get_filename_component(name "${${tool}}" NAME_WE)
  if(NOT code EQUAL 0 OR NOT out STREQUAL "${name} ${VERSION}\n")
    message(FATAL_ERROR "${name} --version: exit ${code}, printed '${out}', expected '${name} ${VERSION}'")
  endif()
endforeach()

file(READ "${BUNDLE}/Contents/Resources/moduleinfo.json" info)
string(JSON module GET "${info}" Version)
string(JSON class GET "${info}" Classes 0 Version)
if(NOT module STREQUAL VERSION OR NOT class STREQUAL VERSION)
  message(FATAL_ERROR "moduleinfo.json: module ${module}, class ${class}, expected ${VERSION}")
endif()
