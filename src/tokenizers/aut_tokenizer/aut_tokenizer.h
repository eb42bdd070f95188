// aut_tokenizer: the automaton tokenizer (kind word 23987483). A token
// automaton whose terminal values are token types, and optional refinements
// around it: a trailing-context scan with captures, a known-token map that
// merges runs of tokens into one tagged token, a split table, a cut
// automaton, a normalizing transducer and a case mapping that classifies
// each token's case. Every member is an automaton or table walked here; one
// in the direct-index form (type code 486949) is read through its tables.
//
// Token types: 1 (DEFAULT) is consumed and never returned; a PUNCT (5) match
// never grows into a longer PUNCT match; 3 (COMPOUND) is the default type of
// known tokens. Token offsets are byte offsets into the NUL-terminated text,
// end inclusive.
//
// Known-token map: a key is the texts of a run of base tokens joined by '/';
// its final value is the entry index + 1. Entry i has type known_types[i] and
// the tag ids known_tag_items[known_tag_starts[i]...] up to 100000000, whose
// texts are in tag_strings. A split entry e replaces a token by
// split_part_counts[e] parts from part split_first_part[e]: part k's text is
// symbol part_ids[k] of part_alphabet and its start lies part_offsets[k]
// after the start of the token or part before it.
//
// Stored form (u32; the write slot puts the kind word first): 23987483, the
// version (9, or older by the compatibility date), v9: a file-cookie record
// (a reference ends the body); v2+: trail_mode, trail_label; the token
// automaton; v3+: the known-token block; v5+: the split block; v6+: the cut
// automaton; v7+: the normalizer; v8+: the case block. An automaton is 543
// then its FSO stream, or 100000000; a count of 0 is stored as 100000000.
//
// Memory image: the 176-byte tokenizer record, this 184-byte record, then the
// present members in record order, each at the next multiple of 8, every
// address the writer's. A rebuild over an image has owner key -1 and frees
// only the records it made.
//
// Release rule: below a count of 2 the record and its members go whatever the
// key; otherwise the count drops for the owner.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct alph_o;
struct case_mapping;
struct fsobject;
struct plmr;
struct static_d_strings;
struct tkzo_state;
struct tokenizer_o;
struct tokenizer_kind;

constexpr uint32_t AUT_TOKENIZER_KIND = 23987483;
// Newest stored version.
constexpr uint32_t AUT_TOKENIZER_VERSION = 9;
// Encoding id of UTF-8 token texts.
constexpr uint32_t AUT_TOKENIZER_UTF8 = 85;

struct aut_tokenizer {
  uint32_t ref_count;
  uint32_t owner;                 // -1 when rebuilt over an image
  uint32_t trail_mode;            // nonzero: trailing-context scan with captures
  uint32_t trail_label;           // label that opens the trailing context
  fsobject* token_fso;            // values are token types
  fsobject* known_fso;            // known-token map, or null
  uint32_t known_count;
  uint32_t pad0;
  uint32_t* known_types;          // known_count
  uint32_t* known_tag_starts;     // known_count
  uint32_t known_tag_item_count;
  uint32_t pad1;
  uint32_t* known_tag_items;      // lists ending with 100000000
  uint32_t tag_count;
  uint32_t pad2;
  static_d_strings* tag_strings;  // tag texts by id
  fsobject* split_fso;            // value: split entry + 1, or null
  uint32_t split_count;
  uint32_t pad3;
  uint32_t* split_part_counts;    // split_count
  uint32_t* split_first_part;     // split_count
  uint32_t part_total;
  uint32_t pad4;
  uint32_t* part_ids;             // part_total
  int32_t* part_offsets;          // part_total
  alph_o* part_alphabet;
  fsobject* cut_fso;              // value: token type, or null
  fsobject* normalizer_fso;       // band 0 in, band 1 out, or null
  case_mapping* case_map;         // or null
  uint32_t encoding;              // 85 (UTF-8) when new
  uint32_t in_region;             // a rebuild made in a region (which then owns it)
};
static_assert(sizeof(aut_tokenizer) == 184);
static_assert(offsetof(aut_tokenizer, trail_mode) == 8);
static_assert(offsetof(aut_tokenizer, trail_label) == 12);
static_assert(offsetof(aut_tokenizer, token_fso) == 16);
static_assert(offsetof(aut_tokenizer, known_fso) == 24);
static_assert(offsetof(aut_tokenizer, known_count) == 32);
static_assert(offsetof(aut_tokenizer, known_types) == 40);
static_assert(offsetof(aut_tokenizer, known_tag_starts) == 48);
static_assert(offsetof(aut_tokenizer, known_tag_item_count) == 56);
static_assert(offsetof(aut_tokenizer, known_tag_items) == 64);
static_assert(offsetof(aut_tokenizer, tag_count) == 72);
static_assert(offsetof(aut_tokenizer, tag_strings) == 80);
static_assert(offsetof(aut_tokenizer, split_fso) == 88);
static_assert(offsetof(aut_tokenizer, split_count) == 96);
static_assert(offsetof(aut_tokenizer, split_part_counts) == 104);
static_assert(offsetof(aut_tokenizer, split_first_part) == 112);
static_assert(offsetof(aut_tokenizer, part_total) == 120);
static_assert(offsetof(aut_tokenizer, part_ids) == 128);
static_assert(offsetof(aut_tokenizer, part_offsets) == 136);
static_assert(offsetof(aut_tokenizer, part_alphabet) == 144);
static_assert(offsetof(aut_tokenizer, cut_fso) == 152);
static_assert(offsetof(aut_tokenizer, normalizer_fso) == 160);
static_assert(offsetof(aut_tokenizer, case_map) == 168);
static_assert(offsetof(aut_tokenizer, encoding) == 176);

// ---- records and tokenizers

// Every member empty, counts 0, encoding 85; null when no memory.
aut_tokenizer* new_aut_tokenizer(void);
// Release rule above; nothing for null.
void free_aut_tokenizer(aut_tokenizer* data, uint32_t owner);
// A tokenizer of kind 23987483 over data (one reference taken; data may be
// null, for the read slot to fill); null when no memory.
tokenizer_o* new_aut_tokenizer_o(aut_tokenizer* data);
// A state for data: search work when it scans with trailing context or has a
// known-token map (or a normalizer), tag texts when it has a map, a pending
// split of none; null when no memory.
tkzo_state* new_state_aut_tokenizer(aut_tokenizer* data);

// ---- tokenizing (bound: no byte at index bound or beyond is read;
// 100000000 for none). Return state, or null when there is no token.

tkzo_state* first_token_len_aut_tokenizer(tkzo_state* state, aut_tokenizer* data, const char* text, uint32_t bound);
tkzo_state* next_token_len_aut_tokenizer(tkzo_state* state, aut_tokenizer* data, const char* text, uint32_t bound);

// ---- stored form

// Writes the body in the version the compatibility date selects.
void write_aut_tokenizer(FILE* stream, aut_tokenizer* data);
// A new record from the body, or the one read earlier for a v9 cookie
// reference (one more reference). Null after "[...,read_aut_tokenizer] error
// 0.\nUnknown input version.\n" for a version outside 1 to 9, or "Incorrect
// file type" for a body cut short, an automaton of the wrong shape or a range
// past its array.
aut_tokenizer* read_aut_tokenizer(FILE* stream);

// ---- memory images

// A usable tokenizer over the tokenizer record at image (kind data moved by
// delta in direction), records from region or the heap, owner key -1; null on failure.
tokenizer_o* offset_pointers_aut_tokenizer_o_with_plmr(tokenizer_o* image, uint64_t delta, int32_t direction,
                                                       plmr* region);
// A usable record over the 184-byte record image at image: automata, tag table,
// part alphabet and case mapping rebuilt over theirs, arrays relocated; null on failure.
aut_tokenizer* offset_pointers_aut_tokenizer_with_plmr(aut_tokenizer* image, uint64_t delta, int32_t direction,
                                                       plmr* region);

// The same, checking the record, every relocated array against its count and range,
// each member's own rebuild, and that the parts hold together as the stored form
// requires (a token automaton; each known-token entry's tags and each split's parts
// inside their arrays); null after "Incorrect file type" (or the member's report).
aut_tokenizer* offset_pointers_in_range_aut_tokenizer(const aut_tokenizer* image, image_move move, plmr* region,
                                                      image_range range);
// The tokenizer over the tokenizer record at image, rebuilt as above; null on failure.
tokenizer_o* offset_pointers_in_range_aut_tokenizer_o(const tokenizer_o* image, image_move move, plmr* region,
                                                      image_range range);

// ---- known-token lists

// Replaces the known-token map by the one compiled from text's lines
// ("text[:type[:tag]]"); 1, or 0 (map unchanged) when the direct-index form
// cannot be made or no memory.
int32_t add_known_tokens_aut_tokenizer(aut_tokenizer* data, const char* text);
// The same from a file's non-empty lines: 1, or 0 with the map unchanged
// after "<path>: cannot open file" (code 0), the direct-index form's own
// report, or "<path>: no memory to add the listed words" (code 2).
int32_t add_known_tokens_file_aut_tokenizer(aut_tokenizer* data, const char* path);

// The kind's row for read_tokenizer_o and image rebuilds.
extern const tokenizer_kind aut_tokenizer_kind;
