// Small hand-made rule sets for the tests of the matching work objects: only
// the tables that occurrences, the match result and the requested-rule list
// read are filled.
#pragma once
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "memory/mem/mem.h"
#include "categorize/rule_match/mcatrules.h"

struct test_rules_spec {
  std::vector<uint32_t> term_rules;                 // rule of each term
  std::vector<uint32_t> active;                     // empty: every term active
  uint32_t rule_count = 0;
  std::vector<uint32_t> macro_levels;               // empty: one level
  std::vector<std::vector<uint32_t>> dependencies;  // per rule, empty: no table
  std::vector<uint8_t> marks;                       // empty: every term marked
  std::vector<uint32_t> metadata;                   // empty: no table
  std::vector<std::string> texts;                   // per term, "" for none; empty: no table
  std::vector<uint32_t> trailers;                   // empty: no table
  std::vector<uint32_t> concept_flags;              // empty: no table
};

template <class T>
inline T* test_rules_copy(const std::vector<T>& v) {
  T* a = (T*)alloc_zeroed_mem(v.size() * sizeof(T) + 8);
  if (!v.empty()) memcpy(a, v.data(), v.size() * sizeof(T));
  return a;
}

// A rule set holding the tables s describes; free with free_mcatrules(r, 0).
inline mcatrules* make_test_rules(const test_rules_spec& s) {
  mcatrules* r = new_mcatrules();
  uint32_t e = (uint32_t)s.term_rules.size();
  r->term_count = e;
  r->term_rules = test_rules_copy(s.term_rules);
  r->term_active = test_rules_copy(s.active.empty() ? std::vector<uint32_t>(e, 1) : s.active);
  r->rule_count = s.rule_count;
  if (!s.macro_levels.empty()) {
    uint32_t top = 0;
    for (uint32_t l : s.macro_levels) top = l > top ? l : top;
    r->level_count = top + 1;
    r->macro_levels = test_rules_copy(s.macro_levels);
  }
  if (!s.dependencies.empty()) {
    std::vector<uint32_t> starts, lists;
    for (const auto& d : s.dependencies) {
      starts.push_back((uint32_t)lists.size());
      lists.insert(lists.end(), d.begin(), d.end());
      lists.push_back(100000001);
    }
    r->dependency_starts = test_rules_copy(starts);
    r->dependency_length = (uint32_t)lists.size();
    r->dependency_lists = test_rules_copy(lists);
  }
  r->term_marks = test_rules_copy(s.marks.empty() ? std::vector<uint8_t>(e, 1) : s.marks);
  if (!s.metadata.empty()) r->term_metadata = test_rules_copy(s.metadata);
  if (!s.texts.empty()) {
    std::string all;
    std::vector<uint8_t> has;
    std::vector<uint32_t> offsets;
    for (const auto& t : s.texts) {
      has.push_back(t.empty() ? 0 : 1);
      offsets.push_back(t.empty() ? 100000000 : (uint32_t)all.size());
      if (!t.empty()) all += t + '\0';
    }
    r->term_has_text = test_rules_copy(has);
    r->term_text_offsets = test_rules_copy(offsets);
    r->metadata_text_length = (uint32_t)all.size();
    r->metadata_texts = test_rules_copy(std::vector<char>(all.begin(), all.end()));
  }
  if (!s.trailers.empty()) r->rule_trailers = test_rules_copy(s.trailers);
  if (!s.concept_flags.empty()) r->term_concept_flags = test_rules_copy(s.concept_flags);
  return r;
}
