// The spelling tests' kit: dictionaries built from word lists, gene maps, the
// stored forms of spellers and their parts written from live records, and
// speller images laid out at the addresses of the buffer they are written to.
//
// Dictionaries are two-band tr_l143 automata of (letter, gene-map letter)
// paths, the gene-map letters computed by a kit gene map: the identity over
// the letters, or a small phonetic map that writes '*' for every vowel.
#pragma once
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "qbcl/clmatcher/clmatcher.h"
#include "qbcl/classifier/classifier.h"
#include "qbfs/at_dir_13/at_dir_13.h"
#include "qbfs/at_l13/at_l13.h"
#include "qbfs/fso_props/fso_props.h"
#include "qbfs/fsobject/fso_edit.h"
#include "qbfs/fsobject/fso_registry.h"
#include "qbfs/fsobject/fsobject.h"
#include "qbfs/gene_map/gene_map.h"
#include "qbfs/tr_l143/tr_l143.h"
#include "qbltk/tokenizer_o_2/tokenizer_o_2.h"
#include "qbspell/speller/speller.h"
#include "qbspell/speller/user_dic.h"
#include "qbstd/dstring/d_string.h"
#include "qbstd/stream/stream.h"
#include "qbtkzo/case/accentuated_char.h"
#include "qbtkzo/tokenizer_o/tokenizer_ops.h"
#include "qbuni/u_tokenizer_o/tokenizer_o.h"
#include "stream_bytes.h"

namespace spell_kit {

inline const char* kit_letters() { return "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ'-."; }

enum class gene_kind { identity, vowels };

// The gene map's written form: an at_l13 decision automaton in which each kit
// letter leads from state 0 to a state whose type is its cell, and cells that
// stop the walk with the letter (or '*' for a vowel in the phonetic map).
inline std::vector<uint8_t> gene_map_bytes(gene_kind kind) {
  const fso_format* fmt = find_fso_format(FSO_AT_L13);
  fsobject* a = fmt->new_empty(64);
  a->addState(a);
  std::vector<uint32_t> cells(256, 0);
  const char* letters = kit_letters();
  for (uint32_t i = 0; letters[i]; i++) {
    uint8_t c = (uint8_t)letters[i];
    uint32_t s = a->addState(a) - 1;
    uint32_t label = c;
    a->addTrans(a, 0, &label, s);
    a->setStateType(a, s, i + 1);
    bool vowel = kind == gene_kind::vowels && strchr("aeiouAEIOU", c);
    cells[i + 1] = 256 + (vowel ? '*' : c);
  }
  a->setStateType(a, 0, 200);
  std::vector<uint8_t> out = le_words({GENE_MAP_TAG, GENE_MAP_MIN_VERSION, 0, 1, 543});
  std::vector<uint8_t> body = bytes_written([&](FILE* f) { a->write(a, f); });
  out.insert(out.end(), body.begin(), body.end());
  append_le_words(out, {256});
  for (uint32_t c : cells) append_le_words(out, {c});
  a->releaseFSO(a, 0);
  return out;
}

inline gene_map* kit_gene_map(gene_kind kind) {
  return read_from_bytes(gene_map_bytes(kind), [](FILE* f) { return read_gene_map_fso(f); });
}

// The gene-map form of word.
inline std::string gene_form(gene_map* g, const std::string& word) {
  d_string* out = new_d_string(50);
  d_string* scratch = new_d_string(50);
  apply_gene_map_fso(out, word.c_str(), g, 1, scratch);
  std::string s(out->buf, out->len);
  free_d_string(out);
  free_d_string(scratch);
  return s;
}

// A two-band tr_l143 FSO of (letter, gene-map letter) paths for words (count 0).
inline fsobject* dictionary_fso(const std::vector<std::string>& words, gene_map* g) {
  fsobject* f = fso_from_tr_l143(init_tr_l143(100));
  for (const std::string& w : words) {
    std::string gene = gene_form(g, w);
    std::vector<uint32_t> path;
    for (size_t i = 0; i < w.size(); i++) {
      path.push_back((uint8_t)w[i]);
      path.push_back(i < gene.size() ? (uint8_t)gene[i] : 0);
    }
    path.push_back(QB_LIST_END);
    add_path_fso(f, 0, path.data(), 5);
  }
  return f;
}

// A deterministic one-band at_l13 FSO of the words (count 0), for checking.
inline fsobject* checking_fso(const std::vector<std::string>& words) {
  fsobject* f = find_fso_format(FSO_AT_L13)->new_empty(64);
  for (const std::string& w : words) {
    std::vector<uint32_t> path(w.begin(), w.end());
    for (uint32_t& c : path) c &= 0xFF;
    path.push_back(QB_LIST_END);
    add_path_fso(f, 0, path.data(), 1);
  }
  return f;
}

// ---- writers of the stored forms, from live records

inline void write_gene_map(FILE* f, gene_map* g) {
  write_uint32_stream(f, GENE_MAP_TAG);
  write_uint32_stream(f, GENE_MAP_MIN_VERSION);
  write_uint32_stream(f, g->omission);
  write_uint32_stream(f, g->state);
  if (g->automaton) {
    write_uint32_stream(f, 543);
    g->automaton->write(g->automaton, f);
  } else {
    write_uint32_stream(f, 0);
  }
  write_uint32_stream(f, g->cells_read);
  for (uint32_t i = 0; i < g->cells_read; i++) write_uint32_stream(f, g->table[i]);
}

inline void write_core(FILE* f, const speller_core* c, uint32_t version = 3) {
  write_uint32_stream(f, SPELLER_CORE_TAG);
  write_uint32_stream(f, version);
  c->main->write(c->main, f);
  write_gene_map(f, c->gene);
  if (c->check) {
    write_uint32_stream(f, SPELLER_CHECK_MARK);
    c->check->write(c->check, f);
  } else {
    write_uint32_stream(f, 0);
  }
  if (c->fcheck) {
    write_uint32_stream(f, SPELLER_FCHECK_MARK);
    write_at_dir_13(f, c->fcheck);
  } else {
    write_uint32_stream(f, 0);
  }
  if (version == 3) write_uint32_stream(f, c->check_complete);
}

inline void write_phase(FILE* f, const speller_phase* p) {
  write_uint32_stream(f, 1);
  write_uint32_stream(f, p->mandatory);
  const float costs[] = {p->insert_cost,     p->delete_cost,    p->identity_cost,  p->identity_spell_cost,
                         p->identity_phon_cost, p->whitespace_cost, p->transpose_cost, p->replace_cost,
                         p->first_letter_to_upper_weight, p->upper_to_lower_cost};
  for (float c : costs) write_float_stream(f, c);
  const uint32_t switches[] = {p->do_insertion,     p->do_deletion,    p->do_identity, p->do_whitespaceinsertion,
                               p->do_transposition, p->do_replacement, p->do_phonetics};
  for (uint32_t s : switches) write_uint32_stream(f, s);
  write_float_stream(f, p->threshold);
  write_uint32_stream(f, p->maxstates);
}

inline void write_context(FILE* f, const speller_context* c) {
  write_uint32_stream(f, 1);
  write_uint32_stream(f, c->maxstates);
  write_uint32_stream(f, c->nphases);
  write_uint32_stream(f, c->capacity);
  for (uint32_t i = 0; i < c->nphases; i++) write_phase(f, c->phases[i]);
  write_uint32_stream(f, c->max_suggestions);
  write_float_stream(f, c->global_threshold);
  fputc(c->uses_user_dic, f);
  fputc(c->uses_ignore, f);
}

inline void write_user_dic(FILE* f, const user_dic* d) {
  write_uint32_stream(f, 0);
  d->fso->write(d->fso, f);
}

inline void write_user_dics(FILE* f, const speller* sp) {
  write_uint32_stream(f, sp->user_dics->count);
  for (uint32_t i = 0; i < sp->user_dics->count; i++) write_user_dic(f, sp->user_dics->dics[i]);
}

// The speller in the stored form of version (1 to 7). Tokenizers without a
// stored form are written as absent.
inline void write_speller(FILE* f, const speller* sp, uint32_t version = 7) {
  write_uint32_stream(f, SPELLER_TAG);
  write_uint32_stream(f, version);
  write_uint32_stream(f, sp->header_word);
  if (version == 7) write_uint32_stream(f, sp->search_variant);
  write_core(f, sp->core);
  if (version == 7) write_user_dics(f, sp);
  write_context(f, sp->context);
  if (version >= 2) {
    write_uint32_stream(f, sp->accents ? 1 : 0);
    if (sp->accents) write_accentuated_char(f, sp->accents);
  }
  if (version >= 2 && version <= 6) write_user_dics(f, sp);
  if (version == 7)
    for (tokenizer_o* t : sp->tokenizers) {
      bool stored = t && t->write;
      write_uint32_stream(f, stored ? 1 : 0);
      if (stored) write_body_tokenizer_o(t, f);
    }
  if (version >= 3) {
    write_uint32_stream(f, sp->matcher ? SPELLER_MATCHER_MARK : 0);
    if (sp->matcher) write_clmatcher(f, sp->matcher);
    write_uint32_stream(f, sp->context_required);
  }
  if (version >= 4 && version <= 6) write_uint32_stream(f, sp->search_variant);
  if (version >= 5) write_uint32_stream(f, sp->setting_word);
}

inline std::vector<uint8_t> speller_bytes(const speller* sp, uint32_t version = 7) {
  return bytes_written([&](FILE* f) { write_speller(f, sp, version); });
}

// ---- live records to write

// A phase with distinct costs; whitespace and phonetics switched by the arguments.
inline speller_phase* kit_phase(float base, uint32_t whitespace, uint32_t phonetics) {
  speller_phase* p = (speller_phase*)calloc(1, sizeof(speller_phase));
  p->mandatory = 1;
  float* costs[] = {&p->insert_cost,     &p->delete_cost,    &p->identity_cost,  &p->identity_spell_cost,
                    &p->identity_phon_cost, &p->whitespace_cost, &p->transpose_cost, &p->replace_cost,
                    &p->first_letter_to_upper_weight, &p->upper_to_lower_cost};
  for (int i = 0; i < 10; i++) *costs[i] = base + 0.125f * (float)i;
  p->do_insertion = p->do_deletion = p->do_identity = p->do_transposition = p->do_replacement = 1;
  p->do_whitespaceinsertion = whitespace;
  p->do_phonetics = phonetics;
  p->threshold = base + 2;
  p->maxstates = 1000 + (uint32_t)(base * 100);
  return p;
}

// What a kit speller holds.
struct speller_spec {
  std::vector<std::string> words = {"hello", "world", "son"};
  gene_kind gene = gene_kind::identity;
  bool checking = false;       // a checking FSO (and an fcheck list)
  uint32_t phases = 2;
  bool accents = true;
  std::vector<std::vector<std::string>> user_dics = {{"zork"}};
  bool tokenizers = true;      // three stored tokenizers
  bool matcher = true;
  std::string matcher_path;    // 'term,information' lines file for the matcher's classifier
};

inline accentuated_char* kit_accents() {
  FILE* f = stream_with_text("Aa \xC0\xE0 \xC1\xE1\nEe \xC9\xE9\nHh\nLl\nOo\nTt\n");
  accentuated_char* a = build_accentuated_char(f);
  fclose(f);
  return a;
}

inline tokenizer_o* kit_tokenizer(const char* set) { return new_charset_from_str_tokenizer_o(set); }

// A class-list matcher over the 'term,information' lines file at path.
inline clmatcher* kit_matcher(const std::string& path) {
  classifier* c = scan_info_in_filename_for_string(path.c_str(), 0, ',', 1);
  tokenizer_o* t = kit_tokenizer("[A-Za-z]");
  return c && t ? new_clmatcher(t, c, nullptr) : nullptr;
}

// A live speller to write (not one to use for correction: its members are kit-made).
inline speller* kit_speller(const speller_spec& spec) {
  speller* sp = new_speller();
  speller_core* core = (speller_core*)calloc(1, sizeof(speller_core));
  core->ref_count = 1;
  core->gene = kit_gene_map(spec.gene);
  core->main = dictionary_fso(spec.words, core->gene);
  core->main->refcount++;
  if (spec.checking) {
    core->check = checking_fso(spec.words);
    core->check->refcount++;
    core->fcheck = at_l13_to_at_dir_13((at_l13*)core->check->inner, nullptr, 0);
    core->check_complete = 1;
  }
  sp->core = core;
  sp->header_word = 4242;
  sp->search_variant = 1;
  sp->context_required = 1;
  sp->setting_word = 5;
  speller_context* c = sp->context;
  c->maxstates = 777;
  c->max_suggestions = 9;
  c->global_threshold = 2.5f;
  c->uses_ignore = 1;
  c->capacity = spec.phases;
  c->phases = (speller_phase**)calloc(spec.phases ? spec.phases : 1, sizeof(speller_phase*));
  for (uint32_t i = 0; i < spec.phases; i++) c->phases[c->nphases++] = kit_phase(0.5f + (float)i, i % 2, i % 2);
  if (spec.accents) sp->accents = kit_accents();
  for (const auto& words : spec.user_dics) {
    user_dic* d = new_user_dic();
    d->fso = dictionary_fso(words, core->gene);
    d->fso->refcount++;
    add_user_dic_set(sp->user_dics, d);
  }
  if (spec.tokenizers) {
    const char* sets[] = {"[a-z]", "[A-Za-z]", "[A-Za-z']"};
    for (int i = 0; i < 3; i++) {
      free_tokenizer_o(sp->tokenizers[i], 0);
      sp->tokenizers[i] = kit_tokenizer(sets[i]);
      sp->tokenizers[i]->ref_count++;
    }
  }
  if (spec.matcher && !spec.matcher_path.empty()) {
    sp->matcher = kit_matcher(spec.matcher_path);
    if (sp->matcher) sp->matcher->refcount++;
  }
  return sp;
}

// Frees a kit speller: the parts the kit allocated outside the memory layer first.
inline void free_kit_speller(speller* sp) {
  speller_context* c = sp->context;
  for (uint32_t i = 0; i < c->nphases; i++) free(c->phases[i]);
  free(c->phases);
  c->phases = nullptr;
  c->nphases = 0;
  speller_core* core = sp->core;
  sp->core = nullptr;
  release_or_destroy_fso(core->main);
  release_or_destroy_fso(core->check);
  if (core->fcheck) release_at_dir_13(core->fcheck, 0);
  release_gene_map_fso(core->gene, 0);
  free(core);
  free_speller(sp, 0);
}

}  // namespace spell_kit
