// The builder state file: the builder's tables between two builder commands.
#include <string.h>

#include "search/index/fields/coll_context.h"
#include "search/index/records/qix_chunks.h"
#include "search/index/core/qix_lock.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/builder/qix_builder.h"
#include "containers/hash/hash_long.h"
#include "memory/mem/mem.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/array/u64_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "base/static_tables/int_lists_map.h"
#include "base/stream/stream.h"

namespace {

// ---- writing: n entries of each table, 0 beyond what it holds

bool put32(FILE* f, uint32_t v) { return write_uint32_stream(f, v) != EOF; }
bool put64(FILE* f, uint64_t v) { return write_uint64_stream(f, v) != EOF; }

// Writes the stored part as one block and then single zeros up to n, so the file gets n entries
// whatever the array's size. An array of 3 with n 5 gives a block of 3 and two zeros; a null array
// gives n zeros, and a longer one is cut at n.
bool put_ints(FILE* f, const int_array* a, uint32_t n) {
  uint32_t have = a ? (a->size < n ? a->size : n) : 0;
  bool ok = have == 0 || write_uint32_block_stream(f, (const uint32_t*)a->items, have) == have;
  for (uint32_t i = have; i < n && ok; i++) ok = put32(f, 0);
  return ok;
}

// Goes through get_u64_array for each entry and stops at the first failed write.
bool put_u64s(FILE* f, const u64_array* a, uint64_t n) {
  bool ok = true;
  for (uint64_t i = 0; i < n && ok; i++) ok = put64(f, get_u64_array(a, i));
  return ok;
}

// A null array counts as all zeros, so y or z may be missing while x is there: the file still gets
// D values per axis and the reader stays in step.
bool put_floats(FILE* f, const float_array* a, uint32_t n) {
  bool ok = true;
  for (uint32_t i = 0; i < n && ok; i++) ok = write_float_stream(f, a && i < a->size ? a->items[i] : 0.0f) != EOF;
  return ok;
}

// Unlike the array in put_ints, s must not be null. A string of 10 bytes with n 12 is written
// whole and followed by two zero bytes.
bool put_bytes(FILE* f, const d_string* s, uint64_t n) {
  uint64_t have = s->len < n ? s->len : n;
  bool ok = have == 0 || write_stream(s->buf, 1, have, f) == have;
  for (uint64_t i = have; i < n && ok; i++) ok = putc_stream(0, f) != EOF;
  return ok;
}

// ---- reading: every table gets room for twice its count plus one

bool get32(FILE* f, uint32_t* v) { return read_uint32_checked_stream(f, v); }
bool get64(FILE* f, uint64_t* v) { return read_uint64_checked_stream(f, v); }

int_array* get_ints(FILE* f, uint64_t n) {
  // The largest n let through is 2147483646, for which the room of 2n + 1 is 4294967293 and still
  // fits 32 bits.
  if (n > UINT32_MAX / 2 - 1) return nullptr;
  // The added one keeps the request above zero bytes for an empty table: n 0 still asks for 4
  // bytes, so null can mean failure alone.
  uint64_t room = n * 2 + 1;
  int32_t* items = (int32_t*)read_alloc_stream(f, n * 4, room * 4);
  if (!items) return nullptr;
  int_array* a = (int_array*)alloc_zeroed_mem(sizeof(int_array));
  if (!a) {
    free_mem(items);
    return nullptr;
  }
  a->may_grow = 1;
  a->items = items;
  a->size = (uint32_t)n;
  return a;
}

u64_array* get_u64s(FILE* f, uint64_t n) {
  // Keeps room * 8, which is 16n + 8, from wrapping: at the largest n accepted it is 24 short of
  // 2^64.
  if (n > (UINT64_MAX / 16) - 1) return nullptr;
  uint64_t room = n * 2 + 1;
  uint64_t* items = (uint64_t*)read_alloc_stream(f, n * 8, room * 8);
  if (!items) return nullptr;
  u64_array* a = (u64_array*)alloc_mem(sizeof(u64_array));
  if (!a) {
    free_mem(items);
    return nullptr;
  }
  a->items = items;
  a->size = n;
  return a;
}

// Floats take four bytes like the ints, so get_ints does the reading and its limits apply; the
// buffer then changes owner with its bits untouched.
float_array* get_floats(FILE* f, uint64_t n) {
  int_array* raw = get_ints(f, n);
  if (!raw) return nullptr;
  float_array* a = (float_array*)alloc_zeroed_mem(sizeof(float_array));
  if (!a) {
    free_array(raw);
    return nullptr;
  }
  a->may_grow = 1;
  a->items = (float*)raw->items;
  a->size = raw->size;
  // Frees the int_array shell alone. The items now belong to a, and free_array here would take
  // them away from it.
  free_mem(raw);
  return a;
}

d_string* get_bytes(FILE* f, uint64_t n) {
  if (n > UINT64_MAX / 4) return nullptr;
  char* bytes = (char*)read_alloc_stream(f, n, n * 2 + 1);
  if (!bytes) return nullptr;
  d_string* s = (d_string*)alloc_zeroed_mem(sizeof(d_string));
  if (!s) {
    free_mem(bytes);
    return nullptr;
  }
  s->may_grow = 1;
  s->buf = bytes;
  s->len = n;
  // The capacity records the spare room, so 10 bytes read give a capacity of 21.
  s->capacity = n * 2 + 1;
  return s;
}

// A null fresh means the read failed: the old table stays in its slot, and the builder can still
// be freed as a whole. Otherwise the old table is released and the slot owns the new one.
template <typename T, typename F>
bool replace(T** slot, T* fresh, F release) {
  if (!fresh) return false;
  if (*slot) release(*slot);
  *slot = fresh;
  return true;
}
bool set_ints(int_array** slot, int_array* fresh) { return replace(slot, fresh, [](int_array* a) { free_array(a); }); }
bool set_u64s(u64_array** slot, u64_array* fresh) { return replace(slot, fresh, free_u64_array); }
bool set_bytes(d_string** slot, d_string* fresh) { return replace(slot, fresh, free_d_string); }

// Every stored value that indexes another table lies inside it.
bool below(const int_array* a, uint32_t n, uint64_t bound) {
  // The cast to unsigned makes negative values fail: -1 becomes 4294967295. With a bound of 0 the
  // test passes only for n 0.
  for (uint32_t i = 0; i < n; i++)
    if ((uint64_t)(uint32_t)a->items[i] >= bound) return false;
  return true;
}
// For start positions, which may equal the end of the list when nothing follows: with a bound of
// 5, the value 5 passes and 6 does not.
bool below_or_at(const int_array* a, uint32_t n, uint64_t bound) {
  for (uint32_t i = 0; i < n; i++)
    if ((uint64_t)(uint32_t)a->items[i] > bound) return false;
  return true;
}
bool below64(const u64_array* a, uint64_t n, uint64_t bound) {
  for (uint64_t i = 0; i < n; i++)
    if (a->items[i] >= bound) return false;
  return true;
}

// Takes the values in exactly the order write_qix_builder puts them. Nothing in the stream names a
// table, so a change on one side needs the same change on the other. On false the builder is left
// partly filled, and read_qix_builder discards it.
bool read_body(FILE* f, qix_builder* b) {
  uint32_t one, U, D, S;
  uint64_t R;
  if (!get32(f, &one) || one != 1) return false;
  if (!get32(f, &b->term_bound) || !get32(f, &U) || !get64(f, &R) || !get32(f, &D) || !get32(f, &S)) return false;
  if (!get32(f, &b->context_level)) return false;
  b->unit_count = U;
  b->document_count = D;
  b->slot_count = S;
  b->context_count = R;
  if (!set_ints(&b->slot_last_unit, get_ints(f, S))) return false;
  if (!set_u64s(&b->context_offsets, get_u64s(f, R))) return false;
  // Depends on the context_level read just above, as in the writer. At level 0 or 1 the table is
  // not in the stream, and reading it would shift everything after it.
  if (b->context_level > 1 && !set_u64s(&b->unit_first_context, get_u64s(f, U))) return false;
  if (!set_ints(&b->url_offsets, get_ints(f, D)) || !get32(f, &b->url_bytes)) return false;
  if (!set_bytes(&b->urls, get_bytes(f, b->url_bytes))) return false;
  if (!below(b->url_offsets, D, b->url_bytes)) return false;
  if (!set_u64s(&b->info_offsets, get_u64s(f, D)) || !get64(f, &b->info_bytes)) return false;
  if (!set_bytes(&b->infos, get_bytes(f, b->info_bytes))) return false;
  if (!below64(b->info_offsets, D, b->info_bytes)) return false;
  if (!set_ints(&b->unit_doc, get_ints(f, U)) || !set_ints(&b->unit_field, get_ints(f, U))) return false;
  // Units and documents point at each other: a unit's document must lie below D here, and a
  // document's first unit below U further down.
  if (!below(b->unit_doc, U, D)) return false;
  if (!set_ints(&b->doc_first_unit, get_ints(f, D)) || !set_ints(&b->doc_date, get_ints(f, D)) ||
      !set_ints(&b->doc_first_bool, get_ints(f, D)))
    return false;
  if (!below(b->doc_first_unit, D, U)) return false;
  if (!get32(f, &b->bool_count) || !set_ints(&b->bool_terms, get_ints(f, b->bool_count))) return false;
  if (!below_or_at(b->doc_first_bool, D, b->bool_count)) return false;
  uint32_t flag;
  if (!get32(f, &b->ccd) || !get32(f, &flag)) return false;
  b->keep_doc_terms = flag ? 1 : 0;
  if (flag && !set_ints(&b->doc_terms, get_ints(f, D))) return false;
  if (!get32(f, &flag)) return false;
  if (flag) {
    // An axis is read only when the one before it succeeded. All three results go into the slots
    // before the test, nulls too, so the builder owns whatever was read when the load fails.
    float_array* xyz[3] = {get_floats(f, D), nullptr, nullptr};
    if (xyz[0]) xyz[1] = get_floats(f, D);
    if (xyz[1]) xyz[2] = get_floats(f, D);
    float_array** slots[3] = {&b->x, &b->y, &b->z};
    for (int i = 0; i < 3; i++) {
      if (*slots[i]) free_array(*slots[i]);
      *slots[i] = xyz[i];
    }
    if (!xyz[2]) return false;
  }
  // The new map is read before the old one is freed, so a failure leaves chunk_toc pointing at a
  // live map. slot_of_term follows the same order.
  int_lists_map* toc = read_int_lists_map(f);
  if (!toc) return false;
  free_int_lists_map(b->chunk_toc);
  b->chunk_toc = toc;
  if (!get32(f, &b->chunk0_size)) return false;
  hash_long* slots = read_hash_long(f);
  if (!slots) return false;
  free_hash_long(b->slot_of_term);
  b->slot_of_term = slots;
  if (!set_ints(&b->term_of_slot, get_ints(f, S)) || !set_ints(&b->slot_doc_freq, get_ints(f, S))) return false;
  if (!get32(f, &b->deleted_count) || !set_bytes(&b->deleted, get_bytes(f, b->deleted_count))) return false;
  if (!get32(f, &b->int_field_count)) return false;
  if (b->int_field_count) {
    // Multiplied in 64 bits: 70000 fields by 70000 documents make 4900000000, which is refused
    // instead of wrapping to a smaller count.
    uint64_t n = (uint64_t)b->int_field_count * D;
    if (n > UINT32_MAX || !set_ints(&b->int_values, get_ints(f, n))) return false;
  }
  if (!get32(f, &b->auth_present)) return false;
  if (b->auth_present) {
    if (!set_ints(&b->auth_types, get_ints(f, D)) || !set_u64s(&b->auth_offsets, get_u64s(f, D))) return false;
    if (!get64(f, &b->auth_bytes) || !set_bytes(&b->auth_texts, get_bytes(f, b->auth_bytes))) return false;
    if (!below64(b->auth_offsets, D, b->auth_bytes)) return false;
  }
  if (!get32(f, &flag)) return false;
  if (flag) {
    coll_context* c = read_coll_context(f);
    if (!c) return false;
    if (b->fields) free_coll_context(b->fields, 0);
    b->fields = c;
  }
  return true;
}

}  // namespace

// Returns 1 when everything went out, else 0. Once ok is false, the remaining writes are skipped.
// Table lengths come from the builder's counts, not from the arrays' own sizes.
int32_t write_qix_builder(qix_builder* b, FILE* f) {
  uint32_t U = b->unit_count, D = b->document_count, S = b->slot_count;
  uint64_t R = b->context_count;
  bool ok = put32(f, 1) && put32(f, b->term_bound) && put32(f, U) && put64(f, R) && put32(f, D) && put32(f, S) &&
            put32(f, b->context_level);
  ok = ok && put_ints(f, b->slot_last_unit, S) && put_u64s(f, b->context_offsets, R);
  if (b->context_level > 1) ok = ok && put_u64s(f, b->unit_first_context, U);
  ok = ok && put_ints(f, b->url_offsets, D) && put32(f, b->url_bytes) && put_bytes(f, b->urls, b->url_bytes);
  ok = ok && put_u64s(f, b->info_offsets, D) && put64(f, b->info_bytes) && put_bytes(f, b->infos, b->info_bytes);
  ok = ok && put_ints(f, b->unit_doc, U) && put_ints(f, b->unit_field, U);
  ok = ok && put_ints(f, b->doc_first_unit, D) && put_ints(f, b->doc_date, D) && put_ints(f, b->doc_first_bool, D);
  ok = ok && put32(f, b->bool_count) && put_ints(f, b->bool_terms, b->bool_count);
  ok = ok && put32(f, b->ccd);
  // The flag follows the pointer, and the table comes after it only when the flag is 1; read_body
  // relies on that pairing.
  ok = ok && put32(f, b->doc_terms ? 1 : 0);
  if (b->doc_terms) ok = ok && put_ints(f, b->doc_terms, D);
  ok = ok && put32(f, b->x ? 1 : 0);
  if (b->x) ok = ok && put_floats(f, b->x, D) && put_floats(f, b->y, D) && put_floats(f, b->z, D);
  ok = ok && write_int_lists_map(f, b->chunk_toc);
  ok = ok && put32(f, b->chunk0_size);
  if (ok) write_hash_long(f, b->slot_of_term);
  ok = ok && put_ints(f, b->term_of_slot, S) && put_ints(f, b->slot_doc_freq, S);
  ok = ok && put32(f, b->deleted_count) && put_bytes(f, b->deleted, b->deleted_count);
  ok = ok && put32(f, b->int_field_count);
  if (b->int_field_count) ok = ok && put_ints(f, b->int_values, b->int_field_count * D);
  ok = ok && put32(f, b->auth_present ? 1 : 0);
  if (b->auth_present)
    ok = ok && put_ints(f, b->auth_types, D) && put_u64s(f, b->auth_offsets, D) && put64(f, b->auth_bytes) &&
         put_bytes(f, b->auth_texts, b->auth_bytes);
  ok = ok && put32(f, b->fields ? 1 : 0);
  if (ok && b->fields) write_coll_context(f, b->fields);
  // ferror also covers slot_of_term and fields, whose writes yield no result that ok could take
  // in.
  return ok && !ferror(f) ? 1 : 0;
}

void save_qix_builder(qix_builder* b, const char* path) {
  FILE* f = open_stream(path, "wb");
  if (!f) return;
  write_qix_builder(b, f);
  close_file_locked_qix(f);
}

// chunk_limit comes from the caller because read_body takes none from the stream. The caller owns
// the builder returned; null means that it could not be made or the content was rejected.
qix_builder* read_qix_builder(FILE* f, uint32_t chunk_limit) {
  qix_builder* b = new_plain_qix_builder(chunk_limit);
  if (!b) return nullptr;
  if (!read_body(f, b)) {
    report_error_text(ERR_ERROR, "Incorrect file type");
    free_qix_builder(b, 0);
    return nullptr;
  }
  return b;
}

qix_builder* load_qix_builder(const char* path) {
  FILE* f = open_stream(path, "rb");
  if (!f) return nullptr;
  qix_builder* b = read_qix_builder(f, 100000);
  close_file_locked_qix(f);
  // read_body sets no alphabet, so a loaded builder that has none gets a new one here. Callers of
  // read_qix_builder do not get this step.
  if (b && !b->alph) b->alph = new_qix_alph();
  return b;
}
