// A hand-built extraction data object with a member in most slots, and
// helpers comparing two of them, for the extraction data tests, the fuzz seeds,
// the allocation sweeps and the benchmark.
#pragma once
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "termlookup/classifier/classifier.h"
#include "containers/hash/hash_string.h"
#include "automata/alph_o_fs/alp_ascii.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_edit.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat_test_util.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "extract/normalizer/normalizer_test_util.h"
#include "extract/extraction_data/qx_data.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/unicode_db/case_mapping.h"
#include "stream_bytes.h"

namespace qx_test {

template <typename T>
T* copy_of(const std::vector<T>& v) {
  T* a = (T*)alloc_mem(v.size() * sizeof(T));
  memcpy(a, v.data(), v.size() * sizeof(T));
  return a;
}

// A one-band automaton over a letter alphabet holding the words (values 1, 2, ...).
inline fsobject* words_automaton(const std::vector<std::string>& words) {
  alph_o* a = new_alph_o_ascii(0);
  fsobject* f = new_fso_from_alphs(1, &a, 1);
  f->addState(f);
  uint32_t v = 1;
  for (const std::string& w : words) {
    std::vector<uint32_t> path;
    for (unsigned char c : w) path.push_back(c);
    path.push_back(100000001);
    add_path_fso(f, 0, path.data(), v++);
  }
  return f;
}

// Patterns "A/x" (CLASSIFIER), "B/y" (ICLASSIFIER) and "y" (NORMALIZER); a
// name hash; two levels, the first with an automaton and its lists, the second
// without; the normalizer of pattern 2; a character-set tokenizer; a case
// mapping; and, when given, the classifier beside a pattern dictionary in the
// CLASSIFIER slot.
inline qx_data* sample(classifier* c) {
  qx_data* d = new_qx_data();
  d->nb_patterns = 3;
  d->pattern_kinds = copy_of<uint32_t>({QX_KIND_CLASSIFIER, QX_KIND_ICLASSIFIER, QX_KIND_NORMALIZER});
  static const char names[] = "A/x\0x\0B/y\0y\0y";
  d->names_size = sizeof names;
  d->names = (char*)alloc_mem(d->names_size);
  memcpy(d->names, names, d->names_size);
  d->full_name_offsets = copy_of<uint32_t>({0, 6, 12});
  d->leaf_name_offsets = copy_of<uint32_t>({4, 10, 12});
  d->pattern_symbols = copy_of<uint32_t>({11, 12, 13});
  d->has_priorities = 1;
  d->priorities = copy_of<uint32_t>({3, 2, 1});
  d->grammars = (rtn**)alloc_zeroed_mem(3 * sizeof(rtn*));
  d->is_grammar = copy_of<uint8_t>({0, 1, 0});
  d->symbol_flag_sizes = copy_of<uint32_t>({2, 0, 0});
  d->symbol_flags = (uint8_t**)alloc_zeroed_mem(3 * sizeof(uint8_t*));
  d->symbol_flags[0] = copy_of<uint8_t>({0, 1});
  d->symbol_pair_sizes = copy_of<uint32_t>({0, 4, 0});
  d->symbol_pairs = (uint32_t**)alloc_zeroed_mem(3 * sizeof(uint32_t*));
  d->symbol_pairs[1] = copy_of<uint32_t>({1, 2, 3, 4});
  d->nb_levels = 2;
  d->level_automata = (fsobject**)alloc_zeroed_mem(2 * sizeof(fsobject*));
  d->level_automata[0] = words_automaton({"x", "y"});
  d->level_automata[0]->refcount++;
  d->level_value_sizes = copy_of<uint32_t>({3, 0});
  d->level_value_index = (uint32_t**)alloc_zeroed_mem(2 * sizeof(uint32_t*));
  d->level_value_index[0] = copy_of<uint32_t>({0, 0, 2});
  d->level_pattern_sizes = copy_of<uint32_t>({4, 0});
  d->level_patterns = (uint32_t**)alloc_zeroed_mem(2 * sizeof(uint32_t*));
  d->level_patterns[0] = copy_of<uint32_t>({0, 100000001, 1, 100000001});
  d->normalizers = (normalizer**)alloc_zeroed_mem(3 * sizeof(normalizer*));
  d->normalizers[2] = normalizer_test::make_normalizer({{{"in", normalizer_test::EMPTY}, {"_YEAR", "_YEAR"}}}, 1);
  d->normalizers[2]->ref_count++;
  d->tokenizer = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  d->tokenizer->ref_count++;
  d->case_mapping = new_case_mapping();
  d->case_mapping->ref_count++;
  d->name_hash = new_hash_string(7, 0);
  fill_name_hash_qx_data(d->name_hash, d);
  d->name_hash->refcount++;
  if (c) {
    d->classifier = c;
    c->refcount++;
  }
  d->classifier_fpat = fpat_test::hand_built({"x", "y"});
  d->classifier_fpat->ref_count++;
  return d;
}

// The sample with the members of the later rows too: case semantics, the
// ICLASSIFIER slot's pattern dictionary and both regular-expression dictionaries.
inline qx_data* full_sample(classifier* c) {
  qx_data* d = sample(c);
  d->case_semantic = fpat_test::sample_cases();
  d->case_semantic->ref_count++;
  d->iclassifier_fpat = fpat_test::hand_built({"xi"});
  d->iclassifier_fpat->ref_count++;
  d->regex_fpat = fpat_test::hand_built({"re"});
  d->regex_fpat->ref_count++;
  d->iregex_fpat = fpat_test::hand_built({"ire", "y"});
  d->iregex_fpat->ref_count++;
  return d;
}

// The bytes a member's own writer gives; empty for an absent member.
template <typename T>
std::vector<uint8_t> member_bytes(T* object, void (*write)(FILE*, T*)) {
  if (!object) return {};
  return bytes_written([&](FILE* f) { write(f, object); });
}

inline void write_fso(FILE* f, fsobject* a) { FSO_write(a, f); }
inline void write_tokenizer(FILE* f, tokenizer_o* t) { write_body_tokenizer_o(t, f); }

template <typename T>
std::vector<T> items(const T* a, uint32_t n) {
  return a ? std::vector<T>(a, a + n) : std::vector<T>();
}

// The leaf name of every pattern, in order.
inline std::vector<std::string> leaf_names(qx_data* d) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < d->nb_patterns; i++) {
    const char* n = get_name_qx_data(i, d);
    out.push_back(n ? n : "<none>");
  }
  return out;
}

}  // namespace qx_test
