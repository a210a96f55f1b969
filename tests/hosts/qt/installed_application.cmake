# The README's install steps, literally: install the build tree BUILD_DIR
# into WORK_DIR/prefix and build the application in SOURCE_DIR with
# CMAKE_PREFIX_PATH naming that prefix. Included by the tests that then run
# the application; `run` fails the test on a failing command.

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
run(${CMAKE_COMMAND} -E env CMAKE_PREFIX_PATH=${prefix}
  ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release
  "-DCMAKE_CXX_FLAGS=${flags}" "-DCMAKE_EXE_LINKER_FLAGS=${flags}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
