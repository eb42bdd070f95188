// Helpers of the CJK tagger tests, fuzz target and benchmark: members built
// from small word lists (a segmentation analyzer, byte automata, tokenizers),
// tagger records assembled from them, and stream round trips.
#pragma once
#include <stdint.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "at_l13_words.h"
#include "cjk/cjk_tagger/cjk_tagger.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "morphology/mdic/mdic.h"
#include "morphology/analyzers/mdic_o_test_util.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"
#include "stream_bytes.h"

namespace cjk_test {

// A byte automaton over words (value per word), as an FSO.
inline fsobject* words_automaton(const std::map<std::string, uint32_t>& words) {
  at_l13* a = init_at_l13(16);
  add_state_atl13(a);
  for (const auto& [w, v] : words) add_word_at_l13(a, w, v);
  return fso_from_at_l13(a);
}

// The analyzer of the tests (type 5 unless told): cats (N) or cat/s (N/PL),
// dog (N or VB), run (VB), ran (run, VB.past), running (AJ), runs (runs N or
// runner VB), the rest unknown.
inline mdic_test::seg_spec analyzer_spec(uint32_t type = 5) {
  mdic_test::seg_spec s;
  s.type = type;
  s.lexicon = {{"cat", 1}, {"cats", 2}, {"s", 3}, {"dog", 4}, {"run", 5}, {"running", 6}, {"ran", 7}, {"runs", 8}};
  s.readings = {{{"cat", "N"}},  {{"cats", "N"}},       {{"s", "PL"}},        {{"dog", "N"}, {"dog", "VB"}},
                {{"run", "VB"}}, {{"running", "AJ"}}, {{"run", "VB.past"}}, {{"runs", "N"}, {"runner", "VB"}}};
  s.morphotactics = {{"N/", 1}, {"VB/", 1}, {"N/PL/", 1}, {"AJ/", 1}, {"VB.past/", 1}};
  return s;
}

// A dictionary that holds only the analyzer of spec.
inline mdic* analyzer_mdic(const mdic_test::seg_spec& spec) {
  mdic_analyzer* a = mdic_test::read_analyzer(mdic_test::seg_body(spec).bytes);
  if (!a) return nullptr;
  mdic* d = new_mdic();
  d->analyzer_flag = 1;
  d->analyzer = a;
  return d;
}

// Word tokens: runs of letters, digits and bytes of 128 or more.
inline tokenizer_o* word_tokenizer() { return new_charset_from_str_tokenizer_o("[A-Za-z0-9]"); }

// Sentences end before each '.'.
inline sentence_tkzo* sentence_splitter() { return build_from_config_str_sentence_tkzo(".", nullptr); }

inline d_strings* list_of(const std::vector<std::string>& texts) {
  d_strings* l = new_d_strings(4);
  for (const auto& t : texts) append_d_strings(l, t.c_str());
  return l;
}

// Members of a tagger, handed to the record (which then releases them).
struct parts {
  std::map<std::string, uint32_t> grammar;     // over the token lattice
  std::map<std::string, uint32_t> chunks;      // over the tag string
  std::map<std::string, uint32_t> entries;     // variants 1, 2 (value: info index + 1)
  std::vector<std::string> info;
  std::map<std::string, uint32_t> exclusions;  // variant 2
  bool with_chunks = true;
  bool with_exclusions = false;
  int32_t method = 1;
  uint32_t analyzer_type = 5;
};

template <class T>
T* record(uint32_t variant) {
  T* t = (T*)alloc_zeroed_mem(sizeof(T));
  t->variant = variant;
  t->ref_count = 1;
  return t;
}

// A tagger of variant 0-7 (9 for a word outside the range) with count 1.
inline cjk_tagger* make_tagger(uint32_t variant, const parts& p = parts()) {
  switch (variant) {
    case 1: {
      auto* t = record<cjk_tagger_v1>(1);
      t->dic = analyzer_mdic(analyzer_spec(p.analyzer_type));
      t->tokenizer = word_tokenizer();
      t->entries = words_automaton(p.entries);
      t->info = list_of(p.info);
      return (cjk_tagger*)t;
    }
    case 2: {
      auto* t = record<cjk_tagger_v2>(2);
      t->dic = analyzer_mdic(analyzer_spec(p.analyzer_type));
      t->tokenizer = word_tokenizer();
      t->entries = words_automaton(p.entries);
      t->info = list_of(p.info);
      if (p.with_chunks) t->chunks = words_automaton(p.chunks);
      if (p.with_exclusions) t->exclusions = words_automaton(p.exclusions);
      return (cjk_tagger*)t;
    }
    case 3: {
      auto* t = record<cjk_tagger_v3>(3);
      t->dic = analyzer_mdic(analyzer_spec(p.analyzer_type));
      t->tokenizer = word_tokenizer();
      t->sentences = sentence_splitter();
      t->chunks = words_automaton(p.chunks);
      return (cjk_tagger*)t;
    }
    case 4: {
      auto* t = record<cjk_tagger_v4>(4);
      t->dic = analyzer_mdic(analyzer_spec(p.analyzer_type));
      t->tokenizer = word_tokenizer();
      t->sentences = sentence_splitter();
      t->grammar = words_automaton(p.grammar);
      t->chunks = words_automaton(p.chunks);
      t->method = p.method;
      return (cjk_tagger*)t;
    }
    case 5:
    case 6: {
      auto* t = record<cjk_tagger_v5>(variant);
      t->dic = analyzer_mdic(analyzer_spec(p.analyzer_type));
      t->tokenizer = word_tokenizer();
      t->sentences = sentence_splitter();
      t->grammar = words_automaton(p.grammar);
      t->chunks = words_automaton(p.chunks);
      return (cjk_tagger*)t;
    }
    case 7: {
      auto* t = record<cjk_tagger_v7>(7);
      t->tokenizer = word_tokenizer();
      return (cjk_tagger*)t;
    }
    default: {
      auto* t = record<cjk_tagger_v0>(variant);
      t->dic = analyzer_mdic(analyzer_spec(p.analyzer_type));
      t->tokenizer = word_tokenizer();
      t->sentences = sentence_splitter();
      t->patterns = words_automaton(p.grammar);
      return (cjk_tagger*)t;
    }
  }
}

// What write_cjk_tagger puts into a fresh stream.
inline std::vector<uint8_t> tagger_bytes(cjk_tagger* t) {
  return bytes_written([&](FILE* f) { write_cjk_tagger(f, t); });
}

inline cjk_tagger* read_tagger(const std::vector<uint8_t>& bytes) {
  FILE* f = stream_with(bytes);
  cjk_tagger* t = read_cjk_tagger(f);
  close_file_cookies(f);
  return t;
}

// A tagging result read back as (start, end, tag, root, word) rows.
struct item {
  uint32_t start, end;
  std::string tag, root, word;
  bool operator==(const item& o) const {
    return start == o.start && end == o.end && tag == o.tag && root == o.root && word == o.word;
  }
};

inline std::vector<item> items_of(const void* r) {
  std::vector<item> out;
  for (uint32_t i = 0; i < get_count_cjk_tagger_result(r); i++)
    out.push_back({get_start_cjk_tagger_result(r, i), get_end_cjk_tagger_result(r, i),
                   get_tag_cjk_tagger_result(r, i), get_root_cjk_tagger_result(r, i),
                   get_word_cjk_tagger_result(r, i)});
  return out;
}

}  // namespace cjk_test
