// Index file sets for the loading tests, the fuzz target and the sweeps: a
// small index of n terms over the three documents of the image fixture, its
// alphabet, patch, table of contents and context file, and a builder state of
// the same documents.
#pragma once
#include <stdio.h>
#include <string.h>

#include <string>

#include "search/index/load/qix_load.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/index/core/qix_mmap_fixture.h"
#include "search/index/core/qix_patch.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/builder/qix_builder.h"
#include "tokenizers/gram_tokenizer/gram_tokenizer.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/u64_array.h"
#include "base/dstring/d_string.h"
#include "scratch_dir.h"

namespace qix_load_fixture {

using namespace qix_mmap_fixture;

// Document frequency of term t in an index of n terms: the 3-term and the
// 5-term index differ so that a sum shows where it came from.
inline uint32_t doc_freq(uint32_t n, uint32_t t) { return n == 3 ? 10 + t : 1 + t; }

inline tokenizer_o* gram_tokenizer_object() {
  const char config[] = "ALPHABETIC=[A-Za-z]\nDIGIT=[0-9]\n";
  FILE* f = fmemopen((void*)config, sizeof config - 1, "r");
  gram_tokenizer* g = build_from_config_gram_tokenizer(f);
  fclose(f);
  return new_gram_tokenizer_o(g);
}

// The image fixture's three documents, the second one's info text starting
// with a line that a field name matches only as a prefix.
inline const std::string& info_texts() {
  static const std::string s("lang=fr\n.title a\n\0langx=1\nlang=de\n\0.body\n\0", 42);
  return s;
}

inline qix_docs* fixture_docs() {
  qix_docs* d = full_docs();
  free_mem(d->info_text);
  d->info_text = owned_text(info_texts());
  d->info_bytes = info_texts().size();
  d->info_offsets[1] = 18;
  d->info_offsets[2] = 35;
  return d;
}

// An index of n terms over the fixture's documents, context level 2, with a
// tokenizer (the gram one when gram is set) and field names.
inline qix* small_index(uint32_t n, bool gram) {
  qix* x = index_with(true);
  free_qix_docs(x->docs, 0);
  x->docs = fixture_docs();
  for (void** t : {(void**)&x->term_last_vdoc, (void**)&x->term_doc_freq, (void**)&x->term_postings,
                   (void**)&x->term_skip_start})
    free_mem(*t);
  x->term_count = n;
  x->term_last_vdoc = (uint32_t*)alloc_mem(4 * n);
  x->term_doc_freq = (uint32_t*)alloc_mem(4 * n);
  x->term_postings = (uint64_t*)alloc_mem(8 * n);
  x->term_skip_start = (uint32_t*)alloc_mem(4 * n);
  for (uint32_t t = 0; t < n; t++) {
    x->term_last_vdoc[t] = t % 5;
    x->term_doc_freq[t] = doc_freq(n, t);
    x->term_postings[t] = 16 * t;
    x->term_skip_start[t] = t % 4;
  }
  x->tokenizer = gram ? gram_tokenizer_object() : new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  return x;
}

// An alphabet of n terms "t0" ...
inline qix_alph* small_alph(uint32_t n) {
  qix_alph* a = new_qix_alph();
  for (uint32_t t = 0; t < n; t++) {
    std::string s = "t" + std::to_string(t);
    lookup_term_qix_alph(a, s.data(), 1, 0, 1, nullptr);
  }
  return a;
}

// Writes the file set of an n-term index at prefix (index file through
// write_index_file_qix, alphabet, patch, table of contents, context file).
inline void write_prefix(const std::string& prefix, uint32_t n, bool gram) {
  qix* x = small_index(n, gram);
  write_index_file_qix(prefix.c_str(), x);
  rm_qix(x, 0);
  qix_alph* a = small_alph(n);
  write_qix_alph(a, (prefix + ".alph").c_str());
  release_qix_alph(a, 0);
  qix_patch* p = new_qix_patch();
  write_qix_patch(p, (prefix + ".pch").c_str());
  free_qix_patch(p, 0);
  write_file_text(prefix + ".toc", std::string(64, 'p'));
  write_file_text(prefix + ".ctx", std::string(48, 'c'));
}

// A builder holding the fixture's documents (dates, URLs, info texts,
// boolean terms, coordinates, payload) and n terms in n slots.
inline qix_builder* small_builder(uint32_t n) {
  qix_builder* b = new_plain_qix_builder(1 << 16);
  qix_docs* d = fixture_docs();
  b->unit_count = d->unit_count;
  b->document_count = d->doc_count;
  for (uint32_t u = 0; u < d->unit_count; u++) {
    set_int_array(b->unit_doc, u, (int32_t)d->unit_doc[u]);
    set_int_array(b->unit_field, u, (int32_t)d->unit_field[u]);
  }
  for (uint32_t i = 0; i < d->doc_count; i++) {
    set_int_array(b->url_offsets, i, (int32_t)d->url_offsets[i]);
    set_u64_array(b->info_offsets, i, d->info_offsets[i]);
    set_int_array(b->doc_first_unit, i, (int32_t)d->doc_first_unit[i]);
    set_int_array(b->doc_date, i, (int32_t)d->dates[i]);
    set_int_array(b->doc_first_bool, i, (int32_t)d->doc_first_bool[i]);
    set_int_array(b->auth_types, i, (int32_t)d->auth_types[i]);
    set_u64_array(b->auth_offsets, i, d->auth_offsets[i]);
  }
  set_bytes_d_string(b->urls, d->url_text, d->url_bytes);
  b->url_bytes = d->url_bytes;
  set_bytes_d_string(b->infos, d->info_text, d->info_bytes);
  b->info_bytes = d->info_bytes;
  set_bytes_d_string(b->auth_texts, d->auth_text, d->auth_bytes);
  b->auth_bytes = d->auth_bytes;
  b->auth_present = 1;
  for (uint32_t k = 0; k < d->bool_count; k++) set_int_array(b->bool_terms, k, (int32_t)d->bool_ids[k]);
  b->bool_count = d->bool_count;
  b->x = new_float_array(4);
  b->y = new_float_array(4);
  b->z = new_float_array(4);
  for (uint32_t i = 0; i < d->doc_count; i++) {
    set_float_array(b->x, i, d->x[i]);
    set_float_array(b->y, i, d->y[i]);
    set_float_array(b->z, i, d->z[i]);
  }
  b->term_bound = n;
  b->slot_count = n;
  for (uint32_t t = 0; t < n; t++) {
    set_int_array(b->term_of_slot, t, (int32_t)t);
    set_int_array(b->slot_doc_freq, t, (int32_t)doc_freq(n, t));
  }
  free_qix_docs(d, 0);
  return b;
}

// The builder state and alphabet of an n-term builder at prefix.
inline void write_builder_prefix(const std::string& prefix, uint32_t n, uint32_t alph_terms) {
  qix_builder* b = small_builder(n);
  save_qix_builder(b, (prefix + ".bdr").c_str());
  free_qix_builder(b, 0);
  qix_alph* a = small_alph(alph_terms);
  write_qix_alph(a, (prefix + ".alph").c_str());
  release_qix_alph(a, 0);
}

}  // namespace qix_load_fixture
