// Small fact engines for the extraction tests: a letter tokenizer, a tiny
// morphology dictionary, a concept set of person and company terms, a
// relation database with WORKS_FOR and NAME, fact rules "PERSON works for
// COMPANY" and name history rules that split a name into given name
// (argument 1) and family name (argument 3).
#pragma once
#include <stdio.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "at_l13_words.h"
#include "termlookup/classifier/classifier.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "automata/alp_dic_d143/alp_dic_d143.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "morphology/mdic/mdic.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"
#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_term_test_util.h"
#include "facts/engine/lei_d.h"
#include "facts/engine/lei_forms.h"
#include "facts/engine/lei_rules.h"
#include "extract/extraction_data/qx_data.h"
#include "extract/extraction_data/qx_run_test_util.h"
#include "facts/relations/ssem_db.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "scratch_dir.h"
#include "stream_bytes.h"

namespace lei_test {

constexpr uint32_t ABSENT = 100000000;

using concepts_test::term_set;

// A dictionary whose word automaton gives each word 1 + its code.
inline mdic* dictionary() {
  at_l13* a = init_at_l13(64);
  add_word_at_l13(a, "went", 1);
  add_word_at_l13(a, "walking", 2);
  FILE* f = stream_with_text("2\n100\n4go:V,4go:N,4went:V\n3:V,3,3s:N\n");
  mdic* d = new_from_cod_mdic(fso_from_at_l13(a), f, nullptr);
  fclose(f);
  return d;
}

struct rule_step {
  uint32_t from;
  const char* label;
  const char* output;  // null: no output
  uint32_t to;
};

// The four-band form of a two-band rule source for predicate.
inline fsobject* rule_automaton(const std::vector<rule_step>& steps, const std::vector<uint32_t>& finals,
                                const char* predicate) {
  alph_o* bands[2] = {init_alp_dic_d143(new_alp_dic_d143(100)), init_alp_dic_d143(new_alp_dic_d143(100))};
  fsobject* f = new_fso_from_alphs(2, bands, 1);
  uint32_t n = 0;
  for (const rule_step& s : steps) n = std::max(n, std::max(s.from, s.to) + 1);
  for (uint32_t s = 0; s < n; s++) f->addState(f);
  for (const rule_step& s : steps) {
    uint32_t l[2] = {bands[0]->add(bands[0], s.label), s.output ? bands[1]->add(bands[1], s.output) : ABSENT};
    f->addTrans(f, s.from, l, s.to);
  }
  for (uint32_t s : finals) f->setStateType(f, s, 1);
  if (f->syncCounts) f->syncCounts(f);
  fsobject* four = convert_fact_rules_fso(f, predicate);
  release_or_destroy_fso(f);
  return four;
}

// PERSON (or a pronoun concept) works for COMPANY.
inline fsobject* works_for_rules() {
  return rule_automaton({{0, "PERSON", "PERSON-0", 1},
                         {0, "NHUM", "PERSON-0", 1},
                         {1, "works", nullptr, 2},
                         {2, "for", nullptr, 3},
                         {3, "COMPANY", "COMPANY-1", 4}},
                        {4}, "WORKS_FOR");
}

// Given name then family name, either alone.
inline fsobject* history_rules() {
  std::vector<rule_step> steps;
  for (const char* given : {"john", "robert", "bob", "rob", "mary"}) {
    steps.push_back({0, given, "GIVEN-1", 1});
  }
  for (const char* family : {"smith", "jones"}) {
    steps.push_back({1, family, "FAMILY-3", 2});
    steps.push_back({0, family, "FAMILY-3", 2});
  }
  return rule_automaton(steps, {1, 2}, "NAME");
}

inline const char* relations_text() {
  return "CONCEPT:PERSON\nCONCEPT:COMPANY\nCONCEPT:X\nCONCEPT:GIVEN\nCONCEPT:FAMILY\n"
         "RELPRIORITY:5\nRELTYPE:WORKS_FOR:PERSON:COMPANY\n"
         "RELPRIORITY:1\nRELTYPE:NAME:X:GIVEN:X:FAMILY\n";
}

inline std::vector<std::string> concept_terms() {
  // Concept 0 PERSON, 1 COMPANY, 2 NHUM (pronouns).
  return {"john/smith,0", "smith,0",    "robert/smith,0", "bob/smith,0", "mary/jones,0", "jones,0", "jane,0",
          "acme,1",       "globex,1",   "he,2",           "she,2"};
}

inline std::vector<std::string> concept_names() { return {"PERSON", "COMPANY", "NHUM"}; }

// A dictionary alphabet, as the build makes, one reference held.
inline alph_o* new_symbols() {
  alph_o* a = init_alp_dic_d143(new_alp_dic_d143(1000));
  add_ref_alph_o(a);
  return a;
}

// The whole engine in memory (count 0), morphology path; names on demand.
inline lei_d* engine(const scratch_dir& dir, bool names) {
  lei_d* e = new_lei_d();
  e->symbols = new_symbols();
  e->tokenizer = new_charset_from_str_tokenizer_o("[A-Za-z]");
  e->morphology = dictionary();
  e->sentence_tokenizer = build_from_config_str_sentence_tkzo(".", nullptr);
  e->concept_set = term_set(dir, concept_names(), concept_terms());
  e->relations = build_ssem_db(dir.write("relations.txt", relations_text()).c_str());
  e->facts = build_fact_rules(works_for_rules(), e->relations, e->symbols);
  if (names) {
    e->names = (person_names*)alloc_zeroed_mem(sizeof(person_names));
    e->names->first_names = (first_name_rules*)alloc_zeroed_mem(sizeof(first_name_rules));
    e->names->first_names->history = build_fact_rules(history_rules(), e->relations, e->symbols);
    e->names->first_names->derived_names =
        qx_run_test::term_classifier(dir, {"robert,bob:rob:bert", "bob,robert"});
  }
  return e;
}

}  // namespace lei_test
