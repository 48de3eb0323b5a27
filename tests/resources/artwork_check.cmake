# Draws the artwork again into a scratch folder and requires the very same bytes as the
# images embedded by the build: the generator must be deterministic.
# cmake -DGENERATOR=... -DBUILT=folder -DSCRATCH=folder -P artwork_check.cmake
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
execute_process(COMMAND "${GENERATOR}" "${SCRATCH}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the artwork generator failed (${rc})")
endif()
foreach(image OzariPhotosphere-rc8.png CumulusBank-rc8.png)
  file(SHA256 "${BUILT}/${image}" built)
  file(SHA256 "${SCRATCH}/${image}" again)
  if(NOT built STREQUAL again)
    message(FATAL_ERROR "${image} differs between two runs of the generator")
  endif()
endforeach()
file(REMOVE_RECURSE "${SCRATCH}")
