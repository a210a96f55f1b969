# vandrel_control_manifest(path): writes an activation manifest at `path`, a
# registry file that names the control library of its own folder and its
# class as the public header declares them. A container reads it where the
# registry does not name the class.
function(vandrel_control_manifest path)
  set(public_header ${CMAKE_SOURCE_DIR}/include/vandrel/Vandrel.h)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${public_header})
  file(READ ${public_header} public_header_text)
  foreach(name CLSID_UserControl1 DIID___UserControl1)
    if(NOT public_header_text MATCHES "${name} = com::MakeGuid\\(\"({[-0-9A-Fa-f]+})\"\\)")
      message(FATAL_ERROR "${public_header} declares no ${name} for the manifest")
    endif()
    set(${name} ${CMAKE_MATCH_1})
  endforeach()
  if(NOT public_header_text MATCHES "ProgId\\[\\] = \"([^\"]+)\"")
    message(FATAL_ERROR "${public_header} declares no ProgId for the manifest")
  endif()
  set(prog_id ${CMAKE_MATCH_1})
  file(GENERATE OUTPUT ${path} CONTENT "{
  \"classes\": [
    {
      \"progId\": \"${prog_id}\",
      \"classId\": \"${CLSID_UserControl1}\",
      \"eventInterface\": \"${DIID___UserControl1}\",
      \"library\": \"$<TARGET_FILE_NAME:vandrel_ocx>\"
    }
  ]
}
")
endfunction()
