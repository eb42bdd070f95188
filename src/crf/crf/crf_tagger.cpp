// The CRF model file: loading and saving.
#include <bit>
#include <stdio.h>
#include <string.h>

#include "platform/native_path.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "memory/mem/mem.h"
#include "crf/crf/crf_model.h"
#include "crf/crf/crf_model_parts.h"
#include "base/error/error.h"
#include "base/static_tables/static_d_strings.h"
#include "base/stream/stream.h"

// Arrays of u32 and f64 move as their bytes: the file is little-endian.
static_assert(std::endian::native == std::endian::little);

using namespace crf_model_parts;

namespace {

constexpr const char* LOADER_NAME = "UNKNOWN_FUNCTION_NAME";

// ---- reading

// n values of size bytes each into a new array; null when the stream cannot
// hold them. An empty array is null too, which is then no failure.
void* read_values(FILE* f, uint64_t n, uint64_t size, bool* ok) {
  if (!*ok || n == 0) return nullptr;
  if (n > UINT64_MAX / size) {
    *ok = false;
    return nullptr;
  }
  void* p = read_alloc_stream(f, n * size, n * size);
  if (!p) *ok = false;
  return p;
}

uint32_t read_count(FILE* f, bool* ok) {
  uint32_t v = 0;
  if (*ok && !read_uint32_checked_stream(f, &v)) *ok = false;
  return v;
}

// A count and that many ids.
void read_id_list(FILE* f, crf_id_list* l, bool* ok) {
  l->count = read_count(f, ok);
  l->ids = (uint32_t*)read_values(f, l->count, 4, ok);
  if (!*ok) l->count = 0;
}

bool ids_below(const crf_id_list& l, uint32_t bound) {
  for (uint32_t i = 0; i < l.count; i++)
    if (l.ids[i] >= bound) return false;
  return true;
}

// A feature's source and destination fit its kind: labels below L, L itself
// for the position before the first and after the last token.
bool feature_fits(uint32_t kind, uint32_t source, uint32_t destination, uint32_t A, uint32_t L) {
  switch (kind) {
    case CRF_STATE: return source < A && destination < L;
    case CRF_TRANSITION: return source < L && destination < L;
    case CRF_START:
    case CRF_LABEL_PRIOR: return source <= L && destination < L;
    case CRF_END: return source < L && destination <= L;
    default: return false;
  }
}

struct value_bound {
  uint32_t bound;
  bool ok;
};

int32_t check_value(const char* key, uint32_t length, uint32_t value, void* user) {
  value_bound* b = (value_bound*)user;
  if (value >= b->bound) b->ok = false;
  return b->ok ? 1 : 0;
}

// Every id the model holds lies below what it indexes; the offsets of the
// state feature index are the running sums of its counts.
bool model_holds_together(const crf_model* m) {
  const uint32_t F = m->feature_count, A = m->attribute_count, L = m->label_count;
  for (uint32_t f = 0; f < F; f++)
    if (!feature_fits(m->kinds[f], m->sources[f], m->destinations[f], A, L)) return false;
  value_bound b = {A, true};
  for_each_static_hash_string(m->attributes, check_value, &b);
  if (!b.ok) return false;
  uint64_t sum = 0;
  for (uint32_t a = 0; a < A; a++) {
    if (m->attribute_offsets[a] != sum) return false;
    sum += m->attribute_counts[a];
  }
  for (uint32_t i = 0; i < m->attribute_feature_count; i++) {
    uint32_t f = m->attribute_features[i];
    if (f >= F || m->destinations[f] >= L) return false;
  }
  if (!ids_below(m->start, F) || !ids_below(m->end, F)) return false;
  for (uint32_t l = 0; l < L; l++)
    if (!ids_below(m->outgoing[l], F) || !ids_below(m->incoming[l], F)) return false;
  return !m->labels || m->labels->count == L;
}

// Reads the body after the tag into m; false when it is cut off or its counts
// exceed what the stream holds.
bool read_body(FILE* f, crf_model* m) {
  bool ok = true;
  uint32_t F = read_count(f, &ok);
  if (ok && !stream_may_hold(f, (uint64_t)F * 28)) return false;
  m->kinds = (uint32_t*)read_values(f, F, 4, &ok);
  m->sources = (uint32_t*)read_values(f, F, 4, &ok);
  m->destinations = (uint32_t*)read_values(f, F, 4, &ok);
  m->frequencies = (double*)read_values(f, F, 8, &ok);
  m->weights = (double*)read_values(f, F, 8, &ok);
  if (!ok) return false;
  m->feature_count = F;

  uint32_t A = read_count(f, &ok);
  if (!ok || !(m->attributes = read_static_hash_string(f))) return false;
  if (!stream_may_hold(f, (uint64_t)A * 8)) return false;
  m->attribute_counts = (uint32_t*)read_values(f, A, 4, &ok);
  m->attribute_offsets = (uint32_t*)read_values(f, A, 4, &ok);
  if (!ok) return false;
  m->attribute_count = A;
  uint64_t n = 0;
  for (uint32_t a = 0; a < A; a++) n += m->attribute_counts[a];
  if (n > UINT32_MAX) return false;
  m->attribute_features = (uint32_t*)read_values(f, n, 4, &ok);
  if (!ok) return false;
  m->attribute_feature_count = (uint32_t)n;

  read_id_list(f, &m->start, &ok);
  read_id_list(f, &m->end, &ok);
  uint32_t L = read_count(f, &ok);
  if (!ok || !(m->labels = read_static_d_strings(f))) return false;
  // (L+1)^2 weights, then two counts per label at least.
  uint64_t side = (uint64_t)L + 1;
  uint64_t left = stream_bytes_left(f) / 8;
  if (side > left / side) return false;
  m->transitions = (double*)read_values(f, side * side, 8, &ok);
  if (!ok) return false;
  m->label_count = L;
  m->outgoing = (crf_id_list*)alloc_zeroed_mem((L ? L : 1) * sizeof(crf_id_list));
  m->incoming = (crf_id_list*)alloc_zeroed_mem((L ? L : 1) * sizeof(crf_id_list));
  if (!m->outgoing || !m->incoming) return false;
  for (uint32_t l = 0; ok && l < L; l++) read_id_list(f, &m->outgoing[l], &ok);
  for (uint32_t l = 0; ok && l < L; l++) read_id_list(f, &m->incoming[l], &ok);
  m->template_count = read_count(f, &ok);
  if (!ok || !(m->templates = read_static_d_strings(f))) return false;
  return true;
}

// ---- writing

void write_id_list(FILE* f, const crf_id_list* l) {
  uint32_t count = l && l->ids ? l->count : 0;
  write_uint32_stream(f, count);
  if (count) write_uint32_block_stream(f, l->ids, count);
}

// n values of size bytes, or n zero values for an array never allocated.
void write_values(FILE* f, const void* values, uint64_t n, uint64_t size) {
  if (values) {
    write_block_stream(values, size, n, f);
    return;
  }
  for (uint64_t i = 0; i < n; i++) size == 8 ? write_uint64_stream(f, 0) : write_uint32_stream(f, 0);
}

void write_texts(FILE* f, const static_d_strings* t) {
  if (t) {
    write_static_d_strings(f, t);
    return;
  }
  static_d_strings* empty = new_empty_static_d_strings();
  if (empty) write_static_d_strings(f, empty);
  free_static_d_strings(empty, 0);
}

void write_dictionary(FILE* f, static_hash_string* t) {
  if (t) {
    write_static_hash_string(f, t);
    return;
  }
  hash_string* h = new_hash_string(1, 0);
  static_hash_string* empty = h ? new_static_hash_string(h) : nullptr;
  if (empty) write_static_hash_string(f, empty);
  release_static_hash_string(empty, 0);
  free_hash_string(h);
}

}  // namespace

void write_crf_model(FILE* f, const crf_model* m) {
  const uint32_t F = m->feature_count, A = m->attribute_count, L = m->label_count;
  write_uint32_stream(f, CRF_MODEL_TYPE);
  write_uint32_stream(f, F);
  write_values(f, m->kinds, F, 4);
  write_values(f, m->sources, F, 4);
  write_values(f, m->destinations, F, 4);
  write_values(f, m->frequencies, F, 8);
  write_values(f, m->weights, F, 8);
  write_uint32_stream(f, A);
  write_dictionary(f, m->attributes);
  // The index is written with offsets as the running sums of the counts, each
  // attribute's ids taken from where it keeps them.
  const uint32_t* counts = m->attribute_counts;
  write_values(f, counts, A, 4);
  uint32_t sum = 0;
  for (uint32_t a = 0; a < A; a++) {
    write_uint32_stream(f, sum);
    sum += counts ? counts[a] : 0;
  }
  for (uint32_t a = 0; counts && a < A; a++)
    if (counts[a]) write_uint32_block_stream(f, m->attribute_features + m->attribute_offsets[a], counts[a]);
  write_id_list(f, &m->start);
  write_id_list(f, &m->end);
  write_uint32_stream(f, L);
  write_texts(f, m->labels);
  uint64_t side = (uint64_t)L + 1;
  write_values(f, m->transitions, side * side, 8);
  for (uint32_t l = 0; l < L; l++) write_id_list(f, m->outgoing ? &m->outgoing[l] : nullptr);
  for (uint32_t l = 0; l < L; l++) write_id_list(f, m->incoming ? &m->incoming[l] : nullptr);
  write_uint32_stream(f, m->template_count);
  write_texts(f, m->templates);
}

crf_model* load_crf_model(const char* path) {
  FILE* f = path ? fopen_native(path, "rb") : nullptr;
  if (!f) {
    report_located_error(ERR_ERROR, __FILE__, __LINE__, LOADER_NAME,
                         new_printf_d_string("%s: cannot open file\n", path ? path : "(null)"));
    return nullptr;
  }
  uint32_t tag = read_uint32_stream(f);
  crf_model* m = tag == CRF_MODEL_TYPE ? new_crf_model() : nullptr;
  bool ok = m && read_body(f, m) && model_holds_together(m);
  close_file_cookies(f);
  if (!ok) {
    free_crf_model(m);
    if (tag != CRF_MODEL_TYPE || m)
      report_located_error(ERR_ERROR, __FILE__, __LINE__, LOADER_NAME,
                           new_printf_d_string("%d: incorrect file type\n", (int32_t)tag));
    return nullptr;
  }
  m->initial_capacity = 100;
  return m;
}

int32_t save_crf_model(crf_model* m, const char* path) {
  FILE* f = path ? fopen_native(path, "wb") : nullptr;
  if (!f) {
    fprintf(stderr, "Error open %s for writing\n", path ? path : "(null)");
    return 0;
  }
  write_crf_model(f, m);
  bool written = fflush(f) == 0 && !ferror(f);
  bool closed = close_file_cookies(f) == 0;
  return written && closed ? 1 : 0;
}
