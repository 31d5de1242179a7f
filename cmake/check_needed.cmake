# Checks the shared libraries BINARY names as NEEDED against the regular
# expression PATTERN: with EXPECT=absent none may match, with EXPECT=present
# one must (which also shows the check reads the list at all).
execute_process(COMMAND readelf -d ${BINARY} OUTPUT_VARIABLE dynamic RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "readelf -d ${BINARY} failed")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*" needed "${dynamic}")
set(matching "")
foreach(line IN LISTS needed)
  if(line MATCHES "${PATTERN}")
    list(APPEND matching "${line}")
  endif()
endforeach()
if(EXPECT STREQUAL "absent" AND matching)
  message(FATAL_ERROR "${BINARY} needs libraries it must not:\n${matching}")
elseif(EXPECT STREQUAL "present" AND NOT matching)
  message(FATAL_ERROR "${BINARY} needs none of ${PATTERN}:\n${needed}")
endif()
