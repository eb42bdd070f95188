// Small indexes and alphabets for the image tests and the image fuzz target.
#pragma once
#include <string.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "search/index/core/qix.h"
#include "search/index/core/qix_ccd.h"
#include "search/index/core/qix_docs.h"
#include "search/index/core/qix_field_names.h"
#include "search/index/alphabet/qix_alph.h"
#include "containers/frozen_hash/g_hash.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "bitcodes/code/hf_ascii.h"

namespace qix_mmap_fixture {

// Copies the list into a block from alloc_mem, so the index or table that takes the pointer can
// own it like its other arrays. The extra byte keeps the request above zero for an empty list.
template <class T>
T* owned(std::initializer_list<T> v) {
  T* p = (T*)alloc_mem(v.size() * sizeof(T) + 1);
  size_t i = 0;
  for (T x : v) p[i++] = x;
  return p;
}

// Copies by length, so NULs inside the text survive; the zeroed extra byte ends it.
inline char* owned_text(const std::string& s) {
  char* p = (char*)alloc_zeroed_mem(s.size() + 1);
  memcpy(p, s.data(), s.size());
  return p;
}

inline const std::string& urls() {
  // The explicit length keeps the inner NULs, at which a plain literal would stop: 3 + 3 + 4 = 10
  // bytes, so the URLs start at 0, 3 and 6, as in url_offsets.
  static const std::string s("u0\0u1\0u22\0", 10);
  return s;
}
inline const std::string& infos() {
  // Records of 18, 9 and 7 bytes with their NULs, which gives the starts 0, 18 and 27 of
  // info_offsets and 34 bytes in all. A change to the text must be carried over to those offsets.
  static const std::string s("lang=fr\n.title a\n\0lang=de\n\0.body\n\0", 34);
  return s;
}
inline const std::string& auth() {
  static const std::string s("ab\0c\0", 5);
  return s;
}

// Three documents, five units, every optional array.
inline qix_docs* full_docs() {
  qix_docs* d = new_qix_docs();
  d->unit_count = 5;
  d->doc_count = 3;
  d->reserved = 9;
  d->ordered_units = 5;
  d->earliest_date = 20200101;
  d->latest_date = 20200103;
  // unit_doc and doc_first_unit describe the same layout from both sides: units 0 and 1 belong to
  // document 0, unit 2 to document 1, units 3 and 4 to document 2.
  d->unit_doc = owned<uint32_t>({0, 0, 1, 2, 2});
  d->unit_field = owned<uint32_t>({0, 1, 0, 0, 1});
  d->doc_first_unit = owned<uint32_t>({0, 2, 3});
  d->url_offsets = owned<uint32_t>({0, 3, 6});
  d->url_text = owned_text(urls());
  d->url_bytes = (uint32_t)urls().size();
  d->info_offsets = owned<uint64_t>({0, 18, 27});
  d->info_text = owned_text(infos());
  d->info_bytes = infos().size();
  d->dates = owned<uint32_t>({20200101, 20200102, 20200103});
  d->has_to_dates = 1;
  d->to_dates = owned<uint32_t>({20200201, 20200202, 20200203});
  // Run starts into bool_ids, with bool_count closing the last run: document 0 has 4 and 7,
  // document 1 none, document 2 has 1.
  d->doc_first_bool = owned<uint32_t>({0, 2, 2});
  d->bool_count = 3;
  d->bool_ids = owned<uint32_t>({4, 7, 1});
  d->has_sort_values = 1;
  d->sort_values = owned<uint32_t>({3, 2, 1});
  d->has_doc_terms = 1;
  d->doc_terms = owned<uint32_t>({10, 11, 12});
  d->has_x = d->has_y = d->has_z = 1;
  d->x = owned<float>({1.5f, 2.5f, 3.5f});
  d->y = owned<float>({-1.0f, -2.0f, -3.0f});
  d->z = owned<float>({0.25f, 0.5f, 0.75f});
  d->int_field_count = 2;
  d->int_values = owned<uint32_t>({1, 2, 3, 4, 5, 6});
  d->has_auth = 1;
  d->auth_types = owned<uint32_t>({0, 1, 0});
  d->auth_offsets = owned<uint64_t>({0, 0, 3});
  d->auth_text = owned_text(auth());
  d->auth_bytes = auth().size();
  return d;
}

// The byte code of the concordance: a few letters of skewed frequencies.
inline hf_ascii* small_code() {
  int32_t freq[256] = {};
  const char* letters = "etaoin ";
  // Halving gives 100, 50, 25, 12, 6, 3 and 1; an eighth letter would get 0. Text to be coded with
  // this table should keep to these seven characters.
  for (int i = 0; letters[i]; i++) freq[(unsigned char)letters[i]] = 100 >> i;
  return build_hf_ascii(freq);
}

// An index of four terms; with full set, a document table, field names,
// context offsets and concordance data as well.
inline qix* index_with(bool full) {
  qix* x = new_qix();
  x->context_level = 2;
  x->index_flag = 7;
  x->term_count = 4;
  x->term_last_vdoc = owned<uint32_t>({4, 2, 0, 3});
  x->term_doc_freq = owned<uint32_t>({5, 2, 1, 3});
  x->term_postings = owned<uint64_t>({0, 40, 55, 60});
  x->term_skip_start = owned<uint32_t>({0, 2, 4, 4});
  x->skips = owned<uint64_t>({3, 20, 0, 48});
  x->skip_length = 4;
  x->skip_interval = 100;
  if (!full) return x;
  x->docs = full_docs();
  // One entry for each of the five units. The index stores no length for it; that comes from
  // docs->unit_count, so this array needs the document table.
  x->vdoc_contexts = owned<uint64_t>({0, 1, 1, 2, 3});
  x->contexts = owned<uint64_t>({0, 17, 33});
  x->context_length = 3;
  qix_field_names* f = new_field_names_qix();
  set_g_hash_string(f->text_fields, "title", 0);
  set_g_hash_string(f->text_fields, "body", 1);
  set_g_hash_string(f->int_fields, "year", 0);
  f->text_count = 2;
  f->int_count = 1;
  x->field_names = f;
  qix_ccd* c = (qix_ccd*)alloc_zeroed_mem(sizeof(qix_ccd));
  c->unit_offsets = owned<uint64_t>({0, 9, 21, 30, 44});
  c->unit_count = 5;
  c->code = small_code();
  x->coded_store = c;
  return x;
}

// A static alphabet of the given terms (ids in order), its table converted.
inline qix_alph* static_alph(const std::vector<std::string>& terms) {
  qix_alph* a = new_qix_alph();
  // A small term table keeps the image (and the fuzz seeds) small.
  free_hash_string(a->terms);
  a->terms = new_hash_string(16, 0);
  for (const std::string& t : terms) {
    std::string s(t);
    // Adding in list order is what gives term i the id i.
    lookup_term_qix_alph(a, s.data(), 1, 0, 1, nullptr);
  }
  // Text buffers cut to what they hold: an image carries each buffer whole.
  for (d_string** part : {&a->texts, &a->markers}) {
    d_string* cut = new_d_string((*part)->len);
    memcpy(cut->buf, (*part)->buf, (*part)->len);
    cut->len = (*part)->len;
    cut->buf[cut->len] = '\0';
    free_d_string(*part);
    *part = cut;
  }
  int_array* reverse = new_int_array(a->reverse_length);
  for (uint32_t id = 0; id < a->reverse_length; id++) set_int_array(reverse, id, get_int_array(a->reverse, id));
  free_array(a->reverse);
  a->reverse = reverse;
  // The static table is built from the hash table, so this must come before the free; terms is
  // then nulled so that releasing the alphabet does not free it again.
  a->static_terms = new_static_hash_string(a->terms);
  free_hash_string(a->terms);
  a->terms = nullptr;
  a->serialized = 1;
  return a;
}

// Picked for a braced list of literals, whose items only decay to pointers. Each term ends at its
// first NUL.
inline qix_alph* static_alph(std::initializer_list<const char*> terms) {
  return static_alph(std::vector<std::string>(terms.begin(), terms.end()));
}

}  // namespace qix_mmap_fixture
