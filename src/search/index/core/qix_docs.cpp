/*
 * Keeps the per-document table of an index: it writes and reads the table as one stream, merges
 * two tables into a new one, and looks up a document's URL, info text and boolean ids. Offsets and
 * first positions point into flat arrays shared by the documents, so reading checks them against
 * the array sizes and merging shifts those of the second table by the sizes of the first. Writer
 * and reader must go through the fields in the same order. The reader and the array copying of a
 * merge run on after a failure, carry it in a flag and drop the half-built record at the end.
 */
#include "search/index/core/qix_docs.h"

#include <string.h>

#include "search/index/core/qix.h"
#include "search/index/core/qix_fatal.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

constexpr const char* CONFIG_MISMATCH = "can't merge two indexes with different configurations\n";

// Frees the arrays but not the record, for free_qix_docs and failed_read alike. An array field
// added to qix_docs has to be added here as well. Arrays not yet set are null, since new_qix_docs
// zeroes the record.
void free_arrays(qix_docs* d) {
  free_mem(d->unit_doc);
  free_mem(d->unit_field);
  free_mem(d->doc_first_unit);
  free_mem(d->url_offsets);
  free_mem(d->url_text);
  free_mem(d->info_offsets);
  free_mem(d->info_text);
  free_mem(d->dates);
  free_mem(d->to_dates);
  free_mem(d->doc_first_bool);
  free_mem(d->bool_ids);
  free_mem(d->sort_values);
  free_mem(d->doc_terms);
  free_mem(d->x);
  free_mem(d->y);
  free_mem(d->z);
  free_mem(d->int_values);
  free_mem(d->auth_types);
  free_mem(d->auth_offsets);
  free_mem(d->auth_text);
}

// ---- writing: arrays go out as blocks (the engine's files are little-endian
// like its memory), an absent array as zeros in blocks too: a value or a byte
// per call made large tables slow to write.

void write_zeros(FILE* f, uint64_t bytes) {
  // One static block serves any length: 10000 bytes go out as 4096, 4096 and 1808.
  static const char zeros[4096] = {};
  while (bytes) {
    uint64_t n = bytes < sizeof zeros ? bytes : sizeof zeros;
    write_block_stream(zeros, 1, n, f);
    bytes -= n;
  }
}

// An absent array still takes up its 4 * n bytes, so the fields after it stay where the reader
// expects them.
void write_u32s(FILE* f, const uint32_t* v, uint64_t n) {
  if (n && v) write_uint32_block_stream(f, v, n);
  else write_zeros(f, 4 * n);
}

void write_u64s(FILE* f, const uint64_t* v, uint64_t n) {
  if (n && v) write_block_stream(v, 8, n, f);
  else write_zeros(f, 8 * n);
}

void write_floats(FILE* f, const float* v, uint64_t n) {
  if (n && v) write_block_stream(v, 4, n, f);
  else write_zeros(f, 4 * n);
}

void write_bytes(FILE* f, const char* text, uint64_t n) {
  if (n && text) write_block_stream(text, 1, n, f);
  else write_zeros(f, n);
}

// The array follows only when the flag is set; with flag 0 the reader finds the next field right
// after the flag.
void write_flagged_u32s(FILE* f, uint32_t flag, const uint32_t* v, uint32_t n) {
  write_uint32_stream(f, flag);
  if (flag) write_u32s(f, v, n);
}

void write_flagged_floats(FILE* f, uint32_t flag, const float* v, uint32_t n) {
  write_uint32_stream(f, flag);
  if (flag) write_floats(f, v, n);
}

// ---- reading: every count is checked against the bytes left before anything
// is allocated for it.

struct reader {
  FILE* f;
  bool ok;       // false once the form is found corrupt
  bool memory;   // true when an allocation failed
};

// Once ok is false this reads nothing more and gives 0, so later counts and flags come out as 0.
// That lets read_qix_docs run straight through and test ok at the end.
uint32_t u32(reader* r) {
  uint32_t v = 0;
  if (r->ok && !read_uint32_checked_stream(r->f, &v)) r->ok = false;
  return v;
}

uint64_t u64(reader* r) {
  uint64_t v = 0;
  if (r->ok && !read_uint64_checked_stream(r->f, &v)) r->ok = false;
  return v;
}

// n bytes into a new buffer of n + extra zeroed bytes; null for n + extra = 0.
void* bytes(reader* r, uint64_t n, uint64_t extra) {
  // Null is not a failure in itself: an empty array gives null with ok still true, so callers test
  // ok and not the pointer.
  if (!r->ok || n + extra == 0) return nullptr;
  // The cap and the check of the remaining bytes come before the allocation, so a corrupt count
  // cannot ask for a huge buffer.
  if (n > (1ull << 40) || !stream_may_hold(r->f, n)) {
    r->ok = false;
    return nullptr;
  }
  void* b = read_alloc_stream(r->f, n, n + extra);
  if (!b) {
    // A short read of a stream of unknown length, or no memory.
    if (stream_bytes_left(r->f) == UINT64_MAX || n == 0) r->ok = false;
    else {
      r->ok = false;
      // Tells a failed allocation apart from a bad form, so that failed_read does not report a
      // wrong file type.
      r->memory = true;
    }
  }
  return b;
}

inline uint32_t le32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Reads n little-endian values and converts them in the buffer itself. This works because le32 has
// fetched all four bytes of a value before the result is stored over them.
uint32_t* u32s(reader* r, uint64_t n) {
  uint8_t* b = (uint8_t*)bytes(r, 4 * n, 0);
  // The test of b covers both an empty array and a failed read.
  for (uint64_t i = 0; b && i < n; i++) ((uint32_t*)b)[i] = le32(b + 4 * i);
  return (uint32_t*)b;
}

uint64_t* u64s(reader* r, uint64_t n) {
  uint8_t* b = (uint8_t*)bytes(r, 8 * n, 0);
  for (uint64_t i = 0; b && i < n; i++)
    ((uint64_t*)b)[i] = (uint64_t)le32(b + 8 * i) | (uint64_t)le32(b + 8 * i + 4) << 32;
  return (uint64_t*)b;
}

float* floats(reader* r, uint64_t n) {
  uint32_t* v = u32s(r, n);
  return (float*)v;  // the bits of each value, in the host's order now
}

// Only 0 and 1 are valid; another value marks the form corrupt, and the array read that follows
// then gives null.
uint32_t flag(reader* r) {
  uint32_t v = u32(r);
  if (v > 1) r->ok = false;
  return v;
}

// Every offset of n lies within a text of bytes (the NUL after the text included).
template <class T>
bool offsets_within(const T* offsets, uint32_t n, uint64_t bytes) {
  // An offset equal to bytes is accepted: it names the NUL added after the text, hence an empty
  // string.
  for (uint32_t i = 0; i < n; i++)
    if (offsets[i] > bytes) return false;
  return true;
}

// Frees what has been read so far and returns null, so that read_qix_docs can end with one
// statement.
qix_docs* failed_read(qix_docs* d, reader* r) {
  free_arrays(d);
  free_mem(d);
  if (!r->memory) REPORT_ERROR(ERR_ERROR, "Incorrect file type");
  return nullptr;
}

// ---- accessors

bool have_doc(const qix_docs* d, uint32_t doc) { return d && doc < d->doc_count; }

// Appends the line at p (without its newline) to out; returns the next line.
const char* next_line(const char* p) {
  const char* nl = strchr(p, '\n');
  // A last line without a newline leads to the closing NUL, which ends the callers' loops.
  return nl ? nl + 1 : p + strlen(p);
}

// ---- merging

template <class T>
T* concat(const T* a, uint64_t na, const T* b, uint64_t nb, bool* ok) {
  uint64_t n = na + nb;
  // Null for nothing to copy leaves ok alone; only a failed allocation clears it.
  if (n == 0) return nullptr;
  T* out = (T*)alloc_zeroed_mem(n * sizeof(T));
  if (!out) {
    *ok = false;
    return nullptr;
  }
  // A source that is null despite its count leaves its part of the result zero, the same value
  // write_u32s puts in the file for an absent array.
  if (na && a) memcpy(out, a, na * sizeof(T));
  if (nb && b) memcpy(out + na, b, nb * sizeof(T));
  return out;
}

// b's part shifted by add.
template <class T>
void shift(T* out, uint64_t from, uint64_t n, T add) {
  // concat has returned null, either for an empty array or for a failure that ok already records.
  if (!out) return;
  for (uint64_t i = 0; i < n; i++) out[from + i] += add;
}

// Texts: a's bytes then b's, one NUL more so that every offset names a text.
char* concat_text(const char* a, uint64_t na, const char* b, uint64_t nb, bool* ok) {
  // The extra byte keeps the result non-null even when both texts are empty, and an offset of na +
  // nb then reads as an empty string.
  char* out = (char*)alloc_zeroed_mem(na + nb + 1);
  if (!out) {
    *ok = false;
    return nullptr;
  }
  if (na && a) memcpy(out, a, na);
  if (nb && b) memcpy(out + na, b, nb);
  return out;
}

// Builds a new table with the documents of a first and those of b after them; a and b are only
// read. With a map, the boolean ids of b are also renumbered and sorted again within each
// document.
qix_docs* merge(const qix_docs* a, const qix_docs* b, const int_array* map) {
  if (!a || !b) return nullptr;
  // The optional arrays have to be present in both tables or in neither, which is why the flags of
  // a can stand for the result below.
  if (a->has_to_dates != b->has_to_dates) {
    fatal_error_qix("%s", CONFIG_MISMATCH);
    return nullptr;
  }
  if (a->has_sort_values != b->has_sort_values || a->has_x != b->has_x || a->has_y != b->has_y ||
      a->has_z != b->has_z || a->has_doc_terms != b->has_doc_terms || a->has_auth != b->has_auth) {
    REPORT_ERROR(ERR_ERROR, "%s", CONFIG_MISMATCH);
    return nullptr;
  }
  // The sums are taken in 64 bits because the record keeps these counts in 32; a sum that does not
  // fit is refused here instead of wrapping.
  uint64_t units = (uint64_t)a->unit_count + b->unit_count;
  uint64_t docs = (uint64_t)a->doc_count + b->doc_count;
  uint64_t bools = (uint64_t)a->bool_count + b->bool_count;
  uint64_t url_bytes = (uint64_t)a->url_bytes + b->url_bytes;
  if (units > UINT32_MAX || docs > UINT32_MAX || bools > UINT32_MAX || url_bytes > UINT32_MAX) {
    REPORT_ERROR(ERR_ERROR, "merged document table too large\n");
    return nullptr;
  }
  // A differing number of int fields is reported, but the merge goes on with the count of a.
  if (a->int_field_count != b->int_field_count) REPORT_ERROR(ERR_ERROR, "int fields does not match\n");

  qix_docs* r = new_qix_docs();
  if (!r) return nullptr;
  // Collects the failures of all the copies below; the record is freed once, at the end, if it was
  // cleared.
  bool ok = true;
  uint32_t da = a->doc_count, db = b->doc_count, ua = a->unit_count, ub = b->unit_count;
  r->unit_count = (uint32_t)units;
  r->doc_count = (uint32_t)docs;
  r->unit_doc = concat(a->unit_doc, ua, b->unit_doc, ub, &ok);
  // The documents of b are numbered after those of a: with 2 documents in a, the values 0 and 1 of
  // b become 2 and 3.
  shift(r->unit_doc, ua, ub, da);
  r->unit_field = concat(a->unit_field, ua, b->unit_field, ub, &ok);
  r->doc_first_unit = concat(a->doc_first_unit, da, b->doc_first_unit, db, &ok);
  // First units move by the unit count of a, since the units of b were appended after its units.
  shift(r->doc_first_unit, da, db, ua);
  r->url_offsets = concat(a->url_offsets, da, b->url_offsets, db, &ok);
  // URL offsets move by the byte size of the text of a, not by its document count, because they
  // point into the joined text.
  shift(r->url_offsets, da, db, a->url_bytes);
  r->url_bytes = (uint32_t)url_bytes;
  r->url_text = concat_text(a->url_text, a->url_bytes, b->url_text, b->url_bytes, &ok);
  r->info_offsets = concat(a->info_offsets, da, b->info_offsets, db, &ok);
  shift(r->info_offsets, da, db, a->info_bytes);
  r->info_bytes = a->info_bytes + b->info_bytes;
  r->info_text = concat_text(a->info_text, a->info_bytes, b->info_text, b->info_bytes, &ok);
  r->dates = concat(a->dates, da, b->dates, db, &ok);
  r->has_to_dates = a->has_to_dates;
  if (a->has_to_dates) r->to_dates = concat(a->to_dates, da, b->to_dates, db, &ok);
  r->doc_first_bool = concat(a->doc_first_bool, da, b->doc_first_bool, db, &ok);
  // Keeps the runs consecutive across the seam: with 5 ids in a, the first positions 0 and 2 of b
  // become 5 and 7, and the last run of a ends at 5.
  shift(r->doc_first_bool, da, db, a->bool_count);
  r->bool_count = (uint32_t)bools;
  r->bool_ids = concat(a->bool_ids, a->bool_count, b->bool_ids, b->bool_count, &ok);
  r->has_sort_values = a->has_sort_values;
  if (r->has_sort_values) r->sort_values = concat(a->sort_values, da, b->sort_values, db, &ok);
  r->has_x = a->has_x;
  if (r->has_x) r->x = concat(a->x, da, b->x, db, &ok);
  r->has_y = a->has_y;
  if (r->has_y) r->y = concat(a->y, da, b->y, db, &ok);
  r->has_z = a->has_z;
  if (r->has_z) r->z = concat(a->z, da, b->z, db, &ok);
  r->has_doc_terms = a->has_doc_terms;
  if (r->has_doc_terms) r->doc_terms = concat(a->doc_terms, da, b->doc_terms, db, &ok);
  uint32_t fa = a->int_field_count, fb = b->int_field_count;
  r->int_field_count = fa;
  // The product is bounded as in read_qix_docs, so that the table can be read back once it is
  // written.
  if (fa > 0 && ok && docs * fa <= UINT32_MAX) {
    // b's rows are copied by b's own width, cut or zero-filled to a's.
    r->int_values = concat(a->int_values, (uint64_t)da * fa, (const uint32_t*)nullptr, (uint64_t)db * fa, &ok);
    if (r->int_values && b->int_values) {
      // With 3 fields in a and 2 in b, each row of b gets its two values and a zero; with 2 and 3
      // the third value is dropped.
      uint32_t w = fa < fb ? fa : fb;
      for (uint32_t i = 0; i < db; i++)
        memcpy(r->int_values + ((uint64_t)da + i) * fa, b->int_values + (uint64_t)i * fb, (size_t)w * 4);
    }
  } else if (fa > 0) {
    ok = false;
  }
  if (a->has_auth) {
    r->has_auth = 1;
    r->auth_types = concat(a->auth_types, da, b->auth_types, db, &ok);
    r->auth_offsets = concat(a->auth_offsets, da, b->auth_offsets, db, &ok);
    shift(r->auth_offsets, da, db, a->auth_bytes);
    r->auth_bytes = a->auth_bytes + b->auth_bytes;
    r->auth_text = concat_text(a->auth_text, a->auth_bytes, b->auth_text, b->auth_bytes, &ok);
  }
  if (ok && map) {
    // b's ids into the united alphabet, then each of b's runs sorted.
    for (uint32_t i = a->bool_count; i < r->bool_count; i++) {
      uint32_t id = r->bool_ids[i];
      // The map is indexed by the old id, so an id beyond its size has no new number and the merge
      // fails.
      if (id >= map->size) {
        REPORT_ERROR(ERR_ERROR, "Boolean term corrupt\n");
        ok = false;
        break;
      }
      r->bool_ids[i] = (uint32_t)map->items[id];
    }
    // Renumbering need not keep the order of the ids, so each run of b is sorted again. The runs
    // of a keep their ids and are not touched.
    for (uint32_t doc = da; ok && doc < r->doc_count; doc++) {
      const uint32_t* run = nullptr;
      // Works on the merged record, so doc_first_bool, bool_count and bool_ids must be complete
      // before this point.
      uint32_t n = get_doc_bool_terms_qix_docs(&run, r, doc);
      if (n < 2) continue;
      // The const can be cast away because the run lies in the bool_ids array that r owns.
      uint32_t* items = (uint32_t*)run;
      sort_items_qix(items, n, sizeof(uint32_t), compare_qix_docs);
      // Two ids of one document that map to the same new id end up side by side after the sort,
      // and the merge then fails.
      for (uint32_t k = 1; k < n; k++)
        if (items[k] == items[k - 1]) ok = false;
    }
  }
  if (!ok) {
    free_qix_docs(r, 0);
    return nullptr;
  }
  return r;
}

}  // namespace

// Zeroed memory makes an empty table: counts and flags are 0 and arrays null, which free_qix_docs
// and the early exits of the reader rely on.
qix_docs* new_qix_docs(void) { return (qix_docs*)alloc_zeroed_mem(sizeof(qix_docs)); }

void free_qix_docs(qix_docs* docs, int32_t) {
  if (!docs) return;
  free_arrays(docs);
  free_mem(docs);
}

// The order of these calls is the file format. A field that is added or moved here needs the same
// change in read_qix_docs.
void write_qix_docs(const qix_docs* d, FILE* f) {
  uint32_t U = d->unit_count, D = d->doc_count;
  write_uint32_stream(f, U);
  write_uint32_stream(f, D);
  write_u32s(f, d->unit_doc, U);
  write_u32s(f, d->unit_field, U);
  write_u32s(f, d->url_offsets, D);
  write_uint32_stream(f, d->url_bytes);
  write_bytes(f, d->url_text, d->url_bytes);
  write_u64s(f, d->info_offsets, D);
  write_uint64_stream(f, d->info_bytes);
  write_bytes(f, d->info_text, d->info_bytes);
  write_u32s(f, d->doc_first_unit, D);
  write_uint32_stream(f, d->ordered_units);
  write_uint32_stream(f, d->earliest_date);
  write_uint32_stream(f, d->latest_date);
  write_u32s(f, d->dates, D);
  write_flagged_u32s(f, d->has_to_dates, d->to_dates, D);
  write_u32s(f, d->doc_first_bool, D);
  write_uint32_stream(f, d->bool_count);
  write_u32s(f, d->bool_ids, d->bool_count);
  write_uint32_stream(f, d->reserved);
  write_flagged_u32s(f, d->has_sort_values, d->sort_values, D);
  write_flagged_floats(f, d->has_x, d->x, D);
  write_flagged_floats(f, d->has_y, d->y, D);
  write_flagged_floats(f, d->has_z, d->z, D);
  write_flagged_u32s(f, d->has_doc_terms, d->doc_terms, D);
  write_uint32_stream(f, d->int_field_count);
  // The values lie row by row, int_field_count of them for each document.
  if (d->int_field_count > 0) write_u32s(f, d->int_values, (uint64_t)D * d->int_field_count);
  write_uint32_stream(f, d->has_auth);
  if (d->has_auth) {
    write_u32s(f, d->auth_types, D);
    write_u64s(f, d->auth_offsets, D);
    write_uint64_stream(f, d->auth_bytes);
    write_bytes(f, d->auth_text, d->auth_bytes);
  }
}

// Returns a table the caller frees with free_qix_docs, or null. The stream is left open, just past
// the table on success.
qix_docs* read_qix_docs(FILE* f) {
  qix_docs* d = new_qix_docs();
  if (!d) return nullptr;
  reader r{f, true, false};
  reader* rp = &r;
  uint32_t U = d->unit_count = u32(rp);
  uint32_t D = d->doc_count = u32(rp);
  d->unit_doc = u32s(rp, U);
  d->unit_field = u32s(rp, U);
  // Testing r.ok first matters in these loops: after a failed read the array is null while U or D
  // may still be nonzero.
  for (uint32_t i = 0; r.ok && i < U; i++)
    if (d->unit_doc[i] >= D) r.ok = false;
  d->url_offsets = u32s(rp, D);
  d->url_bytes = u32(rp);
  d->url_text = (char*)bytes(rp, d->url_bytes, 1);
  // Checked once here for the whole array, so that a document's offset cannot lead outside the
  // text.
  if (r.ok && !offsets_within(d->url_offsets, D, d->url_bytes)) r.ok = false;
  d->info_offsets = u64s(rp, D);
  d->info_bytes = u64(rp);
  d->info_text = (char*)bytes(rp, d->info_bytes, 1);
  if (r.ok && !offsets_within(d->info_offsets, D, d->info_bytes)) r.ok = false;
  d->doc_first_unit = u32s(rp, D);
  // U itself is allowed as a first unit, so this value may lie one past the last unit and is not
  // always a valid index.
  for (uint32_t i = 0; r.ok && i < D; i++)
    if (d->doc_first_unit[i] > U) r.ok = false;
  d->ordered_units = u32(rp);
  d->earliest_date = u32(rp);
  d->latest_date = u32(rp);
  d->dates = u32s(rp, D);
  if ((d->has_to_dates = flag(rp))) d->to_dates = u32s(rp, D);
  d->doc_first_bool = u32s(rp, D);
  d->bool_count = u32(rp);
  d->bool_ids = u32s(rp, d->bool_count);
  // Runs are consecutive: each document's first id lies between its
  // predecessor's and B.
  for (uint32_t i = 0; r.ok && i < D; i++)
    if (d->doc_first_bool[i] > d->bool_count || (i && d->doc_first_bool[i] < d->doc_first_bool[i - 1])) r.ok = false;
  d->reserved = u32(rp);
  if ((d->has_sort_values = flag(rp))) d->sort_values = u32s(rp, D);
  if ((d->has_x = flag(rp))) d->x = floats(rp, D);
  if ((d->has_y = flag(rp))) d->y = floats(rp, D);
  if ((d->has_z = flag(rp))) d->z = floats(rp, D);
  if ((d->has_doc_terms = flag(rp))) d->doc_terms = u32s(rp, D);
  d->int_field_count = u32(rp);
  if (r.ok && d->int_field_count > 0) {
    uint64_t n = (uint64_t)D * d->int_field_count;
    // Multiplied in 64 bits and limited to 32, the same limit that merge puts on its result.
    if (n > UINT32_MAX) r.ok = false;
    else d->int_values = u32s(rp, n);
  }
  if ((d->has_auth = flag(rp))) {
    d->auth_types = u32s(rp, D);
    d->auth_offsets = u64s(rp, D);
    d->auth_bytes = u64(rp);
    d->auth_text = (char*)bytes(rp, d->auth_bytes, 1);
    if (r.ok && !offsets_within(d->auth_offsets, D, d->auth_bytes)) r.ok = false;
  }
  if (!r.ok) return failed_read(d, rp);
  return d;
}

// Returns a pointer into the table, valid until the table is freed.
const char* get_doc_url_qix_docs(const qix_docs* d, uint32_t doc) {
  if (!have_doc(d, doc) || !d->url_offsets || !d->url_text || d->url_offsets[doc] > d->url_bytes) return nullptr;
  return d->url_text + d->url_offsets[doc];
}

// Null means there is no such document, while a known document without usable text gives an empty
// string. The other info lookups build on this difference.
const char* get_doc_info_text_qix_docs(const qix_docs* d, uint32_t doc) {
  if (!have_doc(d, doc)) return nullptr;
  if (!d->info_offsets || !d->info_text || d->info_offsets[doc] > d->info_bytes) return "";
  return d->info_text + d->info_offsets[doc];
}

// Measures the leading lines up to the first one that starts with a dot: "a=1\nb=2\n.c=3\n" gives
// a length of 8. The result points into the table and does not end at that length, so the caller
// must use it. The length is set only when the result is not null.
const char* find_doc_info_lines_qix_docs(const qix_docs* d, uint32_t doc, uint64_t* length) {
  const char* text = get_doc_info_text_qix_docs(d, doc);
  if (!text) return nullptr;
  const char* p = text;
  while (*p && *p != '.') p = next_line(p);
  *length = (uint64_t)(p - text);
  return text;
}

// Copies the same lines into out, which ends up cleared for an unknown document. The returned
// pointer belongs to out.
const char* get_doc_info_lines_qix_docs(d_string* out, const qix_docs* d, uint32_t doc) {
  clear_d_string(out);
  uint64_t n = 0;
  const char* text = find_doc_info_lines_qix_docs(d, doc, &n);
  if (text) append_n_d_string(out, text, n);
  return out->buf;
}

const char* find_doc_info_value_qix_docs(d_string* out, const qix_docs* d, uint32_t doc, const char* name) {
  const char* p = get_doc_info_text_qix_docs(d, doc);
  if (!p || !name) return nullptr;
  size_t n = strlen(name);
  for (; *p && *p != '.'; p = next_line(p)) {
    // The '=' must follow the name directly, so looking for "ab" passes over a line "abc=1".
    if (strncmp(p, name, n) != 0 || p[n] != '=') continue;
    const char* v = p + n + 1;
    const char* e = strchr(v, '\n');
    // The last line may lack a newline; its value then runs to the end of the text.
    set_n_d_string(out, v, e ? (uint64_t)(e - v) : strlen(v));
    return out->buf;
  }
  return nullptr;
}

// Unlike find_doc_info_value_qix_docs this also searches the lines from the first dot on, and it
// takes the first line that merely begins with name. The '=' is optional: for ".k" both ".k=v" and
// ".kv" give "v". The result points into the table and is bounded by the length, not by a NUL.
const char* find_doc_info_field_qix_docs(const qix_docs* d, uint32_t doc, const char* name, uint64_t* length) {
  const char* p = get_doc_info_text_qix_docs(d, doc);
  if (!p || !name) return nullptr;
  size_t n = strlen(name);
  for (; *p; p = next_line(p)) {
    if (strncmp(p, name, n) != 0) continue;
    const char* v = p + n;
    if (*v == '=') v++;
    const char* e = strchr(v, '\n');
    *length = e ? (uint64_t)(e - v) : strlen(v);
    return v;
  }
  return nullptr;
}

// An absent field and an empty one both leave out empty; a caller that has to tell them apart
// needs find_doc_info_field_qix_docs.
void get_doc_info_field_qix_docs(d_string* out, const qix_docs* d, uint32_t doc, const char* name) {
  clear_d_string(out);
  uint64_t n = 0;
  const char* v = find_doc_info_field_qix_docs(d, doc, name, &n);
  if (v) append_n_d_string(out, v, n);
}

uint32_t get_doc_bool_terms_qix_docs(const uint32_t** ids, const qix_docs* d, uint32_t doc) {
  if (!have_doc(d, doc) || !d->doc_first_bool) return 0;
  uint32_t first = d->doc_first_bool[doc];
  // A run ends where the next document's begins, and the last one at bool_count. With first
  // positions 0, 2, 2 and 5 ids, the three documents have 2, 0 and 3 ids.
  uint32_t end = doc + 1 < d->doc_count ? d->doc_first_bool[doc + 1] : d->bool_count;
  // Leaves *ids untouched when there is nothing to return, so callers must look at the count
  // first.
  if (end <= first || end > d->bool_count || !d->bool_ids) return 0;
  *ids = d->bool_ids + first;
  return end - first;
}

qix_docs* merge_qix_docs(const qix_docs* a, const qix_docs* b) { return merge(a, b, nullptr); }

qix_docs* merge_mapped_qix_docs(const qix_docs* a, const qix_docs* b, const int_array* term_map) {
  // A missing map is refused, since merge takes null to mean that the ids of b stay as they are.
  if (!term_map) return nullptr;
  return merge(a, b, term_map);
}

// Orders ids for the sort in merge. It compares instead of subtracting because a difference of
// unsigned ids may not fit in int32_t.
int32_t compare_qix_docs(const void* a, const void* b) {
  uint32_t x = *(const uint32_t*)a, y = *(const uint32_t*)b;
  if (x < y) return -1;
  if (x > y) return 1;
  // A document holds an id at most once, so meeting two equal ids is reported as corrupt data.
  REPORT_ERROR(ERR_ERROR, "Boolean term corrupt\n");
  return 1;
}
