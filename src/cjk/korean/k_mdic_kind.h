// The u_tokenizer_o kind over a k_mdic (kind word 923874; a universal
// tokenizer file of this kind starts with 23098). It cuts 16-bit text into
// Hangul tokens (whole runs, or with span mode their safe spans), runs of
// other scripts and the sub-tokenizer's tokens of runs of units below 256.
//
// Stored form (write slot): u32 923874, then the k_mdic body.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct k_mdic;
struct k_mdic_work;
struct d_string;
struct d_ustring;
struct int_array;
struct tokenizer_o;
struct tkzo_state;
struct u_tokenizer_o;
struct u_tkzo_state;

constexpr uint32_t K_MDIC_KIND = 923874;
constexpr uint32_t K_MDIC_FILE_WORD = 23098;

// How the current token was made.
enum : uint32_t { K_TOKEN_SUB = 1, K_TOKEN_ANALYSED = 2, K_TOKEN_UNANALYSED = 3 };

// The kind's extension of each u_tkzo_state.
struct k_mdic_scan {
  uint32_t ref_count;
  uint32_t owner;
  uint32_t token_kind;
  uint32_t in_sub_run;  // 1 while tokens come from the sub-tokenizer
  d_string* sub_bytes;  // the current run of units below 256, one byte each
  uint32_t sub_start;
  uint32_t sub_end;
  tokenizer_o* sub_tokenizer;  // the dictionary's, one reference taken at first use
  tkzo_state* sub_state;
  uint32_t spans_pending;
  uint32_t span_index;
  uint32_t span_count;
  uint32_t run_start;  // the current Hangul run
  uint32_t run_end;
  uint32_t pad;
  d_ustring* other_run;
  uint32_t other_start;
  uint32_t other_end;
  uint32_t other_pending;
  uint32_t pad2;
  int_array* spans;  // (start, end) pairs relative to the Hangul run
  d_ustring* run;
  d_ustring* tag_names;  // outputs of the last segmentation or token analysis
  int_array* tag_ids;
  int_array* positions;
  k_mdic_work* work;  // the partial analyses, reused for every word
};
static_assert(sizeof(k_mdic_scan) == 144);
static_assert(offsetof(k_mdic_scan, sub_bytes) == 16);
static_assert(offsetof(k_mdic_scan, sub_tokenizer) == 32);
static_assert(offsetof(k_mdic_scan, sub_state) == 40);
static_assert(offsetof(k_mdic_scan, spans_pending) == 48);
static_assert(offsetof(k_mdic_scan, other_run) == 72);
static_assert(offsetof(k_mdic_scan, spans) == 96);
static_assert(offsetof(k_mdic_scan, work) == 136);

// An empty object of the kind (its read slot fills it); null when no memory.
u_tokenizer_o* new_k_mdic_u_tokenizer_o(void);
// An object over d (a reference taken); null when no memory.
u_tokenizer_o* new_from_k_mdic_u_tokenizer_o(k_mdic* d);

// Slots of the kind.
void read_k_mdic_u_tokenizer_o(u_tokenizer_o* t, FILE* stream);
void write_k_mdic_u_tokenizer_o(u_tokenizer_o* t, FILE* stream);
void free_k_mdic_u_tokenizer_o(u_tokenizer_o* t, uint32_t owner);
u_tkzo_state* new_state_k_mdic(u_tokenizer_o* t);
void free_state_k_mdic(u_tokenizer_o* t, u_tkzo_state* state, uint32_t owner);
u_tkzo_state* first_token_k_mdic(u_tokenizer_o* t, u_tkzo_state* state, const uint16_t* text);
u_tkzo_state* next_token_k_mdic(u_tokenizer_o* t, u_tkzo_state* state, const uint16_t* text);

// The dictionary of an object of this kind, or null.
k_mdic* k_mdic_of_u_tokenizer_o(u_tokenizer_o* t);

// The analysis text of word into out: the stem, ':' and "VP" or "AD" with
// result 1 for an adjective or verb form whose stem rule applies; else every
// best analysis (morpheme ':' tag '/' ... '|') and 0. Makes its own work.
int32_t analyze_word_k_mdic(d_ustring* out, const uint16_t* word, u_tokenizer_o* t);
// 0 when the state's current token came from the sub-tokenizer or an
// other-script run; else the number of analyses of its text (no scoring),
// their positions and tag names in the outputs, the tag ids in the state.
uint32_t analyze_token_k_mdic(int_array* positions, d_ustring* tag_names, u_tkzo_state* state, u_tokenizer_o* t);
// Sets the span mode of the Korean dictionary tokenizer t: 0 makes each Hangul run one
// token, non-zero cuts a run into the dictionary's word spans. Nothing for a null t or a
// tokenizer of another kind.
void set_split_k_mdic(u_tokenizer_o* t, uint32_t value);
// Stores value as the option word of the Korean dictionary tokenizer t; the word is saved
// with the dictionary but changes no tokenizing. Nothing for a null t or a tokenizer of
// another kind.
void set_option_k_mdic(u_tokenizer_o* t, uint32_t value);
// How the current token of state (a state of the Korean dictionary tokenizer) was made: 1
// by the sub-tokenizer or from a run of another script, 2 a Hangul word the dictionary
// analysed, 3 a Hangul word it could not analyse; 0 before the first token or for a null
// state or one of another tokenizer.
uint32_t get_token_kind_k_mdic(u_tkzo_state* state);
