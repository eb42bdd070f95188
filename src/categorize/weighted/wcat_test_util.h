// Weighted categorizers for the tests, the fuzz corpus and the
// allocation-failure sweep: the files a build reads, a sample weight file, and
// the rule-match result and engine records a run fills.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/array/array_2d.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "categorize/rule_match/mcat_context.h"
#include "categorize/rule_match/mcat_result.h"
#include "categorize/weighted/wcat.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/unicode_db/case_mapping.h"
#include "scratch_dir.h"

namespace wcat_test {

// Words of ASCII letters and digits, and of every byte above 127 (UTF-8 letters).
inline std::string word_charset() {
  std::string s = "[A-Za-z0-9";
  s += '\x80';
  s += '-';
  s += '\xff';
  return s + "]";
}

// Every ASCII capital with its lower-case letter.
inline std::string case_semantic_text() {
  std::string s = "CASE_STANDARD\n";
  for (char c = 'A'; c <= 'Z'; c++) s += std::string{c, (char)(c + 32), '\n'};
  return s + "\n";
}

// The two categories of the tests and a third without a reachable threshold
// in between: sports (2), zero (0), markets (3).
inline const char* SAMPLE_WEIGHTS =
    "__THRESHOLD,sports:2\r\n"
    "goal,a:5\n"
    "goal,a:1\n"  // replaces 5
    "match,a:1.5\n"
    "Stock,a:0.25\n"
    "\n"
    "__threshold,zero:0\n"
    "goal,a:4\n"
    "match,a:-2\n"
    "__threshold,markets:3\n"
    "NYSE_C,a:3\n"
    "stock_C,a:1\n"  // the key of Stock: one row
    "match,a:0\n";

// The files of one build in a scratch directory.
struct files {
  scratch_dir dir;
  std::string weights, tokenizer, cases, mapping;
  explicit files(const std::string& weight_text = SAMPLE_WEIGHTS) {
    weights = dir.write("weights.txt", weight_text);
    tokenizer = dir.file("words.tok");
    tokenizer_o* t = new_charset_from_str_tokenizer_o(word_charset().c_str());
    save_tokenizer_o(tokenizer.c_str(), t);
    free_tokenizer_o(t, 0);
    cases = dir.write("cases.txt", case_semantic_text());
  }
  // A case-mapping file lowering each (upper, lower) pair.
  std::string write_mapping(const std::vector<std::pair<uint16_t, uint16_t>>& pairs) {
    case_mapping* m = new_case_mapping();
    for (const auto& [upper, lower] : pairs) set_int_array(m->lower, upper, lower);
    mapping = dir.file("case.map");
    FILE* f = fopen(mapping.c_str(), "wb");
    write_uint32_stream(f, 1);
    write_uint32_stream(f, CASE_MAPPING_TAG);
    write_case_mapping(f, m);
    fclose(f);
    release_case_mapping(m, 0);
    return mapping;
  }
  wcat* build(bool with_mapping = false) {
    return build_wcat(weights.c_str(), tokenizer.c_str(), cases.c_str(), with_mapping ? mapping.c_str() : nullptr);
  }
};

// A rule-match result and an engine as the document matcher holds them.
inline mcat_result* new_result() { return new_mcat_result(); }
inline void free_result(mcat_result* r) { free_mcat_result(r, 0); }
inline mcat_engine* new_engine() {
  init_mcat();  // engines need the matching layers started; counted
  return new_mcat_engine();
}
inline void free_engine(mcat_engine* e) {
  free_mcat_engine(e, 0);
  release_mcat();
}

}  // namespace wcat_test
