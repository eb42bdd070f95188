// What the string hash's builder, lookups, image and the match hash share:
// the three term hashes, the 16-bits-per-word filters and the table walk.
#pragma once
#include <stdint.h>

#include "termlookup/huf_hash_string/huf_hash_string.h"

struct d_string;
struct at_l13;

namespace huf_hash_internal {

uint32_t filter_hash_a(const char* t, uint32_t n);
uint32_t filter_hash_b(const char* t, uint32_t n);
uint32_t bucket_hash(const char* t, uint32_t n);

// Filter bit h mod size: bit (i mod 16) of word i / 16.
inline bool filter_has(const uint32_t* filter, uint32_t size, uint32_t h) {
  uint32_t i = h % size;
  return (filter[i >> 4] >> (i & 15)) & 1u;
}
inline void filter_set(uint32_t* filter, uint32_t size, uint32_t h) {
  uint32_t i = h % size;
  filter[i >> 4] |= 1u << (i & 15);
}

// Splits a 'term<sep>information' line: term gets the term with '\c' read as
// ','; *info points after the separator (at the line's end without one).
void split_line(d_string* term, const char** info, bool* has_separator, const d_string* line, char separator);
// Position after the entry at pos when it stores the term (its sampled
// characters, its end and check value), else 100000000.
uint32_t match_entry(const huf_hash_string* h, uint32_t pos, const char* term, uint32_t n);
uint32_t bucket_at(const huf_hash_string* h, uint32_t j);
// The table's answer without the exception dictionary.
uint32_t table_lookup(const huf_hash_string* h, const char* term, uint32_t n);
// The exception dictionary's stored value of the term, or 100000000.
uint32_t follow_exceptions(const huf_hash_string* h, const char* term, uint32_t n);
at_l13* new_exception_dictionary();
// Counts and parts agree with each other (a hash read or rebuilt).
bool consistent(const huf_hash_string* h);

}  // namespace huf_hash_internal
