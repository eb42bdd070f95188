// Memory images of H tagger test models, laid out as a host would: the
// record, then each part on a multiple of 8, copied to another address.
#pragma once
#include <string.h>

#include <vector>

#include "termlookup/classifier/classifier.h"
#include "containers/alphabet/alph_o.h"
#include "containers/static_hash/static_hash_string.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/at_lt44/at_lt44.h"
#include "base/regions/plmr.h"
#include "morphology/mdic/mdic.h"
#include "morphology/mdic/mdic_image.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string_io.h"
#include "base/dstrings/d_strings.h"
#include "tagging/hntagger/hntagger_image_test_util.h"
#include "tagging/htagger/htagger.h"
#include "tagging/htagger/htagger_test_util.h"
#include "scratch_dir.h"

namespace htagger_test {

using hntagger_test::layout;
using hntagger_test::put;

// Reserves the record, lays out its two parts behind it, and writes the record last, when the
// addresses of the parts are known.
inline d_strings* strings_image(layout& l, d_strings* s) {
  if (!s) return nullptr;
  char* at = l.take(sizeof(d_strings));
  // Works on a copy of the record, so the model's own pointers stay as they are.
  d_strings rec = *s;
  rec.offsets = l.part(s->offsets, get_serialized_size_int_array,
                       [](char* p, int_array* x) { return serialize_int_array(p, x); });
  rec.chars = l.part(s->chars, size_serialized_d_string, [](char* p, d_string* x) { return serialize_d_string(p, x); });
  // The scratch string is not laid out; keeping its pointer would leave an address of the source
  // model in the image.
  rec.scratch = nullptr;
  put(at, rec);
  // The address is the one in the buffer being written, which is what the owning record has to
  // store.
  return (d_strings*)at;
}

inline int_array* ints_image(layout& l, int_array* a) {
  return l.part(a, get_serialized_size_int_array, [](char* p, int_array* x) { return serialize_int_array(p, x); });
}

// The tagger's image as a host lays it out: the record, then each part.
inline void lay_out(layout& l, htagger* t) {
  // The record is taken first and so stands at the start of the buffer, where moved::at() looks
  // for it.
  char* at = l.take(sizeof(htagger));
  htagger rec = *t;
  if (t->hn) {
    // Read before the HN tagger is laid out, because that call moves l.pos past the place where
    // its record begins.
    rec.hn = (hntagger*)(l.base ? l.base + l.pos : nullptr);
    hntagger_test::lay_out(l, t->hn);
  }
  rec.dic = l.part(t->dic, get_serialized_size_mdic, [](char* p, mdic* d) { return serialize_mdic(p, d); });
  rec.rules = l.fso(t->rules);
  rec.tokenizer = l.part(t->tokenizer, [](tokenizer_o* x) { return x->image_size(x); },
                         [](char* p, tokenizer_o* x) { return (uint64_t)x->write_image(x, p); });
  rec.multiwords = l.part(t->multiwords, get_serialized_size_classifier,
                          [](char* p, classifier* c) { return serialize_classifier(p, c); });
  // A record with parts of its own, so it is reserved, filled and written here in the same order
  // as the tagger itself. Without a table, the null copied from the model stays.
  if (htagger_rules* r = t->rule_table) {
    char* r_at = l.take(sizeof(htagger_rules));
    htagger_rules rr = *r;
    rr.stored = strings_image(l, r->stored);
    rr.outputs = strings_image(l, r->outputs);
    rr.weights = ints_image(l, r->weights);
    put(r_at, rr);
    rec.rule_table = (htagger_rules*)r_at;
  }
  rec.classes = l.part(t->classes, size_serialized_alph_o, [](char* p, alph_o* a) { return serialize_alph_o(p, a); });
  rec.class_starts = ints_image(l, t->class_starts);
  rec.class_values = ints_image(l, t->class_values);
  rec.renames = l.part(t->renames, size_serialized_static_hash_string,
                       [](char* p, static_hash_string* s) { return serialize_static_hash_string(p, s); });
  put(at, rec);
}

// The image written at one address and copied to another (both 8-aligned).
struct moved {
  // Both buffers must live as long as the image: the pointers recorded in second name addresses in
  // first, and in_copy and outside compute from first. Elements of uint64_t keep both starts on a
  // multiple of 8.
  std::vector<uint64_t> first, second;
  uint64_t size = 0;
  explicit moved(htagger* t) {
    // The first pass has no buffer and serves to learn the size; the second runs the same layout
    // over real memory.
    layout count{nullptr, 0};
    lay_out(count, t);
    size = count.pos;
    // Dividing and adding one leaves room for size bytes or a little more: 100 bytes give 13
    // words, which is 104 bytes.
    first.assign(size / 8 + 1, 0);
    layout l{(char*)first.data(), 0};
    lay_out(l, t);
    // A plain copy, so its pointers still hold the addresses of first and are right only after the
    // move is applied.
    second = first;
  }
  htagger* at() { return (htagger*)second.data(); }
  image_move move() { return image_move_between(first.data(), second.data()); }
  // Ends at the image's true size and not at the rounded end of the vector.
  image_range range() { return image_range{(char*)second.data(), (char*)second.data() + size}; }
  template <class T>
  T* in_copy(T* recorded) {
    // Keeps the offset and changes the buffer: an address 40 bytes into first becomes the one 40
    // bytes into second.
    return (T*)((char*)second.data() + ((char*)recorded - (char*)first.data()));
  }
  template <class T>
  T* outside() {
    // Given in the terms of first, as recorded pointers are; once moved it lies 64 bytes past the
    // end of the range.
    return (T*)((char*)first.data() + size + 64);
  }
};

// The older test model with the kinds of parts that have memory images.
inline htagger* older_image_model(const scratch_dir& dir) {
  htagger* t = htagger_test::older_model(dir);
  // The cast holds as long as older_model builds its rule automaton as an at_lt44.
  at_lt44* a = (at_lt44*)t->rules->inner;
  alph_o* labels = a->alph;
  // The copy is made from the old alphabet, so that one can be released only after this line.
  a->alph = htagger_test::static_copy(labels);
  release_alph_o(labels, 0);
  alph_o* classes = t->classes;
  t->classes = htagger_test::static_copy(classes);
  release_alph_o(classes, 0);
  return t;
}

// Releases what a rebuild made outside the region, then the region.
inline void free_rebuilt(htagger* t, plmr* region) {
  // The same heap pieces that a failed rebuild releases for itself: the alphabets here, the
  // automata below.
  if (t->hn) release_alph_o(t->hn->dic->alph, 0);
  if (t->classes) release_alph_o(t->classes, 0);
  for (fsobject* f : {t->rules, t->dic ? t->dic->words : nullptr})
    if (f) f->releaseFSO(f, -1);
  // Last, because t itself lives in the region and is read by the lines above.
  free_plmr(region);
}

}  // namespace htagger_test
