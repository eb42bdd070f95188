// Test-only layout of paradigm and word dictionary images, as a host that maps
// them writes them (the engine only rebuilds them): the parts each at the next
// multiple of 8, pointers holding the addresses where they were written.
#pragma once
#include <stdint.h>
#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/fsobject/fsobject.h"
#include "morphology/mdic/mdic.h"
#include "morphology/mdic/mdic_image.h"
#include "morphology/mrph_dic/mrph_dic.h"
#include "morphology/wdic/wdic.h"
#include "base/stream/stream.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "bitcodes/bit_vector/bit_vector.h"

namespace dic_image_test {

// The arrays of a paradigm dictionary in image order, with their byte counts.
struct dic_array {
  // Arrays of different element types are all reached as void*, so one loop can measure or copy
  // them by byte count.
  void* mrph_dic::*member;
  uint64_t bytes;
};

// Fills all 16 entries. Measuring and writing both walk this list, so its order is the image order
// and a new array must be added here, with the bound raised in each place that declares one.
inline void arrays_of(const mrph_dic* d, dic_array out[16]) {
  // Counts are widened before they are multiplied: 1073741824 cells of 4 bytes make 4294967296,
  // which 32 bits cannot hold.
  uint64_t P = d->nb_paradigms, C = d->nb_codes;
  bool w = d->weights_flag != 0;
  uint32_t i = 0;
  auto add = [&](auto member, uint64_t bytes) { out[i++] = {(void* mrph_dic::*)member, bytes}; };
  add(&mrph_dic::state_counts, P * 4);
  add(&mrph_dic::cells, (uint64_t)d->nb_cells * 4);
  add(&mrph_dic::trans_start, P * 4);
  add(&mrph_dic::paradigm_values, P * 4);
  add(&mrph_dic::extra_values, (uint64_t)d->nb_extra * 4);
  // Without weights both arrays count 0 bytes, whatever the counts in the record say.
  add(&mrph_dic::weight_start, w ? (uint64_t)d->nb_weight_starts * 4 : 0);
  add(&mrph_dic::weights, w ? (uint64_t)d->nb_weights * 4 : 0);
  // One byte per paradigm, unlike the 4-byte arrays around it. With 3 paradigms it takes 3 bytes,
  // and the next array starts 8 bytes on.
  add(&mrph_dic::code_counts, P);
  add(&mrph_dic::code_start, P * 4);
  add(&mrph_dic::code_offsets, C * 4);
  add(&mrph_dic::code_text, d->code_text_size);
  add(&mrph_dic::cell_list_start, P * 4);
  add(&mrph_dic::cell_list_offsets, C * 4);
  add(&mrph_dic::cell_lists, (uint64_t)d->cell_list_size * 4);
  add(&mrph_dic::lemma_start, P * 4);
  add(&mrph_dic::lemma_lists, (uint64_t)d->lemma_list_size * 4);
}

// Asks for both functions, so a size above 0 is given only for an automaton that can also be
// written. Callers read 0 as "no image form".
inline uint64_t fso_image_size(fsobject* fso) {
  return fso && fso->serializedSize && fso->serialize ? fso->serializedSize(fso) : 0;
}

inline uint64_t tokenizer_image_size(tokenizer_o* t) {
  return t && t->image_size && t->write_image ? t->image_size(t) : 0;
}

}  // namespace dic_image_test

// Bytes of d's image.
inline uint64_t get_serialized_size_mrph_dic(mrph_dic* d) {
  // Must visit the same parts under the same conditions as serialize_mrph_dic; otherwise the
  // buffer sized from this result does not fit what is written.
  uint64_t size = align8_size(sizeof(mrph_dic));
  if (d->alph) advance_align8_offset(&size, size_serialized_alph_o(d->alph));
  if (d->weight_alph) advance_align8_offset(&size, size_serialized_alph_o(d->weight_alph));
  if (d->weights_flag && d->weighted_cells)
    advance_align8_offset(&size, get_serialized_size_bit_vector(d->weighted_cells));
  dic_image_test::dic_array a[16];
  dic_image_test::arrays_of(d, a);
  for (const auto& x : a)
    if (d->*x.member) advance_align8_offset(&size, x.bytes);
  return size;
}

// Writes d's image at dest (8-aligned, zero-filled); returns the bytes used.
inline uint64_t serialize_mrph_dic(void* dest, mrph_dic* d) {
  char* base = (char*)dest;
  // Works on a copy of the record, so d keeps its own pointers while the copy collects the image
  // addresses.
  mrph_dic rec = *d;
  rec.in_region = 0;
  uint64_t pos = align8_size(sizeof rec);
  auto place_alph = [&](alph_o* a) -> alph_o* {
    if (!a) return nullptr;
    alph_o* at = (alph_o*)(base + pos);
    // The inner call is evaluated first and writes at the old position; only then does pos move
    // past the bytes it returned.
    advance_align8_offset(&pos, serialize_alph_o(base + pos, a));
    return at;
  };
  rec.alph = place_alph(d->alph);
  rec.weight_alph = place_alph(d->weight_alph);
  rec.weighted_cells = nullptr;
  if (d->weights_flag && d->weighted_cells) {
    rec.weighted_cells = (bit_vector*)(base + pos);
    advance_align8_offset(&pos, serialize_bit_vector(base + pos, d->weighted_cells));
  }
  dic_image_test::dic_array a[16];
  dic_image_test::arrays_of(d, a);
  for (const auto& x : a) {
    void* src = d->*x.member;
    rec.*x.member = nullptr;
    if (!src) continue;
    if (x.bytes) memcpy(base + pos, src, x.bytes);
    // An array that exists but has 0 bytes still gets an address, the same as the next part's, so
    // it stays distinct from an absent array, which is null.
    rec.*x.member = base + pos;
    advance_align8_offset(&pos, x.bytes);
  }
  // The record goes in last, because its pointers are known only once every part has been placed.
  memcpy(base, &rec, sizeof rec);
  return pos;
}

// Bytes of d's image; 0 when a member has no image form.
inline uint64_t get_serialized_size_wdic(wdic* d) {
  using namespace dic_image_test;
  // Paradigms and words are required, as the rebuild refuses an image without them. The tokenizer
  // and the morphology may be absent, but one that is present and cannot be written makes the
  // whole size 0.
  if (!d || !d->paradigms || !fso_image_size(d->words)) return 0;
  if (d->tokenizer && !tokenizer_image_size(d->tokenizer)) return 0;
  uint64_t size = align8_size(sizeof(wdic));
  advance_align8_offset(&size, get_serialized_size_mrph_dic(d->paradigms));
  advance_align8_offset(&size, fso_image_size(d->words));
  if (d->tokenizer) advance_align8_offset(&size, tokenizer_image_size(d->tokenizer));
  // The codes are not measured on their own, since in the image they lie inside the morphology's
  // part.
  if (d->morphology) {
    uint64_t m = get_serialized_size_mdic(d->morphology);
    if (!m) return 0;
    advance_align8_offset(&size, m);
  }
  return size;
}

// Writes d's image at dest (8-aligned, zero-filled); returns the bytes used.
inline uint64_t serialize_wdic(void* dest, wdic* d) {
  char* base = (char*)dest;
  wdic rec = *d;
  rec.in_region = 0;
  // Stays null unless a morphology is written below, so the address of the codes in memory does
  // not reach the image.
  rec.codes = nullptr;
  uint64_t pos = align8_size(sizeof rec);
  rec.paradigms = (mrph_dic*)(base + pos);
  advance_align8_offset(&pos, serialize_mrph_dic(base + pos, d->paradigms));
  rec.words = (fsobject*)(base + pos);
  // Each part starts at the next multiple of 8: if the paradigms took 45 bytes from offset 96,
  // they would end at 141 and the automaton would start at 144.
  advance_align8_offset(&pos, d->words->serialize(d->words, base + pos));
  if (d->tokenizer) {
    rec.tokenizer = (tokenizer_o*)(base + pos);
    advance_align8_offset(&pos, d->tokenizer->write_image(d->tokenizer, base + pos));
  }
  if (d->morphology) {
    rec.morphology = (mdic*)(base + pos);
    advance_align8_offset(&pos, serialize_mdic(base + pos, d->morphology));
    // Read from the morphology record just written at dest, so it is the image address of the
    // codes and both records point to one copy. This needs serialize_mdic to have run first.
    rec.codes = ((mdic*)(void*)rec.morphology)->codes;
  }
  memcpy(base, &rec, sizeof rec);
  return pos;
}
