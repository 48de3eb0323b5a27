# Runs HOST with ARGS (a ;-list) and passes only when it exits with EXIT_CODE and its output
# matches PATTERN: a host that reports success on a broken module is itself broken.
execute_process(COMMAND ${HOST} ${ARGS} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT rc EQUAL EXIT_CODE)
  message(FATAL_ERROR "exit status ${rc}, want ${EXIT_CODE}")
endif()
if(NOT "${out}${err}" MATCHES "${PATTERN}")
  message(FATAL_ERROR "output does not match '${PATTERN}'")
endif()
