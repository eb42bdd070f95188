# Registers a GoogleTest program with CTest as batches of its tests instead of
# one process per test. Starting one of these sanitized programs costs about
# as much as the median test itself (loading, relocating and registering a
# hundred megabytes of instrumented code, then the leak scan at exit), so one
# process per test spent more than half the test command's time starting
# processes.
#
# After each link the program lists its tests; they are packed in list order
# into batches whose expected time, from tests/test_times.txt (seconds and
# name per line, as scripts/test_times.sh writes it from a run), stays under
# RVQB_BATCH_SECONDS; a test expected to take longer runs alone. Each batch
# writes GoogleTest's XML report under gtest-xml/ in the build tree, so the
# test command can still list the slowest single tests.
#
# Each batch runs its tests in a shuffled order (--gtest_shuffle), so that a
# fault one order hides (state left behind by an earlier test) shows. The
# program prints the seed ("Randomizing tests' orders with a seed of N");
# GTEST_RANDOM_SEED=N in the environment, or --gtest_random_seed=N, replays
# that order.
set(RVQB_BATCH_SECONDS 6 CACHE STRING "Expected seconds of work in one CTest batch of GoogleTest tests")
set(RVQB_BATCH_TESTS 40 CACHE STRING "Most tests in one CTest batch")
set(RVQB_GTEST_BATCH_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/gtest_batches_write.cmake)

function(rvqb_add_gtest_batches target)
  cmake_parse_arguments(arg "" "WORKING_DIRECTORY" "ENVIRONMENT" ${ARGN})
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  # A list would reach the script with its separators escaped.
  string(REPLACE ";" "|" environment "${arg_ENVIRONMENT}")
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_batches.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_batches_include.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS ${ctest_file}
    COMMAND ${CMAKE_COMMAND}
            -D "EXE=$<TARGET_FILE:${target}>"
            -D "TARGET=${target}"
            -D "OUT=${ctest_file}"
            -D "TIMES=${CMAKE_SOURCE_DIR}/tests/test_times.txt"
            -D "XML_DIR=${CMAKE_BINARY_DIR}/gtest-xml"
            -D "WORKDIR=${arg_WORKING_DIRECTORY}"
            -D "ENVIRONMENT=${environment}"
            -D "BUDGET=${RVQB_BATCH_SECONDS}"
            -D "MAX_TESTS=${RVQB_BATCH_TESTS}"
            -P ${RVQB_GTEST_BATCH_SCRIPT}
    VERBATIM)
  # New times repack the batches.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/tests/test_times.txt)
  file(WRITE ${include_file}
    "if(EXISTS \"${ctest_file}\")\n"
    "  include(\"${ctest_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
