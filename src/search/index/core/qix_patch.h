// qix_patch: changes waiting to be applied to a built index, kept in
// "<prefix>.pch": the URLs of deleted documents, and per boolean term a status
// byte (0 unchanged, '1' removed, '2' added to the units listed for it).
//
// File (little-endian): the deleted set in the hash_string form; u32 deleted
// count; the deleted list in the d_strings form; u32 status length and the
// status bytes; then each of the four lists as u32 count and count u32 values.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct hash_string;
struct d_string;
struct d_strings;
struct int_array;
struct qix;
struct qix_alph;

struct qix_patch {
  hash_string* deleted_set;     // URL -> 1
  d_strings* deleted_list;      // the URLs in the order they were added
  uint32_t deleted_count;
  uint32_t pad20;
  d_string* status;             // one byte per term id
  uint32_t status_length;
  uint32_t pad36;
  int_array* first_unit;        // per status-'2' term: its first entry in units
  uint32_t first_unit_count;
  uint32_t pad52;
  int_array* units;             // unit lists, each ended by 100000000
  uint32_t unit_count;
  uint32_t pad68;
  int_array* first_added;       // per document: its first entry in added
  uint32_t first_added_count;
  uint32_t pad84;
  int_array* added;             // term ids added to documents, each list ended by 100000000
  uint32_t added_count;
  uint32_t pad100;
};
static_assert(sizeof(qix_patch) == 104);
static_assert(offsetof(qix_patch, deleted_count) == 16);
static_assert(offsetof(qix_patch, status) == 24);
static_assert(offsetof(qix_patch, first_unit) == 40);
static_assert(offsetof(qix_patch, units) == 56);
static_assert(offsetof(qix_patch, first_added) == 72);
static_assert(offsetof(qix_patch, added) == 88);

// New empty patch (both lists holding the single value 100000000, every count
// 0); null when no memory.
qix_patch* new_qix_patch(void);
// Frees the set, the list, the status, the four arrays and the record. Nothing for null.
void free_qix_patch(qix_patch* patch, int32_t owner);
// The patch of the file at path; null when it does not open, or after
// "Incorrect file type" (code 0) when it is cut short or inconsistent.
qix_patch* read_qix_patch(const char* path);
// The patch form on an open stream (as read_qix_patch).
qix_patch* read_qix_patch_stream(FILE* stream);
// Writes the patch file at path; nothing when it cannot be created.
void write_qix_patch(const qix_patch* patch, const char* path);
// Writes the patch form on stream.
void write_qix_patch_stream(const qix_patch* patch, FILE* stream);
// "<prefix>.pch" when it reads, else an empty patch, with the first count URLs
// of urls not yet deleted added; null when no memory or the file is corrupt.
qix_patch* load_add_deleted_qix_patch(const d_strings* urls, uint32_t count, const char* prefix, qix* index);
// Rewrites the index at prefix without the patch: its deleted documents
// dropped and its boolean changes applied. "No patch available" (code 0) when
// the index has none.
void apply_qix_patch(qix* index, const char* prefix, qix_alph* alph);
