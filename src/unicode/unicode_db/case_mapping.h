// case_mapping: Unicode lower- and upper-case tables over 16-bit code points.
//
// The low 16 bits of a table entry are the counterpart, 0 meaning none; a
// non-zero lower-case entry marks an upper-case letter. A code point past the
// end of a table (read from a short file) has no counterpart.
//
// Stored body: u32 442112, the lower table, the upper table (each an int_array:
// u32 count, then the entries); no version word. A case-mapping file is a
// two-word header whose second word is 442112, then the body. A table longer
// than 70000 entries (more than any 16-bit table needs) is refused; one cut
// short by the end of the stream keeps zeros for the missing entries.
//
// Sharing: the owner key is the first word. A release naming another owner does
// nothing; for the owner a count of 1 or less frees, a higher one drops by one.
// A copy rebuilt over a memory image has owner -1; released with -1, a heap copy
// frees only its own records (never the image's entries); for a copy made in a
// region (its tables say so) the release does nothing: it goes with its region.
//
// Memory image: the 24-byte record, then each present table's int_array image;
// the table references hold the addresses at which those images were written.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct d_string;
struct d_ustring;
struct int_array;
struct plmr;

constexpr uint32_t CASE_MAPPING_TAG = 442112;
// Entries of each table of a new mapping, and the most a stored table may hold.
constexpr uint32_t CASE_MAPPING_ENTRIES = 70000;

struct case_mapping {
  uint32_t owner;
  uint32_t ref_count;
  int_array* lower;
  int_array* upper;
};
static_assert(sizeof(case_mapping) == 24);
static_assert(offsetof(case_mapping, owner) == 0);
static_assert(offsetof(case_mapping, ref_count) == 4);
static_assert(offsetof(case_mapping, lower) == 8);
static_assert(offsetof(case_mapping, upper) == 16);

// A mapping with owner 0, count 0 and two tables of 70000 zero entries.
case_mapping* new_case_mapping(void);
// Opens and reads a case-mapping file; null after "Unable to open %s.",
// "Incorrect file type in %s." or "Incorrect file type.".
case_mapping* load_case_mapping(const char* path);
// Reads a body; null after "Incorrect file type." (wrong tag, table too long).
case_mapping* read_case_mapping(FILE* stream);
// Writes the body.
void write_case_mapping(FILE* stream, case_mapping* m);
// Releases one hold on the mapping m for the owner key owner (the mapping's
// first word). Nothing happens for a null m or another owner's key. For the
// owner, a reference count greater than 1 drops by one; otherwise both tables and the
// record are freed. A copy rebuilt over a memory image (owner -1) frees only its
// own records, and nothing when it lives in a region (it goes with the region).
void release_case_mapping(case_mapping* m, uint32_t owner);
// Bytes of the memory image.
uint64_t size_serialized_case_mapping(case_mapping* m);
// Writes the memory image into block; returns its size.
uint64_t serialize_case_mapping(void* block, case_mapping* m);
// Rebuilds a mapping from its image (pointers moved by delta in direction) into
// region (or the heap): owner -1, the image's count, tables relocated.
case_mapping* clone_case_mapping(case_mapping* image, uint64_t delta, int32_t direction, plmr* region);
// The same, checking the record and both tables against the mapped range; null
// ("Incorrect file type") when one falls outside. Loaders pass the range.
case_mapping* clone_case_mapping_in_range(case_mapping* image, image_move move, plmr* region, image_range range);
// Writes the UTF-8 text lower-cased by the case table m (each character the table maps replaced
// by its lower-case form, the other bytes copied as they are) into out from position 0 and ends
// it with a NUL. out is not emptied first: its length is raised to the new text's length but
// never lowered. A frozen out is left as it is. Always returns 1. out, text and m must not be
// null.
int32_t tolower_utf8_case_mapping(d_string* out, const char* text, case_mapping* m);
// Writes the UTF-8 text upper-cased by the case table m (each character the table maps replaced
// by its upper-case form, the other bytes copied as they are) into out from position 0 and ends
// it with a NUL. out is not emptied first: its length is raised to the new text's length but
// never lowered. A frozen out is left as it is. Always returns 1. out, text and m must not be
// null.
int32_t toupper_utf8_case_mapping(d_string* out, const char* text, case_mapping* m);
// 1 when text's first character has a lower-case counterpart, else 0.
int32_t isupper_utf8_case_mapping(const char* text, case_mapping* m);
// Writes text lower-cased into out from index 0; returns the units written plus 1.
uint32_t tolower_utf16_case_mapping(d_ustring* out, const uint16_t* text, case_mapping* m);
