# The folders are layers: framework/ at the bottom, then state/, response/,
# view/, editing/, control/, and the containers in hosts/ on top. No target
# sees the source root. vandrel_expose_headers() links each header of a
# folder into an include root of the target that owns the folder, so
# "view/grid.h" is found only by view's target and by whatever links it: an
# include that reaches up or sideways past the declared links fails to build.

# vandrel_expose_headers(target folder [RECURSE])
function(vandrel_expose_headers target folder)
  cmake_parse_arguments(ARG "RECURSE" "" "" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/include-roots/${target})
  if(ARG_RECURSE)
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/${folder} ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  else()
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/${folder} ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  endif()
  foreach(header ${headers})
    get_filename_component(directory ${root}/${folder}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${directory})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder}/${header} ${root}/${folder}/${header} SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE $<BUILD_INTERFACE:${root}>)
  else()
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
  endif()
endfunction()
