# The speller tool rvqb_speller: makes a query speller (the files an index's
# -speller_config names) from a word list such as /usr/share/dict/words.
add_executable(rvqb_speller ${CMAKE_SOURCE_DIR}/tools/speller/speller.cpp)
target_link_libraries(rvqb_speller PRIVATE rvqb_engine)
target_compile_definitions(rvqb_speller PRIVATE _GNU_SOURCE)
install(TARGETS rvqb_speller RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(RVQB_TESTS)
  # The spelling page's worked example: a speller from /usr/share/dict/words,
  # a small index asked misspelled queries through it. Skipped without
  # wamerican.
  add_test(NAME rvqb_speller_worked_path
           COMMAND sh ${CMAKE_SOURCE_DIR}/tests/speller/worked_path.sh $<TARGET_FILE:rvqb_speller>
                   $<TARGET_FILE:rvqb_index> ${RVQB_INDEX_DEFAULTS_DIR})
  set_tests_properties(rvqb_speller_worked_path PROPERTIES TIMEOUT 60 SKIP_RETURN_CODE 77
    ENVIRONMENT "ASAN_OPTIONS=detect_odr_violation=0:detect_leaks=1")
endif()
