# The host developer's kit: the public header include/rvqb/rvqb.h, generated
# from the slot list and the engine's declarations, and its checks.
set(RVQB_DEVKIT_DIR ${CMAKE_SOURCE_DIR}/tools/devkit)
set(RVQB_GEN_DIR ${CMAKE_BINARY_DIR}/devkit)
set(RVQB_PUBLIC_INCLUDE_DIR ${CMAKE_BINARY_DIR}/include)
set(RVQB_PUBLIC_HEADER ${RVQB_PUBLIC_INCLUDE_DIR}/rvqb/rvqb.h)
file(MAKE_DIRECTORY ${RVQB_GEN_DIR} ${RVQB_PUBLIC_INCLUDE_DIR}/rvqb)

# The engine headers that declare the slot operations: the includes of the
# entry table's source, kept in step with it at build time.
add_custom_command(
  OUTPUT ${RVQB_GEN_DIR}/slot_decls.inc
  COMMAND ${CMAKE_COMMAND} -DENTRY_TABLE=${CMAKE_SOURCE_DIR}/src/api/entry_table.cpp
          -DOUT=${RVQB_GEN_DIR}/slot_decls.inc -P ${RVQB_DEVKIT_DIR}/slot_decls.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/src/api/entry_table.cpp ${RVQB_DEVKIT_DIR}/slot_decls.cmake
  COMMENT "Listing the slot operations' declarations")

# Engine headers only: everything a slot declaration needs to compile, nothing linked.
function(rvqb_devkit_engine_headers target)
  target_include_directories(${target} PRIVATE ${RVQB_GEN_DIR} ${CMAKE_SOURCE_DIR}/src ${LBFGS_INCLUDE_DIR}
    $<TARGET_PROPERTY:LibXml2::LibXml2,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:OpenSSL::SSL,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:PkgConfig::PCRE2,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:ZLIB::ZLIB,INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(${target} PRIVATE _GNU_SOURCE)
endfunction()

# The generator reads the slot list and the engine headers as text: a small
# program of its own, built in seconds; it lists every file it read in a
# depfile, so that any change to a declaration regenerates the header.
add_executable(rvqb_gen_header ${RVQB_DEVKIT_DIR}/gen_header.cpp)
# A build tool: optimized and without the sanitizers, whatever the build type.
target_compile_options(rvqb_gen_header PRIVATE -O1 -fno-sanitize=all)
target_link_options(rvqb_gen_header PRIVATE -fno-sanitize=all)
set(RVQB_GEN_HEADER_ARGS ${CMAKE_SOURCE_DIR}/src ${RVQB_DEVKIT_DIR}/prologue.h ${RVQB_DEVKIT_DIR}/constants.list)
add_custom_command(
  OUTPUT ${RVQB_PUBLIC_HEADER} ${RVQB_GEN_DIR}/published_constants.inc
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:rvqb_gen_header> ${RVQB_GEN_HEADER_ARGS} ${RVQB_PUBLIC_HEADER}
          ${RVQB_GEN_DIR}/published_constants.inc ${RVQB_GEN_DIR}/rvqb.h.d
  DEPENDS rvqb_gen_header ${RVQB_DEVKIT_DIR}/prologue.h ${RVQB_DEVKIT_DIR}/constants.list
          ${CMAKE_SOURCE_DIR}/src/api/slots.def ${CMAKE_SOURCE_DIR}/src/api/entry_table.cpp
  DEPFILE ${RVQB_GEN_DIR}/rvqb.h.d
  COMMENT "Generating include/rvqb/rvqb.h")
add_custom_target(rvqb_public_header ALL DEPENDS ${RVQB_PUBLIC_HEADER})

# Every typedef of the published header (the one kept in the source tree)
# against the engine's declaration: a changed signature fails the build.
add_executable(rvqb_header_check ${RVQB_DEVKIT_DIR}/header_check.cpp ${RVQB_GEN_DIR}/slot_decls.inc
               ${RVQB_GEN_DIR}/published_constants.inc)
rvqb_devkit_engine_headers(rvqb_header_check)
target_include_directories(rvqb_header_check PRIVATE ${CMAKE_SOURCE_DIR}/include)
add_dependencies(rvqb_header_check rvqb_public_header)
target_compile_options(rvqb_header_check PRIVATE -Wno-attributes -Wno-ignored-attributes)

if(RVQB_TESTS)
  # The header from C99 and from C++, both pedantic, in one program.
  add_executable(rvqb_header_compile ${RVQB_DEVKIT_DIR}/header_compile.c ${RVQB_DEVKIT_DIR}/header_compile.cpp)
  set_target_properties(rvqb_header_compile PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
  target_include_directories(rvqb_header_compile PRIVATE ${RVQB_PUBLIC_INCLUDE_DIR})
  target_compile_options(rvqb_header_compile PRIVATE -Wpedantic -Werror)
  add_dependencies(rvqb_header_compile rvqb_public_header rvqb_header_check)
  add_test(NAME rvqb_header_compile COMMAND rvqb_header_compile)
  # Every C and C++ standard a host may compile with, pedantic, warnings as errors.
  add_test(NAME rvqb_header_standards
           COMMAND sh -c "set -e
             for std in c89 c99 c11 c17 gnu89 gnu11; do
               '${CMAKE_C_COMPILER}' -std=$std -Wall -Wextra -pedantic -Werror -fsyntax-only -I'${RVQB_PUBLIC_INCLUDE_DIR}' '${RVQB_DEVKIT_DIR}/header_compile.c'
             done
             for std in c++11 c++14 c++17 c++20 gnu++11; do
               '${CMAKE_CXX_COMPILER}' -std=$std -Wall -Wextra -pedantic -Werror -fsyntax-only -I'${RVQB_PUBLIC_INCLUDE_DIR}' '${RVQB_DEVKIT_DIR}/header_compile.cpp'
             done")
  # The listings of the docs pages are lines of the examples they name.
  add_test(NAME docs_listings COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/install/docs_listings.py ${CMAKE_SOURCE_DIR})
  # Every operation is published with the comment of its declaration: a new
  # operation comes with its one-line comment.
  add_test(NAME rvqb_header_documented
           COMMAND $<TARGET_FILE:rvqb_gen_header> -strict ${RVQB_GEN_HEADER_ARGS} ${RVQB_GEN_DIR}/documented_check.h)
  # Every published comment describes its own operation in words that stand
  # alone in the header: none says "above", "below", "the same", "same as" or
  # "as NAME", none names an operation the header does not publish, and no two
  # operations share one comment. tools/devkit/comments_pending.list holds the
  # faults still waiting for their rewrite; any other fails.
  add_test(NAME rvqb_header_comments
           COMMAND $<TARGET_FILE:rvqb_gen_header> -comments=${RVQB_DEVKIT_DIR}/comments_pending.list
                   ${RVQB_GEN_HEADER_ARGS} ${RVQB_GEN_DIR}/comments_check.h)
  # The published header is the one the build generates: a new or changed slot
  # is published by regenerating it, never by hand.
  add_test(NAME rvqb_header_current
           COMMAND sh -c "cmp -s '${CMAKE_SOURCE_DIR}/include/rvqb/rvqb.h' '${RVQB_PUBLIC_HEADER}' ||
             { diff -u '${CMAKE_SOURCE_DIR}/include/rvqb/rvqb.h' '${RVQB_PUBLIC_HEADER}' | head -40;
               echo 'include/rvqb/rvqb.h is not the generated header: run tools/devkit/update_header.sh'; exit 1; }")
endif()

if(RVQB_TESTS)
  # The host program's usage: asked for, it goes to stdout; an unknown option is
  # a usage error (exit 2), never taken for a library path.
  add_test(NAME rvqb_tool_usage
           COMMAND sh -c "set -e
             for o in --help -h; do '$<TARGET_FILE:rvqb_tool>' $o | grep -q '^usage: rvqb_tool'; done
             for o in --version -x --; do
               st=0; '$<TARGET_FILE:rvqb_tool>' $o >out.txt 2>err.txt || st=$?
               test $st -eq 2; test ! -s out.txt; grep -q \"unknown option $o\" err.txt
             done")
  set_tests_properties(rvqb_tool_usage PROPERTIES WORKING_DIRECTORY ${RVQB_GEN_DIR}
    ENVIRONMENT "ASAN_OPTIONS=detect_odr_violation=0:detect_leaks=0")
endif()

# ---- Install: the library with its interface major as SONAME, the header,
# rvqb.pc and the CMake package (find_package(rvqb) gives rvqb::rvqb).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
set(RVQB_DEVKIT_VERSION 5.1.1)
set_target_properties(rvqb PROPERTIES VERSION ${RVQB_DEVKIT_VERSION} SOVERSION 5)
target_include_directories(rvqb INTERFACE $<BUILD_INTERFACE:${RVQB_PUBLIC_INCLUDE_DIR}>
                                          $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
install(TARGETS rvqb EXPORT rvqbTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${RVQB_PUBLIC_HEADER} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/rvqb)
file(RELATIVE_PATH RVQB_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${RVQB_DEVKIT_DIR}/rvqb.pc.in ${RVQB_GEN_DIR}/rvqb.pc @ONLY)
install(FILES ${RVQB_GEN_DIR}/rvqb.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(RVQB_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/rvqb)
install(EXPORT rvqbTargets NAMESPACE rvqb:: DESTINATION ${RVQB_CMAKE_DIR})
configure_package_config_file(${RVQB_DEVKIT_DIR}/rvqbConfig.cmake.in ${RVQB_GEN_DIR}/rvqbConfig.cmake
                              INSTALL_DESTINATION ${RVQB_CMAKE_DIR})
write_basic_package_version_file(${RVQB_GEN_DIR}/rvqbConfigVersion.cmake VERSION ${RVQB_DEVKIT_VERSION}
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${RVQB_GEN_DIR}/rvqbConfig.cmake ${RVQB_GEN_DIR}/rvqbConfigVersion.cmake DESTINATION ${RVQB_CMAKE_DIR})

# The host program, with the categorization sample it runs; installed, it
# finds the library and the sample from its own place (PREFIX/bin).
set(RVQB_SAMPLE_DEST ${CMAKE_INSTALL_DATADIR}/rvqb/categorize)
target_include_directories(rvqb_tool PRIVATE ${RVQB_PUBLIC_INCLUDE_DIR})
add_dependencies(rvqb_tool rvqb_public_header)
target_compile_definitions(rvqb_tool PRIVATE RVQB_INSTALL_LIBRARY="${CMAKE_INSTALL_LIBDIR}/librvqb.so.5"
                                            RVQB_INSTALL_SAMPLE="${RVQB_SAMPLE_DEST}")
install(TARGETS rvqb_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/tests/data/categorize/ DESTINATION ${RVQB_SAMPLE_DEST})
# The examples (with host_table.h and the data they are run on) and the
# documentation, under PREFIX/share/doc/rvqb.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        FILES_MATCHING PATTERN "*.c" PATTERN "*.h" PATTERN "*.txt")
install(DIRECTORY ${CMAKE_SOURCE_DIR}/tests/data/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/data)
# The question-search sample index-requests.md builds an index from.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/tests/data/index/qa/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/data/qa)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(RVQB_TESTS)
  # Install into a temporary prefix and build an outside program with
  # pkg-config and with find_package; a sanitized library needs its runtime.
  set(RVQB_OUTSIDE_FLAGS "")
  if(RVQB_SANITIZE)
    set(RVQB_OUTSIDE_FLAGS "-fsanitize=address,undefined")
  endif()
  add_test(NAME rvqb_install
           COMMAND sh ${CMAKE_SOURCE_DIR}/tests/install/install_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}
                   ${CMAKE_C_COMPILER} "${RVQB_OUTSIDE_FLAGS}")
  set_tests_properties(rvqb_install PROPERTIES TIMEOUT 300
    ENVIRONMENT "ASAN_OPTIONS=detect_odr_violation=0:detect_leaks=0")
endif()

# ---- Examples: small hosts over the installed interface alone, run by CTest.
if(RVQB_TESTS)
  foreach(example categorize tokenize rules search sentiment fetch crawl html_text)
    add_executable(example_${example} ${CMAKE_SOURCE_DIR}/examples/${example}.c)
    set_target_properties(example_${example} PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
    target_compile_definitions(example_${example} PRIVATE _POSIX_C_SOURCE=200809L)
    target_link_libraries(example_${example} PRIVATE rvqb)
    add_dependencies(example_${example} rvqb_public_header)
  endforeach()
  add_test(NAME example_categorize
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/data/categorize
           COMMAND sh -c "'$<TARGET_FILE:example_categorize>' rules docs/1-match-report.txt docs/2-weather.html docs/3-recipe.xml docs/4-nothing.txt | diff -u expected.txt -")
  set_tests_properties(example_categorize PROPERTIES TIMEOUT 300
    ENVIRONMENT "ASAN_OPTIONS=detect_odr_violation=0:detect_leaks=1")
  # Concepts and a fact found by rule lines; a text with none prints its line alone.
  add_test(NAME example_rules
           COMMAND sh -c "'$<TARGET_FILE:example_rules>' '${CMAKE_SOURCE_DIR}/tests/data/examples/rules.txt' 'hello John and John met Mary' 'nothing here' | diff -u '${CMAKE_SOURCE_DIR}/tests/data/examples/rules_expected.txt' -")
  set_tests_properties(example_rules PROPERTIES TIMEOUT 120
    ENVIRONMENT "ASAN_OPTIONS=detect_odr_violation=0:detect_leaks=1")
endif()
if(RVQB_TESTS)
  # The README's worked path: a page fetched, a small site crawled, on loopback.
  add_test(NAME example_fetch_and_crawl
           COMMAND sh ${CMAKE_SOURCE_DIR}/tests/data/examples/site_test.sh $<TARGET_FILE:example_fetch>
                   $<TARGET_FILE:example_crawl>)
  set_tests_properties(example_fetch_and_crawl PROPERTIES TIMEOUT 120
    ENVIRONMENT "ASAN_OPTIONS=detect_odr_violation=0:detect_leaks=1")
  # Three files indexed, two of them found, the index deleted after; the index
  # build adds nothing to standard output.
  add_test(NAME example_search
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/data/examples/search
           COMMAND sh -c "'$<TARGET_FILE:example_search>' rain match.txt recipe.txt weather.txt | diff -u ../search_expected.txt -")
  set_tests_properties(example_search PROPERTIES TIMEOUT 120
    ENVIRONMENT "ASAN_OPTIONS=detect_odr_violation=0:detect_leaks=1")
  # Keyword rules of each polarity; a text with rules of both sides.
  add_test(NAME example_sentiment
           COMMAND sh -c "'$<TARGET_FILE:example_sentiment>' 'a great phone' 'a bad battery and a broken screen' 'the box is okay' 'good but broken' | diff -u '${CMAKE_SOURCE_DIR}/tests/data/examples/sentiment_expected.txt' -")
  set_tests_properties(example_sentiment PROPERTIES TIMEOUT 120
    ENVIRONMENT "ASAN_OPTIONS=detect_odr_violation=0:detect_leaks=1")
  # Character references of an HTML page become UTF-8 characters.
  add_test(NAME example_html_text
           COMMAND sh -c "'$<TARGET_FILE:example_html_text>' '${CMAKE_SOURCE_DIR}/tests/data/examples/html/menu.html' | diff -u '${CMAKE_SOURCE_DIR}/tests/data/examples/html_text_expected.txt' -")
  set_tests_properties(example_html_text PROPERTIES TIMEOUT 120
    ENVIRONMENT "ASAN_OPTIONS=detect_odr_violation=0:detect_leaks=1")
  # Accented words stay whole; offsets count bytes.
  add_test(NAME example_tokenize
           COMMAND sh -c "'$<TARGET_FILE:example_tokenize>' 'Crème brûlée, naïve café 42.' | diff -u '${CMAKE_SOURCE_DIR}/tests/data/examples/tokenize.txt' -")
  set_tests_properties(example_tokenize PROPERTIES TIMEOUT 120
    ENVIRONMENT "ASAN_OPTIONS=detect_odr_violation=0:detect_leaks=1")
endif()
