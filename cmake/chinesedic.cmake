# The Chinese dictionary tool rvqb_chinesedic: makes a Chinese segmentation
# dictionary file from a word list such as jieba's dict.txt.
add_executable(rvqb_chinesedic ${CMAKE_SOURCE_DIR}/tools/chinesedic/chinesedic.cpp)
target_link_libraries(rvqb_chinesedic PRIVATE rvqb_engine)
target_compile_definitions(rvqb_chinesedic PRIVATE _GNU_SOURCE)
install(TARGETS rvqb_chinesedic RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
