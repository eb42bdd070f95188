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

# The host of the memory check: an index built, loaded and served through the
# entry table of the library it is given.
add_executable(rvqb_index_check_host EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/host/index_check_host.cpp
                                                       ${CMAKE_SOURCE_DIR}/host/index_serve.cpp)
target_link_libraries(rvqb_index_check_host PRIVATE rvqb_host)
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
    # Fixture indexes that each hold a way an index, a query or a server used
    # to answer wrongly or silently (wildcard caps, unions, member sets,
    # rebuilds under a server, half-sent lines, damaged files, refused
    # requests), every answer checked against the documents expected.
    foreach(trap wildcard_cap union_of_two member_set rebuild_under_server half_sent_lines damaged_files
                 refused_requests)
      add_test(NAME rvqb_index_traps_${trap}
               COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/index/index_traps.py
                       $<TARGET_FILE:rvqb_index> ${RVQB_INDEX_DEFAULTS_DIR} ${trap})
      set_tests_properties(rvqb_index_traps_${trap} PROPERTIES TIMEOUT 300
        ENVIRONMENT "ASAN_OPTIONS=detect_odr_violation=0:detect_leaks=1")
    endforeach()
    # The readers' and the default tokenizer's traps on a small fixture, and
    # the document list's files that give no document.
    add_test(NAME rvqb_index_reader_traps
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/index/reader_traps.py
                     $<TARGET_FILE:rvqb_index> ${RVQB_INDEX_DEFAULTS_DIR})
    set_tests_properties(rvqb_index_reader_traps PROPERTIES TIMEOUT 120
      ENVIRONMENT "ASAN_OPTIONS=detect_odr_violation=0:detect_leaks=1")
    # The index beside Xapian on a generated corpus and random queries
    # (skipped with a message without python3-xapian).
    add_test(NAME rvqb_index_xapian_diff
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/index/xapian_diff.py
                     $<TARGET_FILE:rvqb_index> ${RVQB_INDEX_DEFAULTS_DIR})
    set_tests_properties(rvqb_index_xapian_diff PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77
      ENVIRONMENT "ASAN_OPTIONS=detect_odr_violation=0:detect_leaks=1")
  endif()

  # The memory check under valgrind needs a library without the sanitizers:
  # a sanitized build makes one of its own (the library and the check's host
  # only) under plain/ when asked for (target rvqb_plain; the test command
  # asks). It is compiled without optimization, which halves that second
  # build of the engine; valgrind sees the same reads either way, as the
  # short-text hash's block loads are written as such. Without valgrind, or
  # without that build, the check is skipped with a message.
  find_program(RVQB_VALGRIND valgrind)
  if(NOT RVQB_VALGRIND)
    add_test(NAME rvqb_index_valgrind
             COMMAND sh -c "echo 'valgrind is not installed: the memory check is skipped (scripts/setup.sh installs it)'; exit 77")
  else()
    if(RVQB_SANITIZE)
      include(ExternalProject)
      ExternalProject_Add(rvqb_plain
        SOURCE_DIR ${CMAKE_SOURCE_DIR}
        BINARY_DIR ${CMAKE_BINARY_DIR}/plain
        CMAKE_ARGS -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRVQB_SANITIZE=OFF -DRVQB_TESTS=OFF
        BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target rvqb rvqb_index_check_host
        INSTALL_COMMAND ""
        BUILD_ALWAYS ON
        USES_TERMINAL_BUILD ON
        EXCLUDE_FROM_ALL TRUE)
      set(RVQB_CHECK_DIR ${CMAKE_BINARY_DIR}/plain)
    else()
      add_custom_target(rvqb_plain ALL DEPENDS rvqb rvqb_index_check_host)
      set(RVQB_CHECK_DIR ${CMAKE_BINARY_DIR})
    endif()
    add_test(NAME rvqb_index_valgrind
             COMMAND sh -c "if [ ! -x '${RVQB_CHECK_DIR}/rvqb_index_check_host' ]; then
                 echo 'the unsanitized library for the memory check is not built: cmake --build ${CMAKE_BINARY_DIR} --target rvqb_plain'; exit 77; fi
               d=\$(mktemp -d) && trap 'rm -rf \"\$d\"' EXIT &&
               '${RVQB_VALGRIND}' -q --error-exitcode=1 --leak-check=no '${RVQB_CHECK_DIR}/rvqb_index_check_host' '${RVQB_CHECK_DIR}/librvqb.so' \"\$d\"")
  endif()
  set_tests_properties(rvqb_index_valgrind PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
endif()
