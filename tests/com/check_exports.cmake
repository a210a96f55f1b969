# Lists the functions libvandrel_runtime.so defines for other modules and
# compares them with its API: internal symbols must stay hidden.
set(expected
  SysAllocString SysAllocStringLen SysFreeString SysStringByteLen SysStringLen
  VariantChangeType VariantChangeTypeEx VariantClear VariantCopy VariantCopyInd VariantInit)

execute_process(COMMAND nm -D --defined-only ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(exported)
foreach(line ${lines})
  if(line MATCHES "^[0-9a-f]+ [TWiDBRuV] (.+)$")
    set(name ${CMAKE_MATCH_1})
    # Toolchain and sanitizer entries are not ours.
    if(NOT name MATCHES "^(_init|_fini|__.*|_edata|_end|__bss_start)$")
      list(APPEND exported ${name})
    endif()
  endif()
endforeach()
list(SORT exported)
list(SORT expected)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "exported: ${exported}\nexpected: ${expected}")
endif()
message(STATUS "exports: ${exported}")
