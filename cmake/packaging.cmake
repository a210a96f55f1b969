# What `cmake --install` puts in place for applications, as the exported
# targets of the package Vandrel:
#
#   find_package(Vandrel REQUIRED COMPONENTS Qt)
#   target_link_libraries(app PRIVATE Vandrel::Qt)
#
# Layout under the prefix:
#   lib/  libvandrel_runtime.so, libvandrel_qt.so*, Vandrel.ocx,
#         vandrel_qt.manifest.json (the widget creates Vandrel.ocx from here
#         when the registry does not name its class)
#   bin/  vandrel, vandrel-demo
#   include/vandrel/Vandrel.h, include/vandrel/framework/com/*.h,
#   include/vandrel/hosts/qt/vandrel_widget.h
#   lib/cmake/Vandrel/VandrelConfig.cmake, VandrelConfigVersion.cmake,
#   VandrelTargets*.cmake
#
# Headers are included as in the source tree ("framework/com/variant.h",
# "hosts/qt/vandrel_widget.h") and the public header as <vandrel/Vandrel.h>;
# the build tree's include roots are BUILD_INTERFACE only and stay behind.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(vandrel_config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Vandrel)
set(vandrel_include_dir ${CMAKE_INSTALL_INCLUDEDIR}/vandrel)

# Vandrel::Runtime: the runtime every module of a process shares, with the
# component-model headers a client compiles against and the public header.
set_target_properties(vandrel_runtime PROPERTIES EXPORT_NAME Runtime)
target_include_directories(vandrel_runtime INTERFACE
  $<INSTALL_INTERFACE:${vandrel_include_dir}>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_compile_features(vandrel_runtime INTERFACE cxx_std_20)
install(TARGETS vandrel_runtime EXPORT VandrelTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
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
  DESTINATION ${vandrel_include_dir}/framework/com)
# Dsp.h: the equalizer description VandrelWidget::equalizer() returns.
install(FILES include/vandrel/Vandrel.h include/vandrel/Members.h include/vandrel/Model.h include/vandrel/EdgeAlignments.h include/vandrel/Dsp.h DESTINATION ${vandrel_include_dir})

# Vandrel::Ocx: the control library, which `Vandrel::Cli register` registers.
# Installed binaries find the libraries beside them or in ../lib.
set_target_properties(vandrel_ocx PROPERTIES EXPORT_NAME Ocx INSTALL_RPATH "$ORIGIN")
install(TARGETS vandrel_ocx EXPORT VandrelTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

# Vandrel::Cli: the command-line container.
set_target_properties(vandrel PROPERTIES EXPORT_NAME Cli INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
install(TARGETS vandrel EXPORT VandrelTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Vandrel::Qt: the Qt Widgets container, and the demo beside it.
set(VANDREL_WITH_QT OFF)
if(TARGET vandrel_qt)
  set(VANDREL_WITH_QT ON)
  set_target_properties(vandrel_qt PROPERTIES EXPORT_NAME Qt)
  target_include_directories(vandrel_qt INTERFACE $<INSTALL_INTERFACE:${vandrel_include_dir}>)
  install(TARGETS vandrel_qt EXPORT VandrelTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES hosts/qt/vandrel_widget.h hosts/qt/vandrel_automation_widget.h DESTINATION ${vandrel_include_dir}/hosts/qt)
  install(FILES ${VANDREL_QT_MANIFEST_FILE} DESTINATION ${CMAKE_INSTALL_LIBDIR})
  set_target_properties(vandrel-demo PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  install(TARGETS vandrel-demo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(EXPORT VandrelTargets NAMESPACE Vandrel:: DESTINATION ${vandrel_config_dir})
configure_package_config_file(cmake/VandrelConfig.cmake.in
  ${CMAKE_BINARY_DIR}/cmake/VandrelConfig.cmake
  INSTALL_DESTINATION ${vandrel_config_dir}
  NO_SET_AND_CHECK_MACRO)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/cmake/VandrelConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_BINARY_DIR}/cmake/VandrelConfig.cmake
  ${CMAKE_BINARY_DIR}/cmake/VandrelConfigVersion.cmake
  DESTINATION ${vandrel_config_dir})
