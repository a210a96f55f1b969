# cmake -DSOURCE_DIR=... -P check_layers.cmake
#
# The folder include graph follows the layers, bottom first: a source file
# may include headers of its own folder and of folders earlier in this list,
# never later ones. An ordered list admits no cycle, so this also proves the
# graph acyclic. The build enforces the same through include roots; this
# check names the offending line.

set(layers
  framework
  framework/com
  include/vandrel
  dsp
  audio
  state
  response
  view
  editing
  control
  hosts/core
  hosts/null
  hosts/cli
  hosts/qt
  hosts/x11
  plugins/lv2
  web
  fuzz
)

# The layer a path belongs to: the longest folder of the list it lies in.
function(layer_of path result)
  set(found "")
  set(found_length 0)
  foreach(layer ${layers})
    string(LENGTH "${layer}" length)
    string(FIND "${path}" "${layer}/" position)
    if(position EQUAL 0 AND length GREATER found_length)
      set(found ${layer})
      set(found_length ${length})
    endif()
  endforeach()
  set(${result} "${found}" PARENT_SCOPE)
endfunction()

set(failures "")
foreach(layer ${layers})
  list(FIND layers ${layer} rank)
  file(GLOB sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp
    ${SOURCE_DIR}/${layer}/*/*.h ${SOURCE_DIR}/${layer}/*/*.cpp)
  foreach(source ${sources})
    layer_of(${source} own)
    if(NOT own STREQUAL layer)
      continue()
    endif()
    file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^#include \"")
    foreach(line ${includes})
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
      if(EXISTS ${SOURCE_DIR}/include/${header})
        set(header include/${header})
      endif()
      layer_of(${header} target)
      if(target STREQUAL "")
        continue()
      endif()
      list(FIND layers ${target} target_rank)
      if(target_rank GREATER rank)
        string(APPEND failures "${source} includes ${header}: ${layer} lies below ${target}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Includes against the layers:\n${failures}")
endif()
message(STATUS "The folder include graph follows the layers")
