// Read-only tables of integer lists, their builder, file form and image.
#include "base/static_tables/static_int_lists.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/error/error.h"
#include "base/shared/at_offset.h"

namespace {

// The row's entries up to the first end marker (excluded), or all of them.
uint32_t row_length(const int_array* row) {
  // A null row counts as an empty list, so the builder below needs no test of its own for missing
  // rows.
  if (!row) return 0;
  uint32_t n = 0;
  while (n < row->size && (uint32_t)row->items[n] != QB_LIST_END) n++;
  return n;
}

// Copies n u32 from an int_array into a new exact-size buffer (null for n = 0).
uint32_t* exact_copy(const int_array* a, uint32_t n, bool* ok) {
  // An empty copy is null with ok left as it was, so the caller must look at ok and not at the
  // pointer to tell a failure from an empty array.
  if (n == 0) return nullptr;
  uint32_t* p = (uint32_t*)alloc_zeroed_mem((uint64_t)n * 4);
  if (!p) {
    *ok = false;
    return nullptr;
  }
  // Takes the smaller of n and the array's size, so the source is not read past its entries;
  // whatever it lacks stays 0 from the zeroed allocation.
  memcpy(p, a->items, (uint64_t)(n < a->size ? n : a->size) * 4);
  return p;
}

// The three builder arrays serve as the state mark: a table counts as building while all of them
// are present. The adder and finish_ refuse a table that fails this test.
bool building(const static_int_lists* t) { return t->build_lengths && t->build_offsets && t->build_values; }

// Clears the pointers after freeing, which ends the building state: building() is false from here
// on, so a later add or finish returns 0 without touching freed arrays.
void free_builders(static_int_lists* t) {
  free_array(t->build_lengths);
  free_array(t->build_offsets);
  free_array(t->build_values);
  t->build_lengths = t->build_offsets = nullptr;
  t->build_values = nullptr;
}

// Each list lies inside the values: its offset at most m and its length at most
// what follows the offset (no sum, so nothing wraps). One pass without an early
// exit over a table of tens of thousands of lists lets the compiler test several
// lists per step; a corrupt table is rare enough not to need the exit.
bool lists_fit(const uint32_t* lengths, const uint32_t* offsets, uint32_t n, uint32_t m) {
  uint32_t outside = 0;
  // When offsets[i] is above m the subtraction wraps, which does no harm because the first
  // comparison has already set the bit. With m = 4, offset 2 and length 0xFFFFFFFF, the second
  // test compares against 2 and catches a list whose end would wrap to 1 if added up.
  for (uint32_t i = 0; i < n; i++) outside |= (uint32_t)(offsets[i] > m) | (uint32_t)(lengths[i] > m - offsets[i]);
  return outside == 0;
}

// Places an array of n u32 at the next part of an image; returns its address there.
uint32_t* place_array(char* base, uint64_t* pos, const uint32_t* items, uint32_t n) {
  // An absent array stays null in the image, and a rebuild keeps it null.
  return items ? (uint32_t*)place_block(base, pos, items, (uint64_t)n * 4) : nullptr;
}

}  // namespace

// Works in two passes: the first adds up the exact room for values and markers, the second copies.
// Both measure rows with row_length, so they agree on the total. Rows (5, 7, end) and (end) need 3
// + 1 = 4 values and give lengths 2, 0 and offsets 0, 3.
static_int_lists* new_static_int_lists(const array_2d* rows, uint32_t row_count) {
  uint64_t total = 0;
  for (uint32_t i = 0; i < row_count; i++)
    total += row_length(rows ? (const int_array*)get_ptr_array(rows->rows, i) : nullptr) + 1;
  // Offsets are 32-bit, so a larger total could not be addressed. The sum is kept in 64 bits so
  // that this test sees it before it wraps.
  if (total > UINT32_MAX) return nullptr;
  static_int_lists* t = (static_int_lists*)alloc_zeroed_mem(sizeof(static_int_lists));
  if (!t) return nullptr;
  if (row_count) {
    t->lengths = (uint32_t*)alloc_mem((uint64_t)row_count * 4);
    t->offsets = (uint32_t*)alloc_mem((uint64_t)row_count * 4);
    t->values = (uint32_t*)alloc_mem(total * 4);
    if (!t->lengths || !t->offsets || !t->values) {
      // The zeroed record has owner 0 and reference count 0, so releasing it as owner 0 frees
      // whichever arrays were obtained along with the record.
      free_static_int_lists(t, 0);
      return nullptr;
    }
  }
  uint32_t pos = 0;
  for (uint32_t i = 0; i < row_count; i++) {
    const int_array* row = rows ? (const int_array*)get_ptr_array(rows->rows, i) : nullptr;
    uint32_t len = row_length(row);
    t->offsets[i] = pos;
    t->lengths[i] = len;
    // The row may be null here, but then len is 0 and items is not touched.
    if (len) memcpy(t->values + pos, row->items, (uint64_t)len * 4);
    pos += len;
    t->values[pos++] = QB_LIST_END;  // kept even where the row had none
  }
  t->list_count = row_count;
  // pos now equals the total of the first pass, markers included; the lengths leave the markers
  // out.
  t->value_count = pos;
  return t;
}

// Room for values is a guess of three per list, computed in 64 bits and capped at what a 32-bit
// capacity can express. The arrays grow in add_list_, so n is a starting size and not a limit.
static_int_lists* new_builder_static_int_lists(uint32_t n) {
  static_int_lists* t = (static_int_lists*)alloc_zeroed_mem(sizeof(static_int_lists));
  if (!t) return nullptr;
  uint64_t values = (uint64_t)n * 3;
  t->build_lengths = new_int_array(n);
  t->build_offsets = new_int_array(n);
  t->build_values = new_int_array(values > UINT32_MAX ? UINT32_MAX : (uint32_t)values);
  if (!building(t)) {
    free_builders(t);
    free_mem(t);
    return nullptr;
  }
  return t;
}

// Stores the list's start and length, then its values at the running total. Adding (5, 7) and then
// an empty list gives offsets 0, 2, lengths 2, 0 and a running total of 2; no marker is stored.
int32_t add_list_static_int_lists(static_int_lists* t, const uint32_t* values, uint32_t count) {
  if (!building(t)) return 0;
  // Added in 64 bits so a huge count cannot wrap to a small reservation.
  uint64_t need = (uint64_t)t->running_total + count + 1;
  if (need > UINT32_MAX || t->list_count == UINT32_MAX) return 0;
  // Everything that can fail comes before the two counters move. After a failure the entries
  // already set lie at index list_count, where lookups and the writer do not go and the next add
  // overwrites them.
  if (!reserve_int_array(t->build_values, (uint32_t)need)) return 0;
  if (!set_int_array(t->build_offsets, t->list_count, (int32_t)t->running_total)) return 0;
  if (!set_int_array(t->build_lengths, t->list_count, (int32_t)count)) return 0;
  // An empty list may come with a null values pointer, so the copy is skipped.
  if (count) memcpy(t->build_values->items + t->running_total, values, (uint64_t)count * 4);
  t->running_total += count;
  t->list_count++;
  return 1;
}

// Copies the builder arrays into buffers of exact size and switches the table over once all three
// copies exist.
int32_t finish_static_int_lists(static_int_lists* t) {
  if (!building(t)) return 0;
  bool ok = true;
  uint32_t* lengths = exact_copy(t->build_lengths, t->list_count, &ok);
  uint32_t* offsets = exact_copy(t->build_offsets, t->list_count, &ok);
  uint32_t* values = exact_copy(t->build_values, t->running_total, &ok);
  // The builders are still in place here, so after a failure the table remains in building state
  // and finishing can be tried again.
  if (!ok) {
    free_mem(lengths);
    free_mem(offsets);
    free_mem(values);
    return 0;
  }
  free_builders(t);
  t->lengths = lengths;
  t->offsets = offsets;
  t->values = values;
  // running_total keeps its value after finishing; readers of a finished table go by value_count.
  t->value_count = t->running_total;
  return 1;
}

uint32_t get_static_int_lists(const static_int_lists* t, uint32_t i, uint32_t j) {
  // A table still being built already counts its lists but has null lengths, so that test must
  // come before the length is read. An index at or past the length gives QB_ABSENT even where an
  // end marker is stored there.
  if (!t || i >= t->list_count || !t->lengths || j >= t->lengths[i]) return QB_ABSENT;
  return t->values[t->offsets[i] + j];
}

uint32_t get_length_static_int_lists(const static_int_lists* t, uint32_t i) {
  if (!t || i >= t->list_count || !t->lengths) return 0;
  return t->lengths[i];
}

void free_static_int_lists(static_int_lists* t, int32_t owner) {
  // The stored owner is unsigned, so a caller's -1 is compared as 0xFFFFFFFF, the mark of a
  // rebuilt table.
  if (!t || t->owner != (uint32_t)owner) return;
  // Counts 0 and 1 both mean the last holder; a newly built table starts at 0.
  if (t->refcount >= 2) {
    t->refcount--;
    return;
  }
  if (t->owner == (uint32_t)-1) {
    // Rebuilt over an image: the arrays belong to the image; only the heap records the
    // rebuild made are ours.
    if (!t->from_region) {
      // free_mem and not free_array: what was allocated for a rebuilt builder array is its record,
      // while its items remain in the image.
      free_mem(t->build_lengths);
      free_mem(t->build_offsets);
      free_mem(t->build_values);
      free_mem(t);
    }
    return;
  }
  free_mem(t->lengths);
  free_mem(t->offsets);
  free_mem(t->values);
  free_builders(t);
  free_mem(t);
}

uint64_t write_static_int_lists(FILE* f, const static_int_lists* t) {
  // A table still being built is written as it would be once finished.
  bool b = building(t) && !t->lengths;
  uint32_t n = t->list_count;
  uint32_t m = b ? t->running_total : t->value_count;
  const uint32_t* lengths = b ? (const uint32_t*)t->build_lengths->items : t->lengths;
  const uint32_t* offsets = b ? (const uint32_t*)t->build_offsets->items : t->offsets;
  const uint32_t* values = b ? (const uint32_t*)t->build_values->items : t->values;
  write_header_stream(f, STATIC_INT_LISTS_TYPE, STATIC_INT_LISTS_VERSION);
  write_uint32_stream(f, n);
  write_uint32_stream(f, m);
  // Stays 0 when there is no block to write, as for an empty table, so 0 alone does not mean a
  // failed write.
  uint64_t result = 0;
  if (lengths && n) result = write_uint32_block_stream(f, lengths, n);
  if (offsets && n) result = write_uint32_block_stream(f, offsets, n);
  if (values && m) result = write_uint32_block_stream(f, values, m);
  return result;
}

static_int_lists* read_static_int_lists(FILE* f) {
  uint32_t tag = 0;
  uint32_t version = read_header_stream(f, &tag);
  if (tag != STATIC_INT_LISTS_TYPE || version != STATIC_INT_LISTS_VERSION) return nullptr;
  uint32_t n = 0, m = 0;
  if (!read_uint32_checked_stream(f, &n) || !read_uint32_checked_stream(f, &m)) return nullptr;
  // Tests the announced size before allocating: n lengths and n offsets take 8 bytes per list and
  // the values 4 each, so n = 2 and m = 4 need 32 bytes. The 64-bit products cannot wrap for
  // 32-bit counts.
  if (!stream_may_hold(f, (uint64_t)n * 8 + (uint64_t)m * 4)) return nullptr;
  uint32_t *lengths = nullptr, *offsets = nullptr, *values = nullptr;
  bool ok = true;
  if (n) {
    // Lengths come before offsets in the file, and && stops at the first failed read.
    ok = (lengths = (uint32_t*)read_alloc_stream(f, (uint64_t)n * 4, 0)) != nullptr &&
         (offsets = (uint32_t*)read_alloc_stream(f, (uint64_t)n * 4, 0)) != nullptr;
  }
  if (ok && m) ok = (values = (uint32_t*)read_alloc_stream(f, (uint64_t)m * 4, 0)) != nullptr;
  // Runs after the arrays have been read in full. With n = 0 both pointers are null, but the loop
  // does not run.
  ok = ok && lists_fit(lengths, offsets, n, m);
  // A failed read, a list that does not fit and a lack of memory all end as a null t, so one
  // cleanup serves them all.
  static_int_lists* t = ok ? (static_int_lists*)alloc_zeroed_mem(sizeof(static_int_lists)) : nullptr;
  if (!t) {
    free_mem(lengths);
    free_mem(offsets);
    free_mem(values);
    return nullptr;
  }
  t->list_count = n;
  t->lengths = lengths;
  t->offsets = offsets;
  t->value_count = m;
  t->values = values;
  return t;
}

// Must add up the same parts with the same rounding as the serializer, since callers size the
// buffer by it. Two lists over four values take 80 + 8 + 8 + 16 = 112 bytes; three lengths would
// take 12 bytes rounded up to 16.
uint64_t get_serialized_size_static_int_lists(const static_int_lists* t) {
  uint64_t size = sizeof(static_int_lists);
  if (t->lengths) size += align8_size((uint64_t)t->list_count * 4);
  if (t->offsets) size += align8_size((uint64_t)t->list_count * 4);
  if (t->values) size += align8_size((uint64_t)t->value_count * 4);
  if (t->build_lengths) size += get_serialized_size_int_array(t->build_lengths);
  if (t->build_offsets) size += get_serialized_size_int_array(t->build_offsets);
  if (t->build_values) size += get_serialized_size_int_array(t->build_values);
  return size;
}

uint64_t serialize_static_int_lists(void* dest, const static_int_lists* t) {
  char* base = (char*)dest;
  static_int_lists* r = (static_int_lists*)dest;
  // Clears the padding and from_region too, so an image does not carry the state of the table it
  // was made from.
  memset(r, 0, sizeof *r);
  r->refcount = t->refcount;
  r->owner = t->owner;
  r->list_count = t->list_count;
  r->value_count = t->value_count;
  r->running_total = t->running_total;
  uint64_t pos = sizeof(static_int_lists);
  r->lengths = place_array(base, &pos, t->lengths, t->list_count);
  r->offsets = place_array(base, &pos, t->offsets, t->list_count);
  r->values = place_array(base, &pos, t->values, t->value_count);
  int_array* const* from[3] = {&t->build_lengths, &t->build_offsets, &t->build_values};
  int_array** to[3] = {&r->build_lengths, &r->build_offsets, &r->build_values};
  // Builder arrays follow the plain ones in the order lengths, offsets, values; absent ones take
  // no room and stay null.
  for (int k = 0; k < 3; k++) {
    if (!*from[k]) continue;
    *to[k] = (int_array*)(base + pos);
    pos += serialize_int_array(base + pos, *from[k]);
  }
  return pos;
}

// Copies the record, moves its pointers by the given distance and checks each part before reading
// through it. The arrays stay in the image, so the image must outlive the rebuilt table.
static_int_lists* copy_static_int_lists_in_range(const void* image, image_move move, plmr* region,
                                                 image_range range) {
  // A range with both ends null asks for no checking, and the passes over the lists below are then
  // skipped.
  bool checked = range.begin || range.end;
  if (!image_range_holds_items(range, (const static_int_lists*)image, 1)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  static_int_lists* t = (static_int_lists*)(region ? plmr_alloc(region, sizeof(static_int_lists))
                                                   : alloc_mem(sizeof(static_int_lists)));
  if (!t) return nullptr;
  memcpy(t, image, sizeof *t);
  // Marks the arrays as belonging to the image, so a release does not free them. The reference
  // count is kept as the image has it.
  t->owner = (uint32_t)-1;
  t->from_region = region ? 1 : 0;
  auto relocate = [&](uint32_t* p, uint64_t n, bool* ok) -> uint32_t* {
    // Moving a null pointer would make an absent array look present.
    if (!p) return nullptr;
    uint32_t* q = (uint32_t*)offset_pointer(p, move.magnitude, move.direction);
    if (!image_range_holds_items(range, q, n)) *ok = false;
    return q;
  };
  // The three arrays are relocated and tested first, because lists_fit reads through them and may
  // do so only once they are known to lie in the range.
  bool ok = true;
  t->lengths = relocate(t->lengths, t->list_count, &ok);
  t->offsets = relocate(t->offsets, t->list_count, &ok);
  t->values = relocate(t->values, t->value_count, &ok);
  // Lists present in any state must come whole: lengths with their offsets, inside
  // the values, and the values themselves when there are any.
  if (ok && checked && (t->lengths || t->offsets))
    ok = t->lengths && t->offsets && (t->value_count == 0 || t->values) &&
         lists_fit(t->lengths, t->offsets, t->list_count, t->value_count);
  int_array** builders[3] = {&t->build_lengths, &t->build_offsets, &t->build_values};
  int_array* made[3] = {nullptr, nullptr, nullptr};
  bool reported = false;  // the array copy reports its own failures
  for (int k = 0; k < 3 && ok; k++) {
    if (!*builders[k]) continue;
    // The record of the array is rebuilt as well, since its own item pointer needs the same move.
    made[k] = copy_int_array_in_range(offset_pointer(*builders[k], move.magnitude, move.direction), move, region,
                                      range);
    if (!made[k]) ok = false, reported = true;
  }
  // Done on failure too: builders that were not reached become null, so no address from the built
  // image stays in the record.
  for (int k = 0; k < 3; k++) *builders[k] = made[k];
  if (ok && checked) {
    // The same test by which the writer chooses the builders over the plain arrays, so the arrays
    // checked here are those it would read.
    if (building(t) && !t->lengths) {
      // Still building: the lists are in the builders, which must hold every list
      // counted so far and their values (the writer reads them from there).
      ok = t->build_lengths->size >= t->list_count && t->build_offsets->size >= t->list_count &&
           t->build_values->size >= t->running_total &&
           lists_fit((const uint32_t*)t->build_lengths->items, (const uint32_t*)t->build_offsets->items,
                     t->list_count, t->running_total);
    } else {
      // Otherwise the table is used and written as finished: it must have its lists.
      ok = !((t->list_count && (!t->lengths || !t->offsets)) || (t->value_count && !t->values));
    }
  }
  if (!ok) {
    // Memory taken from a region is left to the region; heap records are freed here.
    if (!region) {
      for (int_array* a : made) free_mem(a);
      free_mem(t);
    }
    if (!reported) REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  return t;
}

static_int_lists* copy_static_int_lists_with_plmr(const void* image, uint64_t magnitude, int32_t direction,
                                                  plmr* region) {
  return copy_static_int_lists_in_range(image, image_move{magnitude, direction}, region,
                                        image_range{nullptr, nullptr});
}
