// collation_table: three-level collation weights of the 65535 code points of
// the 16-bit range, with a comparison of byte strings (each byte one code
// point) level by level: all primary weights, then secondary, then tertiary.
//
// Text form: the layout of the Unicode collation element table, one code
// point per line ("0061 ; [.1FA2.0020.0002] # ..."); lines whose code-point
// field holds more than one code point (contractions) are skipped.
//
// Binary form (u32): any, 73283, 73283, 234379, entries, extra size, 65535
// element counts, 196605 first weights (3 per code point), 65535 extra
// offsets, extra size extra weights. Nothing writes it here.
//
// The handle is a holder {u64 0, table}.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct int_array;

constexpr uint32_t COLLATION_CODE_POINTS = 65535;
constexpr uint32_t COLLATION_MARK = 73283;
constexpr uint32_t COLLATION_TABLE_WORD = 234379;

struct collation_table {
  uint32_t entries;            // code points read from the text form
  uint32_t extra_size;         // weights in the extra list
  int_array* element_counts;   // 70000 entries, the first 65535 used
  int_array* first_weights;    // 3 per code point
  int_array* extra_offsets;    // index of a code point's second element in the extra list
  int_array* extra_weights;    // 3 per further element
};
static_assert(sizeof(collation_table) == 40);
static_assert(offsetof(collation_table, extra_size) == 4);
static_assert(offsetof(collation_table, element_counts) == 8);
static_assert(offsetof(collation_table, first_weights) == 16);
static_assert(offsetof(collation_table, extra_offsets) == 24);
static_assert(offsetof(collation_table, extra_weights) == 32);

struct collation_holder {
  uint64_t zero;
  collation_table* table;
};
static_assert(sizeof(collation_holder) == 16);
static_assert(offsetof(collation_holder, table) == 8);

// The binary form at path; null when it cannot be opened, after "Incorrect file
// type" (code 0) for a wrong header, fourth word or a cut body.
collation_holder* load_collation_table(const char* path);
// The weights of the text file at path; null after "Unable to open %s." (code 0)
// or when no memory.
collation_holder* build_collation_table(const char* path);
// Frees a collation table holder from load_collation_table or build_collation_table,
// with its table and weight arrays; holder must not be used afterwards. Nothing for
// null.
void free_collation_table(collation_holder* holder);
// Compares the NUL-terminated byte strings p and q by the weights of the collation table
// holder (first byte's primary weight, then the full key). Returns -1 when p sorts before
// q, 1 after, 0 when equal; 0 also for a null holder. p and q must not be null.
int32_t compare_collation_table(const char* p, const char* q, collation_holder* holder);
