// g_hash_long and g_hash_string: one handle over a table that is filled
// growable (hash_long, hash_string) and then frozen in place into its flat
// read-only form (static_hash_long, static_hash_string). Writing freezes first
// and memory images hold only the frozen form, so a model compiled into a
// growable table is saved, loaded or mapped as a read-only one behind the
// same handle.
//
// The handle owns the table it holds; at most one of the two is set, and a
// merge of one growable and one frozen handle holds neither (every lookup
// then answers 100000000). Setting into a frozen handle is an error.
//
// Not locked: a frozen handle may be read by many threads at once.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct hash_long;
struct hash_string;
struct static_hash_long;
struct static_hash_string;
struct plmr;

// 24 bytes; also the memory image's record.
struct g_hash_long {
  uint32_t refcount;          // 0 after creation
  int32_t owner;              // 0 after creation; -1 when rebuilt over an image
  hash_long* growable;        // or null
  static_hash_long* frozen;   // or null
};
static_assert(sizeof(g_hash_long) == 24);
static_assert(offsetof(g_hash_long, owner) == 4);
static_assert(offsetof(g_hash_long, growable) == 8);
static_assert(offsetof(g_hash_long, frozen) == 16);

struct g_hash_string {
  uint32_t refcount;
  int32_t owner;
  hash_string* growable;
  static_hash_string* frozen;
};
static_assert(sizeof(g_hash_string) == 24);
static_assert(offsetof(g_hash_string, owner) == 4);
static_assert(offsetof(g_hash_string, growable) == 8);
static_assert(offsetof(g_hash_string, frozen) == 16);

// Type tags of the file forms (g_hash_long version 1; g_hash_string has no version word).
constexpr uint32_t G_HASH_LONG_TYPE = 37998;
constexpr uint32_t G_HASH_STRING_TYPE = 823432141;

// ---- g_hash_long

// A new handle over a new growable integer table of about hint buckets (set
// into it, then freeze it for reading or saving); count 0, owner key 0,
// released with release_g_hash_long or free_g_hash_long. Null when no memory.
g_hash_long* new_g_hash_long(uint32_t hint);
// Stores value for key in handle h's growable table and returns its entry
// count after the call (unchanged when no memory). A frozen handle is read-only:
// "try to use hash int32_t after freeze!!!" (code 0) and 100000000; a handle
// holding no table gives 100000000 without a report. h must not be null.
uint32_t set_g_hash_long(g_hash_long* h, uint32_t key, uint32_t value);
// The value stored for key in the table handle h holds (the frozen table when
// there is one, else the growable one); 100000000 when key is absent or the
// handle holds no table. h must not be null.
uint32_t find_g_hash_long(uint32_t key, g_hash_long* h);
// The bucket count of the table handle h holds (growable or frozen), not
// its entry count; 0 when it holds no table. h must not be null.
uint32_t get_size_g_hash_long(g_hash_long* h);
// Freezes handle h: when it holds a growable table and no frozen one, builds
// the read-only frozen table from it and frees the growable one; later sets
// are refused. Nothing otherwise, or when no memory (the growable table then
// stays). h must not be null.
void freeze_g_hash_long(g_hash_long* h);
// Freezes handle h (its growable table becomes the frozen one), then writes it
// to stream: u32 37998, u32 1, then 100000000 or the growable table's form
// (when freezing failed), then 37937 and the frozen table's form, or
// 100000000. Write errors are not reported here. stream and h must not be null.
void write_g_hash_long(FILE* stream, g_hash_long* h);
// New handle; null after "Unknown file type." or "Unknown version." (code 0),
// or when a marker is neither its table's tag nor 100000000 or the table fails.
g_hash_long* read_g_hash_long(FILE* stream);
// Opens path, reads the object header (second word 37998) and the handle,
// closes it; null after "Unable to open %s." or "Unknown version in %s.".
g_hash_long* load_g_hash_long(const char* path);
// Drops one reference to the handle on behalf of owner: nothing for a null
// handle or when owner differs from the handle's owner; when the refcount is 0
// or 1 (the last holder) frees the growable table, releases the frozen one with
// owner and frees the handle; otherwise lowers the refcount by 1.
void release_g_hash_long(g_hash_long* h, int32_t owner);
// Gives back one reference to handle h whatever its owner key: with a count
// of 2 or more the count drops by one; otherwise the table it holds (growable
// or frozen) and the handle are freed. Nothing for null.
void free_g_hash_long(g_hash_long* h);
// How many bytes the memory image of handle h takes: the 24-byte handle record
// plus the frozen table's image (nothing more for a growable or empty handle,
// whose image holds no table: freeze it first). h must not be null.
uint64_t size_serialized_g_hash_long(g_hash_long* h);
// Lays the memory image of handle h out at dest (which must have the bytes
// size_serialized_g_hash_long gives, 8-byte aligned): the handle record, then
// the frozen table's image, pointers holding their addresses in dest. A
// handle not frozen gives a record with no table. Returns the bytes written.
// dest and h must not be null.
uint64_t serialize_g_hash_long(void* dest, g_hash_long* h);
// New handle (owner -1) over an image already moved to its place; the frozen
// table is rebuilt in place, the growable pointer is null.
g_hash_long* offset_pointers_g_hash_long(g_hash_long* image, uint64_t delta, int32_t direction);
// The same, checking the image against range; null ("Incorrect file type") when it does not hold.
g_hash_long* offset_pointers_in_range_g_hash_long(const g_hash_long* image, image_move move, image_range range);

// ---- g_hash_string

// A new handle over a new growable text-key table of about hint buckets, with
// string values when string_values is non-zero; count 0, owner key 0. Null when
// no memory.
g_hash_string* new_g_hash_string(uint32_t hint, int32_t string_values);
// Stores value for the text key in handle h's growable table and returns what
// set_hash_string returns. A frozen handle is read-only: "try to use hash
// string after freeze!!!" (code 0) and 100000000; a handle holding no table
// gives 100000000 without a report. h must not be null.
uint32_t set_g_hash_string(g_hash_string* h, const char* key, uint32_t value);
// Growable: stores text as key's string value; the key's id, or 100000000 when
// no memory. Frozen: "try to use hash string after freeze!!!" (code 0) and 100000000.
uint32_t set_svalue_g_hash_string(g_hash_string* h, const char* key, const char* text);
// The value of the text key: looked up in the frozen table when the handle
// holds one, else in the growable table; 100000000 for an absent, null or
// empty key or when the handle holds neither table.
uint32_t find_g_hash_string(const char* key, g_hash_string* h);
// Turns a handle holding a growable text-key table into one holding its
// read-only flat form, freeing the growable table. Nothing when the handle is
// already frozen or holds no table; with no memory for the flat form the
// handle keeps its growable table.
void freeze_g_hash_string(g_hash_string* h);
// Freezes handle h (its growable table becomes the frozen one), then writes it
// to stream: u32 823432141, then 100000000 or the growable table's form (when
// freezing failed), then 2987832 and the frozen table's form, or 100000000.
// Write errors are not reported here. stream and h must not be null.
void write_g_hash_string(FILE* stream, g_hash_string* h);
// New handle; null after "it is not the generic hash string" (code 0) for a
// wrong first word, or when a marker is neither its tag nor 100000000 or the
// table fails.
g_hash_string* read_g_hash_string(FILE* stream);
// Releases a string handle: nothing when owner differs from the handle's; at a
// count less than 2 frees the growable table, releases the frozen one with
// owner and frees the handle; otherwise lowers the count.
void release_g_hash_string(g_hash_string* h, int32_t owner);
// Returns a new handle (count 0, owner 0) holding the entries of the text-key handles a and b;
// a and b are not changed. When both hold a growable table, the new one holds a growable table
// with a's entries, then b's with their values raised by a's entry count. When both are frozen,
// it holds a growable table with every entry with a non-empty key of a, then of b, values as
// they were. Otherwise it holds no table. The caller releases it with release_g_hash_string.
// Null when no memory for the handle. a and b must not be null.
g_hash_string* merge_g_hash_string(g_hash_string* a, g_hash_string* b);
// Bytes serialize_g_hash_string lays out for this text-key handle: 24 for the
// handle record, plus the frozen table's image when the handle is frozen (a
// growable table is never part of an image).
uint64_t size_serialized_g_hash_string(g_hash_string* h);
// Writes the memory image of the text-key handle at dest, which must hold
// size_serialized_g_hash_string(h) bytes: the handle record, then the frozen
// table's image (a handle that is not frozen gets a null frozen pointer and
// nothing more). Returns the bytes written.
uint64_t serialize_g_hash_string(void* dest, g_hash_string* h);
// Rebuilds a lookup-only text-key handle from an image written by
// serialize_g_hash_string that now lies at image, its stored pointers off by
// delta (added when direction > 0, else subtracted). The new handle (owner -1,
// refcount 0, no growable table) is allocated apart and its frozen table is
// given a record of its own whose arrays stay in the image, which must stay in
// place while the handle is used; release it with release_g_hash_string and
// owner -1. Null when no memory.
g_hash_string* offset_pointers_g_hash_string(g_hash_string* image, uint64_t delta, int32_t direction);
// The same, handle and table record from region when one is given (they then
// go with the region and are never released).
g_hash_string* offset_pointers_g_hash_string_with_plmr(g_hash_string* image, uint64_t delta, int32_t direction,
                                                       plmr* region);
// Checked against range, handle and table record from region when given; null
// ("Incorrect file type") when the image does not hold.
g_hash_string* offset_pointers_in_range_g_hash_string(const g_hash_string* image, image_move move,
                                                      plmr* region, image_range range);
