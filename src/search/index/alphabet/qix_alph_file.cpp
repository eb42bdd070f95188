// The .alph file of an index alphabet: reader, writers and loader.
#include <string.h>

#include "search/index/core/qix_lock.h"
#include "search/index/alphabet/qix_alph.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"

namespace {

struct bounded_values {
  uint32_t limit;
  bool ok;
};

int32_t check_value(const uint8_t*, uint32_t, uint32_t value, void* user) {
  bounded_values* b = (bounded_values*)user;
  if (value >= b->limit) b->ok = false;
  return b->ok ? 1 : 0;
}

int32_t copy_entry(const char* key, uint32_t, uint32_t value, void* user) {
  set_hash_string((hash_string*)user, key, value);
  return 1;
}

// The term table of a serialized alphabet as a growable one, for the file form.
hash_string* table_of_static(static_hash_string* t) {
  hash_string* h = new_hash_string(t ? t->bucket_count : 1, 0);
  if (h && t) for_each_static_hash_string(t, copy_entry, h);
  return h;
}

// Writes n bytes of s, zeros where s holds fewer.
void write_padded(FILE* f, const d_string* s, uint64_t n) {
  uint64_t have = s ? (s->capacity < n ? s->capacity : n) : 0;
  if (have) write_block_stream(s->buf, 1, have, f);
  for (uint64_t i = have; i < n; i++) write_uint8_stream(f, 0);
}

inline uint32_t le32_at(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

qix_alph* corrupt(hash_string* terms, void* offsets, void* text, void* markers) {
  free_hash_string(terms);
  free_mem(offsets);
  free_mem(text);
  free_mem(markers);
  REPORT_ERROR(ERR_ERROR, "Incorrect file type");
  return nullptr;
}

// Frees what a read gathered when memory ran out (the memory layer has reported it).
qix_alph* out_of_memory(hash_string* terms, void* offsets, void* text, void* markers, qix_alph* a) {
  free_hash_string(terms);
  free_mem(offsets);
  free_mem(text);
  free_mem(markers);
  if (a) {
    free_array(a->reverse);
    free_d_string(a->texts);
    free_d_string(a->markers);
    free_mem(a);
  }
  return nullptr;
}

}  // namespace

void write_qix_alph_stream(qix_alph* a, FILE* f) {
  write_uint32_stream(f, a->term_count);
  hash_string* made = a->terms ? nullptr : table_of_static(a->static_terms);
  write_hash_string(f, a->terms ? a->terms : made);
  free_hash_string(made);
  uint32_t r = a->reverse_length;
  write_uint32_stream(f, r);
  uint32_t stored = a->reverse ? (a->reverse->size < r ? a->reverse->size : r) : 0;
  if (stored) write_uint32_block_stream(f, (const uint32_t*)a->reverse->items, stored);
  for (uint32_t i = stored; i < r; i++) write_uint32_stream(f, 0);
  write_uint32_stream(f, a->text_used);
  write_padded(f, a->texts, a->text_used);
  write_padded(f, a->markers, a->term_count);
}

void write_qix_alph(qix_alph* a, const char* path) {
  FILE* f = path ? open_stream(path, "wb") : nullptr;
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "can't write alph file\n");
    return;
  }
  write_qix_alph_stream(a, f);
  close_file_locked_qix(f);
}

// Every count is checked against the bytes the stream can still give before
// anything is allocated for it, every text offset against the text bytes and
// every stored id against the term count.
qix_alph* read_qix_alph(FILE* f) {
  uint32_t n, r, u;
  if (!read_uint32_checked_stream(f, &n) || !stream_may_hold(f, n)) return corrupt(nullptr, nullptr, nullptr, nullptr);
  hash_string* terms = read_hash_string(f);
  if (!terms) return nullptr;  // the table's reader has said why
  bounded_values ids{n, true};
  foreach_hash_string(terms, check_value, &ids);
  if (!ids.ok || !read_uint32_checked_stream(f, &r) || r > n || !stream_may_hold(f, 4ull * r))
    return corrupt(terms, nullptr, nullptr, nullptr);
  uint8_t* offsets = (uint8_t*)read_alloc_stream(f, 4ull * r, 4ull * r);
  if (!offsets) return corrupt(terms, nullptr, nullptr, nullptr);
  if (!read_uint32_checked_stream(f, &u) || u == 0 || u > INT32_MAX || !stream_may_hold(f, u))
    return corrupt(terms, offsets, nullptr, nullptr);
  for (uint32_t i = 0; i < r; i++)
    if (le32_at(offsets + 4ull * i) >= u) return corrupt(terms, offsets, nullptr, nullptr);
  // One byte more than the file holds: a NUL after the last text.
  char* text = (char*)read_alloc_stream(f, u, (uint64_t)u + 1);
  if (!text) return corrupt(terms, offsets, nullptr, nullptr);
  char* markers = (char*)read_alloc_stream(f, n, (uint64_t)n + 1);
  if (!markers) return corrupt(terms, offsets, text, nullptr);

  qix_alph* a = (qix_alph*)alloc_zeroed_mem(sizeof(qix_alph));
  if (!a) return out_of_memory(terms, offsets, text, markers, nullptr);
  a->reverse = new_int_array(r);
  a->texts = new_d_string(u);
  a->markers = new_d_string(n);
  if (!a->reverse || !a->texts || !a->markers) return out_of_memory(terms, offsets, text, markers, a);
  for (uint32_t i = 0; i < r; i++) a->reverse->items[i] = (int32_t)le32_at(offsets + 4ull * i);
  memcpy(a->texts->buf, text, (size_t)u + 1);
  a->texts->len = u;
  memcpy(a->markers->buf, markers, (size_t)n + 1);
  a->markers->len = n;
  free_mem(offsets);
  free_mem(text);
  free_mem(markers);
  a->refcount = 1;
  a->terms = terms;
  a->term_count = n;
  a->reverse_length = r;
  a->text_used = u;
  return a;
}

qix_alph* load_qix_alph(const char* path) {
  FILE* f = path ? open_stream(path, "rb") : nullptr;
  if (!f) return nullptr;
  qix_alph* a = read_qix_alph(f);
  close_file_locked_qix(f);
  return a;
}
