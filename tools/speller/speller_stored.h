// The stored forms of a speller and its parts, written from live records:
// dictionaries made from word lists, gene maps, spellers, thread-speller
// bundles and a query speller around them. The speller tool writes its files
// with them; the spelling tests compose their stored forms with them too.
//
// Dictionaries are two-band tr_l143 automata of (letter, gene-map letter)
// paths, the gene-map letters computed by a gene map: the identity over the
// letters, or a small phonetic map that writes '*' for every vowel.
#pragma once
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "termlookup/clmatcher/clmatcher.h"
#include "termlookup/classifier/classifier.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_edit.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "automata/gene_map/gene_map.h"
#include "automata/tr_l143/tr_l143.h"
#include "automata/mul_dir_4/mul_dir_4.h"
#include "base/dstring/d_string_io.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "spelling/cspeller/cspeller.h"
#include "spelling/speller/speller.h"
#include "spelling/speller/user_dic.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"
#include "tokenizers/case/accentuated_char.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "spelling/query_speller/query_speller.h"
#include "spelling/speller/thread_speller.h"
#include "tokenizers/case/case_semantic.h"
#include "../langmodel/word_list_file.h"

namespace speller_files {

// ---- byte helpers

// Everything write(f) put into a fresh temporary stream.
template <class Write>
std::vector<uint8_t> written_bytes(Write write) {
  FILE* f = tmpfile();
  write(f);
  fflush(f);
  long end = ftell(f);
  std::vector<uint8_t> bytes(end > 0 ? (size_t)end : 0);
  rewind(f);
  if (!bytes.empty() && fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
  close_file_cookies(f);
  return bytes;
}

// What read makes of a regular stream holding bytes.
template <class Read>
auto read_bytes_with(const std::vector<uint8_t>& bytes, Read read) {
  FILE* f = tmpfile();
  if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
  rewind(f);
  auto result = read(f);
  close_file_cookies(f);
  return result;
}

inline void append_words(std::vector<uint8_t>& out, std::initializer_list<uint32_t> words) {
  for (uint32_t w : words)
    for (int i = 0; i < 4; i++) out.push_back((uint8_t)(w >> (8 * i)));
}

inline const char* gene_letters() { return "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ'-."; }

// hard_c: the identity, but 'c' is written as 'k' (the two sound alike).
enum class gene_kind { identity, vowels, hard_c };

// The gene map's written form: an at_l13 decision automaton in which each
// letter leads from state 0 to a state whose type is its cell, and cells that
// stop the walk with the letter (or '*' for a vowel in the phonetic map).
inline std::vector<uint8_t> gene_map_bytes(gene_kind kind) {
  const fso_format* fmt = find_fso_format(FSO_AT_L13);
  fsobject* a = fmt->new_empty(64);
  a->addState(a);
  std::vector<uint32_t> cells(256, 0);
  const char* letters = gene_letters();
  for (uint32_t i = 0; letters[i]; i++) {
    uint8_t c = (uint8_t)letters[i];
    uint32_t s = a->addState(a) - 1;
    uint32_t label = c;
    a->addTrans(a, 0, &label, s);
    a->setStateType(a, s, i + 1);
    bool vowel = kind == gene_kind::vowels && strchr("aeiouAEIOU", c);
    uint32_t sound = kind == gene_kind::hard_c && c == 'c' ? 'k' : c;
    cells[i + 1] = 256 + (vowel ? '*' : sound);
  }
  a->setStateType(a, 0, 200);
  std::vector<uint8_t> out;
  append_words(out, {GENE_MAP_TAG, GENE_MAP_MIN_VERSION, 0, 1, 543});
  std::vector<uint8_t> body = written_bytes([&](FILE* f) { a->write(a, f); });
  out.insert(out.end(), body.begin(), body.end());
  append_words(out, {256});
  for (uint32_t c : cells) append_words(out, {c});
  a->releaseFSO(a, 0);
  return out;
}

inline gene_map* kit_gene_map(gene_kind kind) {
  return read_bytes_with(gene_map_bytes(kind), [](FILE* f) { return read_gene_map_fso(f); });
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
  return written_bytes([&](FILE* f) { write_speller(f, sp, version); });
}
// ---- a correcting speller from a word list

// Unit edit costs; suggestions within threshold of the best.
inline void plain_phase(speller_phase* p, float threshold) {
  p->insert_cost = p->delete_cost = p->replace_cost = p->transpose_cost = 1;
  p->identity_cost = p->identity_spell_cost = p->identity_phon_cost = 0;
  p->whitespace_cost = 1;
  p->first_letter_to_upper_weight = p->upper_to_lower_cost = 0;
  p->do_insertion = p->do_deletion = p->do_identity = p->do_replacement = p->do_transposition = 1;
  p->do_whitespaceinsertion = p->do_phonetics = 0;
  p->threshold = threshold;
  p->maxstates = 50000;
}

// Whether every byte of word is one of the gene map's letters (a word with
// another letter has no gene-map form).
inline bool spellable(const std::string& word) {
  if (word.empty()) return false;
  for (char c : word)
    if (!c || !strchr(gene_letters(), c)) return false;
  return true;
}

// The stored form of a speller over words: the identity gene map, one phase
// of unit edit costs with suggestions within threshold of the best, no
// accent table, user dictionary, tokenizer or matcher. Empty when a part
// could not be made.
inline std::vector<uint8_t> word_list_speller(const std::vector<std::string>& words, float threshold) {
  speller* sp = new_speller();
  if (!sp) return {};
  speller_core* core = (speller_core*)calloc(1, sizeof(speller_core));
  speller_phase* phase = (speller_phase*)calloc(1, sizeof(speller_phase));
  speller_phase** phases = (speller_phase**)calloc(1, sizeof(speller_phase*));
  std::vector<uint8_t> bytes;
  if (core && phase && phases) {
    core->ref_count = 1;
    core->gene = read_bytes_with(gene_map_bytes(gene_kind::identity), [](FILE* f) { return read_gene_map_fso(f); });
    core->main = core->gene ? dictionary_fso(words, core->gene) : nullptr;
    if (core->main) {
      core->main->refcount++;
      sp->core = core;
      sp->header_word = 4242;
      speller_context* c = sp->context;
      plain_phase(phase, threshold);
      // Two neighbours swapped is the commonest typing slip: at the same
      // number of edits a swap ranks before a deletion ("teh": "the", not "eh").
      phase->transpose_cost = 0.75f;
      phase->mandatory = 1;
      phases[0] = phase;
      c->phases = phases;
      c->nphases = c->capacity = 1;
      c->maxstates = 50000;
      c->max_suggestions = 100000000;
      c->global_threshold = 1000;
      bytes = speller_bytes(sp);
      c->phases = nullptr;
      c->nphases = 0;
      sp->core = nullptr;
    }
    release_or_destroy_fso(core->main);
    if (core->gene) release_gene_map_fso(core->gene, 0);
  }
  free(phases);
  free(phase);
  free(core);
  free_speller(sp, 0);
  return bytes;
}

// A thread-speller bundle's stored form: tag, version, each member after its
// marker (its tag; 0 for an absent member).
inline std::vector<uint8_t> bundle_stored(const std::vector<uint8_t>& speller, const std::vector<uint8_t>& cspeller) {
  std::vector<uint8_t> out;
  append_words(out, {THREAD_SPELLER_TAG, THREAD_SPELLER_VERSION, speller.empty() ? 0u : SPELLER_TAG});
  out.insert(out.end(), speller.begin(), speller.end());
  append_words(out, {cspeller.empty() ? 0u : CSPELLER_TAG});
  out.insert(out.end(), cspeller.begin(), cspeller.end());
  return out;
}

// A bundle file (what a configuration's "NAME: FILE" line names): two words,
// the second the bundle tag, then the bundle.
inline std::vector<uint8_t> bundle_file(const std::vector<uint8_t>& bundle) {
  std::vector<uint8_t> out;
  append_words(out, {1, THREAD_SPELLER_TAG});
  out.insert(out.end(), bundle.begin(), bundle.end());
  return out;
}

// A stored query speller file (what a configuration's BINDATA names): two
// words, the second the tag, then the stored form.
inline std::vector<uint8_t> query_speller_file(const std::vector<uint8_t>& form) {
  std::vector<uint8_t> out;
  append_words(out, {7, QUERY_SPELLER_TAG});
  out.insert(out.end(), form.begin(), form.end());
  return out;
}

// The stored form of a tokenizer of the characters of set ("[A-Za-z']").
inline std::vector<uint8_t> tokenizer_stored(const char* set) {
  tokenizer_o* t = new_charset_from_str_tokenizer_o(set);
  if (!t) return {};
  std::vector<uint8_t> b = written_bytes([&](FILE* f) { t->write(t, f); });
  free_tokenizer_o(t, 0);
  return b;
}

// The stored form of the case semantics of a text form ("CASE_STANDARD\n...").
inline std::vector<uint8_t> case_stored(const char* text) {
  case_semantic* cs = read_bytes_with(std::vector<uint8_t>(text, text + strlen(text)),
                                      [](FILE* f) { return load_from_txt_stream_case_semantic(f); });
  if (!cs) return {};
  std::vector<uint8_t> b = written_bytes([&](FILE* f) { write_case_semantic(f, cs); });
  free_case_semantic(cs, 0);
  return b;
}
// The stored form of a query speller with no special spellers, whose multi
// speller holds no bundle of its own (a configuration's "NAME: FILE" lines
// add them), with a language model over model_words, a tokenizer of the
// characters of set and the case semantics of case_text. Empty when a part
// could not be made.
inline std::vector<uint8_t> query_speller_stored(const lid_model::word_lists& model_words, const char* set,
                                                 const char* case_text) {
  std::string model = lid_model::stored(lid_model::compose(model_words));
  std::vector<uint8_t> tokenizer = tokenizer_stored(set), cases = case_stored(case_text);
  if (model.empty() || tokenizer.empty() || cases.empty()) return {};
  std::vector<uint8_t> out;
  append_words(out, {QUERY_SPELLER_TAG, QUERY_SPELLER_VERSION, 0, 3});
  append_words(out, {99, 2, 0});
  out.insert(out.end(), model.begin(), model.end());
  append_words(out, {0});
  out.insert(out.end(), tokenizer.begin(), tokenizer.end());
  out.insert(out.end(), tokenizer.begin(), tokenizer.end());
  out.insert(out.end(), cases.begin(), cases.end());
  append_words(out, {0});
  return out;
}

// The files of a query speller over words, as the speller tool writes them.
struct query_speller_files {
  std::vector<uint8_t> base;    // the stored query speller (BINDATA)
  std::vector<uint8_t> bundle;  // the speller of the words, named "en"
  std::string config = "BINDATA=base.qs\nen: en.tsb\n";
};

// The files for words (each spellable); false when a part could not be made.
inline bool word_list_query_speller(const std::vector<std::string>& words, query_speller_files& out) {
  const std::vector<uint8_t> speller = word_list_speller(words, 1.5f);
  const std::vector<uint8_t> form = query_speller_stored(lid_model::word_lists{{"the", {2}}}, "[A-Za-z']", "CASE_STANDARD\n\n");
  if (speller.empty() || form.empty()) return false;
  out.base = query_speller_file(form);
  out.bundle = bundle_file(bundle_stored(speller, {}));
  return true;
}

}  // namespace speller_files
