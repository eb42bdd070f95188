# The language model tool rvqb_langmodel: makes the language and encoding
# identifier's model file from texts rendered by scripts/language_corpus.sh
# (installed beside the tool's data as share/rvqb/language_corpus.sh).
add_executable(rvqb_langmodel ${CMAKE_SOURCE_DIR}/tools/langmodel/langmodel.cpp)
target_link_libraries(rvqb_langmodel PRIVATE rvqb_engine)
target_compile_definitions(rvqb_langmodel PRIVATE _GNU_SOURCE)
install(TARGETS rvqb_langmodel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${CMAKE_SOURCE_DIR}/scripts/language_corpus.sh DESTINATION ${CMAKE_INSTALL_DATADIR}/rvqb)

if(RVQB_TESTS)
  # The README's path: texts of a few languages rendered, a model made from
  # them, a few texts identified with rvqb_tool. Skipped when groff or
  # msgunfmt is missing.
  add_test(NAME rvqb_langmodel_worked_path
           COMMAND sh ${CMAKE_SOURCE_DIR}/tests/langmodel/worked_path.sh ${CMAKE_SOURCE_DIR}
                   $<TARGET_FILE:rvqb_langmodel> $<TARGET_FILE:rvqb_tool>)
  set_tests_properties(rvqb_langmodel_worked_path PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77
    ENVIRONMENT "ASAN_OPTIONS=detect_odr_violation=0:detect_leaks=1")
endif()
