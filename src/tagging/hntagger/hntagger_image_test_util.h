// Memory images of HN tagger test models, laid out as a host would: each
// record followed by its parts, every part on a multiple of 8, and the image
// copied to another address. Shared by the tests of the models that embed one.
#pragma once
#include <string.h>

#include <vector>

#include "encoding/case_semantic_ext/case_semantic_ext.h"
#include "encoding/chmap/chmap.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_long.h"
#include "containers/static_hash/static_hash_string.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_l13/at_l13.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/static_tables/static_int_lists.h"
#include "tagging/hntagger/hntagger.h"
#include "tagging/hntagger/hntagger_test_util.h"
#include "tokenizers/case/case_semantic.h"

namespace hntagger_test {


// Lays the image out part by part: with a block it writes, without it only counts.
struct layout {
  char* base;  // null: size only
  uint64_t pos;
  char* take(uint64_t n) {
    char* at = base ? base + pos : nullptr;
    advance_align8_offset(&pos, n);
    return at;
  }
  template <class T>
  T* copy(const T* items, uint64_t count) {
    if (!items || !count) return nullptr;
    char* at = take(count * sizeof(T));
    if (at) memcpy(at, items, count * sizeof(T));
    return (T*)at;
  }
  template <class T, class Size, class Write>
  T* part(T* object, Size size, Write write) {
    if (!object) return nullptr;
    char* at = base ? base + pos : nullptr;
    advance_align8_offset(&pos, at ? write(at, object) : size(object));
    return (T*)at;
  }
  fsobject* fso(fsobject* f) {
    return part(f, [](fsobject* x) { return x->serializedSize(x); },
                [](char* at, fsobject* x) { return x->serialize(x, at); });
  }
  fpat* patterns(fpat* d) {
    return part(d, get_serialized_size_fpat, [](char* at, fpat* x) { return serialize_fpat(at, x); });
  }
  static_int_lists* lists(static_int_lists* t) {
    return part(t, get_serialized_size_static_int_lists,
                [](char* at, static_int_lists* x) { return serialize_static_int_lists(at, x); });
  }
};

// The record of T written at at (when writing).
template <class T>
inline void put(char* at, const T& rec) {
  if (at) memcpy(at, &rec, sizeof rec);
}

// The model's image as a host would lay it out: each record followed by its
// parts, every part on a multiple of 8, pointers holding addresses in l.base.
inline void lay_out(layout& l, hntagger* h) {
  char* at = l.take(sizeof(hntagger));
  hntagger rec = *h;
  tokenizer_o* t = h->tokenizer;
  rec.tokenizer = l.part(t, [](tokenizer_o* x) { return x->image_size(x); },
                         [](char* p, tokenizer_o* x) { return (uint64_t)x->write_image(x, p); });
  if (h->sentences) {
    char* s_at = l.take(sizeof(sentence_tkzo));
    sentence_tkzo s = *h->sentences;
    s.word_tokenizer = rec.tokenizer;  // the same tokenizer, laid out once
    s.patterns = nullptr;
    put(s_at, s);
    rec.sentences = (sentence_tkzo*)s_at;
  }
  hntagger_dic* d = h->dic;
  char* d_at = l.take(sizeof(hntagger_dic));
  hntagger_dic dr = *d;
  dr.alph = l.part(d->alph, size_serialized_alph_o, [](char* p, alph_o* a) { return serialize_alph_o(p, a); });
  dr.map = l.copy(d->map, d->map ? d->highest_tag + 1 : 0);
  dr.fso = l.fso(d->fso);
  dr.entry_starts = l.copy(d->entry_starts, d->nb_entries);
  dr.tags = l.copy(d->tags, d->list_length);
  dr.cut_counts = l.copy(d->cut_counts, d->list_length);
  dr.suffix_offsets = l.copy(d->suffix_offsets, d->list_length);
  dr.suffix_text = l.copy(d->suffix_text, d->suffix_size);
  dr.guess_flags = l.copy(d->guess_flags, d->guess_flags ? d->nb_entries : 0);
  if (case_semantic_ext* cse = d->case_semantic) {
    char* c_at = l.take(sizeof(case_semantic_ext));
    case_semantic_ext cr = *cse;
    cr.semantics = l.part(cse->semantics, image_size_case_semantic,
                          [](char* p, case_semantic* x) { return write_image_case_semantic(p, x); });
    cr.map = l.part(cse->map, get_serialized_size_chmap, [](char* p, chmap* x) { return serialize_chmap(p, x); });
    put(c_at, cr);
    dr.case_semantic = (case_semantic_ext*)c_at;
  }
  put(d_at, dr);
  rec.dic = (hntagger_dic*)d_at;
  rec.weights = l.copy(h->weights, h->nb_rules);
  rec.lengths = l.copy(h->lengths, h->nb_rules);
  rec.outputs = l.lists(h->outputs);
  rec.inputs = l.lists(h->inputs);
  rec.rules = l.fso(h->rules);
  if (hntagger_lexical* x = h->lexical) {
    char* x_at = l.take(sizeof(hntagger_lexical));
    hntagger_lexical xr = *x;
    xr.entry_to_rule = l.copy(x->entry_to_rule, x->nb_entries);
    xr.entry_to_concept = l.copy(x->entry_to_concept, x->nb_entries);
    xr.lengths = l.copy(x->lengths, x->nb_rules);
    xr.weights = l.copy(x->weights, x->nb_rules);
    xr.equivalent_tags = l.copy(x->equivalent_tags, x->nb_rules);
    xr.outputs = l.lists(x->outputs);
    xr.concept_ids = l.copy(x->concept_ids, x->nb_concepts);
    xr.patterns = l.patterns(x->patterns);
    put(x_at, xr);
    rec.lexical = (hntagger_lexical*)x_at;
  }
  if (hntagger_concept* c = h->concepts) {
    char* c_at = l.take(sizeof(hntagger_concept));
    hntagger_concept cr = *c;
    cr.main = l.patterns(c->main);
    cr.second = l.patterns(c->second);
    put(c_at, cr);
    rec.concepts = (hntagger_concept*)c_at;
  }
  rec.class_starts = l.part(h->class_starts, size_serialized_static_hash_long,
                            [](char* p, static_hash_long* x) { return serialize_static_hash_long(p, x); });
  rec.class_runs = l.part(h->class_runs, get_serialized_size_int_array,
                          [](char* p, int_array* x) { return serialize_int_array(p, x); });
  put(at, rec);
}

// The image written at one address and copied to another (both 8-aligned).
struct moved_image {
  std::vector<uint64_t> first, second;
  uint64_t size = 0;
  explicit moved_image(hntagger* h) {
    layout count{nullptr, 0};
    lay_out(count, h);
    size = count.pos;
    first.assign(size / 8 + 1, 0);
    layout l{(char*)first.data(), 0};
    lay_out(l, h);
    second = first;
  }
  char* at() { return (char*)second.data(); }
  image_move move() { return image_move_between(first.data(), second.data()); }
  image_range range() { return image_range{at(), at() + size}; }
  // The record of T the image's pointer recorded at p refers to, in the copy.
  template <class T>
  T* in_copy(T* recorded) {
    return (T*)(at() + ((char*)recorded - (char*)first.data()));
  }
  // A recorded address outside the mapping once moved.
  template <class T>
  T* outside() {
    return (T*)((char*)first.data() + size + 64);
  }
};

// The test model (or h) with a tokenizer kind, an alphabet and automata that
// have memory images.
inline hntagger* image_model(hntagger* h = nullptr) {
  if (!h) {
    h = model();
    set_tokenizer_hntagger(h, new_charset_from_str_tokenizer_o("[a-zA-Z]"));
  }
  // The alphabet as a read-only table, the kind an image holds.
  alph_o* a = h->dic->alph;
  h->dic->alph = new_alph_o_static_hash_string(new_static_hash_string((hash_string*)a->impl));
  release_alph_o(a, 0);
  // Both automata in the direct-index form, which has a memory image.
  for (fsobject** f : {&h->dic->fso, &h->rules}) {
    if ((*f)->fso_type_code == FSO_AT_DIR_13) continue;
    fsobject* direct = fso_from_at_dir_13(at_l13_to_at_dir_13((at_l13*)(*f)->inner, nullptr, 0));
    (*f)->releaseFSO(*f, 0);
    *f = direct;
  }
  for (fpat* d : {h->lexical->patterns, h->concepts->main, h->concepts->second})
    if (d->fso->fso_type_code != FSO_AT_DIR_13) fpat_test::to_direct(d, false);
  return h;
}

}  // namespace hntagger_test
