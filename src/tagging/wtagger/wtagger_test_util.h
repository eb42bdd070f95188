// A small word tagger for the tests, the fuzz corpus and the allocation-failure
// sweep: the test paradigm dictionary behind a word dictionary, a weighted
// tagging automaton, an optional bottom-up grammar word, weighted word
// automata as the lattice builder makes them, and stream helpers.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include <set>
#include <string>
#include <vector>

#include "at_l13_words.h"
#include "containers/alphabet/alph_o.h"
#include "containers/alphabet/hash_alph.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fso_set/fso_set.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "morphology/mrph_dic/mrph_dic.h"
#include "morphology/mrph_dic/mrph_dic_test_util.h"
#include "morphology/wdic/wdic.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"
#include "tagging/grammar_bundle/botup_gram_word.h"
#include "tagging/wtagger/wtagger.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace wtagger_test {

// A word dictionary over the test paradigms (weighted): dog a noun, walk a verb.
inline wdic* dictionary() {
  mrph_dic* m = mrph_test::read_bytes(mrph_test::stored_form(3));
  if (!m) return nullptr;
  at_l13* a = init_at_l13(16);
  add_word_at_l13(a, "dog", mrph_test::NOUN + 1);
  add_word_at_l13(a, "walk", mrph_test::VERB + 1);
  wdic* d = (wdic*)alloc_zeroed_mem(sizeof(wdic));
  d->paradigms = m;
  d->words = fso_from_at_l13(a);
  d->words->refcount++;
  return d;
}

inline alph_o* dict_alph(wdic* d) { return d->paradigms->alph; }

// One weighted transition by label text.
struct step {
  const char* label;
  int32_t weight;
};

// A two-band FSO over alphabets (band 0, weights) holding each path from state 0
// to one final state (type 5); labels added to band 0's alphabet.
inline fsobject* weighted_paths(alph_o* labels, alph_o* weights, const std::vector<std::vector<step>>& paths,
                                bool final_state = true) {
  alph_o* alphs[2] = {labels, weights};
  fsobject* f = new_fso_from_alphs(2, alphs, 1);
  f->addState(f);
  f->addState(f);  // state 1: the end
  for (const auto& p : paths) {
    uint32_t at = 0;
    for (size_t i = 0; i < p.size(); i++) {
      uint32_t to = i + 1 == p.size() ? 1 : f->addState(f) - 1;
      uint32_t l[2] = {labels->add(labels, p[i].label), (uint32_t)p[i].weight};
      f->addTrans(f, at, l, to);
      at = to;
    }
  }
  if (final_state) f->setStateType(f, 1, 5);
  return f;
}

// The tagging automaton: one state, final, looping on every tag with a weight
// (verbs preferred), and on "?" as default for the forms.
inline fsobject* tagging_automaton(wdic* d) {
  alph_o* a = dict_alph(d);
  alph_o* alphs[2] = {a, d->paradigms->weight_alph};
  fsobject* f = new_fso_from_alphs(2, alphs, 1);
  f->addState(f);
  const step loops[] = {{"<b>", 0}, {"N", 0}, {"V", 10}, {"sg", 0}, {"pl", 1}, {"pres", 0}, {"past", 0}, {"?", 0}};
  for (const step& s : loops) {
    uint32_t l[2] = {a->add(a, s.label), (uint32_t)s.weight};
    f->addTrans(f, 0, l, 0);
  }
  f->setStateType(f, 0, 5);
  fso_props* p = f->props(f);
  p->default_band = 0;
  p->defaults[0] = a->add(a, "?");
  return f;
}

// A grammar word with every member.
inline botup_gram_word* grammar_word(wdic* d) {
  botup_gram_word* g = new_botup_gram_word();
  g->first_value = 7;
  g->second_value = 9;
  g->alph = init_alph_o_from_type(ALPH_DICTIONARY);
  g->alph->add(g->alph, "");
  g->alph->add(g->alph, "NP");
  g->alph->refcount++;
  at_l13* a = init_at_l13(8);
  add_word_at_l13(a, "np", 3);
  g->automaton = fso_from_at_l13(a);
  g->automaton->refcount++;
  for (fso_set** s : {&g->first_set, &g->second_set}) {
    fso_set* set = (fso_set*)alloc_zeroed_mem(sizeof(fso_set));
    set->value = s == &g->first_set ? 11 : 12;
    set->count = 2;
    set->values = (uint32_t*)alloc_mem(8);
    set->values[0] = 1;
    set->values[1] = 2;
    at_l13* b = init_at_l13(8);
    add_word_at_l13(b, "set", 4);
    set->fso = fso_from_at_l13(b);
    set->fso->refcount++;
    *s = set;
  }
  g->dic = d;
  if (d) d->refcount++;
  return g;
}

// The test tagger, with a grammar word when asked.
inline wtagger* tagger(bool with_grammar = true) {
  wtagger* t = (wtagger*)alloc_zeroed_mem(sizeof(wtagger));
  t->dic = dictionary();
  t->dic->refcount++;
  t->automaton = tagging_automaton(t->dic);
  t->automaton->refcount++;
  if (with_grammar) {
    t->gram = grammar_word(dictionary());
    t->gram->refcount++;
  }
  return t;
}

// Saves t at path as a stored tagger file: its header, then the tagger.
inline void save(const std::string& path, wtagger* t) {
  FILE* f = fopen(path.c_str(), "wb");
  write_header_stream(f, 1, WTAGGER_TYPE);
  write_wtagger(f, t);
  close_file_cookies(f);
}

// The words of a sentence "walks", analysed as a noun plural or a verb present.
inline fsobject* sentence(alph_o* labels, alph_o* weights, bool final_state = true) {
  return weighted_paths(labels, weights,
                        {{{"<b>", 0}, {"N", 5}, {"pl", 2}, {"walks", 0}}, {{"<b>", 0}, {"V", 3}, {"pres", 0}, {"walks", 0}}},
                        final_state);
}

// Every path of f from state 0 to a final state, band-0 texts joined by spaces.
inline std::set<std::string> paths_of(fsobject* f, uint32_t limit = 20) {
  std::set<std::string> out;
  if (!f || !f->nb_states) return out;
  alph_o* a = f->getAlph(f, 0);
  struct walker {
    fsobject* f;
    alph_o* a;
    uint32_t limit;
    std::set<std::string>* out;
    void go(uint32_t s, const std::string& prefix, uint32_t depth) {
      if (f->stateType(f, s)) out->insert(prefix);
      if (depth >= limit) return;
      fso_iter* it = f->getTransX(f);
      for (fso_iter* t = f->firstTransX(f, it, s); t; t = f->nextTransX(f, t)) {
        std::string text = mrph_test::symbol(a, f->labelX(f, t, 0));
        go(f->arrStateX(f, t), prefix.empty() ? text : prefix + " " + text, depth + 1);
      }
      f->freeTransX(f, it);
    }
  } w{f, a, limit, &out};
  w.go(0, "", 0);
  return out;
}

// Everything write(f) puts on a fresh stream, cookies closed.
template <class Write>
std::vector<uint8_t> written(Write write) {
  FILE* f = tmpfile();
  write(f);
  fflush(f);
  long n = ftell(f);
  rewind(f);
  std::vector<uint8_t> bytes((size_t)n);
  if (n && fread(bytes.data(), 1, (size_t)n, f) != (size_t)n) bytes.clear();
  close_file_cookies(f);
  return bytes;
}

// What read makes of bytes, cookies closed after.
template <class Read>
auto read_back(const std::vector<uint8_t>& bytes, Read read) {
  FILE* f = tmpfile();
  if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
  rewind(f);
  auto r = read(f);
  close_file_cookies(f);
  return r;
}

// The stream of t in an older layout: version 1 or 2 with a tokenizer after the
// automaton; version 1 followed by a grammar word all the same (which it must
// not read); version 2 with the grammar word when t has one.
inline std::vector<uint8_t> old_stream(wtagger* t, uint32_t version) {
  return written([&](FILE* f) {
    write_header_stream(f, WTAGGER_TYPE, version);
    write_wdic(f, t->dic);
    FSO_write(t->automaton, f);
    tokenizer_o* k = new_charset_from_str_tokenizer_o("[a-z]");
    write_body_tokenizer_o(k, f);
    free_tokenizer_o(k, 0);
    if (t->gram) {
      write_uint32_stream(f, WTAGGER_GRAM_SLOT);
      write_botup_gram_word(f, t->gram);
    } else {
      write_uint32_stream(f, QB_ABSENT);
    }
  });
}

}  // namespace wtagger_test
