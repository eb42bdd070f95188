# Writes OUT with the #include lines of the entry table's source: the engine
# declarations of every slot operation, for the header generator and its check.
file(STRINGS "${ENTRY_TABLE}" lines REGEX "^#include \"")
list(FILTER lines EXCLUDE REGEX "\"api/slots.def\"")
list(JOIN lines "\n" text)
set(text "// Generated from ${ENTRY_TABLE}: do not edit.\n${text}\n")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUT}" "${text}")
