// The spelling tests' kit: live spellers and context spellers to write with
// the speller tool's writers of the stored forms (tools/speller), and
// speller images laid out at the addresses of the buffer they are written to.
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
#include "../../tools/speller/speller_stored.h"

namespace spell_kit {

// The stored-form writers and byte helpers are the speller tool's.
using namespace speller_files;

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
  const char text[] = "Aa \xC0\xE0 \xC1\xE1\nEe \xC9\xE9\nHh\nLl\nOo\nTt\n";
  return read_bytes_with(std::vector<uint8_t>(text, text + sizeof text - 1),
                         [](FILE* f) { return build_accentuated_char(f); });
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


// ---- speller images: records at the addresses of the buffer they are written to

struct image_out {
  std::vector<uint64_t> words;
  uint64_t used = 0;
  explicit image_out(uint64_t bytes) : words(bytes / 8 + 1, 0) {}
  uint8_t* base() const { return (uint8_t*)words.data(); }
  // n bytes at the next multiple of 8 (null when the buffer is too small).
  uint8_t* take(uint64_t n) {
    used = (used + 7) & ~(uint64_t)7;
    if (used + n > words.size() * 8) return nullptr;
    uint8_t* p = base() + used;
    used += n;
    return p;
  }
  template <class T>
  T* put(const T& record) {
    T* p = (T*)take(sizeof(T));
    if (p) memcpy((void*)p, (const void*)&record, sizeof(T));
    return p;
  }
};

// The FSO in a format with an image (a direct-index copy of editable ones); null for one without.
inline fsobject* imageable_fso(fsobject* f, bool* made) {
  *made = false;
  if (f->serialize && f->serializedSize) return f;
  if (f->fso_type_code == FSO_AT_L13) {
    at_dir_13* d = at_l13_to_at_dir_13((at_l13*)f->inner, nullptr, 0);
    *made = d != nullptr;
    return d ? fso_from_at_dir_13(d) : nullptr;
  }
  if (f->fso_type_code == FSO_TR_L143) {
    mul_dir_4* m = fso_to_mul_dir_4(f, 0);
    *made = m != nullptr;
    return m ? fso_from_mul_dir_4(m) : nullptr;
  }
  return nullptr;
}

inline fsobject* fso_image(image_out& out, fsobject* f) {
  uint64_t n = f->serializedSize(f);
  uint8_t* p = out.take(n);
  if (p) f->serialize(f, p);
  return (fsobject*)p;
}

// The initial state's transitions of f, as (label, arrival) pairs.
inline std::vector<std::pair<uint32_t, uint32_t>> initial_transitions(fsobject* f) {
  std::vector<std::pair<uint32_t, uint32_t>> v;
  fso_iter* it = f->getTransX(f);
  for (fso_iter* t = f->firstTransX(f, it, 0); t; t = f->nextTransX(f, t))
    v.push_back({f->labelX(f, t, 0), f->arrStateX(f, t)});
  f->freeTransX(f, it);
  return v;
}

inline gene_map* gene_map_image(image_out& out, gene_map* g) {
  gene_map rec = *g;
  rec.iterator = nullptr;
  rec.table = nullptr;
  rec.automaton = nullptr;
  gene_map* p = out.put(rec);
  if (g->table) {
    p->table = (uint32_t*)out.take(GENE_MAP_CELLS * 4);
    memcpy(p->table, g->table, GENE_MAP_CELLS * 4);
  }
  if (g->automaton) {
    bool made;
    fsobject* a = imageable_fso(g->automaton, &made);
    p->automaton = fso_image(out, a);
    if (made) a->releaseFSO(a, 0);
  }
  return p;
}

inline speller_core* core_image(image_out& out, const speller_core* c) {
  speller_core rec = *c;
  speller_core* p = out.put(rec);
  bool made;
  fsobject* main = imageable_fso(c->main, &made);
  p->main = fso_image(out, main);
  p->first_letter = nullptr;
  p->arrivals = nullptr;
  p->check_first = nullptr;
  if (!c->check) {
    // The tables name the image's states.
    p->first_letter = (int32_t*)out.take(1024);
    std::vector<int32_t> list = {0};
    for (auto [label, arrival] : initial_transitions(main)) {
      if (label < 256 && p->first_letter[label] == 0) {
        if (list.size() > 1) list.push_back((int32_t)QB_ABSENT);
        p->first_letter[label] = (int32_t)list.size();
      }
      list.push_back((int32_t)arrival);
    }
    list.push_back((int32_t)QB_ABSENT);
    p->arrivals = (int32_t*)out.take(list.size() * 4);
    memcpy(p->arrivals, list.data(), list.size() * 4);
  }
  if (made) main->releaseFSO(main, 0);
  p->gene = gene_map_image(out, c->gene);
  if (c->check) {
    fsobject* check = imageable_fso(c->check, &made);
    p->check = fso_image(out, check);
    p->check_first = (int32_t*)out.take(1024);
    for (int i = 0; i < 256; i++) p->check_first[i] = (int32_t)QB_ABSENT;
    for (auto [label, arrival] : initial_transitions(check))
      if (label < 256) p->check_first[label] = (int32_t)arrival;
    if (made) check->releaseFSO(check, 0);
  }
  if (c->fcheck) {
    uint8_t* d = out.take(image_size_at_dir_13(c->fcheck));
    serialize_at_dir_13(d, c->fcheck);
    p->fcheck = (at_dir_13*)d;
  }
  return p;
}

inline d_string* d_string_image(image_out& out, const d_string* s) {
  uint8_t* p = out.take(size_serialized_d_string(s));
  serialize_d_string(p, s);
  return (d_string*)p;
}

inline user_dic_set* user_dics_image(image_out& out, const user_dic_set* s) {
  user_dic_set* p = out.put(*s);
  p->pairs = nullptr;
  p->dics = (user_dic**)out.take((s->count ? s->count : 1) * 8);
  p->union_fso = nullptr;
  for (uint32_t i = 0; i < s->count; i++) {
    const user_dic* d = s->dics[i];
    user_dic* q = out.put(*d);
    q->name = d_string_image(out, d->name);
    bool made;
    fsobject* f = imageable_fso(d->fso, &made);
    q->fso = fso_image(out, f);
    if (made) f->releaseFSO(f, 0);
    if (s->union_fso == d->fso) p->union_fso = q->fso;
    p->dics[i] = q;
  }
  if (s->union_fso && !p->union_fso) {
    bool made;
    fsobject* f = imageable_fso(s->union_fso, &made);
    p->union_fso = fso_image(out, f);
    if (made) f->releaseFSO(f, 0);
  }
  p->flags = d_string_image(out, s->flags);
  return p;
}

inline speller_context* context_image(image_out& out, const speller_context* c) {
  speller_context* p = out.put(*c);
  p->phases = (speller_phase**)out.take((c->nphases ? c->nphases : 1) * 8);
  for (uint32_t i = 0; i < c->nphases; i++) {
    speller_phase* q = out.put(*c->phases[i]);
    q->rescore = nullptr;
    q->accept = nullptr;
    p->phases[i] = q;
  }
  return p;
}

// The speller's image at the start of out; its dictionary is the main FSO's image
// (the union with user dictionaries is computed anew by whoever needs it). The
// tokenizers, accent table and matcher must be of kinds with images.
inline speller* speller_image(image_out& out, const speller* sp) {
  speller* p = out.put(*sp);
  memset((uint8_t*)p + 8, 0, 32);
  p->scratch = nullptr;
  p->word_state = nullptr;
  p->word_engine = nullptr;
  p->ignore = nullptr;
  p->ignore_tab = nullptr;
  p->context_classifier = nullptr;
  p->core = core_image(out, sp->core);
  p->dictionary = p->core->main;
  p->user_dics = user_dics_image(out, sp->user_dics);
  p->context = context_image(out, sp->context);
  if (sp->accents) {
    uint8_t* a = out.take(image_size_accentuated_char(sp->accents));
    write_image_accentuated_char(a, sp->accents);
    p->accents = (accentuated_char*)a;
  }
  for (int i = 0; i < 3; i++) {
    tokenizer_o* t = sp->tokenizers[i];
    uint8_t* b = out.take(t->image_size(t));
    t->write_image(t, b);
    p->tokenizers[i] = (tokenizer_o*)b;
  }
  for (int k = 0; k < 2; k++) {
    const uint8_t* map = k == 0 ? sp->inbound : sp->outbound;
    uint8_t** slot = k == 0 ? &p->inbound : &p->outbound;
    *slot = nullptr;
    if (map) {
      *slot = out.take(256);
      memcpy(*slot, map, 256);
    }
  }
  if (sp->matcher) {
    uint8_t* m = out.take(get_serialized_size_clmatcher(sp->matcher));
    serialize_clmatcher(m, sp->matcher);
    p->matcher = (clmatcher*)m;
  }
  return p;
}

// ---- context spellers

// An at_dir_13 of the words (count 0).
inline at_dir_13* word_dir(const std::vector<std::string>& words) {
  fsobject* f = checking_fso(words);
  at_dir_13* d = at_l13_to_at_dir_13((at_l13*)f->inner, nullptr, 0);
  f->releaseFSO(f, 0);
  return d;
}

// A two-band tr_l143 insertion transducer: each path reads input (ending in
// '#') on band 0 and writes labels (one per input byte) on band 1; its end has
// the accepting state type.
inline fsobject* insertion_fso(const std::vector<std::pair<std::string, std::string>>& paths) {
  fsobject* f = fso_from_tr_l143(init_tr_l143(100));
  for (const auto& [in, labels] : paths) {
    std::vector<uint32_t> path;
    for (size_t i = 0; i < in.size(); i++) {
      path.push_back((uint8_t)in[i]);
      path.push_back(i < labels.size() ? (uint8_t)labels[i] : '@');
    }
    path.push_back(QB_LIST_END);
    add_path_fso(f, 0, path.data(), CSPELLER_ACCEPT_TYPE);
  }
  return f;
}

// What a kit context speller holds.
struct cspeller_spec {
  std::vector<std::string> words;
  std::vector<std::pair<std::string, std::string>> insertions = {{"#", "@"}};
  std::vector<std::string> split_words = {};  // none: no split dictionary
  bool second = false;                   // a second transducer (a copy of the first's paths)
  uint32_t version = 2;
};

// The stored form of a context speller from its parts; version 2 writes the
// absent value for a part it does not hold.
inline std::vector<uint8_t> cspeller_bytes(const cspeller_spec& spec) {
  at_dir_13* dict = word_dir(spec.words);
  fsobject* ins = insertion_fso(spec.insertions);
  fsobject* second = spec.second ? insertion_fso(spec.insertions) : nullptr;
  at_dir_13* split = spec.split_words.empty() ? nullptr : word_dir(spec.split_words);
  std::vector<uint8_t> bytes = written_bytes([&](FILE* f) {
    write_uint32_stream(f, CSPELLER_TAG);
    write_uint32_stream(f, spec.version);
    write_at_dir_13(f, dict);
    ins->write(ins, f);
    if (spec.version != 2) return;
    write_uint32_stream(f, second ? CSPELLER_SECOND_MARK : QB_ABSENT);
    if (second) second->write(second, f);
    write_uint32_stream(f, split ? CSPELLER_SPLIT_MARK : QB_ABSENT);
    if (split) write_at_dir_13(f, split);
  });
  release_at_dir_13(dict, 0);
  ins->releaseFSO(ins, 0);
  if (second) second->releaseFSO(second, 0);
  if (split) release_at_dir_13(split, 0);
  return bytes;
}

inline cspeller* kit_cspeller(const cspeller_spec& spec) {
  return read_bytes_with(cspeller_bytes(spec), [](FILE* f) { return read_cspeller(f); });
}

// The stored form of a live context speller, version 2.
inline void write_cspeller(FILE* f, const cspeller* cs) {
  write_uint32_stream(f, CSPELLER_TAG);
  write_uint32_stream(f, 2);
  write_at_dir_13(f, cs->dictionary);
  cs->transducer->write(cs->transducer, f);
  write_uint32_stream(f, cs->second ? CSPELLER_SECOND_MARK : QB_ABSENT);
  if (cs->second) cs->second->write(cs->second, f);
  write_uint32_stream(f, cs->split ? CSPELLER_SPLIT_MARK : QB_ABSENT);
  if (cs->split) write_at_dir_13(f, cs->split);
}

inline at_dir_13* dir_image(image_out& out, const at_dir_13* d) {
  uint8_t* p = out.take(image_size_at_dir_13(d));
  if (p) serialize_at_dir_13(p, d);
  return (at_dir_13*)p;
}

// A transducer's image (through a direct-index copy when its format has none).
inline fsobject* transducer_image(image_out& out, fsobject* f) {
  bool made = false;
  fsobject* g = imageable_fso(f, &made);
  fsobject* p = g ? fso_image(out, g) : nullptr;
  if (made) g->releaseFSO(g, 0);
  return p;
}

// The context speller's image at the next place of out.
inline cspeller* cspeller_image(image_out& out, const cspeller* cs) {
  cspeller* p = out.put(*cs);
  if (!p) return nullptr;
  p->ref_count = 0;
  p->owner = 0;
  p->dictionary = dir_image(out, cs->dictionary);
  p->transducer = transducer_image(out, cs->transducer);
  p->second = cs->second ? transducer_image(out, cs->second) : nullptr;
  p->split = cs->split ? dir_image(out, cs->split) : nullptr;
  return p;
}

}  // namespace spell_kit
