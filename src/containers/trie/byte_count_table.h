// byte_count_table: a trie over bytes kept as a flat transition table of 256
// cells per state, numbering its keys in the order they were added.
//
// Keys are NUL-terminated texts, or sequences of 32-bit units walked as their
// 4 bytes in memory order, lowest address first. Two searches use it: the
// number of the shortest key that is a prefix of a text, and a greedy
// left-to-right segmentation of a unit sequence into the longest keys found
// (phrase matching over word ids).
#pragma once
#include <stddef.h>
#include <stdint.h>

struct int_array;

struct byte_count_table {
  int_array* transitions;  // cell 256 s + b: state reached from s by byte b, 0 for none
  uint32_t state_count;    // highest state in use (state 0 is the root)
  int_array* key_numbers;  // by state: number of the key ending there, 0 for none
  uint32_t key_count;      // keys added so far
};
static_assert(sizeof(byte_count_table) == 32);
static_assert(offsetof(byte_count_table, state_count) == 8);
static_assert(offsetof(byte_count_table, key_numbers) == 16);
static_assert(offsetof(byte_count_table, key_count) == 24);

// Empty trie with room for 256 n + 256 cells and n key numbers; null when no memory.
byte_count_table* new_byte_count_table(uint32_t n);
// Zeroes every cell of both arrays and both counters.
void clear_byte_count_table(byte_count_table* t);
// Frees both arrays and the record. Nothing for null.
void free_array_pair(byte_count_table* t);
// Adds the text as a key numbered key count + 1 (a repeated key takes the new
// number; the empty text marks the root).
void add_text_byte_count_table(byte_count_table* t, const char* text);
// Adds the n units as a key, as add_text_byte_count_table does.
void add_units_byte_count_table(byte_count_table* t, const uint32_t* units, uint32_t n);
// Number of the shortest key that is a prefix of text (text itself included), 0 when none.
uint32_t find_prefix_byte_count_table(byte_count_table* t, const char* text);
// Segments the n units into keys, greedily and without backing up: segment i
// covers units starts[i] to ends[i]. Returns the number of segments.
uint32_t segment_units_byte_count_table(int_array* starts, int_array* ends, byte_count_table* t,
                                        const uint32_t* units, uint32_t n);
// The same, also giving segment i's key number at ids[i].
uint32_t segment_units_ids_byte_count_table(int_array* starts, int_array* ends, int_array* ids,
                                            byte_count_table* t, const uint32_t* units, uint32_t n);
