// Lays out the memory image of an extraction data object the way a host
// does, for the tests and benchmarks of the objects that embed one.
#pragma once
#include <string.h>

#include <vector>

#include "termlookup/classifier/classifier.h"
#include "base/stream/stream.h"
#include "extract/normalizer/normalizer.h"
#include "extract/extraction_data/qx_context.h"
#include "extract/extraction_data/qx_data.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "automata/fsobject/fsobject.h"

namespace qx_test {

// Lays an image out part by part: with a block it writes, without it only counts.
struct layout {
  char* base;  // null: size only
  // Bytes laid out so far. It must advance alike in the counting and the writing pass, or the
  // block sized by the first would not fit the second.
  uint64_t pos;
  // Returns the place before advancing. In the counting pass that is null, so callers test it
  // before writing, while pos moves in both passes.
  char* take(uint64_t n) {
    char* at = base ? base + pos : nullptr;
    advance_align8_offset(&pos, n);
    return at;
  }
  template <class T>
  T* copy(const T* items, uint64_t n) {
    if (!items) return nullptr;
    char* at = take(n * sizeof(T));
    if (at) memcpy(at, items, n * sizeof(T));
    // The address in the block being written becomes the recorded pointer, which a rebuild later
    // shifts.
    return (T*)at;
  }
  fsobject* fso(fsobject* f) {
    if (!f) return nullptr;
    char* at = base ? base + pos : nullptr;
    // The writing pass advances by what serialize returns and the counting pass by serializedSize,
    // so the two must agree.
    advance_align8_offset(&pos, at ? f->serialize(f, at) : f->serializedSize(f));
    return (fsobject*)at;
  }
  tokenizer_o* tokenizer(tokenizer_o* t) {
    if (!t) return nullptr;
    // The tokenizer is sized by really writing it, so the counting pass writes into these 8192
    // bytes and discards them. A tokenizer image must fit in there.
    static uint64_t scratch[1024];
    char* at = base ? base + pos : nullptr;
    advance_align8_offset(&pos, write_image_tokenizer_o(at ? (void*)at : (void*)scratch, t));
    return (tokenizer_o*)at;
  }
  classifier* cls(classifier* c) {
    if (!c) return nullptr;
    char* at = base ? base + pos : nullptr;
    advance_align8_offset(&pos, at ? serialize_classifier(at, c) : get_serialized_size_classifier(c));
    return (classifier*)at;
  }
  template <class T>
  void put(char* at, const T& rec) {
    if (at) memcpy(at, &rec, sizeof rec);
  }
  normalizer* norm(normalizer* n) {
    if (!n) return nullptr;
    // Room for the record is taken before its parts, but the record is written after them, once
    // their addresses are known. Working on the copy rec leaves the live normalizer unchanged.
    char* at = take(sizeof(normalizer));
    normalizer rec = *n;
    rec.patterns = fso(n->patterns);
    rec.transducer = fso(n->transducer);
    rec.tokenizer = tokenizer(n->tokenizer);
    put(at, rec);
    return (normalizer*)at;
  }
  template <class T>
  T** pointer_array(T** items, uint32_t n, T* (layout::*part)(T*)) {
    if (!items) return nullptr;
    char* at = take(n * sizeof(T*));
    std::vector<T*> laid(n);
    // Null items stay null and take no room beyond their pointer, as both fso and norm return null
    // for null.
    for (uint32_t i = 0; i < n; i++) laid[i] = (this->*part)(items[i]);
    if (at) memcpy(at, laid.data(), n * sizeof(T*));
    return (T**)at;
  }
};

// The data's image as a host lays it out: the record, then its parts.
inline void lay_out(layout& l, qx_data* d) {
  const uint32_t N = d->nb_patterns, M = d->nb_levels;
  // Taken first so that the image begins with the record, which is where a reader of the block
  // looks for it.
  char* at = l.take(sizeof(qx_data));
  qx_data rec = *d;
  rec.pattern_kinds = l.copy(d->pattern_kinds, N);
  rec.full_name_offsets = l.copy(d->full_name_offsets, N);
  rec.leaf_name_offsets = l.copy(d->leaf_name_offsets, N);
  rec.names = l.copy(d->names, d->names_size);
  rec.pattern_symbols = l.copy(d->pattern_symbols, N);
  rec.priorities = l.copy(d->priorities, N);
  rec.level_value_sizes = l.copy(d->level_value_sizes, M);
  rec.level_pattern_sizes = l.copy(d->level_pattern_sizes, M);
  rec.level_automata = l.pointer_array(d->level_automata, M, &layout::fso);
  std::vector<uint32_t*> values(M), patterns(M);
  for (uint32_t i = 0; i < M; i++) {
    // The lists are indexed without a null test, so data with levels must have all four per-level
    // arrays.
    values[i] = l.copy(d->level_value_index[i], d->level_value_sizes[i]);
    patterns[i] = l.copy(d->level_patterns[i], d->level_pattern_sizes[i]);
  }
  rec.level_value_index = l.copy(values.data(), M);
  rec.level_patterns = l.copy(patterns.data(), M);
  rec.is_grammar = l.copy(d->is_grammar, N);
  // Grammars are not laid out; null makes them absent instead of leaving the address of a live
  // object in the image.
  rec.grammars = nullptr;
  rec.symbol_flag_sizes = l.copy(d->symbol_flag_sizes, N);
  rec.symbol_pair_sizes = l.copy(d->symbol_pair_sizes, N);
  std::vector<uint8_t*> flags(N);
  std::vector<uint32_t*> pairs(N);
  for (uint32_t i = 0; i < N; i++) {
    flags[i] = l.copy(d->symbol_flags[i], d->symbol_flag_sizes[i]);
    pairs[i] = l.copy(d->symbol_pairs[i], d->symbol_pair_sizes[i]);
  }
  rec.symbol_flags = l.copy(flags.data(), N);
  rec.symbol_pairs = l.copy(pairs.data(), N);
  rec.normalizers = l.pointer_array(d->normalizers, N, &layout::norm);
  rec.tokenizer = l.tokenizer(d->tokenizer);
  rec.classifier = l.cls(d->classifier);
  if (d->context) {
    char* c_at = l.take(sizeof(qx_context));
    // The copy keeps the live address of active_patterns, which copy_context clears without
    // following.
    qx_context c = *d->context;
    c.relations = l.copy(d->context->relations, d->context->relation_count);
    l.put(c_at, c);
    rec.context = (qx_context*)c_at;
  }
  rec.case_mapping = nullptr;
  rec.name_hash = nullptr;
  rec.classifier_fpat = nullptr;
  // Written last, when all its pointers are known; in the counting pass this does nothing.
  l.put(at, rec);
}

}  // namespace qx_test
