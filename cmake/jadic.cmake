# The Japanese dictionary tool rvqb_jadic: makes a Japanese tokenizer file from
# the IPA dictionary's CSV sources (mecab-ipadic), with the converter script
# installed beside the tool's data.
include(GNUInstallDirs)
add_executable(rvqb_jadic ${CMAKE_SOURCE_DIR}/tools/jadic/jadic.cpp)
target_link_libraries(rvqb_jadic PRIVATE rvqb_engine)
target_compile_definitions(rvqb_jadic PRIVATE _GNU_SOURCE
  RVQB_JADIC_SCRIPT="${CMAKE_INSTALL_FULL_DATADIR}/rvqb/ipadic_sources.py"
  RVQB_JADIC_SOURCE_SCRIPT="${CMAKE_SOURCE_DIR}/tools/jadic/ipadic_sources.py")
install(TARGETS rvqb_jadic RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${CMAKE_SOURCE_DIR}/tools/jadic/ipadic_sources.py DESTINATION ${CMAKE_INSTALL_DATADIR}/rvqb)
