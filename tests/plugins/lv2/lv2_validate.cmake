# cmake -DBUNDLE=... -P lv2_validate.cmake
#
# The bundle's Turtle files checked against the LV2 vocabularies by
# lv2_validate (lv2-dev), which runs sord_validate (sordi). Skipped, saying
# so, where either is missing.
find_program(LV2_VALIDATE lv2_validate)
find_program(SORD_VALIDATE sord_validate)
if(NOT LV2_VALIDATE OR NOT SORD_VALIDATE)
  message("lv2_validate skipped: lv2_validate (lv2-dev) or sord_validate (sordi) is not installed")
  return()
endif()
file(GLOB turtle ${BUNDLE}/*.ttl)
if(NOT turtle)
  message(FATAL_ERROR "${BUNDLE} holds no Turtle files: build vandrel_lv2 first")
endif()
execute_process(COMMAND ${LV2_VALIDATE} ${turtle}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 120)
if(NOT status EQUAL 0 OR NOT output MATCHES "Found 0 errors")
  message(FATAL_ERROR "lv2_validate finds faults in ${BUNDLE}:\n${output}${errors}")
endif()
message("${output}")
