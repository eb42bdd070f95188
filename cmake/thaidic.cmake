# The Thai dictionary tool rvqb_thaidic: makes a Thai tokenizer file from a
# word list or from a libdatrie trie such as libthai-data's thbrk.tri.
find_package(PkgConfig REQUIRED)
pkg_check_modules(DATRIE REQUIRED IMPORTED_TARGET datrie-0.2)
add_executable(rvqb_thaidic ${CMAKE_SOURCE_DIR}/tools/thaidic/thaidic.cpp)
target_link_libraries(rvqb_thaidic PRIVATE rvqb_engine PkgConfig::DATRIE)
install(TARGETS rvqb_thaidic RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
