# Run after a GoogleTest program links (see gtest_batches.cmake): lists its
# tests and writes the CTest file that runs them in batches.
# Inputs: EXE TARGET OUT TIMES XML_DIR WORKDIR ENVIRONMENT ("|" between
# variables) BUDGET MAX_TESTS.
cmake_minimum_required(VERSION 3.20)
string(REPLACE "|" ";" ENVIRONMENT "${ENVIRONMENT}")

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0:detect_odr_violation=0
          "${EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKDIR}"
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE status
  TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${status}):\n${listing}")
endif()

# Expected seconds per test, from the last measured run.
if(EXISTS "${TIMES}")
  file(STRINGS "${TIMES}" time_lines)
  foreach(line IN LISTS time_lines)
    if(line MATCHES "^([0-9.]+) (.+)$")
      string(MAKE_C_IDENTIFIER "${CMAKE_MATCH_2}" key)
      set("t_${key}" "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endif()

# Milliseconds, so the packing stays in integer arithmetic.
macro(expected_ms name out)
  string(MAKE_C_IDENTIFIER "${name}" _key)
  if(DEFINED "t_${_key}")
    set(_t "${t_${_key}}")
    if(_t MATCHES "^([0-9]+)\\.([0-9]*)$")
      string(SUBSTRING "${CMAKE_MATCH_2}000" 0 3 _frac)
      math(EXPR ${out} "${CMAKE_MATCH_1} * 1000 + 1${_frac} - 1000")
    else()
      math(EXPR ${out} "${_t} * 1000")
    endif()
  else()
    # A test not yet measured: most take well under a second.
    set(${out} 500)
  endif()
endmacro()

math(EXPR budget_ms "${BUDGET} * 1000")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
set(batch "")
set(batch_ms 0)
set(batch_count 0)
set(batch_suite "")
set(index 0)
set(script "")

macro(flush_batch)
  if(batch_count GREATER 0)
    math(EXPR index "${index} + 1")
    string(LENGTH "${index}" _len)
    if(_len EQUAL 1)
      set(_num "00${index}")
    elseif(_len EQUAL 2)
      set(_num "0${index}")
    else()
      set(_num "${index}")
    endif()
    string(REGEX REPLACE "[^A-Za-z0-9_]" "_" _hint "${batch_suite}")
    set(_name "${TARGET}.${_num}.${_hint}")
    string(JOIN ":" _filter ${batch})
    string(APPEND script
      "add_test([==[${_name}]==] [==[${EXE}]==] [==[--gtest_filter=${_filter}]==] [==[--gtest_shuffle]==] "
      "[==[--gtest_output=xml:${XML_DIR}/${TARGET}.${_num}.xml]==])\n"
      "set_tests_properties([==[${_name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==] TIMEOUT 300 "
      "ENVIRONMENT [==[${ENVIRONMENT}]==])\n")
    set(batch "")
    set(batch_ms 0)
    set(batch_count 0)
    set(batch_suite "")
  endif()
endmacro()

foreach(line IN LISTS lines)
  # Drop the "# TypeParam = ..." and "# GetParam() = ..." remarks.
  string(REGEX REPLACE " *#.*$" "" line "${line}")
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  +([^ ]+)$" AND NOT suite STREQUAL "")
    set(test "${CMAKE_MATCH_1}")
    set(name "${suite}.${test}")
    if(name MATCHES "(^|[./])DISABLED_")
      continue()
    endif()
    expected_ms("${name}" ms)
    math(EXPR total "${batch_ms} + ${ms}")
    if(batch_count GREATER 0 AND (total GREATER budget_ms OR batch_count GREATER_EQUAL MAX_TESTS))
      flush_batch()
    endif()
    if(batch_count EQUAL 0)
      set(batch_suite "${suite}")
    endif()
    list(APPEND batch "${name}")
    math(EXPR batch_ms "${batch_ms} + ${ms}")
    math(EXPR batch_count "${batch_count} + 1")
  endif()
endforeach()
flush_batch()

file(WRITE "${OUT}.tmp" "${script}")
file(RENAME "${OUT}.tmp" "${OUT}")
