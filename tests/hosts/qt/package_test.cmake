# Installs the build tree, builds the application in SOURCE_DIR against it
# with find_package(Vandrel) and runs it offscreen with the installed library
# registered.

include(${CMAKE_CURRENT_LIST_DIR}/installed_application.cmake)

set(registry ${WORK_DIR}/registry.json)
run(${CMAKE_COMMAND} -E env VANDREL_REGISTRY=${registry} ${prefix}/bin/vandrel register ${prefix}/lib/Vandrel.ocx)
run(${CMAKE_COMMAND} -E env VANDREL_REGISTRY=${registry} QT_QPA_PLATFORM=offscreen ${WORK_DIR}/build/package_app)
