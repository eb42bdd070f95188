// Tokenizing 16-bit text with a c_mdic: candidates, regions and least-cost
// paths for the lattice kind, longest words for the greedy kind, and both
// kinds' slots.
//
// The lattice kind lists every dictionary word, every run of units below 256
// and the unknown spans as candidates, cuts the text into regions no
// candidate crosses, keeps an unambiguous region as one token and solves an
// ambiguous one as a least-cost path over a weighted lattice. first_token
// segments the whole text into the state's extension; next_token walks it,
// handing each run below 256 to the dictionary's sub-tokenizer (tag "ASCII").
// Given UTF-8 the state converts it and reports byte offsets.
//
// The greedy kind takes the longest dictionary word at each position; runs of
// ASCII letters and digits are tokens of their own, other units below 256 are
// skipped (inside the next token's span, outside its text).
#pragma once
#include <stddef.h>
#include <stdint.h>

struct c_mdic;
struct fsobject;
struct cjk_seg_workspace;
struct d_string;
struct d_ustring;
struct int_array;
struct tkzo_state;
struct tokenizer_o;
struct u_tokenizer_o;
struct u_tkzo_state;

// The lattice kind's per-state record.
struct c_mdic_seg_state {
  uint32_t ref_count;
  uint32_t owner;
  uint32_t token_count;
  uint32_t pad;
  int_array* ends;        // exclusive end of each token
  int_array* tags;        // tag of each token
  uint32_t current;       // index of the current token
  uint32_t in_run;        // 1 while the sub-tokens of a run are handed out
  d_string* run;          // the run's units as bytes, NUL-terminated
  uint32_t run_start;
  uint32_t run_end;       // inclusive
  uint32_t run_length;
  uint32_t pad2;
  tkzo_state* sub_state;      // made by the sub-tokenizer on first use
  tokenizer_o* sub_tokenizer; // borrowed from the dictionary
  cjk_seg_workspace* workspace;
};
static_assert(sizeof(c_mdic_seg_state) == 88);
static_assert(offsetof(c_mdic_seg_state, token_count) == 8);
static_assert(offsetof(c_mdic_seg_state, ends) == 16);
static_assert(offsetof(c_mdic_seg_state, tags) == 24);
static_assert(offsetof(c_mdic_seg_state, current) == 32);
static_assert(offsetof(c_mdic_seg_state, in_run) == 36);
static_assert(offsetof(c_mdic_seg_state, run) == 40);
static_assert(offsetof(c_mdic_seg_state, run_start) == 48);
static_assert(offsetof(c_mdic_seg_state, run_end) == 52);
static_assert(offsetof(c_mdic_seg_state, run_length) == 56);
static_assert(offsetof(c_mdic_seg_state, sub_state) == 64);
static_assert(offsetof(c_mdic_seg_state, sub_tokenizer) == 72);
static_assert(offsetof(c_mdic_seg_state, workspace) == 80);

// ---- segmentation

// The candidates of text into candidates (four entries each) and one flag
// byte each into flags (when given: 1 for a word weighed by frequency).
// Returns their number.
uint32_t find_candidates_c_mdic(int_array* candidates, const uint16_t* text, c_mdic* d, d_string* flags);
// Clears lattice and fills it with states 0 .. positions and one transition per
// candidate labelled with its weight / 100; the last state is final. Returns lattice.
fsobject* build_lattice_c_mdic(uint32_t count, int_array* candidates, uint32_t positions, fsobject* lattice,
                               d_string* flags, const uint16_t* region, c_mdic* d);
// The weight of one region candidate (before the division by 100).
uint32_t candidate_weight_c_mdic(uint32_t start, uint32_t end, uint32_t tag, uint32_t flag, const uint16_t* region,
                                 c_mdic* d);
// Segments text: each token's exclusive end and tag appended to ends and tags
// from index 0. Returns the token count.
uint32_t segment_c_mdic(int_array* ends, int_array* tags, const uint16_t* text, c_mdic* d, cjk_seg_workspace* w);
// The tag text of a token: "ASCII", "UNKNOWN", "UNKN" (tag 0 or 1, or a number
// naming no info string), else the entries of info string tag - 2 without
// their leading digits, joined by one space.
void tag_name_c_mdic(d_ustring* out, const uint16_t* token, uint32_t tag, c_mdic* d);

// ---- the lattice kind's slots

u_tkzo_state* first_token_c_mdic(u_tokenizer_o* t, u_tkzo_state* state, const uint16_t* text);
// text must be the one given to first_token.
u_tkzo_state* next_token_c_mdic(u_tokenizer_o* t, u_tkzo_state* state, const uint16_t* text);
// A state with a new extension; null when no memory.
u_tkzo_state* new_state_c_mdic(u_tokenizer_o* t);
void free_state_c_mdic(u_tokenizer_o* t, u_tkzo_state* state, uint32_t owner);
void copy_state_c_mdic(u_tokenizer_o* t, u_tkzo_state* to, u_tkzo_state* from);

c_mdic_seg_state* new_c_mdic_seg_state(void);
void reset_c_mdic_seg_state(c_mdic_seg_state* s);
// Nothing for another owner; decrements above one reference; else frees the
// arrays, gives the sub-state back to the sub-tokenizer and frees the record.
void release_c_mdic_seg_state(c_mdic_seg_state* s, uint32_t owner);
// The token count and the first count token ends and tags.
void copy_c_mdic_seg_state(c_mdic_seg_state* to, c_mdic_seg_state* from);

// Starts the Chinese lattice tokenizer t (kind word 32120324) on the NUL-ended UTF-8
// text, with state, a state made for t; positions then report byte offsets in text.
// Returns state standing on the first token, or null at once for another kind of t, a
// null text or state, no memory, or a text without tokens.
u_tkzo_state* first_token_utf8_c_mdic(u_tokenizer_o* t, u_tkzo_state* state, const char* text);
// Moves state, started by first_token_utf8_c_mdic on the Chinese lattice tokenizer t, to
// the next token of the UTF-8 text it was started on (positions as byte offsets); returns state, or
// null at the end of the text, for another kind of t, or for a state never started.
// ignored is not read.
u_tkzo_state* next_token_utf8_c_mdic(u_tokenizer_o* t, u_tkzo_state* state, const char* ignored);

// ---- the greedy kind

// The next longest-word token of text from the state's cursor; null at the end.
u_tkzo_state* next_token_greedy_c_mdic(u_tkzo_state* state, c_mdic* d, const uint16_t* text);
// The greedy kind's first_token: the cursor and both counters start at 0.
u_tkzo_state* first_token_greedy_c_mdic(u_tokenizer_o* t, u_tkzo_state* state, const uint16_t* text);
u_tkzo_state* next_token_greedy_slot_c_mdic(u_tokenizer_o* t, u_tkzo_state* state, const uint16_t* text);
