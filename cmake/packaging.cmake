# What `cmake --install` puts in place for applications: the runtime library,
# Vandrel.ocx, the Qt container library, the command-line container, their
# public headers and a package configuration, so that an application writes
#
#   find_package(Vandrel REQUIRED)
#   target_link_libraries(app PRIVATE Vandrel::Qt)
#
# Layout under the prefix:
#   lib/  libvandrel_runtime.so, libvandrel_qt.so*, Vandrel.ocx
#   bin/  vandrel, vandrel-demo
#   include/vandrel/Vandrel.h, include/vandrel/framework/com/*.h,
#   include/vandrel/hosts/qt/vandrel_widget.h
#   lib/cmake/Vandrel/VandrelConfig.cmake, VandrelConfigVersion.cmake

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(vandrel_config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Vandrel)

# Installed binaries find the libraries beside them or in ../lib.
install(TARGETS vandrel_runtime LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
if(TARGET vandrel_ocx)
  set_target_properties(vandrel_ocx PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS vandrel_ocx LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
if(TARGET vandrel)
  set_target_properties(vandrel PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  install(TARGETS vandrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The headers a client of the component model compiles against.
install(FILES
  framework/com/com_ptr.h
  framework/com/embedding.h
  framework/com/export.h
  framework/com/guid.h
  framework/com/interfaces.h
  framework/com/runtime.h
  framework/com/text.h
  framework/com/typeinfo.h
  framework/com/types.h
  framework/com/variant.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vandrel/framework/com)
if(EXISTS ${CMAKE_SOURCE_DIR}/include/vandrel/Vandrel.h)
  install(FILES include/vandrel/Vandrel.h include/vandrel/Members.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vandrel)
endif()

set(VANDREL_WITH_QT OFF)
if(TARGET vandrel_qt)
  set(VANDREL_WITH_QT ON)
  install(TARGETS vandrel_qt LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES hosts/qt/vandrel_widget.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vandrel/hosts/qt)
  set_target_properties(vandrel-demo PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  install(TARGETS vandrel-demo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# Names the configuration gives its imported targets.
set(VANDREL_RUNTIME_FILE ${CMAKE_SHARED_LIBRARY_PREFIX}vandrel_runtime${CMAKE_SHARED_LIBRARY_SUFFIX})
set(VANDREL_QT_FILE ${CMAKE_SHARED_LIBRARY_PREFIX}vandrel_qt${CMAKE_SHARED_LIBRARY_SUFFIX}.${PROJECT_VERSION})
set(VANDREL_QT_SONAME ${CMAKE_SHARED_LIBRARY_PREFIX}vandrel_qt${CMAKE_SHARED_LIBRARY_SUFFIX}.${PROJECT_VERSION_MAJOR})

configure_package_config_file(cmake/VandrelConfig.cmake.in
  ${CMAKE_BINARY_DIR}/cmake/VandrelConfig.cmake
  INSTALL_DESTINATION ${vandrel_config_dir}
  PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_BINDIR CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/cmake/VandrelConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_BINARY_DIR}/cmake/VandrelConfig.cmake
  ${CMAKE_BINARY_DIR}/cmake/VandrelConfigVersion.cmake
  DESTINATION ${vandrel_config_dir})
