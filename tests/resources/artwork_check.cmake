# Draws the artwork again into a scratch folder and requires the very same bytes as the
# images embedded by the build: the generator must be deterministic.
# cmake -DGENERATOR=... -DBUILT=folder -DSCRATCH=folder -P artwork_check.cmake
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
execute_process(COMMAND "${GENERATOR}" "${SCRATCH}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the artwork generator failed (${rc})")
endif()
# Width, height, bit depth 8 and colour type 6 (RGBA) from each PNG's header.
set(header_OzariPhotosphere-rc8.png "000004e6000004e60806")
set(header_CumulusBank-rc8.png "000007bf000003190806")
foreach(image OzariPhotosphere-rc8.png CumulusBank-rc8.png)
  file(READ "${BUILT}/${image}" header OFFSET 16 LIMIT 10 HEX)
  if(NOT header STREQUAL "${header_${image}}")
    message(FATAL_ERROR "${image} has the header ${header}, not ${header_${image}}")
  endif()
  file(SHA256 "${BUILT}/${image}" built)
  file(SHA256 "${SCRATCH}/${image}" again)
  if(NOT built STREQUAL again)
    message(FATAL_ERROR "${image} differs between two runs of the generator")
  endif()
endforeach()
file(REMOVE_RECURSE "${SCRATCH}")
