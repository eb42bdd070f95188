// mcat_fields: the field table of a compiled rule set.
//
// Every document field that the rules of one rule set name gets a dense field
// id; the ids also number the rule set's term-matcher slots. Field groups are
// the names in which a term written without a field is looked for: all groups
// share one id (the first group index), which regular fields entered later
// skip. The table also carries the marker tags kept in text extracted from
// XML and a few per-field settings.
//
// Ids: while the table has no group a new regular field gets id n; the first
// group takes the index n at that moment; a regular field entered after that
// gets n + 1. The slot count is n, plus 1 when there are groups.
//
// Shared: the rule set holds one reference; released by the rule set's owner
// key. Filled while the rules compile, read-only afterwards (no lock).
//
// Stored form: type 39872, layouts 1 to 7 read; the writer picks the layout
// from the process-wide compatibility date (7 for 0 or from 20070927, 6 from
// 20070817, 5 from 20070215, 4 from 20061115, else 3).
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct int_array;
struct d_string;
struct d_strings;
struct hash_string;
struct static_d_strings;

constexpr uint32_t MCAT_FIELDS_TYPE = 39872;
// Buckets of the field-name table.
constexpr uint32_t MCAT_FIELDS_NAME_BUCKETS = 1237;

// The record (copied as it is by the rule set's memory image): 120 bytes.
struct mcat_fields {
  uint32_t refcount;
  int32_t owner;
  uint32_t count;                  // n: regular fields
  int_array* name_offsets;         // per field id: offset of its name in name_bytes
  uint32_t name_bytes_size;        // bytes used in name_bytes
  d_string* name_bytes;            // the names, each NUL-terminated
  hash_string* names;              // name -> field id
  int_array* existence_only;       // per field id: 1 when only tested for existence
  uint32_t options_flag;           // nonzero: match_options apply
  int_array* match_options;        // per field id: match type for its term matcher
  uint32_t macro_field;            // id of the field "qmac", else 100000000
  uint32_t group_count;
  uint32_t first_group;            // the id all groups share
  d_strings* group_names;          // in order of entry
  uint32_t marker_count;
  static_d_strings* marker_tags;   // element names whose markers XML text keeps
  uint32_t qualified_default;      // default of the context's qualified-field-text flag
};
static_assert(sizeof(mcat_fields) == 120);
static_assert(offsetof(mcat_fields, refcount) == 0);
static_assert(offsetof(mcat_fields, owner) == 4);
static_assert(offsetof(mcat_fields, count) == 8);
static_assert(offsetof(mcat_fields, name_offsets) == 16);
static_assert(offsetof(mcat_fields, name_bytes_size) == 24);
static_assert(offsetof(mcat_fields, name_bytes) == 32);
static_assert(offsetof(mcat_fields, names) == 40);
static_assert(offsetof(mcat_fields, existence_only) == 48);
static_assert(offsetof(mcat_fields, options_flag) == 56);
static_assert(offsetof(mcat_fields, match_options) == 64);
static_assert(offsetof(mcat_fields, macro_field) == 72);
static_assert(offsetof(mcat_fields, group_count) == 76);
static_assert(offsetof(mcat_fields, first_group) == 80);
static_assert(offsetof(mcat_fields, group_names) == 88);
static_assert(offsetof(mcat_fields, marker_count) == 96);
static_assert(offsetof(mcat_fields, marker_tags) == 104);
static_assert(offsetof(mcat_fields, qualified_default) == 112);

// New empty table (no field, group or marker tag; macro field 100000000); null when no memory.
mcat_fields* new_mcat_fields(void);
// Nothing for null or another owner; at a reference count below 2 frees the table and
// everything it holds, else lowers the count.
void free_mcat_fields(mcat_fields* t, int32_t owner);

// The name's field id, entering the name with the next id when it is new; 100000000
// when there is no memory to enter it.
uint32_t add_name_mcat_fields(mcat_fields* t, const char* name);
// The name's field id, or 100000000 when the table does not hold it.
uint32_t find_name_mcat_fields(const mcat_fields* t, const char* name);
// Enters a field group (once per name of seen, the build's table of group names
// entered so far); returns the first group index.
uint32_t add_group_mcat_fields(mcat_fields* t, const char* group, hash_string* seen);
// Replaces the marker tags by the comma-separated list (empty names kept, no trimming);
// with a null list the count becomes 0 and the previous tags stay.
void set_marker_tags_mcat_fields(mcat_fields* t, const char* list);
// Stores the qualified-fields default.
void set_qualified_default_mcat_fields(mcat_fields* t, uint32_t value);
// The name of the field with number id in field table t, owned by the table until it
// changes or is freed; null for a null t, an id at or past the field count, an id that
// names no regular field (the groups' shared slot) or a damaged name offset.
const char* get_field_name_mcat_fields(uint32_t id, const mcat_fields* t);
// Term-matcher slots of the rule set: n, plus 1 when there are groups.
uint32_t get_slot_count_mcat_fields(const mcat_fields* t);

// Writes the field table t to stream f in its stored form (type word, layout,
// field names, options, groups and marker tags), choosing the layout a reader
// of the process's compatibility date understands; read_mcat_fields reads it
// back. Returns nothing: a failed write or no memory is not told. f and t must
// not be null.
void write_mcat_fields(FILE* f, mcat_fields* t);
// A table read from the stored form; null (no message of its own) for a wrong type, an
// unknown layout, or a body whose counts, sizes or offsets do not hold together.
mcat_fields* read_mcat_fields(FILE* f);
