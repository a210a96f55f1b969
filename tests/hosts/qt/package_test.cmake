# Installs the build tree into WORK_DIR/prefix, builds the application in
# SOURCE_DIR against it with find_package(Vandrel) and runs it offscreen with
# the installed library registered.

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${output}")
  endif()
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

set(flags "")
if(SANITIZE)
  # The installed libraries carry the sanitizers; the application must too.
  set(flags "-fsanitize=address,undefined")
endif()
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G ${GENERATOR}
  -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release
  "-DCMAKE_CXX_FLAGS=${flags}" "-DCMAKE_EXE_LINKER_FLAGS=${flags}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)

set(registry ${WORK_DIR}/registry.json)
run(${CMAKE_COMMAND} -E env VANDREL_REGISTRY=${registry} ${prefix}/bin/vandrel register ${prefix}/lib/Vandrel.ocx)
run(${CMAKE_COMMAND} -E env VANDREL_REGISTRY=${registry} QT_QPA_PLATFORM=offscreen ${WORK_DIR}/build/package_app)
