// fpat_strings: a set of strings filled by the host one at a time and
// compiled into a failure-link pattern dictionary whose pattern values map,
// through the dictionary's value table, back to the values given with the
// strings.
//
// Each added string is, in this order: escape-decoded (when decode_escapes),
// lower-cased byte by byte (when lowercase), and, when both replace bytes are
// nonzero, has every replace_from byte turned into replace_to and one
// replace_to put before and after it (space and "/" turn 'new york' into the
// token string '/new/york/').
//
// The built dictionary's reverse automaton is a tr_d143 numbering the
// reversed strings; entry p of its value table holds the value last given to
// the string numbered p. Its forward automaton is an at_lt12 (a mul_dir_4
// with compact_forward, or a direct at_dir_13 when the set passes at_lt12's
// 16-bit limits).
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct d_strings;
struct fpat;
struct int_array;

struct fpat_strings {
  uint32_t nb_strings;
  uint32_t pad;
  d_strings* strings;        // in order of addition
  int_array* lengths;        // byte length of each string
  int_array* string_values;  // value given with each string
  int_array* order;          // string numbers by string (set at build time)
  int_array* reverse_order;  // string numbers by reversed string
  uint32_t decode_escapes;
  uint32_t lowercase;
  uint32_t compact_forward;
  uint8_t replace_from;
  uint8_t replace_to;
  uint8_t pad2[2];
  d_string* work1;
  d_string* work2;
};
static_assert(sizeof(fpat_strings) == 80);
static_assert(offsetof(fpat_strings, strings) == 8);
static_assert(offsetof(fpat_strings, decode_escapes) == 48);
static_assert(offsetof(fpat_strings, replace_from) == 60);
static_assert(offsetof(fpat_strings, work1) == 64);

// A new empty string set for building a pattern dictionary (no strings, no options); free
// it with free_fpat_strings. Null when no memory.
fpat_strings* new_fpat_strings(void);
// Frees the string set s with every string it holds and its work buffers (a dictionary
// already built from it is not touched); nothing for null.
void free_fpat_strings(fpat_strings* s);
// Makes the string set s decode C escapes (\n, \t, \x41, octal \101 ...) in each string
// added from now on; a decoded NUL ends the string. Nothing for a null set.
void set_decode_escapes_fpat_strings(fpat_strings* s);
// Makes the string set s lower-case the ASCII letters A-Z of each string added from now
// on, and marks the dictionary it builds as lower-case (match lower-cased text against
// it). Nothing for a null set.
void set_lowercase_fpat_strings(fpat_strings* s);
// Makes the string set s build its forward automaton in the compact multi-label form
// (smaller, slower to walk) instead of the default table form. Nothing for a null set.
void set_compact_forward_fpat_strings(fpat_strings* s);
// Sets the byte from that strings added to the set s from now on have replaced by the
// byte given to set_replace_to_fpat_strings (0: no replacement). Once both are set, each
// added string is also framed by the to byte, which becomes the dictionary's token
// delimiter. Nothing for a null set.
void set_replace_from_fpat_strings(fpat_strings* s, uint8_t from);
// Sets the byte to that replaces the byte given to set_replace_from_fpat_strings in the
// strings added to the set s from now on, framing each of them, and that the built
// dictionary takes as its token delimiter (0: no replacement). Nothing for a null set.
void set_replace_to_fpat_strings(fpat_strings* s, uint8_t to);
// Adds text to the string set s with the match value value, after the options set on s
// (escape decoding, lower-casing, byte replacement) are applied to a copy; text is not
// kept. A later equal string's value wins. Nothing for a null set or text, or when no
// memory.
void add_fpat_strings(fpat_strings* s, const char* text, uint32_t value);
// Builds a pattern dictionary from the strings added to set s, each matched with its value
// (for equal strings, the later one's value); lower-case, compact and delimiter options of
// s carry over. s is kept and stays usable. Returns a new dictionary (free_fpat, owner 0);
// null when s is null or empty or a step runs out of memory.
fpat* build_fpat_strings(fpat_strings* s);
// Decodes C escapes (\a \b \f \n \r \t \v, \x and two hex digits, three octal
// digits) of text into out; an unknown escape keeps the escaped byte.
void decode_escapes_fpat_strings(d_string* out, const char* text);

// Two stored dictionaries united into one, or put side by side in a
// container when container is set, when either is a container or has gram
// tables, or when their shapes differ. Null when a file cannot be loaded.
fpat* merge_fpat(const char* first, const char* second, int32_t container);
