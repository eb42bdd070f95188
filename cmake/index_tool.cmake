# The index tool rvqb_index (builds, checks, merges, queries and serves text
# indexes; "rvqb_tool index" runs it) and the default files it is given: a
# tokenizer, a sentence tokenizer and a field configuration, made by the
# engine at build time and installed under share/rvqb/index.
add_executable(rvqb_index ${CMAKE_SOURCE_DIR}/host/index_tool.cpp ${CMAKE_SOURCE_DIR}/host/index_serve.cpp)
target_link_libraries(rvqb_index PRIVATE rvqb_engine rvqb_host)
target_compile_definitions(rvqb_index PRIVATE _GNU_SOURCE)
# The server loop is shared with "rvqb_tool serve".
target_sources(rvqb_tool PRIVATE ${CMAKE_SOURCE_DIR}/host/index_serve.cpp)
add_dependencies(rvqb_tool rvqb_index)

set(RVQB_INDEX_DEFAULTS_DIR ${CMAKE_BINARY_DIR}/index)
set(RVQB_INDEX_DEFAULTS ${RVQB_INDEX_DEFAULTS_DIR}/default.tkzo ${RVQB_INDEX_DEFAULTS_DIR}/default.sent_tkzo
                        ${RVQB_INDEX_DEFAULTS_DIR}/body.fields)
add_custom_command(
  OUTPUT ${RVQB_INDEX_DEFAULTS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${RVQB_INDEX_DEFAULTS_DIR}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:rvqb_index> --write-defaults
          ${RVQB_INDEX_DEFAULTS_DIR}
  DEPENDS rvqb_index
  COMMENT "Writing the index tool's default tokenizer and field files")
add_custom_target(rvqb_index_defaults ALL DEPENDS ${RVQB_INDEX_DEFAULTS})
add_dependencies(rvqb_tool rvqb_index_defaults)

install(TARGETS rvqb_index RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${RVQB_INDEX_DEFAULTS} DESTINATION ${CMAKE_INSTALL_DATADIR}/rvqb/index)

if(RVQB_TESTS)
  # The README's worked path on a small generated corpus: build, query,
  # members and a front server, the JSON search.
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_FOUND)
    add_test(NAME rvqb_index_worked_path
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/index/worked_path.py
                     $<TARGET_FILE:rvqb_index> ${RVQB_INDEX_DEFAULTS_DIR} $<TARGET_FILE:rvqb_tool>)
    set_tests_properties(rvqb_index_worked_path PROPERTIES TIMEOUT 300
      ENVIRONMENT "ASAN_OPTIONS=detect_odr_violation=0:detect_leaks=1")
  endif()
endif()
