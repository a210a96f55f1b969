# The application built from an installed tree runs offscreen with a
# registry that does not exist: the widget creates the control through the
# manifest installed beside it. Then the same application with a registry
# that names the class at a library that is not there must fail naming that
# library: the registry wins.

include(${CMAKE_CURRENT_LIST_DIR}/installed_application.cmake)

set(registry ${WORK_DIR}/no-registry.json)
run(${CMAKE_COMMAND} -E env VANDREL_REGISTRY=${registry} QT_QPA_PLATFORM=offscreen ${WORK_DIR}/build/consumer)
if(EXISTS ${registry})
  message(FATAL_ERROR "the application wrote a registry: ${registry}")
endif()

# The manifest is a registry file whose library is a file name; with the
# library named by a path that does not exist it is a registry that names
# the class elsewhere.
file(READ ${prefix}/lib/vandrel_qt.manifest.json manifest)
set(missing ${WORK_DIR}/elsewhere/Vandrel.ocx)
string(REPLACE "\"Vandrel.ocx\"" "\"${missing}\"" elsewhere "${manifest}")
if(elsewhere STREQUAL manifest)
  message(FATAL_ERROR "the installed manifest names no Vandrel.ocx:\n${manifest}")
endif()
file(WRITE ${WORK_DIR}/elsewhere.json "${elsewhere}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env VANDREL_REGISTRY=${WORK_DIR}/elsewhere.json QT_QPA_PLATFORM=offscreen
  ${WORK_DIR}/build/consumer RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(status EQUAL 0 OR NOT output MATCHES "elsewhere/Vandrel.ocx")
  message(FATAL_ERROR "the registry's library was not the one tried (${status}):\n${output}")
endif()
