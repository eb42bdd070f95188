// A small tagging search bundle for the tests, the fuzz seeds and the
// allocation sweep: a word tagger whose dictionary knows determiners,
// adjectives and nouns ("red" is both an adjective and a noun) behind a
// character-set tokenizer, a pattern automaton for DET ADJ* NOUN, a grammar
// for the same phrases, and the writer of the data file.
#pragma once
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "at_l13_words.h"
#include "grammar/rtn/rtn.h"
#include "grammar/rtn/rtn_build.h"
#include "termlookup/classifier/classifier.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "termlookup/huf_hash_string/huf_hash_string.h"
#include "containers/alphabet/alph_o.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "morphology/mrph_dic/mrph_dic.h"
#include "morphology/mrph_dic/mrph_dic_test_util.h"
#include "morphology/wdic/wdic.h"
#include "base/stream/stream.h"
#include "tagging/wtagger/wtagger.h"
#include "extract/tag_search/qlgrep.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace qlgrep_test {

using mrph_test::FORM;
using mrph_test::paradigm_spec;

constexpr uint32_t NOUN = 0, DET = 1, ADJ = 2, ADJ_NOUN = 3;

// One-analysis paradigms (tag, then the word itself) and one with two tags.
inline std::vector<paradigm_spec> paradigms() {
  return {
      {{{{"NOUN", 1}}, {{FORM, 2}}, {}}, {}, {{1, 0}}},
      {{{{"DET", 1}}, {{FORM, 2}}, {}}, {}, {{1, 0}}},
      {{{{"ADJ", 1}}, {{FORM, 2}}, {}}, {}, {{1, 0}}},
      {{{{"ADJ", 1}, {"NOUN", 1}}, {{FORM, 2}}, {}}, {}, {{1, 0}}},
  };
}

// The grammar: phrases of the pattern, adjectives in a group of their own.
constexpr const char* GRAMMAR =
    "*S = *NP\n"
    "*NP = ## DET ? *AP ## NOUN ?\n"
    "*NP = ## DET ? ## NOUN ?\n"
    "*AP = ## ADJ ? *AP\n"
    "*AP = ## ADJ ?\n";

// The parts of a bundle, each held once.
struct bundle {
  wtagger* tagger = nullptr;
  fsobject* carried = nullptr;
  fsobject* pattern = nullptr;
  rtn* grammar = nullptr;
  clmatcher* classes = nullptr;
  alph_o* alph() const { return tagger->dic->paradigms->alph; }
  ~bundle() {
    if (classes) free_clmatcher(classes, 0);
    if (grammar) release_rtn(grammar, 0);
    if (pattern) pattern->releaseFSO(pattern, 0);
    if (carried) carried->releaseFSO(carried, 0);
    if (tagger) free_wtagger(tagger, 0);
  }
};

inline uint32_t id(alph_o* a, const char* text) { return add_alph_o(a, text); }

// Everything write(f) puts into a fresh temporary stream (its cookies closed).
template <class Write>
std::vector<uint8_t> bytes_written(Write write) {
  FILE* f = tmpfile();
  std::vector<uint8_t> bytes;
  if (!f) return bytes;
  write(f);
  fflush(f);
  long n = ftell(f);
  rewind(f);
  bytes.resize(n > 0 ? (size_t)n : 0);
  if (!bytes.empty() && fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
  close_file_cookies(f);
  return bytes;
}

// The word dictionary: "##" between tokens, over a character-set tokenizer.
inline wdic* dictionary() {
  mrph_dic* m = mrph_test::read_bytes(mrph_test::stored_form(3, false, paradigms(), 100000000));
  if (!m) return nullptr;
  m->boundary_label = id(m->alph, "##");
  id(m->alph, "#w");
  at_l13* a = init_at_l13(64);
  const std::pair<const char*, uint32_t> words[] = {{"the", DET}, {"a", DET},   {"big", ADJ},
                                                     {"dog", NOUN}, {"cat", NOUN}, {"red", ADJ_NOUN}};
  for (const auto& [w, p] : words) add_word_at_l13(a, w, p + 1);
  wdic* d = (wdic*)alloc_zeroed_mem(sizeof(wdic));
  d->paradigms = m;
  d->words = fso_from_at_l13(a);
  d->words->refcount++;
  d->tokenizer = new_charset_from_str_tokenizer_o("[a-z]");
  d->tokenizer->ref_count++;
  return d;
}

// The tagging automaton: one final state looping on every label.
inline fsobject* tagging_automaton(alph_o* a) {
  fsobject* f = new_fso_from_alphs(1, &a, 1);
  f->addState(f);
  for (const char* s : {"##", "?"}) {
    uint32_t l = id(a, s);
    f->addTrans(f, 0, &l, 0);
  }
  f->setStateType(f, 0, 5);
  fso_props* p = f->props(f);
  p->default_band = 0;
  p->defaults[0] = id(a, "?");
  return f;
}

// DET ADJ* NOUN over the lattice (final type 5); with duplicate, also DET
// ADJ* followed by any word through its "#w" feature path (final type 6), so
// that every phrase is found twice.
inline fsobject* pattern_automaton(alph_o* a, bool duplicate) {
  fsobject* f = new_fso_from_alphs(1, &a, 1);
  for (int i = 0; i < 11; i++) f->addState(f);
  uint32_t b = id(a, "##"), det = id(a, "DET"), adj = id(a, "ADJ"), noun = id(a, "NOUN"), any = id(a, "?");
  auto arc = [&](uint32_t from, uint32_t label, uint32_t to) { f->addTrans(f, from, &label, to); };
  arc(0, b, 1);
  arc(1, det, 2);
  arc(2, any, 3);
  arc(3, b, 4);
  arc(4, adj, 5);
  arc(5, any, 3);
  arc(4, noun, 6);
  arc(6, any, 7);
  f->setStateType(f, 7, 5);
  // A class-list item covering the rest of the phrase.
  arc(3, id(a, "ANIMAL"), 10);
  f->setStateType(f, 10, 7);
  if (duplicate) {
    arc(3, id(a, "#w"), 8);
    arc(8, any, 9);
    f->setStateType(f, 9, 6);
  }
  fso_props* p = f->props(f);
  p->default_band = 0;
  p->defaults[0] = any;
  return f;
}

inline rtn* grammar(alph_o* a, const char* text = GRAMMAR, const char* root = "*S") {
  FILE* f = tmpfile();
  if (!f) return nullptr;
  fputs(text, f);
  rewind(f);
  rtn* g = build_from_gram_file_rtn(f, root);
  fclose(f);
  if (g && !renumber_alph_rtn(g, a)) {
    release_rtn(g, 0);
    return nullptr;
  }
  return g;
}

// A class-list matcher whose phrase "zebra crossing" carries the item ANIMAL.
inline clmatcher* classes() {
  char name[] = "/tmp/qlgrep-terms-XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) return nullptr;
  const char terms[] = "zebra/crossing,ANIMAL\n";
  bool ok = write(fd, terms, sizeof terms - 1) == (ssize_t)(sizeof terms - 1);
  close(fd);
  set_verbose_huf_hash_string(0);
  classifier* c = ok ? scan_info_in_filename_for_string(name, '/', ',', 1) : nullptr;
  unlink(name);
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[a-z]");
  clmatcher* m = c && t ? new_clmatcher(t, c, nullptr) : nullptr;
  if (m) m->refcount++;
  return m;
}

inline void make(bundle& b, bool duplicate = false) {
  b.tagger = (wtagger*)alloc_zeroed_mem(sizeof(wtagger));
  b.tagger->dic = dictionary();
  b.tagger->dic->refcount++;
  b.tagger->automaton = tagging_automaton(b.alph());
  b.tagger->automaton->refcount++;
  at_l13* c = init_at_l13(8);
  add_word_at_l13(c, "carried", 1);
  b.carried = fso_from_at_l13(c);
  b.pattern = pattern_automaton(b.alph(), duplicate);
  b.grammar = grammar(b.alph());
}

// The data file of the bundle: version 1, or 2 with the matcher (or the mark
// word 0 without one).
inline std::vector<uint8_t> file_bytes(const bundle& b, uint32_t version) {
  return bytes_written([&](FILE* f) {
    write_uint32_stream(f, 106);
    write_uint32_stream(f, QLGREP_DATA_TAG);
    write_uint32_stream(f, QLGREP_DATA_TAG);
    write_uint32_stream(f, version);
    write_wtagger(f, b.tagger);
    FSO_write(b.carried, f);
    FSO_write(b.pattern, f);
    write_rtn(f, b.grammar);
    if (version == 2) {
      write_uint32_stream(f, b.classes ? QLGREP_CLMATCHER_MARK : 0);
      if (b.classes) write_clmatcher(f, b.classes);
    }
  });
}

// A temporary file removed with the holder.
struct temp_file {
  std::string path;
  explicit temp_file(const std::vector<uint8_t>& bytes) {
    char name[] = "/tmp/qlgrep-test-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) return;
    path = name;
    if (!bytes.empty() && write(fd, bytes.data(), bytes.size()) != (ssize_t)bytes.size()) path.clear();
    close(fd);
  }
  ~temp_file() {
    if (!path.empty()) unlink(path.c_str());
  }
  temp_file(const temp_file&) = delete;
  temp_file& operator=(const temp_file&) = delete;
};

// Loads the bytes as a data file.
inline qlgrep_data* load_bytes(const std::vector<uint8_t>& bytes) {
  temp_file f(bytes);
  return f.path.empty() ? nullptr : load_qlgrep_data(f.path.c_str());
}

// What the loaded data's members write: the bundle's file form again.
inline std::vector<uint8_t> written_back(qlgrep_data* d, uint32_t version) {
  bundle b;
  b.tagger = d->tagger;
  b.carried = d->carried;
  b.pattern = d->pattern;
  b.grammar = d->grammar;
  b.classes = d->classes;
  std::vector<uint8_t> out = file_bytes(b, version);
  b.tagger = nullptr;
  b.carried = b.pattern = nullptr;
  b.grammar = nullptr;
  b.classes = nullptr;
  return out;
}

}  // namespace qlgrep_test
