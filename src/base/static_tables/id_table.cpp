// Byte entries per integer id, chained inside one d_string.
#include "base/static_tables/id_table.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"

namespace {

// The payload follows directly after these 8 bytes. Entries are not aligned, which is why the
// header fields are read and written with memcpy.
constexpr uint32_t ENTRY_HEADER = 8;  // i32 next offset, u32 size

int32_t entry_next(const id_table* t, uint32_t pos) {
  int32_t next;
  memcpy(&next, t->data->buf + pos, 4);
  return next;
}
uint32_t entry_size(const id_table* t, uint32_t pos) {
  uint32_t size;
  memcpy(&size, t->data->buf + pos + 4, 4);
  return size;
}

// Copies the entry at pos into out's buffer; returns its size.
uint32_t copy_entry(d_string* out, const id_table* t, uint32_t pos) {
  uint32_t size = entry_size(t, pos);
  // One byte more than the payload is reserved, but no NUL is written here. The size is returned
  // even when out is null or cannot grow, so it does not prove that a copy was made.
  if (out && reserve_d_string(out, (uint64_t)size + 1) && size)
    memcpy(out->buf, t->data->buf + pos + ENTRY_HEADER, size);
  return size;
}

// Ids from the id count up to id get a count of 0; returns false when no memory.
bool extend_ids(int_array* counts, uint32_t* id_count, uint32_t id) {
  // Counts below the id count are live and must not be zeroed again; those above it may be left
  // over from before a reset.
  if (id < *id_count) return true;
  for (uint32_t i = *id_count; i <= id; i++)
    if (!set_int_array(counts, i, 0)) return false;
  *id_count = id + 1;
  return true;
}

// Guards the two readers that walk an id's entries by index. Chained tables are read through
// read_entry_id_table instead.
bool chained_refused(const id_table* t) {
  if (!t->chained) return false;
  report_error_text(ERR_ERROR, "not implemented yet!\n");
  return true;
}

}  // namespace

id_table* new_id_table(int32_t chained) {
  id_table* t = (id_table*)alloc_zeroed_mem(sizeof(id_table));
  if (!t) return nullptr;
  t->heads = new_int_array(100);
  t->counts = new_int_array(100);
  t->tails = new_int_array(100);
  t->data = new_d_string(999);
  if (!t->heads || !t->counts || !t->tails || !t->data) {
    // The table came zeroed, so members that were not created are null when it is freed.
    free_id_table(t);
    return nullptr;
  }
  t->chained = chained ? 1 : 0;
  // A chained table marks an id without entries by a head of 0, so offset 0 must not hold an
  // entry; its data starts at byte 1.
  t->used = t->chained ? 1 : 0;
  return t;
}

int32_t put_id_table(id_table* t, uint32_t id, uint32_t size, const void* bytes) {
  // Offsets are stored as i32: the data stays below 2^31 bytes.
  uint64_t end = (uint64_t)t->used + size + ENTRY_HEADER;
  // The largest id is refused because id + 1 would wrap to 0 in the reservations below.
  if (end > INT32_MAX || id == UINT32_MAX) return 0;
  // Every array gets its room first, so that a failure leaves the table as it was.
  if (!reserve_int_array(t->heads, id + 1) || !reserve_int_array(t->counts, id + 1)) return 0;
  if (t->chained && !reserve_int_array(t->tails, id + 1)) return 0;
  if (end >= t->data->capacity && !reserve_d_string(t->data, 2 * ((uint64_t)t->used + size) + 8)) return 0;
  bool added = id >= t->id_count;
  extend_ids(t->counts, &t->id_count, id);

  // In an unchained table, two puts for id 3 with sizes 5 and 2 land at 0 and 13. The second links
  // back to 0, the head becomes 13 and used ends at 23.
  uint32_t pos = t->used;
  int32_t next;
  if (t->chained) {
    // Chained entries keep insertion order: the first becomes the head, and a later one has its
    // offset written into the link field of the current tail.
    if (t->heads->items[id] == 0)
      t->heads->items[id] = (int32_t)pos;
    else
      memcpy(t->data->buf + (uint32_t)t->tails->items[id], &pos, 4);
    t->tails->items[id] = (int32_t)pos;
    next = -1;
  } else {
    // Unchained entries go in front, so the head is the newest. An id at or past the id count has
    // no usable head, since its slot may hold an old value.
    next = added ? -1 : t->heads->items[id];
    t->heads->items[id] = (int32_t)pos;
  }
  memcpy(t->data->buf + pos, &next, 4);
  memcpy(t->data->buf + pos + 4, &size, 4);
  if (size) memcpy(t->data->buf + pos + ENTRY_HEADER, bytes, size);
  t->used = (uint32_t)end;
  t->counts->items[id]++;
  return 1;
}

uint32_t get_count_id_table(uint32_t id, const id_table* t) {
  return id < t->id_count ? (uint32_t)get_int_array(t->counts, id) : 0;
}

// k counts from the newest entry: 0 is the last one put. The count bounds the walk, not the link
// value. A result of 0 can also mean an empty entry.
uint32_t get_id_table(d_string* out, uint32_t id, uint32_t k, const id_table* t) {
  if (chained_refused(t)) return 0;
  if (id >= t->id_count || k >= (uint32_t)get_int_array(t->counts, id)) return 0;
  uint32_t pos = (uint32_t)get_int_array(t->heads, id);
  for (uint32_t i = 0; i < k; i++) pos = (uint32_t)entry_next(t, pos);
  return copy_entry(out, t, pos);
}

uint32_t get_all_id_table(d_strings* list, uint32_t id, const id_table* t, d_string* scratch) {
  if (chained_refused(t)) return 0;
  if (id >= t->id_count) return 0;
  uint32_t count = (uint32_t)get_int_array(t->counts, id);
  if (count == 0) return 0;
  // A scratch string given by the caller is reused and left to it; one made here is freed before
  // returning.
  d_string* s = scratch ? scratch : new_d_string(99);
  if (!s) return 0;
  uint32_t pos = (uint32_t)get_int_array(t->heads, id);
  uint32_t stored = 0;
  for (uint32_t i = 0; i < count; i++) {
    if (i) pos = (uint32_t)entry_next(t, pos);
    // The text ends at its first NUL within the entry, never past it.
    uint32_t size = entry_size(t, pos);
    if (!reserve_d_string(s, (uint64_t)size + 1)) break;
    if (size) memcpy(s->buf, t->data->buf + pos + ENTRY_HEADER, size);
    s->buf[size] = 0;
    // The first failure ends the loop, so the result is the number of leading entries stored,
    // newest first.
    if (!set_d_strings(list, i, s->buf)) break;
    stored++;
  }
  if (!scratch) free_d_string(s);
  return stored;
}

int32_t read_entry_id_table(d_string* out, uint32_t* size, int32_t offset, const id_table* t) {
  if (offset == -1) {
    if (size) *size = 0;
    return 0;
  }
  // The header must lie within the used bytes before its size can be read, then the payload too.
  // With 23 bytes used, offset 13 and size 2 end exactly at 23 and pass. Only the range is tested:
  // offset must be the start of an entry.
  if (offset < 0 || (uint64_t)offset + ENTRY_HEADER > t->used ||
      (uint64_t)offset + ENTRY_HEADER + entry_size(t, (uint32_t)offset) > t->used) {
    if (size) *size = 0;
    return -1;
  }
  uint32_t n = copy_entry(out, t, (uint32_t)offset);
  if (size) *size = n;
  // The returned link is the offset for the next call. Passing on a final -1 yields size 0 and a
  // result of 0.
  return entry_next(t, (uint32_t)offset);
}

void reset_id_table(id_table* t) {
  t->id_count = 0;
  t->used = 0;
  set_int_array(t->counts, 0, 0);
  if (t->chained) {
    // A chained put takes a nonzero head for an existing chain, so old heads must go. An unchained
    // put relies on the id count instead.
    clear_int_array(t->heads);
    t->used = 1;
  }
}

void free_id_table(id_table* t) {
  if (!t) return;
  free_array(t->heads);
  free_array(t->counts);
  free_array(t->tails);
  free_d_string(t->data);
  free_mem(t);
}
