// c_variant_dic: the other written forms of a Chinese word. Variant lists give
// a word's forms directly ("form:number;form:number"); converters turn a word
// from variant 1 into variants 2/3 or back, as a whole word or character by
// character. Each member is an optional term classifier; override members
// (built over a base file) are consulted before the base ones.
//
// Variant numbers 0-3 travel as codes: 0 100, 1 223, 2 196, 3 201 (any other
// code counts as 0, any other number gives 100).
//
// Body form (u32): 1, then per member (base list, override list, base 1->2/3,
// base 2/3->1, override 1->2/3, override 2/3->1) 1 and the classifier's form,
// or 0 for an absent member.
//
// The record has no reference count; options and results are the caller's
// work objects, reused across lookups.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/bitset/d_strings_2d.h"

struct classifier;
struct d_string;
struct d_strings;
struct int_array;
struct match_offsets;
struct scratch_pool;

constexpr uint32_t C_VARIANT_MEMBERS = 6;
constexpr uint32_t C_VARIANT_ROOM = 100;

enum : uint32_t {
  C_VARIANT_BASE_LIST = 0,
  C_VARIANT_OVERRIDE_LIST = 1,
  C_VARIANT_BASE_TO_23 = 2,
  C_VARIANT_BASE_TO_1 = 3,
  C_VARIANT_OVERRIDE_TO_23 = 4,
  C_VARIANT_OVERRIDE_TO_1 = 5,
};

struct c_variant_dic {
  classifier* members[C_VARIANT_MEMBERS];
};
static_assert(sizeof(c_variant_dic) == 48);

struct c_variant_options {
  uint32_t input;          // variant number of the word looked up, 0 none
  uint32_t pad;
  int_array* wanted;       // 100 flags by variant number
  scratch_pool* pool;
  match_offsets* offsets;  // kept for the classifier module; lookups do not use it
};
static_assert(sizeof(c_variant_options) == 32);
static_assert(offsetof(c_variant_options, wanted) == 8);
static_assert(offsetof(c_variant_options, pool) == 16);
static_assert(offsetof(c_variant_options, offsets) == 24);

struct c_variant_result {
  d_strings* forms;          // every form found, in order
  int_array* variants;       // variant number of each form
  uint32_t count;
  uint32_t pad;
  d_strings_2d* by_variant;  // row v: the forms of variant v
  int_array* counts;         // forms of each variant
};
static_assert(sizeof(c_variant_result) == 40);
static_assert(offsetof(c_variant_result, variants) == 8);
static_assert(offsetof(c_variant_result, count) == 16);
static_assert(offsetof(c_variant_result, by_variant) == 24);
static_assert(offsetof(c_variant_result, counts) == 32);

// A new, empty Chinese variant dictionary: all six members (the variant lists and the
// converters) absent, so every lookup finds nothing until members are built in. Free it
// with free_c_variant_dic; null when no memory.
c_variant_dic* new_c_variant_dic(void);
// Releases each present member of the variant dictionary dic (its lists and converters)
// under owner, then frees the record (dic has no reference count: it is gone after this
// call). Nothing for null.
void free_c_variant_dic(c_variant_dic* dic, int32_t owner);
// Writes the stored form of the variant dictionary dic to an open stream (the word 1, then
// per member 1 and the member's form, or 0 when absent); the stream stays open. dic must
// not be null; a write failure shows only on the stream.
void write_c_variant_dic(FILE* stream, c_variant_dic* dic);
// Writes the variant dictionary dic to the file at path (created or replaced) in its
// stored form. Returns 0 when the file was opened (a failed write or close is not
// detected); -1 after "Unable to open %s." (the path, code 0) when it cannot be created.
// dic must not be null.
int32_t save_c_variant_dic(const char* path, c_variant_dic* dic);
// Null when the first word is not 1, or after "Incorrect file type" (code 0) or a
// member's report for a cut or corrupt body.
c_variant_dic* read_c_variant_dic(FILE* stream);
// The variant dictionary of the file at path (free it with
// free_c_variant_dic); null when the file cannot be opened, when its first word
// is not 1, or after "Incorrect file type" (code 0) or a member's report.
c_variant_dic* load_c_variant_dic(const char* path);
// Builds the members from "term,info" files (over the base file's members when
// base_path is given) and saves the record to out_path. A base that cannot be
// read is reported ("Unable to open %s.") and nothing is written.
void build_c_variant_dic(const char* out_path, const char* base_path, const char* file1, const char* file2,
                         const char* file3);
// Looks up word in the variant dictionary dic and fills result (emptied first) with its
// written forms in the variants options asks for: the forms the override or base lists
// give, then, for a non-ASCII word, the word itself in its input variant and its
// character-by-character conversions. Returns the number of forms in result; 0 when none
// or no memory. No argument may be null.
uint32_t lookup_c_variant_dic(c_variant_result* result, const char* word, c_variant_dic* dic,
                              c_variant_options* options);

// New lookup options for the variant dictionary: no variant code wanted (a lookup then
// finds nothing) and no input code. Free them with free_c_variant_options (owner 0); null
// when no memory.
c_variant_options* new_c_variant_options(void);
// Frees the lookup options whatever the owner: their wanted-code list, their scratch pool
// (released under owner) and their match holder. Nothing for null.
void free_c_variant_options(c_variant_options* options, int32_t owner);
// Clears the lookup options: no variant code wanted and the input code reset to none;
// the options can be filled again. options must not be null.
void clear_c_variant_options(c_variant_options* options);
// Adds code to the variant codes a lookup with these options returns forms for: 223
// (variant 1), 196 (variant 2), 201 (variant 3); any other code counts as 100 (variant 0).
// options must not be null.
void add_code_c_variant_options(c_variant_options* options, uint32_t code);
// Tells the lookups with these options which variant the words looked up are written in:
// 223 (variant 1), 196 (variant 2), 201 (variant 3); any other code means unknown (0).
// options must not be null.
void set_input_code_c_variant_options(c_variant_options* options, uint32_t code);

// A new, empty result for variant lookups, reused from lookup to lookup; free it with
// free_c_variant_result (owner 0). Null when no memory.
c_variant_result* new_c_variant_result(void);
// Frees the variant lookup result and every form it holds, whatever the owner; its form
// list is released under owner (0 for a result from new_c_variant_result). Nothing for
// null.
void free_c_variant_result(c_variant_result* result, int32_t owner);
// Copies form i (from 0, in the order found) of the variant lookup result into out and
// returns its variant number (0 to 3). Past the forms out is emptied and 0 is returned.
// out and result must not be null.
uint32_t get_c_variant_result(d_string* out, c_variant_result* result, uint32_t i);
// Copies form i (from 0, in the order found) of the variant lookup result into out and
// returns its variant code (223, 196 or 201; 100 for variant 0). Past the forms out is
// emptied and 100 is returned.
uint32_t get_code_c_variant_result(d_string* out, c_variant_result* result, uint32_t i);
// Copies the forms that the variant lookup result holds for variant number variant (0 to
// 3) into entries 0, 1, ... of out and returns their number; 0, out untouched, when there
// are none or variant is greater than 3. out and result must not be null.
uint32_t get_forms_c_variant_result(d_strings* out, c_variant_result* result, uint32_t variant);
