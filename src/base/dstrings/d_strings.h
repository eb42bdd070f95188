// d_strings: a list of texts packed into one character buffer, addressed by
// number. Entry i is the NUL-terminated text at characters + offsets[i]; an
// empty entry has offset 0, the NUL every empty entry shares. Rewriting an
// entry with a longer text appends the new text and leaves the old bytes
// behind (dead bytes) until a compacting operation repacks the buffer.
//
// Reference counted with an owner id. A list rebuilt over a mapped image has
// owner -1; its release frees only what the rebuild allocated.
//
// When the character buffer cannot grow (only after a memory handler that
// returns), the writers leave the list unchanged and return their failure value.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/pool/pool.h"
#include "base/stream/stream.h"

struct int_array;
struct d_string;
struct plmr;

struct d_strings {
  int32_t refcount;
  int32_t owner;
  uint32_t count;       // entries 0 to count - 1
  uint32_t bytes_used;  // of the character buffer; 1 for an empty list
  uint32_t max_index;   // highest index ever stored
  int_array* offsets;
  d_string* chars;
  d_string* scratch;    // work string owned by the list
};
static_assert(sizeof(d_strings) == 48);
static_assert(offsetof(d_strings, refcount) == 0);
static_assert(offsetof(d_strings, owner) == 4);
static_assert(offsetof(d_strings, count) == 8);
static_assert(offsetof(d_strings, bytes_used) == 12);
static_assert(offsetof(d_strings, max_index) == 16);
static_assert(offsetof(d_strings, offsets) == 24);
static_assert(offsetof(d_strings, chars) == 32);
static_assert(offsetof(d_strings, scratch) == 40);

// A new empty list of texts with room for n entries and n bytes of text (both grow on
// demand), reference count 0 and owner key 0. Free it with free_d_strings (owner 0). Null
// when no memory.
d_strings* new_d_strings(uint32_t n);
// An empty string list with room for n_offsets entries and n_bytes characters
// (scratch of 100 bytes); null when no memory. Free it with free_d_strings.
d_strings* new_sized_d_strings(uint32_t n_offsets, uint32_t n_bytes);
// Nothing for another owner; at a count of 1 or less frees the list, else lowers the count.
void free_d_strings(d_strings* l, int32_t owner);
// Empties the string list l: count 0 and highest index 0, every offset 0, characters emptied
// (only the leading NUL stays, so the bytes used are 1). A large character buffer is given back
// to memory; a list over a mapped image keeps its bytes untouched. l must not be null. Returns
// nothing.
void clear_d_strings(d_strings* l);
// Appends text at index count; returns the new max index, or 100000000 (list unchanged)
// when the characters cannot grow.
uint32_t append_d_strings(d_strings* l, const char* text);
// Appends the n bytes of text (byte n must be its NUL) at index count; returns
// the new max index, or 100000000 (list unchanged) when the characters cannot grow.
uint32_t append_n_d_strings(d_strings* l, const char* text, uint32_t n);
// Sets entry index (in place when the old text is at least as long); 1, or 0 (list
// unchanged) when the characters cannot grow.
int32_t set_d_strings(d_strings* l, uint32_t index, const char* text);
// Sets entry index to text, repacking the characters first when appending would
// grow them; 1, or 0 (list unchanged) when the characters cannot grow.
int32_t set_compact_d_strings(d_strings* l, uint32_t index, const char* text);
// The text of entry index ("" beyond the offsets). When out is given it receives a copy,
// or, for an index past the max index, only its first byte is set to 0.
const char* get_d_strings(d_string* out, const d_strings* l, uint32_t index);
// Exchanges entries i and j (from 0) of the string list l, so each index then reads the other's
// text; no text moves. Does nothing when i or j is past the list's highest index. l must not be
// null. Returns nothing.
void swap_d_strings(d_strings* l, uint32_t i, uint32_t j);
// Removes entry index (from 0) of list l: every later entry moves down one
// index and the count drops by one. The characters of the removed entry are
// freed for reuse only when they were the last stored; else they stay until a
// repack. Nothing for an index past the highest one. l must not be null.
void remove_d_strings(d_strings* l, uint32_t index);
// Removes entry index (from 0) of list l, later entries moving down one index,
// then packs the remaining texts together so no space is left unused.
// Nothing is removed for an index past the highest one. l must not be null.
void remove_compact_d_strings(d_strings* l, uint32_t index);
// Appends a copy of every entry of src to the end of dest, in src's order, after dest's own
// entries; src is unchanged. Returns 1, or 0 (dest unchanged) when dest's offsets or characters
// cannot grow or the count would pass 4294967284. dest and src must not be null and must be
// different lists.
int32_t concat_d_strings(d_strings* dest, const d_strings* src);
// Repacks the characters: live texts only, in index order.
void repack_d_strings(d_strings* l);

// Binary form: u32 count, u32 max index, u32 bytes used, count + 1 u32 offsets (the
// last written as 0), bytes-used characters.
void write_d_strings(FILE* f, const d_strings* l);
// The same bytes, each u32 written byte by byte.
void write_le_d_strings(const d_strings* l, FILE* f);
// Reads the binary form into l (cleared first), or a new list when l is null. Null
// ("Incorrect file type"; a given list left cleared) on a malformed or cut-off form.
d_strings* read_into_d_strings(d_strings* l, FILE* f);
// The same into a new list, each u32 read byte by byte.
d_strings* read_le_d_strings(FILE* f);
// A new list holding copies of every entry of l, each at its index in l, with its
// own memory, reference count 0 and owner 0 (free it with free_d_strings);
// null when no memory. l must not be null.
d_strings* clone_d_strings(const d_strings* l);
// Copies the first entry into out and appends the others; separator after the last
// entry, and after each other entry only when flag is set; with flag set a 0 byte ends
// the output. Nothing when l or out is null, l is empty or separator is 0.
void join_d_strings(const d_strings* l, d_string* out, char separator, int32_t flag);

// Rebuilds a list from a mapped image: the six words copied, owner -1, offsets,
// characters and scratch rebuilt with relocated pointers (in region, else the heap).
d_strings* copy_d_strings_with_plmr(const void* image, uint64_t magnitude, int32_t direction, plmr* region);
// The same, checking every relocated pointer and the bytes it covers against range;
// null ("Incorrect file type") when one falls outside.
d_strings* copy_d_strings_in_range(const void* image, image_move move, plmr* region, image_range range);

// ---- pools of lists (object_pool)

// First list not in use, cleared; else a new list of 100. Null when no memory.
d_strings* take_d_strings_pool(object_pool* pool);
// Count 1 or less: frees every list (passing owner on), the list array, the flags and the
// pool whatever the owner; else lowers the count when owner matches.
void free_d_strings_pool(object_pool* pool, int32_t owner);

// ---- d_string_array: a sparse array of separate d_strings created on demand

struct ptr_array;

struct d_string_array {
  int32_t refcount;
  int32_t owner;
  uint32_t highest;   // highest index in use
  ptr_array* entries; // d_string or null
  plmr* region;       // or null
  int32_t owns_region;
};
static_assert(sizeof(d_string_array) == 40);
static_assert(offsetof(d_string_array, refcount) == 0);
static_assert(offsetof(d_string_array, owner) == 4);
static_assert(offsetof(d_string_array, highest) == 8);
static_assert(offsetof(d_string_array, entries) == 16);
static_assert(offsetof(d_string_array, region) == 24);
static_assert(offsetof(d_string_array, owns_region) == 32);

// Empty array with room for n entries, no region; null when no memory.
d_string_array* new_d_string_array(uint32_t n);
// Copies text into entry index, creating it (length + 10) when missing. The entry or null.
d_string* set_d_string_array(d_string_array* a, uint32_t index, const char* text);
// The entry's text, null when missing.
const char* get_d_string_array(const d_string_array* a, uint32_t index);
// Empties every entry 0 to highest.
void clear_d_string_array(d_string_array* a);
// Nothing for another owner; at a count below 2 frees the entries, the array, the region
// when owned and the record; else lowers the count.
void free_d_string_array(d_string_array* a, int32_t owner);
