// A small fact engine for the tests of engine files, their fuzz target and
// their allocation-failure sweep: a symbol alphabet, two GRAM rules, a
// one-predicate relation database, fact rules over a converted automaton and
// person names with name history rules.
#pragma once
#include <stdio.h>

#include <string>

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "automata/alp_dic_d143/alp_dic_d143.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "parsekit/lr_parser/qy.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"
#include "tagging/hntagger/hntagger_test_util.h"
#include "facts/engine/lei_d.h"
#include "facts/engine/lei_d_io.h"
#include "facts/engine/lei_forms.h"
#include "facts/engine/lei_rules.h"
#include "facts/relations/ssem_db.h"
#include "stream_bytes.h"

namespace lei_io_test {

// A growable string alphabet that keeps ids (the test holds one reference).
inline alph_o* new_symbols() {
  hash_string* t = new_hash_string(100, 0);
  enable_ids_hash_string(t);
  alph_o* a = new_alph_o_hash_string(t);
  add_ref_alph_o(a);
  return a;
}

// A two-band chain automaton "name works for company" marking arguments.
inline fsobject* rule_source() {
  alph_o* bands[2] = {init_alp_dic_d143(new_alp_dic_d143(100)), init_alp_dic_d143(new_alp_dic_d143(100))};
  fsobject* f = new_fso_from_alphs(2, bands, 1);
  const char* in[] = {"john", "works", "for", "acme"};
  const char* out[] = {"PERSON-1", "", "", "COMPANY-2"};
  f->addState(f);
  for (uint32_t i = 0; i < 4; i++) {
    f->addState(f);
    uint32_t l[2] = {bands[0]->add(bands[0], in[i]), *out[i] ? bands[1]->add(bands[1], out[i]) : 100000000u};
    f->addTrans(f, i, l, i + 1);
  }
  f->setStateType(f, 4, 1);
  if (f->syncCounts) f->syncCounts(f);
  return f;
}

inline fact_rules* sample_rules(alph_o* symbols, ssem_db* db) {
  fsobject* src = rule_source();
  fsobject* four = convert_fact_rules_fso(src, "WORKS_FOR");
  release_or_destroy_fso(src);
  fact_rules* r = four ? build_fact_rules(four, db, symbols) : nullptr;
  if (!r && four) release_or_destroy_fso(four);
  return r;
}

inline uint32_t* words_of(int_array* a, uint32_t n) {
  uint32_t* w = (uint32_t*)alloc_mem((uint64_t)(n ? n : 1) * 4);
  for (uint32_t i = 0; i < n; i++) w[i] = (uint32_t)get_int_array(a, i);
  return w;
}

// The sample engine (count 0).
inline lei_d* sample_engine() {
  lei_d* e = new_lei_d();
  e->symbols = new_symbols();
  qy* parser = new_parser_lei_rule();
  qlex_run_context* rc = new_qlex_run_context();
  lei_rule_table* t = new_lei_rule_table();
  parse_str_qy(t, "cat/x/ADD/3 dog///2 eel", parser, rc);
  parse_str_qy(t, "bird//[ADDW]", parser, rc);
  lei_compiled_rules c;
  if (compile_lei_rule_table(&c, t, e->symbols)) {
    e->rule_count = t->rule_count;
    e->element_count = c.total;
    e->rule_starts = words_of(c.starts, e->rule_count);
    e->rule_lengths = words_of(c.counts, e->rule_count);
    e->rule_inputs = words_of(c.inputs, c.total);
    e->rule_outputs = words_of(c.outputs, c.total);
    e->rule_operators = words_of(c.operators, c.total);
    e->rule_weights = words_of(c.weights, c.total);
    e->rule_automaton = c.automaton;
    c.automaton = nullptr;
    free_lei_compiled_rules(&c);
  }
  free_lei_rule_table(t, 0);
  free_qlex_run_context(rc, 0);
  free_qy(parser, 0);
  d_string* name = new_d_string(16);
  e->relations = build_predicate_ssem_db(name, "WORKS_FOR(PERSON,COMPANY)");
  free_d_string(name);
  e->facts = sample_rules(e->symbols, e->relations);
  e->names = (person_names*)alloc_zeroed_mem(sizeof(person_names));
  e->names->first_names = (first_name_rules*)alloc_zeroed_mem(sizeof(first_name_rules));
  e->names->first_names->history = sample_rules(e->symbols, e->relations);
  return e;
}

// The detector's gram tables over the engine's symbols (the dictionary takes its
// reference): the engine file writes the alphabet once and shares it.
inline void share_symbols_with_detector(lei_d* e) {
  fpat* d = e->facts ? e->facts->detector : nullptr;
  if (!d || d->gram_alph) return;
  d->gram_alph = e->symbols;
  add_ref_alph_o(e->symbols);
  d->gram_fso = new_fso_from_alphs(1, &e->symbols, 1);
  if (d->gram_fso) d->gram_fso->addState(d->gram_fso);
}

// A tagger whose dictionary alphabet becomes the engine's symbols (a reference
// each), so that the engine file writes it once, in the tagger, and shares it.
inline void share_symbols_with_tagger(lei_d* e) {
  hntagger_test::parts p;
  p.cases = false;  // the character map's body would dwarf the rest
  e->tagger = hntagger_test::model(p);
  release_alph_o(e->symbols, 0);
  e->symbols = e->tagger->dic->alph;
  add_ref_alph_o(e->symbols);  // the dictionary's
  add_ref_alph_o(e->symbols);  // the engine's
}

// The engine's stored form.
inline std::string form_of(lei_d* e) {
  FILE* f = tmpfile();
  write_lei_d(f, e);
  release_file_cookies(f);
  std::string s = (fflush(f), rewind(f), read_rest(f));
  fclose(f);
  return s;
}

}  // namespace lei_io_test
